/*
 * Implements small serializable holders, each carrying an integer id and one value of a single C++
 * type. The base class archives only the id, reports itself unserializable, duplicates to nullptr
 * and ignores every typed SetValue and GetValue. Macros generate each holder class's Duplicate,
 * IsSerializable and Serialize. Value holders archive the id and then the value through per-type
 * SerializeValue helpers, while pointer holders archive nothing. Explicit instantiations at the
 * end compile the typed template's members here for every supported type.
 */
#include "elemcore/values/CQoStdData.h"

#include <bit>
#include <cstring>

// VERSIONABLE_SCHEMA lets MFC load objects of this class stored under another schema number
// instead of throwing a schema error.
IMPLEMENT_SERIAL(CQoStdData, CObject, VERSIONABLE_SCHEMA | 0)

CQoStdData::~CQoStdData() = default;

// Value holders call this before archiving their own value, so the id always precedes it in the
// archive.
void CQoStdData::Serialize(CArchive& ar) {
    if (ar.IsStoring())
        ar << m_nID;
    else
        ar >> m_nID;
}

// Only the value holders generated below answer TRUE.
int CQoStdData::IsSerializable() const {
    return FALSE;
}

// With no value of its own, a bare base duplicates to nullptr.
CQoStdData* CQoStdData::Duplicate() const {
    return nullptr;
}

// Every typed overload of the base ignores its call; the member classes
// override the one pair of their own type.
#define QO_STD_DATA_TYPES(X)                                                                       \
    X(const char*)                                                                                 \
    X(IDispatch*)                                                                                  \
    X(IUnknown*)                                                                                   \
    X(SAFEARRAY*)                                                                                  \
    X(DECIMAL*)                                                                                    \
    X(CY*)                                                                                         \
    X(BSTR*)                                                                                       \
    X(VARIANT*)                                                                                    \
    X(CObject*)                                                                                    \
    X(void*)                                                                                       \
    X(CY)                                                                                          \
    X(VARIANT)                                                                                     \
    X(unsigned long long*)                                                                         \
    X(unsigned long*)                                                                              \
    X(unsigned int*)                                                                               \
    X(unsigned short*)                                                                             \
    X(unsigned char*)                                                                              \
    X(long long*)                                                                                  \
    X(double*)                                                                                     \
    X(float*)                                                                                      \
    X(long*)                                                                                       \
    X(int*)                                                                                        \
    X(short*)                                                                                      \
    X(char*)                                                                                       \
    X(bool*)                                                                                       \
    X(unsigned long long)                                                                          \
    X(unsigned long)                                                                               \
    X(unsigned int)                                                                                \
    X(unsigned short)                                                                              \
    X(unsigned char)                                                                               \
    X(long long)                                                                                   \
    X(double)                                                                                      \
    X(float)                                                                                       \
    X(long)                                                                                        \
    X(int)                                                                                         \
    X(short)                                                                                       \
    X(char)                                                                                        \
    X(bool)

#define QO_IGNORE_SET(type)                                                                        \
    void CQoStdData::SetValue(type) {}
// The empty bodies never write the out-parameter, so a caller of the base's GetValue keeps
// whatever its variable held.
#define QO_IGNORE_GET(type)                                                                        \
    void CQoStdData::GetValue(type&) const {}
// Expands into a SetValue and a GetValue for each of the 38 listed types; the macros are undefined
// right after so their names stay local to this file.
QO_STD_DATA_TYPES(QO_IGNORE_SET)
QO_STD_DATA_TYPES(QO_IGNORE_GET)
#undef QO_IGNORE_SET
#undef QO_IGNORE_GET
#undef QO_STD_DATA_TYPES

namespace {

// Covers types that CArchive streams directly; the non-template overloads below are exact matches
// and therefore win for bool, CY, VARIANT and CObject*.
template <class T> void SerializeValue(CArchive& ar, T& value) {
    if (ar.IsStoring())
        ar << value;
    else
        ar >> value;
}

// Any byte other than 1 reads as false: files written elsewhere may hold
// other non-zero bytes, and only 1 was ever written for true.
void SerializeValue(CArchive& ar, bool& value) {
    if (ar.IsStoring()) {
        // A single BYTE holding 1 or 0 is written whatever sizeof(bool) is on this build.
        ar << static_cast<BYTE>(value ? 1 : 0);
        return;
    }
    BYTE byte = 0;
    ar >> byte;
    value = byte == 1;
}

void SerializeValue(CArchive& ar, CY& value) {
    // A CY is archived as its scaled 64-bit integer; 1.5 currency units, for example, travels as
    // 15000.
    SerializeValue(ar, value.int64);
}

void SerializeValue(CArchive& ar, VARIANT& value) {
    static_assert(std::endian::native == std::endian::little,
                  "the archive keeps a VARIANT as its little-endian memory bytes");
    if (ar.IsStoring()) {
        // The stored length of a VARIANT is sizeof(VARIANT) on the writing build, and a reader
        // must read the same size.
        ar.Write(&value, sizeof value);
        return;
    }
    VARIANT read{};
    // The read goes into a zeroed temporary, so value is assigned only after the read returns.
    ar.ReadExact(&read, sizeof read);
    // A type not accepted by IsStorableType, such as VT_BSTR or anything carrying VT_BYREF, loads
    // as an empty VARIANT rather than as the stored bytes.
    value = CQoStdVariantData::IsStorableType(read.vt) ? read : VARIANT{};
}

void SerializeValue(CArchive& ar, CObject*& value) {
    // WriteObject stores the pointee with its class information, and ReadObject with nullptr
    // accepts an object of any serializable class.
    if (ar.IsStoring())
        ar.WriteObject(value);
    else
        value = ar.ReadObject(nullptr);
}

} // namespace

// Duplicate keeps the id and copies m_value; for pointer holders that copies the address, not what
// it points at.
#define QO_IMPLEMENT_STD_DATA_COMMON(class_name)                                                   \
    IMPLEMENT_SERIAL(class_name, CQoStdData, VERSIONABLE_SCHEMA | 0)                               \
    CQoStdData* class_name::Duplicate() const {                                                    \
        auto* copy = new class_name(GetID());                                                      \
        copy->m_value = m_value;                                                                   \
        return copy;                                                                               \
    }

// The value is archived right after the base's id, the same order in both directions.
#define QO_IMPLEMENT_STD_VALUE_DATA(class_name)                                                    \
    QO_IMPLEMENT_STD_DATA_COMMON(class_name)                                                       \
    int class_name::IsSerializable() const {                                                       \
        return TRUE;                                                                               \
    }                                                                                              \
    void class_name::Serialize(CArchive& ar) {                                                     \
        CQoStdData::Serialize(ar);                                                                 \
        SerializeValue(ar, m_value);                                                               \
    }

// A pointer is meaningless in a file, and the id goes with it.
#define QO_IMPLEMENT_STD_POINTER_DATA(class_name)                                                  \
    QO_IMPLEMENT_STD_DATA_COMMON(class_name)                                                       \
    int class_name::IsSerializable() const {                                                       \
        return FALSE;                                                                              \
    }                                                                                              \
    void class_name::Serialize(CArchive&) {}

// Each line generates one holder's full implementation; the object-pointer holder counts as a
// value holder because its pointee travels through WriteObject and ReadObject.
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdBoolData)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdCharData)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdUCharData)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdShortData)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdUShortData)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdIntData)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdUIntData)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdLongData)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdULongData)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdFloatData)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdDoubleData)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdInt64Data)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdUInt64Data)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdCyData)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdVariantData)
QO_IMPLEMENT_STD_VALUE_DATA(CQoStdObjectPtrData)

QO_IMPLEMENT_STD_POINTER_DATA(CQoStdBoolPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdCharPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdUCharPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdShortPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdUShortPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdIntPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdUIntPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdLongPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdULongPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdFloatPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdDoublePtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdInt64PtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdUInt64PtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdVoidPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdVariantPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdBstrPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdCyPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdDecimalPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdSafeArrayPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdUnknownPtrData)
QO_IMPLEMENT_STD_POINTER_DATA(CQoStdDispatchPtrData)

QO_IMPLEMENT_STD_VALUE_DATA(CQoStdStringData)

CQoStdStringData::CQoStdStringData(int id, const char* value) : CQoStdData(id), m_value(value) {}

// Replaces the held text with a copy of the argument's characters.
void CQoStdStringData::SetValue(const char* value) {
    m_value = value;
}

// The pointer handed out comes from m_value itself, so it should not be kept past the next
// SetValue or the object's destruction.
void CQoStdStringData::GetValue(const char*& value) const {
    value = m_value.GetString();
}

// Accepts only plain scalar and date types held wholly inside the VARIANT; any type combined with
// flags such as VT_BYREF or VT_ARRAY fails every case and returns FALSE.
BOOL CQoStdVariantData::IsStorableType(VARTYPE vt) {
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
    case VT_ERROR:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
        return TRUE;
    default:
        return FALSE;
    }
}

#undef QO_IMPLEMENT_STD_DATA_COMMON
#undef QO_IMPLEMENT_STD_VALUE_DATA
#undef QO_IMPLEMENT_STD_POINTER_DATA

// Explicit instantiations compile the template's members in this file for every type of the
// overload list above except const char*, so other files can link against them without the
// template's definitions.
template class CQoStdTypedData<bool>;
template class CQoStdTypedData<char>;
template class CQoStdTypedData<unsigned char>;
template class CQoStdTypedData<short>;
template class CQoStdTypedData<unsigned short>;
template class CQoStdTypedData<int>;
template class CQoStdTypedData<unsigned int>;
template class CQoStdTypedData<long>;
template class CQoStdTypedData<unsigned long>;
template class CQoStdTypedData<float>;
template class CQoStdTypedData<double>;
template class CQoStdTypedData<long long>;
template class CQoStdTypedData<unsigned long long>;
template class CQoStdTypedData<CY>;
template class CQoStdTypedData<VARIANT>;
template class CQoStdTypedData<CObject*>;
template class CQoStdTypedData<bool*>;
template class CQoStdTypedData<char*>;
template class CQoStdTypedData<unsigned char*>;
template class CQoStdTypedData<short*>;
template class CQoStdTypedData<unsigned short*>;
template class CQoStdTypedData<int*>;
template class CQoStdTypedData<unsigned int*>;
template class CQoStdTypedData<long*>;
template class CQoStdTypedData<unsigned long*>;
template class CQoStdTypedData<float*>;
template class CQoStdTypedData<double*>;
template class CQoStdTypedData<long long*>;
template class CQoStdTypedData<unsigned long long*>;
template class CQoStdTypedData<void*>;
template class CQoStdTypedData<VARIANT*>;
template class CQoStdTypedData<BSTR*>;
template class CQoStdTypedData<CY*>;
template class CQoStdTypedData<DECIMAL*>;
template class CQoStdTypedData<SAFEARRAY*>;
template class CQoStdTypedData<IUnknown*>;
template class CQoStdTypedData<IDispatch*>;
