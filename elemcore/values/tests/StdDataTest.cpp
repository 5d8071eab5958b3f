/*
 * Tests for the CQoStdData attribute classes. Typed suites run every value class and every pointer
 * class through the same checks: zero at start, ignoring calls with the wrong type, Duplicate, and
 * the archive round trip through the StoreObject and LoadObject helpers. Single tests fix exact
 * archive bytes, which are built with ArchiveBytes as tag, id and value in that order. They also
 * cover how bool and variant values are read back, an out-of-range long, the base class, string
 * ownership, object references, and the typed extraction that refuses a different class.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "elemcore/testsupport/ArchiveBytes.h"
#include "elemcore/testsupport/CountedStdData.h"
#include "elemcore/values/CQoStdData.h"

// Registers CCountedStdData as a serializable class derived from CQoStdData with versionable
// schema 0, giving it the runtime class and creation entry that an archive load needs.
IMPLEMENT_SERIAL(CCountedStdData, CQoStdData, VERSIONABLE_SCHEMA | 0)

using testsupport::ArchiveBytes;
using testsupport::LoadObject;
using testsupport::StoreObject;

namespace {

// ---------------------------------------------------------------------------
// Value members, one typed case per class: a sample value, the width of its
// archive form, and how two values compare.

template <class V> bool SameValue(const V& a, const V& b) {
    // Generic comparison for the value types that have operator==.
    return a == b;
}
template <> bool SameValue(const CY& a, const CY& b) {
    // CY is compared through its 64-bit integer view of the union.
    return a.int64 == b.int64;
}
// VARIANT is compared over all of its bytes, reserved words included, so an expected VARIANT{}
// means every byte is zero.
template <> bool SameValue(const VARIANT& a, const VARIANT& b) {
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the store keeps the bytes
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <class C, class V, int Width> struct ValueCase {
    using Class = C;
    using Value = V;
    // The number of bytes the value takes in the archive after the 4-byte id; the round-trip test
    // checks the total size against it.
    static constexpr int kWidth = Width;
};

// Only declared; each specialization below supplies a nonzero sample, so that a value that is
// ignored or reset to zero shows up as a mismatch.
template <class V> V Sample();
template <> bool Sample() {
    return true;
}
template <> char Sample() {
    // The top bit is set, so a sign or width mistake in storing a char would change it.
    return '\x9C';
}
template <> unsigned char Sample() {
    return 0xFE;
}
template <> short Sample() {
    return -12345;
}
template <> unsigned short Sample() {
    return 0xFEDC;
}
template <> int Sample() {
    return -2000000000;
}
template <> unsigned int Sample() {
    return 0xFEDCBA98u;
}
template <> long Sample() {
    // The smallest 32-bit value, written as -2147483647L - 1 because the literal 2147483648L would
    // not fit a 32-bit long before negation; it still fits the 4-byte archive width.
    return -2147483647L - 1;
}
template <> unsigned long Sample() {
    // The largest value that fits the 4-byte width of the unsigned long form.
    return 0xFFFFFFFFul;
}
template <> float Sample() {
    return -1.5e-3f;
}
template <> double Sample() {
    return 6.02214076e23;
}
template <> long long Sample() {
    return -0x123456789ABCDEFLL;
}
template <> unsigned long long Sample() {
    return 0xFEDCBA9876543210ull;
}
template <> CY Sample() {
    return CY{-987654321012345LL};
}
template <> VARIANT Sample() {
    // Value-initialized so the reserved words are zero, which the byte-wise SameValue relies on.
    VARIANT v{};
    v.vt = VT_R8;
    v.dblVal = -2.5;
    return v;
}

// An empty fixture; TYPED_TEST instantiates each test once for every entry in ValueCases.
template <class Case> class AValueAttribute : public ::testing::Test {};

using ValueCases = ::testing::Types<
    ValueCase<CQoStdBoolData, bool, 1>, ValueCase<CQoStdCharData, char, 1>,
    ValueCase<CQoStdUCharData, unsigned char, 1>, ValueCase<CQoStdShortData, short, 2>,
    ValueCase<CQoStdUShortData, unsigned short, 2>, ValueCase<CQoStdIntData, int, 4>,
    ValueCase<CQoStdUIntData, unsigned int, 4>, ValueCase<CQoStdLongData, long, 4>,
    ValueCase<CQoStdULongData, unsigned long, 4>, ValueCase<CQoStdFloatData, float, 4>,
    ValueCase<CQoStdDoubleData, double, 8>, ValueCase<CQoStdInt64Data, long long, 8>,
    ValueCase<CQoStdUInt64Data, unsigned long long, 8>, ValueCase<CQoStdCyData, CY, 8>,
    ValueCase<CQoStdVariantData, VARIANT, 16>>;
TYPED_TEST_SUITE(AValueAttribute, ValueCases);

// Starts from V{}, so a GetValue that does not answer for V returns the zero value rather than an
// indeterminate one.
template <class V> V ValueOf(const CQoStdData& data) {
    V value{};
    data.GetValue(value);
    return value;
}

TYPED_TEST(AValueAttribute, StartsAtZeroAndKeepsTheValueItIsGiven) {
    using Class = typename TypeParam::Class;
    using Value = typename TypeParam::Value;
    // Built with an id only, so the value must still be the zero of its type.
    Class data(11);
    EXPECT_TRUE(SameValue(ValueOf<Value>(data), Value{}));
    data.SetValue(Sample<Value>());
    EXPECT_EQ(data.GetID(), 11);
    EXPECT_TRUE(SameValue(ValueOf<Value>(data), Sample<Value>()));
    // Value attributes are serializable, unlike the pointer attributes tested below.
    EXPECT_TRUE(data.IsSerializable());
}

TYPED_TEST(AValueAttribute, IgnoresCallsWithAnotherType) {
    using Class = typename TypeParam::Class;
    using Value = typename TypeParam::Value;
    Class data(1);
    data.SetValue(Sample<Value>());
    // Calls go through the base class so that overload resolution on CQoStdData chooses by
    // argument type. The probe type must differ from Value, which is why the int class is probed
    // with double and every other class with int.
    CQoStdData& base = data;

    // Probe with a type that is not the class's own.
    if constexpr (std::is_same_v<Value, int>) {
        base.SetValue(2.0);
        double untouched = 9.5;
        base.GetValue(untouched);
        EXPECT_EQ(untouched, 9.5);
    } else {
        base.SetValue(2);
        int untouched = 77;
        base.GetValue(untouched);
        EXPECT_EQ(untouched, 77);
    }
    // No value class holds text, so the const char* overloads must leave the pointer as it was.
    const char* text = "kept";
    base.SetValue("text");
    base.GetValue(text);
    EXPECT_STREQ(text, "kept");
    // After all probes the sample is still intact, which shows that no wrong-typed SetValue
    // overwrote it.
    EXPECT_TRUE(SameValue(ValueOf<Value>(data), Sample<Value>()));
}

TYPED_TEST(AValueAttribute, DuplicatesIntoANewObjectOfItsClass) {
    using Class = typename TypeParam::Class;
    using Value = typename TypeParam::Value;
    Class data(42);
    data.SetValue(Sample<Value>());
    // Duplicate returns a new heap object that the caller owns; the unique_ptr frees it.
    std::unique_ptr<CQoStdData> copy(data.Duplicate());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), &data);
    EXPECT_EQ(copy->GetRuntimeClass(), Class::GetThisClass());
    EXPECT_EQ(copy->GetID(), 42);
    EXPECT_TRUE(SameValue(ValueOf<Value>(*copy), Sample<Value>()));
}

TYPED_TEST(AValueAttribute, RoundTripsAsItsIdThenItsValueAfterTheClassTag) {
    using Class = typename TypeParam::Class;
    using Value = typename TypeParam::Value;
    Class data(-5);
    data.SetValue(Sample<Value>());
    const std::vector<BYTE> bytes = StoreObject(&data);

    // The class tag is 6 bytes plus the class name: a new-class marker, the schema and the name
    // length, 2 bytes each. That puts the schema's low byte at index 2.
    const std::size_t name = std::strlen(Class::GetThisClass()->m_lpszClassName);
    // For CQoStdIntData (13 characters): 6 + 13 + 4 for the id + 4 for the int = 27 bytes.
    EXPECT_EQ(bytes.size(), 6 + name + 4 + TypeParam::kWidth);
    EXPECT_EQ(bytes[2], 0) << "schema 0";
    // -5 as a 32-bit little-endian value begins with 256 - 5 = 251, which is 0xFB.
    EXPECT_EQ(bytes[6 + name], 0xFB) << "id -5, low byte first";

    std::unique_ptr<Class> back = LoadObject<Class>(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetID(), -5);
    EXPECT_TRUE(SameValue(ValueOf<Value>(*back), Sample<Value>()));
}

// ---------------------------------------------------------------------------
// Pointer members.

template <class C, class P> struct PointerCase {
    using Class = C;
    using Pointer = P;
};

template <class Case> class APointerAttribute : public ::testing::Test {};

using PointerCases = ::testing::Types<
    PointerCase<CQoStdBoolPtrData, bool*>, PointerCase<CQoStdCharPtrData, char*>,
    PointerCase<CQoStdUCharPtrData, unsigned char*>, PointerCase<CQoStdShortPtrData, short*>,
    PointerCase<CQoStdUShortPtrData, unsigned short*>, PointerCase<CQoStdIntPtrData, int*>,
    PointerCase<CQoStdUIntPtrData, unsigned int*>, PointerCase<CQoStdLongPtrData, long*>,
    PointerCase<CQoStdULongPtrData, unsigned long*>, PointerCase<CQoStdFloatPtrData, float*>,
    PointerCase<CQoStdDoublePtrData, double*>, PointerCase<CQoStdInt64PtrData, long long*>,
    PointerCase<CQoStdUInt64PtrData, unsigned long long*>, PointerCase<CQoStdVoidPtrData, void*>,
    PointerCase<CQoStdVariantPtrData, VARIANT*>, PointerCase<CQoStdBstrPtrData, BSTR*>,
    PointerCase<CQoStdCyPtrData, CY*>, PointerCase<CQoStdDecimalPtrData, DECIMAL*>,
    PointerCase<CQoStdSafeArrayPtrData, SAFEARRAY*>, PointerCase<CQoStdUnknownPtrData, IUnknown*>,
    PointerCase<CQoStdDispatchPtrData, IDispatch*>>;
TYPED_TEST_SUITE(APointerAttribute, PointerCases);

// An address that is never dereferenced: the attributes only carry it.
template <class P> P SomeAddress() {
    // Static storage gives a stable address. Each instantiation of P has its own array, so
    // SomeAddress<int*> and SomeAddress<double*> differ. The 16-byte alignment suits every pointee
    // type in the list.
    alignas(16) static unsigned char storage[64];
    return reinterpret_cast<P>(storage + 16);
}

TYPED_TEST(APointerAttribute, CarriesThePointerAndDuplicatesIt) {
    using Class = typename TypeParam::Class;
    using Pointer = typename TypeParam::Pointer;
    Class data(3, SomeAddress<Pointer>());
    // Pointer attributes report themselves as not serializable.
    EXPECT_FALSE(data.IsSerializable());
    EXPECT_EQ(ValueOf<Pointer>(data), SomeAddress<Pointer>());

    double other = 1.0;
    // A double* is accepted only by CQoStdDoublePtrData; every other class must keep its address.
    data.SetValue(&other); // another pointer type
    // For the double-pointer class the SetValue succeeds and the value changes, so the check is
    // skipped.
    if constexpr (!std::is_same_v<Pointer, double*>) {
        EXPECT_EQ(ValueOf<Pointer>(data), SomeAddress<Pointer>());
    }

    std::unique_ptr<CQoStdData> copy(data.Duplicate());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetRuntimeClass(), Class::GetThisClass());
    EXPECT_EQ(copy->GetID(), 3);
    // The duplicate carries the same address, with nothing copied behind it.
    EXPECT_EQ(ValueOf<Pointer>(*copy), ValueOf<Pointer>(data));
}

TYPED_TEST(APointerAttribute, IsStoredAsItsClassTagAloneAndLoadsEmpty) {
    using Class = typename TypeParam::Class;
    using Pointer = typename TypeParam::Pointer;
    Class data(4, SomeAddress<Pointer>());
    const std::vector<BYTE> bytes = StoreObject(&data);
    const char* name = Class::GetThisClass()->m_lpszClassName;
    // The stored form is the class tag alone, with no id and no pointer bytes.
    EXPECT_EQ(bytes, ArchiveBytes().NewClass(0, name).get());

    std::unique_ptr<Class> back = LoadObject<Class>(bytes);
    ASSERT_NE(back, nullptr);
    // With nothing to read after the tag, the loaded object has id 0 and a null pointer.
    EXPECT_EQ(back->GetID(), 0);
    EXPECT_EQ(ValueOf<Pointer>(*back), nullptr);
}

// ---------------------------------------------------------------------------
// Single cases.

TEST(AStdDoubleData, WritesFourBytesOfIdThenEightOfValueAfterTheClassTag) {
    CQoStdDoubleData data(7, 2.5);
    // The tag is followed by the id as a 4-byte integer, then the value as an 8-byte double.
    const std::vector<BYTE> expected =
        ArchiveBytes().NewClass(0, "CQoStdDoubleData").I32(7).F64(2.5).get();
    const std::vector<BYTE> bytes = StoreObject(&data);
    EXPECT_EQ(bytes, expected);

    std::unique_ptr<CQoStdDoubleData> back = LoadObject<CQoStdDoubleData>(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetID(), 7);
    EXPECT_EQ(ValueOf<double>(*back), 2.5);
}

// Loading sets the value to true only for the stored byte 1; 2 and 0xFF read as false, just as 0
// does.
TEST(AStdBoolData, ReadsOnlyTheByteOneAsTrue) {
    const struct {
        BYTE stored;
        bool expected;
    } cases[] = {{0, false}, {1, true}, {2, false}, {0xFF, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.stored));
        auto bytes = ArchiveBytes().NewClass(0, "CQoStdBoolData").I32(1).U8(c.stored).get();
        std::unique_ptr<CQoStdBoolData> back = LoadObject<CQoStdBoolData>(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(ValueOf<bool>(*back), c.expected);
    }
}

TEST(AStdLongData, RefusesToStoreAValueBeyondFourBytes) {
    CQoStdLongData data(1, 1L << 40);
    // A value that does not fit the 4-byte form throws CArchiveException rather than being
    // truncated.
    EXPECT_THROW(StoreObject(&data), CArchiveException);
}

TEST(AStdData, BaseClassIgnoresEveryValueAndDuplicatesToNull) {
    CQoStdData base(9);
    // The base class cannot duplicate itself and is not serializable, yet it still stores its id.
    EXPECT_EQ(base.Duplicate(), nullptr);
    EXPECT_FALSE(base.IsSerializable());

    base.SetValue(2.5);
    base.SetValue("text");
    double d = 1.25;
    int i = 3;
    const char* text = "kept";
    CObject* object = &base;
    base.GetValue(d);
    base.GetValue(i);
    base.GetValue(text);
    base.GetValue(object);
    EXPECT_EQ(d, 1.25);
    EXPECT_EQ(i, 3);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(object, &base);

    // Its archive form is the id alone.
    EXPECT_EQ(StoreObject(&base), ArchiveBytes().NewClass(0, "CQoStdData").I32(9).get());
}

// A double attribute does not convert to int; the argument keeps its value.
TEST(AStdDoubleData, LeavesAnIntArgumentUnchanged) {
    CQoStdDoubleData data(1, 2.5);
    int value = -17;
    data.GetValue(value);
    EXPECT_EQ(value, -17);
}

TEST(AStdStringData, GivesTheAddressOfItsOwnTextAndRoundTripsIt) {
    // The text mixes non-ASCII characters, a space and a tab, so the round trip covers multibyte
    // and control characters.
    const char* original = "板厚 Plate\t1";
    CQoStdStringData data(5, original);
    const char* text = nullptr;
    data.GetValue(text);
    EXPECT_STREQ(text, original);
    EXPECT_NE(text, original) << "the attribute keeps its own copy";

    std::unique_ptr<CQoStdStringData> back = LoadObject<CQoStdStringData>(StoreObject(&data));
    ASSERT_NE(back, nullptr);
    back->GetValue(text);
    EXPECT_STREQ(text, original);
    EXPECT_EQ(back->GetID(), 5);

    std::unique_ptr<CQoStdData> copy(data.Duplicate());
    // Setting a null pointer leaves the attribute reporting an empty string, not null.
    data.SetValue(static_cast<const char*>(nullptr));
    data.GetValue(text);
    EXPECT_STREQ(text, "");
    copy->GetValue(text);
    // The duplicate made before the reset keeps its own copy of the text.
    EXPECT_STREQ(text, original) << "the duplicate has its own text";
}

TEST(AStdStringData, IsWrittenAsAnArchiveString) {
    CQoStdStringData data(2, "ab");
    EXPECT_EQ(StoreObject(&data),
              ArchiveBytes().NewClass(0, "CQoStdStringData").I32(2).Str("ab").get());
}

TEST(AStdVariantData, LoadsOnlyPointerFreeTypesAndEmptiesTheRest) {
    int target = 0;
    const struct {
        const char* name;
        VARTYPE vt;
        bool kept;
    } cases[] = {
        {"I4", VT_I4, true},
        {"BOOL", VT_BOOL, true},
        {"CY", VT_CY, true},
        {"UI8", VT_UI8, true},
        {"NULL", VT_NULL, true},
        {"BSTR", VT_BSTR, false},
        {"DISPATCH", VT_DISPATCH, false},
        {"UNKNOWN", VT_UNKNOWN, false},
        {"BYREF I4", VT_BYREF | VT_I4, false},
        {"ARRAY R8", VT_ARRAY | VT_R8, false},
        {"DECIMAL", VT_DECIMAL, false},
        {"RECORD", VT_RECORD, false},
        {"VARIANT", VT_VARIANT, false},
        {"unknown 0x0FFF", 0x0FFF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT v{};
        v.vt = c.vt;
        // A nonzero reserved word shows that the 16 stored bytes are the whole VARIANT, reserved
        // words included.
        v.wReserved2 = 0x1234;
        // In every case the 8 value bytes hold an address; kept types return it byte for byte, and
        // all other types load as all zero.
        v.byref = &target; // the eight value bytes hold an address
        CQoStdVariantData data(8);
        data.SetValue(v);

        const std::vector<BYTE> bytes = StoreObject(&data);
        const std::size_t tag = 6 + std::strlen("CQoStdVariantData");
        // The tag, then a 4-byte id, then the 16 bytes of the VARIANT.
        ASSERT_EQ(bytes.size(), tag + 4 + 16);
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bytes are the point
        EXPECT_EQ(std::memcmp(bytes.data() + tag + 4, &v, 16), 0)
            << "stored as the variant's memory bytes";

        std::unique_ptr<CQoStdVariantData> back = LoadObject<CQoStdVariantData>(bytes);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetID(), 8);
        const VARIANT read = ValueOf<VARIANT>(*back);
        // I4, BOOL, CY, UI8 and NULL come back identical. BSTR, object, reference, array, DECIMAL,
        // RECORD, VARIANT and unknown types load as VARIANT{}.
        EXPECT_TRUE(SameValue(read, c.kept ? v : VARIANT{}));
    }
}

TEST(AStdObjectPtrData, RoundTripsItsObjectAndANullReference) {
    CQoStdIntData target(6, 600);
    CQoStdObjectPtrData data(1, &target);
    std::unique_ptr<CQoStdObjectPtrData> back = LoadObject<CQoStdObjectPtrData>(StoreObject(&data));
    ASSERT_NE(back, nullptr);
    CObject* object = nullptr;
    back->GetValue(object);
    // Loading created the object; the attribute does not own it.
    std::unique_ptr<CObject> loaded(object);
    // DYNAMIC_DOWNCAST yields null when the loaded object is not a CQoStdIntData.
    auto* loadedInt = DYNAMIC_DOWNCAST(CQoStdIntData, object);
    ASSERT_NE(loadedInt, nullptr);
    EXPECT_EQ(loadedInt->GetID(), 6);
    EXPECT_EQ(ValueOf<int>(*loadedInt), 600);

    // An attribute built with an id only holds no object, and after the round trip GetValue
    // overwrites &target with null.
    CQoStdObjectPtrData empty(2);
    back = LoadObject<CQoStdObjectPtrData>(StoreObject(&empty));
    object = &target;
    back->GetValue(object);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(back->GetID(), 2);
}

TEST(ATypedExtraction, RefusesAnAttributeOfAnotherClass) {
    CQoStdIntData data(1, 2);
    const std::vector<BYTE> bytes = StoreObject(&data);
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    CQoStdDoubleData* wrong = nullptr;
    try {
        // Extracting into a CQoStdDoubleData* checks the stored class against the requested one
        // and throws badClass when they differ.
        ar >> wrong;
        FAIL() << "an int attribute was read as a double attribute";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badClass);
    }
    // Abort closes the archive after the failed load without further reads or flushing.
    ar.Abort();
    EXPECT_EQ(wrong, nullptr);
}

} // namespace
