/*
 * Exercises CArchive's binary format end to end: numbers, counts, strings in code page 932 or
 * UTF-16, and object graphs with class and object back-references. It then feeds hostile or
 * truncated bytes to the loader and checks the exception cause it reports. ArLeaf, ArNode and
 * ArDerived give fixed schemas and record what the loader shows them, while the builder B lays out
 * the expected bytes by hand so each case compares against golden data. Store writes through a
 * memory file and returns the bytes only after Close; Load reads them back and insists nothing is
 * left over. ReadAs and FailureOf turn one load into the cause of its failure, or none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/CStringList.h"
#include "platform/core/CTime.h"

// ------------------------------------------------------------ test classes

/// A persistent leaf holding one int; not versionable (schema 5).
class ArLeaf : public CObject {
    DECLARE_SERIAL(ArLeaf)
public:
    int value = 0;
    // Filled only on load, from the schema the archive reports while this object is being read;
    // test SeesTheSchemaOfAKnownClassAgainForItsNextObject checks it for two objects of one class.
    UINT seenSchema = 0;
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << value;
        } else {
            // Because the class is not versionable, a stored schema other than 5 ends in badSchema
            // in the hostile cases, so a successful load always sees 5 here.
            seenSchema = ar.GetObjectSchema();
            ar >> value;
        }
    }
};
IMPLEMENT_SERIAL(ArLeaf, CObject, 5)

/// A versionable node that owns one child and refers to any object without
/// owning it. Records the object schema it sees at each step of a load.
class ArNode : public CObject {
    DECLARE_SERIAL(ArNode)
public:
    // Only child is deleted: it is loaded through ReadOwnedObject, which refuses back-references,
    // so no other object holds it, while ref may point at any object, including this node or its
    // parent.
    ~ArNode() override { delete child; }
    int value = 0;
    CString name;
    ArNode* child = nullptr;
    CObject* ref = nullptr;
    std::vector<UINT> schemas;
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << value << name;
            // The store order value, name, child, ref must match the load order below byte for
            // byte; the archive keeps no field names.
            ar.WriteObject(child);
            ar.WriteObject(ref);
        } else {
            // Three entries per node: before the fields, after the nested child, after ref. Equal
            // entries show that the schema reported for this object comes back after a nested
            // object with its own schema has been read.
            schemas.push_back(ar.GetObjectSchema());
            ar >> value >> name;
            // ReadOwnedObject with ArNode as the required class fails with badIndex for any
            // back-reference and with badClass for an object not of kind ArNode.
            child = static_cast<ArNode*>(ar.ReadOwnedObject(RUNTIME_CLASS(ArNode)));
            schemas.push_back(ar.GetObjectSchema());
            // ReadObject with no required class accepts any persistent class and any
            // back-reference, which is how a child can point at its parent.
            ref = ar.ReadObject(nullptr);
            schemas.push_back(ar.GetObjectSchema());
        }
    }
};
// Versionable, so a stored schema below 3, such as 1 in the schema test, still loads and Serialize
// is left to read that layout.
IMPLEMENT_SERIAL(ArNode, CObject, VERSIONABLE_SCHEMA | 3)

/// A second level below ArNode.
class ArDerived : public ArNode {
    DECLARE_SERIAL(ArDerived)
public:
    double extra = 0;
    void Serialize(CArchive& ar) override {
        // Base fields come first, so on disk ArDerived's extra follows the base's ref.
        ArNode::Serialize(ar);
        if (ar.IsStoring()) {
            ar << extra;
        } else {
            // A fourth schema entry, taken after the base part has finished reading its own nested
            // objects.
            schemas.push_back(ar.GetObjectSchema());
            ar >> extra;
        }
    }
};
IMPLEMENT_SERIAL(ArDerived, ArNode, VERSIONABLE_SCHEMA | 4)

/// Creatable by name but not persistent.
class ArPlain : public CObject {
    DECLARE_DYNCREATE(ArPlain)
};
IMPLEMENT_DYNCREATE(ArPlain, CObject)

// ------------------------------------------------------------ helpers

namespace {

using Bytes = std::vector<BYTE>;

/// Builds archive bytes by hand, little-endian. The builder's steps are named
/// after the widths they write, as the cases read best.
// NOLINTBEGIN(readability-identifier-naming)
struct B {
    Bytes v;
    B& u8(unsigned x) {
        v.push_back(BYTE(x));
        return *this;
    }
    // Low byte first, so u16(0xBEEF) gives EF BE and u32 builds on the same order.
    B& u16(unsigned x) { return u8(x & 0xFF).u8((x >> 8) & 0xFF); }
    B& u32(DWORD x) { return u16(x & 0xFFFF).u16(x >> 16); }
    B& raw(std::string_view s) {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    /// A new-class tag: 0xFFFF, schema, name length, name.
    B& newClass(unsigned schema, std::string_view name) {
        // For example newClass(5, "ArLeaf") gives FF FF 05 00 06 00 and then the six name bytes,
        // with no terminating NUL.
        return u16(0xFFFF).u16(schema).u16(unsigned(name.size())).raw(name);
    }
    B& append(const Bytes& more) {
        v.insert(v.end(), more.begin(), more.end());
        return *this;
    }
};
// NOLINTEND(readability-identifier-naming)

Bytes Store(const std::function<void(CArchive&)>& write) {
    // The archive is closed inside its own scope, so every buffered byte has reached the memory
    // file before GetBytes copies it out.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        write(ar);
        ar.Close();
    }
    return file.GetBytes();
}

/// Runs `read` over `bytes` and checks that every byte was consumed.
void Load(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    read(ar);
    // A zero remainder catches both a reader that stops short and one written with extra bytes.
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
}

std::string Hex(const Bytes& b) {
    std::string s;
    // Four bytes hold two hex digits, a space and the terminator; comparing hex strings prints a
    // readable difference on failure.
    char buf[4];
    for (BYTE x : b) {
        std::snprintf(buf, sizeof buf, "%02X ", x);
        s += buf;
    }
    return s;
}

} // namespace

// ------------------------------------------------------------ numbers

TEST(AnArchive, WritesEveryWidthLittleEndianAndReadsItBack) {
    // One value of each width in a fixed order; the expected bytes below fix the width of each.
    Bytes bytes = Store([](CArchive& ar) {
        ar << true << 'A' << static_cast<signed char>(-2) << static_cast<unsigned char>(0xFE);
        ar << static_cast<short>(-2) << static_cast<unsigned short>(0xBEEF);
        ar << -2 << 0xDEADBEEFu << -2L << 0xFFFFFFFFul;
        ar << -2LL << 0x0102030405060708ull << 1.5f << -0.25;
    });
    // bool and the chars take one byte each, short two, int and long four, long long and double
    // eight, written as low DWORD then high DWORD, so -0.25 gives 0 followed by 0xBFD00000.
    Bytes expected = B{}.u8(1)
                         .u8('A')
                         .u8(0xFE)
                         .u8(0xFE)
                         .u16(0xFFFE)
                         .u16(0xBEEF)
                         .u32(0xFFFFFFFE)
                         .u32(0xDEADBEEF)
                         .u32(0xFFFFFFFE) // long: 4 bytes
                         .u32(0xFFFFFFFF) // unsigned long: 4 bytes
                         .u32(0xFFFFFFFE)
                         .u32(0xFFFFFFFF)
                         .u32(0x05060708)
                         .u32(0x01020304)
                         .u32(0x3FC00000) // 1.5f
                         .u32(0)
                         .u32(0xBFD00000) // -0.25
                         .v;
    EXPECT_EQ(Hex(bytes), Hex(expected));

    // Each extraction reads exactly the width its type was written with, so the types must match
    // the store order one for one.
    Load(bytes, [](CArchive& ar) {
        bool b;
        char c;
        signed char sc;
        unsigned char uc;
        short s;
        unsigned short us;
        int i;
        unsigned u;
        long l;
        unsigned long ul;
        long long ll;
        unsigned long long ull;
        float f;
        double d;
        ar >> b >> c >> sc >> uc >> s >> us >> i >> u >> l >> ul >> ll >> ull >> f >> d;
        EXPECT_TRUE(b);
        EXPECT_EQ(c, 'A');
        EXPECT_EQ(sc, -2);
        EXPECT_EQ(uc, 0xFE);
        EXPECT_EQ(s, -2);
        EXPECT_EQ(us, 0xBEEF);
        EXPECT_EQ(i, -2);
        EXPECT_EQ(u, 0xDEADBEEFu);
        EXPECT_EQ(l, -2L);
        EXPECT_EQ(ul, 0xFFFFFFFFul);
        EXPECT_EQ(ll, -2LL);
        EXPECT_EQ(ull, 0x0102030405060708ull);
        EXPECT_EQ(f, 1.5f);
        EXPECT_EQ(d, -0.25);
    });
}

TEST(AnArchive, RefusesToStoreALongOutsideThirtyTwoBits) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    // long and unsigned long are written as four bytes, so values needing more than 32 bits throw
    // instead of being cut; CTime is written as an unsigned 32-bit value, so -1 throws while
    // 0xF0000001 in the next test fits.
    EXPECT_THROW(ar << (1L << 40), CArchiveException);
    EXPECT_THROW(ar << (1ul << 32), CArchiveException);
    EXPECT_THROW(ar << CTime(-1), CArchiveException);
    // After the failed stores the archive is ended with Abort, not Close.
    ar.Abort();
}

TEST(AnArchive, StoresATimeAsFourBytes) {
    Bytes bytes = Store([](CArchive& ar) { ar << CTime(0xF0000001ll); });
    EXPECT_EQ(Hex(bytes), Hex(B{}.u32(0xF0000001).v));
    Load(bytes, [](CArchive& ar) {
        CTime t;
        ar >> t;
        EXPECT_EQ(t.GetTime(), 0xF0000001ll);
    });
}

// Counts below 0xFFFF take one word; 0xFFFF and above take the escape word 0xFFFF and then a
// DWORD, so the count 0xFFFF itself takes six bytes.
TEST(AnArchive, EncodesCountsInTwoForms) {
    struct Case {
        DWORD count;
        Bytes bytes;
    } cases[] = {
        {0, B{}.u16(0).v},
        {0xFFFE, B{}.u16(0xFFFE).v},
        {0xFFFF, B{}.u16(0xFFFF).u32(0xFFFF).v},
        {0x12345678, B{}.u16(0xFFFF).u32(0x12345678).v},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        Bytes bytes = Store([&](CArchive& ar) { ar.WriteCount(c.count); });
        EXPECT_EQ(Hex(bytes), Hex(c.bytes));
        Load(bytes, [&](CArchive& ar) { EXPECT_EQ(ar.ReadCount(), c.count); });
    }
}

// ------------------------------------------------------------ strings

TEST(AnArchive, ChoosesTheStringLengthPrefixByLength) {
    // Under 255 the length is one byte; from 255 to 0xFFFD it is 0xFF and a word; from 0xFFFE up
    // it is 0xFF, the word 0xFFFF and a DWORD. A word 0xFFFE after 0xFF marks the Unicode form, so
    // the length 0xFFFE must take the long form.
    struct Case {
        std::size_t length;
        Bytes prefix;
    } cases[] = {
        {0, B{}.u8(0).v},
        {1, B{}.u8(1).v},
        {254, B{}.u8(254).v},
        {255, B{}.u8(0xFF).u16(255).v},
        {0xFFFD, B{}.u8(0xFF).u16(0xFFFD).v},
        {0xFFFE, B{}.u8(0xFF).u16(0xFFFF).u32(0xFFFE).v},
        {0x10000, B{}.u8(0xFF).u16(0xFFFF).u32(0x10000).v},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        CString text(std::string(c.length, 'x'));
        Bytes bytes = Store([&](CArchive& ar) { ar << text; });
        // The stored size is the prefix plus one byte per ASCII character, so only the prefix
        // bytes need comparing.
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
        EXPECT_EQ(Hex(Bytes(bytes.begin(), bytes.begin() + long(c.prefix.size()))), Hex(c.prefix));
        Load(bytes, [&](CArchive& ar) {
            CString back;
            ar >> back;
            EXPECT_TRUE(back == text);
        });
    }
}

// CString holds UTF-8 and the archive stores code page 932 bytes; the prefix counts stored bytes,
// not characters, so the three characters of the second case give a length of 6, while halfwidth
// characters take one byte each.
TEST(AnArchive, StoresJapaneseTextInCodePage932) {
    struct Case {
        const char* utf8;
        Bytes bytes;
    } cases[] = {
        {"\xEF\xBD\xB1\xEF\xBD\xB2\xEF\xBD\xB3", B{}.u8(3).u8(0xB1).u8(0xB2).u8(0xB3).v}, // ｱｲｳ
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", // 日本語
         B{}.u8(6).u8(0x93).u8(0xFA).u8(0x96).u8(0x7B).u8(0x8C).u8(0xEA).v},
        {"\xEF\xBD\x9E", B{}.u8(2).u8(0x81).u8(0x60).v}, // U+FF5E, a Windows-only mapping
        {"\xEF\xBC\x8D", B{}.u8(2).u8(0x81).u8(0x7C).v}, // U+FF0D
        {"A\xEF\xBD\xB1"
         "b",
         B{}.u8(3).u8('A').u8(0xB1).u8('b').v},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        Bytes bytes = Store([&](CArchive& ar) { ar << CString(c.utf8); });
        EXPECT_EQ(Hex(bytes), Hex(c.bytes));
        Load(bytes, [&](CArchive& ar) {
            CString back;
            ar >> back;
            // Loading converts back to exactly the UTF-8 that was stored.
            EXPECT_STREQ(back, c.utf8);
        });
    }
}

// When code page 932 cannot give back exactly the same text, the archive writes 0xFF and the
// marker word 0xFFFE, then the length in UTF-16 units under the usual prefix rules, then the units
// little-endian.
TEST(AnArchive, StoresTextWithoutAnExactCodePage932FormAsUnicode) {
    std::string longMinus;
    for (int i = 0; i < 300; ++i)
        longMinus += "\xE2\x88\x92";
    // 300 units exceed 254, so the inner length is 0xFF and the word 300, followed by 600 bytes of
    // units.
    Bytes longBytes = B{}.u8(0xFF).u16(0xFFFE).u8(0xFF).u16(300).v;
    for (int i = 0; i < 300; ++i) {
        longBytes.push_back(0x12);
        longBytes.push_back(0x22);
    }
    struct Case {
        std::string utf8;
        Bytes bytes;
    } cases[] = {
        // U+2212 would come back from code page 932 as U+FF0D.
        {"a\xE2\x88\x92"
         "b",
         B{}.u8(0xFF).u16(0xFFFE).u8(3).u16('a').u16(0x2212).u16('b').v},
        // Outside the basic plane: a surrogate pair.
        {"\xF0\x9F\x98\x80", B{}.u8(0xFF).u16(0xFFFE).u8(2).u16(0xD83D).u16(0xDE00).v},
        {longMinus, longBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        Bytes bytes = Store([&](CArchive& ar) { ar << CString(c.utf8); });
        EXPECT_EQ(Hex(bytes), Hex(c.bytes));
        Load(bytes, [&](CArchive& ar) {
            CString back;
            ar >> back;
            EXPECT_EQ(back.str(), c.utf8);
        });
    }
}

TEST(AnArchive, StoresACharPointerAsAString) {
    // A null char pointer is stored like an empty string, as the single length byte 0.
    Bytes bytes = Store([](CArchive& ar) { ar << "ab" << static_cast<const char*>(nullptr); });
    EXPECT_EQ(Hex(bytes), Hex(B{}.u8(2).raw("ab").u8(0).v));
}

TEST(AnArchive, ReadsTheUnicodeFormWithEveryLengthPrefix) {
    // The Unicode marker followed by the longest inner length form, 0xFF, 0xFFFF and DWORD 2, and
    // then two units.
    Bytes bytes = B{}.u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFF).u32(2).u16(0x65E5).u16('x').v;
    Load(bytes, [](CArchive& ar) {
        CString s;
        ar >> s;
        EXPECT_STREQ(s, "\xE6\x97\xA5x");
    });
}

// ------------------------------------------------------------ objects

TEST(AnArchive, WritesObjectReferencesAsTheGoldenBytesSay) {
    ArLeaf a, b;
    a.value = 0x01020304;
    b.value = 5;
    Bytes bytes = Store([&](CArchive& ar) {
        ar << &a << &b << &a;
        ar.WriteObject(nullptr);
    });
    // Classes and objects share one counter starting at 1: ArLeaf takes 1, a takes 2, b takes 3. b
    // names its class with 0x8000 | 1, the second a is the back-reference word 2, and null is the
    // word 0.
    Bytes expected = B{}.newClass(5, "ArLeaf") // class number 1
                         .u32(0x01020304)      // object number 2
                         .u16(0x8001)          // known class 1
                         .u32(5)               // object number 3
                         .u16(0x0002)          // back to object 2
                         .u16(0x0000)
                         .v;
    EXPECT_EQ(Hex(bytes), Hex(expected));

    Load(bytes, [](CArchive& ar) {
        // The required class may be a base class, as CObject is for the second read, or nullptr
        // for any class.
        CObject* first = ar.ReadObject(RUNTIME_CLASS(ArLeaf));
        std::unique_ptr<CObject> own1(first);
        std::unique_ptr<CObject> own2(ar.ReadObject(RUNTIME_CLASS(CObject)));
        // A back-reference returns the pointer loaded earlier, so only own1 owns that object.
        CObject* again = ar.ReadObject(nullptr);
        // A null tag gives nullptr even when a class is required.
        EXPECT_EQ(ar.ReadObject(RUNTIME_CLASS(ArLeaf)), nullptr);
        ASSERT_TRUE(first->IsKindOf(RUNTIME_CLASS(ArLeaf)));
        EXPECT_EQ(static_cast<ArLeaf*>(first)->value, 0x01020304);
        EXPECT_EQ(static_cast<ArLeaf*>(own2.get())->value, 5);
        EXPECT_EQ(again, first);
    });
}

TEST(AnArchive, WritesAndReadsClassReferences) {
    Bytes bytes = Store([](CArchive& ar) {
        ar.WriteClass(RUNTIME_CLASS(ArLeaf));
        ar.WriteClass(RUNTIME_CLASS(ArLeaf));
    });
    EXPECT_EQ(Hex(bytes), Hex(B{}.newClass(5, "ArLeaf").u16(0x8001).v));
    Load(bytes, [](CArchive& ar) {
        UINT schema = 0;
        // ReadClass checks the class against the required kind and reports the schema stored with
        // the new-class tag; the second call meets the known-class word 0x8001.
        EXPECT_EQ(ar.ReadClass(RUNTIME_CLASS(CObject), &schema), RUNTIME_CLASS(ArLeaf));
        EXPECT_EQ(schema, 5u);
        EXPECT_EQ(ar.ReadClass(), RUNTIME_CLASS(ArLeaf));
    });
}

// 0x8000 leaves fill object numbers 2 to 0x8001. ArNode becomes class 0x8002, node1 object 0x8003
// and node2 object 0x8004. Class 0x8002 does not fit in the low 15 bits of a 0x8000 tag, so node2
// is written as the escape 0x7FFF and the DWORD 0x80000000 | 0x8002.
TEST(AnArchive, UsesTheLongIndexFormsPastSevenFFFObjects) {
    const int n = 0x8000;
    std::vector<ArLeaf> leaves(n);
    for (int i = 0; i < n; ++i)
        leaves[std::size_t(i)].value = i;
    ArNode node1, node2;
    Bytes tail;
    Bytes bytes = Store([&](CArchive& ar) {
        for (auto& l : leaves)
            ar << &l; // class 1, objects 2 .. 0x8001
        ar << &node1; // class 0x8002, object 0x8003
        ar << &node2; // known class 0x8002, object 0x8004
        ar << &leaves[0] << &leaves[0x7FFC] << &leaves[0x7FFD] << &leaves[0x7FFF];
    });
    // An empty node: value, a zero name length, a null child and a null ref.
    Bytes nodeData = B{}.u32(0).u8(0).u16(0).u16(0).v;
    // Object 0x7FFE still fits in a word; 0x7FFF is the escape value itself, so object 0x7FFF,
    // like 0x8001, is written as the escape and a DWORD.
    Bytes expectedTail = B{}.newClass(3, "ArNode")
                             .append(nodeData)
                             .u16(0x7FFF)
                             .u32(0x80008002)
                             .append(nodeData)
                             .u16(0x0002)
                             .u16(0x7FFE)
                             .u16(0x7FFF)
                             .u32(0x7FFF)
                             .u16(0x7FFF)
                             .u32(0x8001)
                             .v;
    ASSERT_GT(bytes.size(), expectedTail.size());
    // Only the tail is compared, since the leaves make up the rest of the bytes.
    EXPECT_EQ(Hex(Bytes(bytes.end() - long(expectedTail.size()), bytes.end())), Hex(expectedTail));

    Load(bytes, [&](CArchive& ar) {
        std::vector<std::unique_ptr<CObject>> owned;
        for (int i = 0; i < n; ++i) {
            owned.emplace_back(ar.ReadObject(RUNTIME_CLASS(ArLeaf)));
            ASSERT_EQ(static_cast<ArLeaf*>(owned.back().get())->value, i);
        }
        owned.emplace_back(ar.ReadObject(RUNTIME_CLASS(ArNode)));
        owned.emplace_back(ar.ReadObject(RUNTIME_CLASS(ArNode)));
        EXPECT_NE(owned[n].get(), owned[n + 1].get());
        EXPECT_EQ(ar.ReadObject(nullptr), owned[0].get());
        EXPECT_EQ(ar.ReadObject(nullptr), owned[0x7FFC].get());
        EXPECT_EQ(ar.ReadObject(nullptr), owned[0x7FFD].get());
        EXPECT_EQ(ar.ReadObject(nullptr), owned[0x7FFF].get());
    });
}

// A graph with a derived root, a code page 932 name, a name that needs the Unicode form, and a
// child whose ref points back at the root while the root is still being written.
TEST(AnArchive, RoundTripsAGraphWithBackReferences) {
    auto root = std::make_unique<ArDerived>();
    root->value = 7;
    root->name = "\xE6\x9D\xBF"; // 板
    root->extra = 2.5;
    root->child = new ArNode;
    root->child->name = "a\xE2\x88\x92"
                        "b";
    // Loading resolves this to the root object still being loaded, as the check on
    // back->child->ref shows.
    root->child->ref = root.get(); // refers back to an object still being written
    ArLeaf leaf;
    root->ref = &leaf;

    Bytes bytes = Store([&](CArchive& ar) { ar << root.get() << &leaf; });
    Load(bytes, [&](CArchive& ar) {
        std::unique_ptr<ArNode> back(static_cast<ArNode*>(ar.ReadObject(RUNTIME_CLASS(ArNode))));
        ASSERT_TRUE(back->IsKindOf(RUNTIME_CLASS(ArDerived)));
        EXPECT_EQ(back->value, 7);
        EXPECT_STREQ(back->name, "\xE6\x9D\xBF");
        EXPECT_EQ(static_cast<ArDerived*>(back.get())->extra, 2.5);
        ASSERT_NE(back->child, nullptr);
        EXPECT_STREQ(back->child->name, "a\xE2\x88\x92"
                                        "b");
        EXPECT_EQ(back->child->ref, back.get());
        // The root loaded ref through ReadObject and does not delete it, so the test takes
        // ownership; the later explicit leaf is a back-reference to the same pointer.
        std::unique_ptr<CObject> leafBack(back->ref);
        EXPECT_EQ(ar.ReadObject(RUNTIME_CLASS(ArLeaf)), leafBack.get());
    });
}

TEST(AnArchive, ShowsTheStoredSchemaAtEveryLevelAndRestoresItAfterANestedObject) {
    // ArDerived is stored with schema 1 although its current schema is 4, and its ArNode child
    // with schema 2; both are accepted because both classes are versionable.
    Bytes bytes = B{}.newClass(1, "ArDerived") // current schema 4, versionable
                      .u32(7)
                      .u8(0)
                      .newClass(2, "ArNode") // the child, current schema 3
                      .u32(8)
                      .u8(0)
                      .u16(0)
                      .u16(0)
                      .u16(0) // the parent's ref
                      .u32(0)
                      .u32(0) // extra
                      .v;
    Load(bytes, [](CArchive& ar) {
        // Outside any object load the archive reports UINT(-1), both before and after the load.
        EXPECT_EQ(ar.GetObjectSchema(), UINT(-1));
        std::unique_ptr<ArNode> node(static_cast<ArNode*>(ar.ReadObject(RUNTIME_CLASS(ArNode))));
        // Three entries from ArNode::Serialize and one from ArDerived, all 1, though the child was
        // read with schema 2 in between.
        EXPECT_EQ(node->schemas, (std::vector<UINT>{1, 1, 1, 1}));
        ASSERT_NE(node->child, nullptr);
        EXPECT_EQ(node->child->schemas, (std::vector<UINT>{2, 2, 2}));
        EXPECT_EQ(ar.GetObjectSchema(), UINT(-1));
    });
}

TEST(AnArchive, SeesTheSchemaOfAKnownClassAgainForItsNextObject) {
    // The second object names its class by the known-class word 0x8001 with no schema bytes, yet
    // its Serialize still sees 5, so the archive keeps each class's stored schema.
    Bytes bytes = B{}.newClass(5, "ArLeaf").u32(1).u16(0x8001).u32(2).v;
    Load(bytes, [](CArchive& ar) {
        std::unique_ptr<CObject> a(ar.ReadObject(nullptr)), b(ar.ReadObject(nullptr));
        EXPECT_EQ(static_cast<ArLeaf*>(a.get())->seenSchema, 5u);
        EXPECT_EQ(static_cast<ArLeaf*>(b.get())->seenSchema, 5u);
    });
}

TEST(AnArchive, RefusesToStoreANonSerialisableClass) {
    ArPlain plain;
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    try {
        // ArPlain can be created by name but has no serial schema, so storing it throws badClass.
        ar << &plain;
        FAIL() << "stored";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badClass);
    }
    ar.Abort();
}

// ------------------------------------------------------------ hostile input

namespace {

// Which reading path ReadAs takes; everything reads the same sequence the cut-archive test writes.
enum class Reader { object, ownedObject, node, string, stringList, everything };

/// Reads `bytes` the way `how` says; returns normally only when loading
/// succeeded. Everything created is released.
void ReadAs(const Bytes& bytes, Reader how) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    switch (how) {
    case Reader::object:
        delete ar.ReadObject(nullptr);
        break;
    case Reader::ownedObject:
        delete ar.ReadOwnedObject(nullptr);
        break;
    case Reader::node:
        delete ar.ReadObject(RUNTIME_CLASS(ArNode));
        break;
    case Reader::string: {
        CString s;
        ar >> s;
        break;
    }
    case Reader::stringList: {
        CStringList list;
        list.Serialize(ar);
        break;
    }
    case Reader::everything: {
        // The leaf comes first so that the node's non-owning ref is a back-reference.
        std::unique_ptr<CObject> leaf(ar.ReadObject(RUNTIME_CLASS(ArLeaf)));
        std::unique_ptr<CObject> root(ar.ReadObject(RUNTIME_CLASS(ArNode)));
        CStringList list;
        list.Serialize(ar);
        CString s;
        double d;
        ar >> s >> d;
        break;
    }
    }
}

// Yields none when loading finishes without throwing; exceptions of other types are not caught and
// reach the test.
CArchiveException::Cause FailureOf(const Bytes& bytes, Reader how) {
    try {
        ReadAs(bytes, how);
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return CArchiveException::none;
}

} // namespace

TEST(AnArchive, FailsCleanlyOnHostileInput) {
    using C = CArchiveException;
    // Lengths and counts that claim more bytes than remain expect endOfFile, malformed text
    // expects badString, bad class names or kinds expect badClass, and a tag that names no entry,
    // the wrong kind of entry, or a back-reference where an owned object is needed expects
    // badIndex.
    struct Case {
        const char* what;
        Bytes bytes;
        Reader how;
        C::Cause cause;
    } cases[] = {
        {"empty input", {}, Reader::object, C::endOfFile},
        {"huge string length", B{}.u8(0xFF).u16(0xFFFF).u32(0x10000000).raw("abc").v,
         Reader::string, C::endOfFile},
        {"word length past the end", B{}.u8(0xFF).u16(0x1000).raw("abc").v, Reader::string,
         C::endOfFile},
        {"huge Unicode length", B{}.u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFF).u32(0x7FFFFFFF).v,
         Reader::string, C::endOfFile},
        {"repeated Unicode marker", B{}.u8(0xFF).u16(0xFFFE).u8(0xFF).u16(0xFFFE).u8(0).v,
         Reader::string, C::badString},
        {"unpaired surrogate", B{}.u8(0xFF).u16(0xFFFE).u8(1).u16(0xD800).v, Reader::string,
         C::badString},
        {"invalid trail byte", B{}.u8(2).u8(0x81).u8(0x20).v, Reader::string, C::badString},
        {"undefined byte", B{}.u8(1).u8(0xA0).v, Reader::string, C::badString},
        {"cut double-byte character", B{}.u8(1).u8(0x93).v, Reader::string, C::badString},
        {"huge count", B{}.u16(0xFFFF).u32(0x10000000).u8(0).v, Reader::stringList, C::endOfFile},
        {"unknown class", B{}.newClass(0, "NoSuchClass").v, Reader::object, C::badClass},
        {"class name of length 0", B{}.u16(0xFFFF).u16(0).u16(0).v, Reader::object, C::badClass},
        {"overlong class name", B{}.u16(0xFFFF).u16(0).u16(300).raw(std::string(300, 'A')).v,
         Reader::object, C::badClass},
        {"class name with a NUL", B{}.u16(0xFFFF).u16(5).u16(7).raw(std::string("ArLeaf\0", 7)).v,
         Reader::object, C::badClass},
        {"creatable class that is not persistent", B{}.newClass(0xFFFF, "ArPlain").v,
         Reader::object, C::badClass},
        {"base class is not creatable", B{}.newClass(0xFFFF, "CObject").v, Reader::object,
         C::badClass},
        {"wrong class", B{}.newClass(5, "ArLeaf").u32(1).v, Reader::node, C::badClass},
        {"child of the wrong class",
         B{}.newClass(3, "ArNode").u32(0).u8(0).newClass(5, "ArLeaf").u32(1).v, Reader::node,
         C::badClass},
        {"schema mismatch of a non-versionable class", B{}.newClass(4, "ArLeaf").u32(1).v,
         Reader::object, C::badSchema},
        {"object index beyond the map", B{}.u16(0x0005).v, Reader::object, C::badIndex},
        {"long object index beyond the map", B{}.u16(0x7FFF).u32(0x7FFFFFFF).v, Reader::object,
         C::badIndex},
        {"class index 0", B{}.u16(0x8000).v, Reader::object, C::badIndex},
        {"class index beyond the map", B{}.u16(0x8003).v, Reader::object, C::badIndex},
        {"long class index beyond the map", B{}.u16(0x7FFF).u32(0xFFFFFFFF).v, Reader::object,
         C::badIndex},
        {"object reference to a class entry",
         B{}.newClass(3, "ArNode").u32(0).u8(0).u16(0).u16(0x0001).v, Reader::node, C::badIndex},
        {"class reference to an object entry", B{}.newClass(3, "ArNode").u32(0).u8(0).u16(0x8002).v,
         Reader::node, C::badIndex},
        {"owned child refers back to its parent",
         B{}.newClass(3, "ArNode").u32(0).u8(0).u16(0x0002).v, Reader::node, C::badIndex},
        {"owned object read by back-reference", B{}.u16(0x0001).v, Reader::ownedObject,
         C::badIndex},
    };
    // For example, "class reference to an object entry" makes ArNode class 1 and the node object
    // 2, then its child tag 0x8002 asks for class 2, which is an object.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FailureOf(c.bytes, c.how), c.cause);
    }
}

TEST(AnArchive, ChecksTheClassOfABackReference) {
    // Object 2 is a leaf; the node's child slot then names it by back-reference.
    Bytes bytes = B{}.newClass(5, "ArLeaf").u32(1).newClass(3, "ArNode").u32(0).u8(0).u16(0x0002).v;
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    // The leaf takes class 1 and object 2, and the node then takes class 3 and object 4 before its
    // child tag 0x0002 names the leaf.
    std::unique_ptr<CObject> leaf(ar.ReadObject(nullptr));
    try {
        delete ar.ReadObject(nullptr);
        FAIL() << "loaded";
    } catch (const CArchiveException& e) {
        // ReadOwnedObject refuses any back-reference first.
        EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
    }
    ar.Abort();

    // Through ReadObject the same reference is a class error.
    Bytes bytes2 = B{}.newClass(5, "ArLeaf").u32(1).u16(0x0002).v;
    CMemFile file2(bytes2.data(), bytes2.size());
    CArchive ar2(&file2, CArchive::load);
    std::unique_ptr<CObject> leaf2(ar2.ReadObject(nullptr));
    try {
        // With ArNode required, the back-reference to object 2 resolves to an ArLeaf and fails the
        // class check.
        ar2.ReadObject(RUNTIME_CLASS(ArNode));
        FAIL() << "loaded";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::badClass);
    }
}

// The archive covers a leaf, a node with a derived child in the Unicode form, back-references both
// ways, a string list, a 300-character string with a word prefix and a double. After the whole
// load succeeds, every shorter prefix, including the empty one, must fail with endOfFile rather
// than any other cause.
TEST(AnArchive, FailsWithEndOfFileWhereverAValidArchiveIsCut) {
    ArNode root;
    root.value = 42;
    root.name = "\xE6\x9D\xBF\xEF\xBD\xB1\xEF\xBD\x9E"; // 板ｱ～
    auto* child = new ArDerived;
    child->name = "a\xE2\x88\x92"
                  "b"; // Unicode form
    child->ref = &root;
    child->extra = 1.0;
    root.child = child;
    ArLeaf leaf;
    leaf.value = 3;
    root.ref = &leaf;
    CStringList list;
    list.AddTail("one");
    list.AddTail("\xE6\x97\xA5");
    Bytes whole = Store([&](CArchive& ar) {
        ar << &leaf << &root;
        list.Serialize(ar);
        ar << CString(std::string(300, 'z')) << 0.5;
    });
    ASSERT_EQ(FailureOf(whole, Reader::everything), CArchiveException::none);
    for (std::size_t cut = 0; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        Bytes part(whole.begin(), whole.begin() + long(cut));
        EXPECT_EQ(FailureOf(part, Reader::everything), CArchiveException::endOfFile);
    }
}

TEST(AnArchive, RefusesObjectsNestedTooDeeply) {
    B b;
    b.newClass(3, "ArNode").u32(0).u8(0);
    // ArNode is class 1 and object 2, and each repetition names class 1 with 0x8001, a zero value
    // and an empty name, so each node becomes the child of the one before; the bytes never end the
    // chain, so only the depth limit stops the load.
    for (int i = 0; i < CArchive::kMaxObjectDepth + 10; ++i)
        b.u16(0x8001).u32(0).u8(0);
    EXPECT_EQ(FailureOf(b.v, Reader::node), CArchiveException::genericException);
}

TEST(AnArchive, NamesTheCauseInItsMessage) {
    // The message is "archive: " and a text for the cause, with any detail appended in
    // parentheses; GetErrorMessage copies the same text and returns true.
    CArchiveException e(CArchiveException::endOfFile);
    EXPECT_STREQ(e.what(), "archive: unexpected end of data");
    CArchiveException f(CArchiveException::badClass, "NoSuchClass");
    EXPECT_STREQ(f.what(), "archive: unknown or unexpected class (NoSuchClass)");
    CString message;
    EXPECT_TRUE(f.GetErrorMessage(message));
    EXPECT_STREQ(message, f.what());
}

// ------------------------------------------------------------ buffering

TEST(AnArchive, ReadsAndWritesAcrossItsBufferWithATinyBuffer) {
    std::string big(5000, 'q');
    CMemFile file;
    {
        // A 64-byte buffer forces the ints, the short strings, the 5000-byte string and the raw
        // block to cross many buffer refills on both store and load.
        CArchive ar(&file, CArchive::store, 64);
        for (int i = 0; i < 100; ++i)
            ar << i << CString("abc");
        ar << CString(big);
        // Write adds no length prefix, so the load must know the size and read it back with
        // ReadExact.
        ar.Write(big.data(), UINT(big.size()));
    } // the destructor flushes
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load, 64);
    for (int i = 0; i < 100; ++i) {
        int v;
        CString s;
        ar >> v >> s;
        ASSERT_EQ(v, i);
        ASSERT_STREQ(s, "abc");
    }
    CString s;
    ar >> s;
    EXPECT_EQ(s.str(), big);
    std::string raw(big.size(), '\0');
    ar.ReadExact(raw.data(), UINT(raw.size()));
    EXPECT_EQ(raw, big);
    EXPECT_EQ(ar.GetBytesLeft(), 0u);
    char c;
    // Once every byte is consumed, reading even one char throws.
    EXPECT_THROW(ar >> c, CArchiveException);
}

TEST(AnArchive, LeavesTheFileAfterTheLastByteItConsumedWhenClosed) {
    Bytes bytes = B{}.u32(1).u32(2).u32(3).v;
    CMemFile file(bytes.data(), bytes.size());
    {
        // Twelve bytes are available but only one int is read; after Close the file position is 4,
        // just past that int, so the file can be read on from there.
        CArchive ar(&file, CArchive::load);
        int v;
        ar >> v;
        ar.Close();
    }
    EXPECT_EQ(file.GetPosition(), 4u);
}

TEST(AnArchive, RefusesReadingWhileStoringAndWritingWhileLoading) {
    CMemFile file;
    CArchive st(&file, CArchive::store);
    int v = 0;
    try {
        st >> v;
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
    st.Abort();
    Bytes bytes = B{}.u32(1).v;
    CMemFile in(bytes.data(), bytes.size());
    CArchive ld(&in, CArchive::load);
    try {
        ld << 1;
        FAIL();
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
    }
}

TEST(AnArchive, ReadsTextLinesEndingInEitherLineEnd) {
    Bytes bytes = B{}.raw("one\r\ntwo\n\nlast").v;
    Load(bytes, [](CArchive& ar) {
        std::vector<std::string> lines;
        CString line;
        // ReadString takes a line ending in CRLF or LF, keeps an empty line, returns a last line
        // that has no line end, and then returns false.
        while (ar.ReadString(line))
            lines.push_back(line.str());
        EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "", "last"}));
    });
}

TEST(AnArchive, RoundTripsThroughADiskFile) {
    std::string path = ::testing::TempDir() + "archive_roundtrip.bin";
    ArLeaf leaf;
    leaf.value = 99;
    {
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        // The archive is closed before the file is reopened for reading, so its buffered bytes are
        // on disk when the load starts.
        CArchive ar(&file, CArchive::store);
        ar << &leaf << CString("\xEF\xBD\xB1");
        ar.Close();
    }
    {
        CFile file(path.c_str(), CFile::modeRead);
        CArchive ar(&file, CArchive::load);
        std::unique_ptr<CObject> back(ar.ReadObject(RUNTIME_CLASS(ArLeaf)));
        CString s;
        ar >> s;
        EXPECT_EQ(static_cast<ArLeaf*>(back.get())->value, 99);
        EXPECT_STREQ(s, "\xEF\xBD\xB1");
        EXPECT_EQ(ar.GetBytesLeft(), 0u);
    }
    CFile::Remove(path.c_str());
}
