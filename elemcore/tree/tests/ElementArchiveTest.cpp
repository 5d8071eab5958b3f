/*
 * Checks the archive form of the element tree byte by byte. Byte sequences are spelled out with
 * ArchiveBytes, read with LoadObject, and compared with what StoreObject writes. The tests cover
 * the per-level markers chosen by the stored schema, appending loads, and hostile, truncated,
 * flipped and fuzzed input that must end in CArchiveException. They also cover the depth limit,
 * store failures, the serialization message sent to the main window, and Duplicate. Every test
 * runs under a recording user interface, so each failure message an element reports can be counted
 * and compared instead of being shown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "elemcore/testsupport/ArchiveBytes.h"
#include "elemcore/tree/CMElement.h"
#include "elemcore/tree/CQoStringList.h"
#include "elemcore/tree/ElemcoreStrings.h"
#include "platform/ui/UiServices.h"

// Test classes live outside the anonymous namespace: their registered
// names must be unique in the program, and so must their extraction operators.

// A marked level two below CMElement's: its own marker, then one int.
class CTestMarked : public CMElement {
    DECLARE_SERIAL(CTestMarked)
public:
    using CMElement::CMElement;
    int m_nValue = 0;
    // The base fields come first, then this level's own marker, then the int. The marked test
    // expects exactly that order: the element's fields, another marker byte, then 42.
    void Serialize(CArchive& ar) override {
        CMElement::Serialize(ar);
        SerializeLevelMarker(ar);
        if (ar.IsStoring())
            ar << m_nValue;
        else
            ar >> m_nValue;
    }
};
// Schema 101 matches the class tag the tests expect in front of a stored CTestMarked.
IMPLEMENT_SERIAL(CTestMarked, CMElement, VERSIONABLE_SCHEMA | 101)

// A settings-record-like class below schema 101: no marker anywhere.
class CTestRecord : public CMElement {
    DECLARE_SERIAL(CTestRecord)
};
// With schema 2 the stored record carries no marker byte: its name follows the class tag directly.
IMPLEMENT_SERIAL(CTestRecord, CMElement, VERSIONABLE_SCHEMA | 2)

// An element that cannot be written.
class CTestTransient : public CMElement {
    DECLARE_DYNCREATE(CTestTransient)
public:
    using CMElement::CMElement;
};
// This class is registered as dynamically creatable only, not serializable. Storing a tree that
// contains it throws, as the store-failure test expects.
IMPLEMENT_DYNCREATE(CTestTransient, CMElement)

using namespace testsupport;

namespace {

const std::filesystem::path kDataDir =
    std::filesystem::path(TROV_SOURCE_DIR) / "elemcore/tree/tests/data";

// Reads the whole file in binary mode, so the bytes compare exactly with the builder's output.
std::vector<BYTE> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The parent pointer is passed to the constructor and the child is also added to the parent's
// children, so both links exist. The parent then destroys the child with itself.
template <class T = CMElement> T* Child(CMElement* parent, const char* name, int id = -1) {
    auto* child = new T(name, parent, id);
    parent->AddChild(child);
    return child;
}

// This is the one message text expected when loading fails inside the named element.
CString LoadMessage(const char* name) {
    CString text;
    text.FormatMessage(IDS_ELEMENT_LOAD_FAILED, name);
    return text;
}

// Root "Root" (id 1, name editable) with the children "A" (id 2, deletable)
// and "板" (id 3, in code page 932), both tagged with the known class 0x8001.
ArchiveBytes TwoChildFixture() {
    ArchiveBytes b;
    b.NewClass(101, "CMElement");
    // The level marker comes first, then the length-prefixed name.
    b.Raw({0x65, 0x04, 'R', 'o', 'o', 't'});
    b.Raw({0x01, 0x00, 0x00, 0x00});                         // id 1
    b.Raw({0x02, 0x00, 0x00, 0x00});                         // two children
    b.Raw({0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}); // canEditName, canDelete
    b.Raw({0x01, 0x80});                                     // class #1 again
    b.Raw({0x65, 0x01, 'A', 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    b.Raw({0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
    b.Raw({0x01, 0x80});
    // The second child's name is two bytes long. It is followed by id 3, and the next row holds
    // its child count and both flags, all zero.
    b.Raw({0x65, 0x02, 0x94, 0xC2, 0x03, 0x00, 0x00, 0x00});
    b.Raw({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
    return b;
}

// ui gathers the messages and main-window messages that elements send. scope installs it for the
// life of each test.
class AnElementArchive : public ::testing::Test {
protected:
    CRecordingUserInterface ui;
    CUserInterfaceScope scope{ui};
};

} // namespace

// Round trip: the root's class is written with a full tag once, and each child refers back to it
// by the short class reference.
TEST_F(AnElementArchive, LoadsAHandWrittenTreeAndStoresTheSameBytes) {
    const std::vector<BYTE> bytes = TwoChildFixture().get();
    auto root = LoadObject<CMElement>(bytes);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName().str(), "Root");
    EXPECT_EQ(root->GetID(), 1);
    EXPECT_TRUE(root->CanEditName());
    EXPECT_FALSE(root->CanDelete());
    EXPECT_EQ(root->GetParent(), nullptr);
    ASSERT_EQ(root->GetChildCount(), 2);
    const CMElement* a = root->GetChild(0);
    const CMElement* plate = root->GetChild(1);
    EXPECT_EQ(a->GetName().str(), "A");
    EXPECT_EQ(a->GetID(), 2);
    EXPECT_FALSE(a->CanEditName());
    EXPECT_TRUE(a->CanDelete());
    EXPECT_EQ(plate->GetName().str(), "板");
    EXPECT_EQ(plate->GetID(), 3);
    EXPECT_EQ(a->GetParent(), root.get());
    EXPECT_EQ(plate->GetParent(), root.get());

    // Storing the loaded tree must reproduce the input exactly, including the repeated class
    // references.
    EXPECT_EQ(StoreObject(root.get()), bytes);
    EXPECT_TRUE(ui.m_messages.empty());
}

// The committed file and the hand-written fixture must change together when the layout changes.
TEST_F(AnElementArchive, CommittedGoldenFileMatchesTheHandWrittenLayout) {
    const auto path = kDataDir / "two-children.arc";
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(ReadFileBytes(path), TwoChildFixture().get());
}

// Serialize called directly writes no class tag for the root itself. Its child still goes through
// the object path, and this fresh archive has not seen CMElement yet, so the child gets a full
// new-class tag.
TEST_F(AnElementArchive, SerializeAloneWritesMarkerFieldsThenChildren) {
    CMElement root("Pl", nullptr, -2);
    root.CanDelete(TRUE);
    Child(&root, "c", 5);

    CMemFile file;
    CArchive ar(&file, CArchive::store);
    root.Serialize(ar);
    ar.Close();

    ArchiveBytes expected;
    // Element("Pl", -2, 1, 0, 1) means id -2, one child, a name that cannot be edited, and
    // deletable.
    expected.Element("Pl", -2, 1, 0, 1);
    expected.NewClass(101, "CMElement").Element("c", 5, 0);
    EXPECT_EQ(file.GetBytes(), expected.get());
}

TEST_F(AnElementArchive, EachMarkedLevelCarriesItsOwnMarkerAndUnmarkedClassesNone) {
    CTestMarked marked;
    marked.SetName("m");
    marked.m_nValue = 42;
    ArchiveBytes expectMarked;
    // The CMElement level writes its marker inside Element, and CTestMarked adds a second marker
    // before its int.
    expectMarked.NewClass(101, "CTestMarked").Element("m", -1, 0).U8(0x65).I32(42);
    EXPECT_EQ(StoreObject(&marked), expectMarked.get());
    auto loaded = LoadObject<CTestMarked>(expectMarked.get());
    EXPECT_EQ(loaded->m_nValue, 42);

    CTestRecord record;
    record.SetName("r");
    ArchiveBytes expectRecord;
    // Str comes straight after the tag, so no marker is written at any level.
    expectRecord.NewClass(2, "CTestRecord").Str("r").I32(-1).I32(0).I32(0).I32(0);
    EXPECT_EQ(StoreObject(&record), expectRecord.get());
    EXPECT_EQ(LoadObject<CTestRecord>(expectRecord.get())->GetName().str(), "r");
}

TEST_F(AnElementArchive, TheStoredSchemaDecidesWhetherAMarkerIsRead) {
    // Written when the class had schema 100: no marker, and the child, read
    // while the root's schema is recorded, must still be read by its own.
    ArchiveBytes b;
    b.NewClass(100, "CMElement").Str("Old").I32(4).I32(1).I32(0).I32(0);
    // The child reuses class #1, which was read with schema 100, so it too is read without a
    // marker.
    b.U16(0x8001).Str("Kid").I32(5).I32(0).I32(0).I32(0);
    auto root = LoadObject<CMElement>(b.get());
    EXPECT_EQ(root->GetName().str(), "Old");
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_EQ(root->GetChild(0)->GetName().str(), "Kid");
}

// The tree mixes a derived class in the middle, a non-ASCII root name and an empty name. The copy
// must rebuild every parent pointer as well as every field.
TEST_F(AnElementArchive, KeepsEveryFieldOfADeepTreeThroughStoreAndLoad) {
    CMElement root("ルート", nullptr, 10);
    CMElement* a = Child(&root, "A", 11);
    a->CanEditName(TRUE);
    CTestMarked* m = Child<CTestMarked>(a, "M", 12);
    m->m_nValue = -7;
    Child(m, "Leaf", 13)->CanDelete(TRUE);
    Child(&root, "", 14);

    auto copy = LoadObject<CMElement>(StoreObject(&root));
    ASSERT_EQ(copy->GetChildCount(), 2);
    EXPECT_EQ(copy->GetName().str(), "ルート");
    const CMElement* ca = copy->GetChild(0);
    EXPECT_TRUE(ca->CanEditName());
    auto* cm = DYNAMIC_DOWNCAST(CTestMarked, ca->GetChild(0));
    ASSERT_NE(cm, nullptr);
    EXPECT_EQ(cm->m_nValue, -7);
    EXPECT_EQ(cm->GetParent(), ca);
    EXPECT_TRUE(cm->GetChild(0)->CanDelete());
    EXPECT_EQ(cm->GetChild(0)->GetID(), 13);
    EXPECT_EQ(cm->GetChild(0)->GetParent(), cm);
    EXPECT_EQ(copy->GetChild(1)->GetName().str(), "");
}

TEST_F(AnElementArchive, LoadingIntoAnElementKeepsItsChildrenAndAppends) {
    CMElement source("S");
    Child(&source, "New");
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        source.Serialize(ar);
        ar.Close();
    }
    CMElement target("T");
    Child(&target, "Old");
    // The store left the file position at the end, so the load must start again from byte 0.
    file.SeekToBegin();
    CArchive ar(&file, CArchive::load);
    target.Serialize(ar); // called directly: no schema recorded
    ar.Close();
    // The loaded name replaces "T", while the existing child "Old" stays ahead of the appended
    // "New".
    EXPECT_EQ(target.GetName().str(), "S");
    ASSERT_EQ(target.GetChildCount(), 2);
    EXPECT_EQ(target.GetChild(0)->GetName().str(), "Old");
    EXPECT_EQ(target.GetChild(1)->GetName().str(), "New");
    EXPECT_EQ(target.GetChild(1)->GetParent(), &target);
}

TEST_F(AnElementArchive, HostileDataFailsWithAnArchiveErrorAndOneLoadMessage) {
    auto stringList = [] {
        ArchiveBytes b;
        b.NewClass(101, "CMElement").Element("Root", 1, 1);
        // The root claims one child, and that child is a string list with zero strings. Loading
        // must refuse a non-element child with badClass.
        b.NewClass(1, "CQoStringList").I32(0).Pad(20);
        return b;
    };
    struct Case {
        const char* what;
        ArchiveBytes bytes;
        CArchiveException::Cause cause;
        const char* failingElement;
    };
    std::vector<Case> cases;
    // The class name does not resolve, so loading fails before any element is being read and no
    // message is expected.
    cases.push_back({"unknown class name",
                     ArchiveBytes().NewClass(101, "CMElemenX").Element("Root", 1, 0),
                     CArchiveException::badClass, nullptr});
    // A child count of 0x7FFFFFFF with no bytes behind it fails as end of file rather than by
    // trying to make that many children.
    cases.push_back({"child count far beyond the data",
                     ArchiveBytes().NewClass(101, "CMElement").Element("Root", 1, 0x7FFFFFFF),
                     CArchiveException::endOfFile, "Root"});
    cases.push_back({"negative child count",
                     ArchiveBytes().NewClass(101, "CMElement").Element("Root", 1, -1),
                     CArchiveException::genericException, "Root"});
    // Pad(20) keeps the count check from failing first, so each case reaches the bad reference it
    // tests.
    cases.push_back(
        {"child refers back to its parent",
         ArchiveBytes().NewClass(101, "CMElement").Element("Root", 1, 1).U16(0x0002).Pad(20),
         CArchiveException::badIndex, "Root"});
    cases.push_back(
        {"child refers to an object not yet read",
         ArchiveBytes().NewClass(101, "CMElement").Element("Root", 1, 1).U16(0x0005).Pad(20),
         CArchiveException::badIndex, "Root"});
    cases.push_back(
        {"class tag of a class never read",
         ArchiveBytes().NewClass(101, "CMElement").Element("Root", 1, 1).U16(0x8004).Pad(20),
         CArchiveException::badIndex, "Root"});
    cases.push_back({"null child",
                     ArchiveBytes().NewClass(101, "CMElement").Element("Root", 1, 1).U16(0).Pad(20),
                     CArchiveException::badIndex, "Root"});
    cases.push_back({"string list where an element is required", stringList(),
                     CArchiveException::badClass, "Root"});
    // The last flag of "Deep" is missing. Only the innermost element, "Deep", is named in a
    // message, even though "Mid" and "Root" were also being read.
    cases.push_back({"truncated inside a grandchild",
                     ArchiveBytes()
                         .NewClass(101, "CMElement")
                         .Element("Root", 1, 1)
                         .U16(0x8001)
                         .Element("Mid", 2, 1)
                         .U16(0x8001)
                         .U8(0x65)
                         .Str("Deep")
                         .I32(3)
                         .I32(0)
                         .I32(0),
                     CArchiveException::endOfFile, "Deep"});
    // A message is still expected here, formatted with an empty name, because the failure happens
    // while the root's name is being read.
    cases.push_back({"string length beyond the data",
                     ArchiveBytes().NewClass(101, "CMElement").U8(0x65).U8(0xFF).U16(0xFFF0),
                     CArchiveException::endOfFile, ""});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Messages are cleared per case so that each case must report exactly one, or none.
        ui.m_messages.clear();
        try {
            // A successful load would return an owning pointer that is destroyed at once. The case
            // then fails through ADD_FAILURE.
            LoadObject<CMElement>(c.bytes.get());
            ADD_FAILURE() << "loaded";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause) << e.what();
        }
        if (c.failingElement) {
            ASSERT_EQ(ui.m_messages.size(), 1u);
            EXPECT_EQ(ui.m_messages[0].text, LoadMessage(c.failingElement));
            EXPECT_NE(ui.m_messages[0].text.Find(c.failingElement), -1);
            EXPECT_EQ(ui.m_messages[0].type & MB_TYPEMASK, MB_OK);
        } else {
            EXPECT_TRUE(ui.m_messages.empty()); // no element was being read yet
        }
    }
}

TEST_F(AnElementArchive, AChainNestedBeyondTheArchiveLimitFailsWithoutExhaustingTheStack) {
    auto chain = [](int depth) {
        ArchiveBytes b;
        // The chain has depth elements, each the only child of the one before. Depth 1 gives a
        // lone root with no child.
        b.NewClass(101, "CMElement").Element("L", 0, depth > 1 ? 1 : 0);
        for (int level = 1; level < depth; ++level)
            b.U16(0x8001).Element("L", level, level + 1 < depth ? 1 : 0);
        return b;
    };
    auto deep = LoadObject<CMElement>(chain(CArchive::kMaxObjectDepth).get());
    int n = 0;
    deep->GetAllChildCount(n);
    // A chain of kMaxObjectDepth elements has kMaxObjectDepth - 1 descendants below the root.
    EXPECT_EQ(n, CArchive::kMaxObjectDepth - 1);

    EXPECT_THROW(LoadObject<CMElement>(chain(CArchive::kMaxObjectDepth + 1).get()),
                 CArchiveException);
    // The messages were not cleared after the successful load, which reported none, so this one
    // message comes from the failed deeper load.
    EXPECT_EQ(ui.m_messages.size(), 1u);
}

TEST_F(AnElementArchive, EveryTruncationFailsAndNoFlippedByteCrashes) {
    const std::vector<BYTE> good = TwoChildFixture().get();
    // Every proper prefix, from 0 bytes up to one byte short, must throw. No shortened fixture may
    // load.
    for (std::size_t n = 0; n < good.size(); ++n) {
        SCOPED_TRACE("truncated to " + std::to_string(n));
        std::vector<BYTE> cut(good.begin(), good.begin() + std::ptrdiff_t(n));
        EXPECT_THROW(LoadObject<CMElement>(cut), CArchiveException);
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
        // Each byte is flipped three ways: low bit, high bit and all bits.
        for (BYTE mask : {BYTE(0x01), BYTE(0x80), BYTE(0xFF)}) {
            SCOPED_TRACE("byte " + std::to_string(i) + " ^ " + std::to_string(mask));
            std::vector<BYTE> flipped = good;
            flipped[i] ^= mask;
            try {
                // A flipped input may load or throw CArchiveException. Any other exception or a
                // crash fails the test.
                LoadObject<CMElement>(flipped, UnreadBytes::allow);
            } catch (const CArchiveException&) {
            }
        }
    }
}

TEST_F(AnElementArchive, FuzzSeedsLoadAndFuzzFindingsFailCleanly) {
    auto load = [](const std::filesystem::path& path) {
        const std::vector<BYTE> bytes = ReadFileBytes(path);
        CMemFile input(bytes.data(), bytes.size());
        CArchive ar(&input, CArchive::load);
        // A null class accepts any registered class, so seeds of every type load. unique_ptr
        // deletes whatever was read.
        std::unique_ptr<CObject> object(ar.ReadObject(nullptr));
        ar.Close();
    };
    // The seeds are valid archives; a change of layout must not quietly
    // turn them into noise.
    const auto seeds = std::filesystem::path(TROV_SOURCE_DIR) / "elemcore/tool/fuzz-corpus";
    ASSERT_TRUE(std::filesystem::exists(seeds)) << seeds;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_NO_THROW(load(entry.path()));
    }
    // Inputs the fuzzer once crashed on (kept by scripts/fuzz, if any).
    const auto findings = kDataDir / "fuzz-regressions";
    // The findings folder is optional, and without it the test passes after the seeds.
    if (!std::filesystem::exists(findings))
        return;
    for (const auto& entry : std::filesystem::directory_iterator(findings)) {
        SCOPED_TRACE(entry.path().filename().string());
        try {
            // A finding may still be rejected, but only with an archive error.
            load(entry.path());
        } catch (const CArchiveException&) {
        }
    }
}

TEST_F(AnElementArchive, AStoreFailureIsToldOnceAndThrown) {
    CMElement root("Project");
    CMElement* group = Child(&root, "Group");
    Child<CTestTransient>(group, "Scratch");
    // Scratch cannot be written, so the store throws.
    EXPECT_THROW(StoreObject(&root), CArchiveException);
    ASSERT_EQ(ui.m_messages.size(), 1u);
    CString expected;
    // The single message names "Group", the element whose child failed, not "Project" or
    // "Scratch".
    expected.FormatMessage(IDS_ELEMENT_STORE_FAILED, "Group");
    EXPECT_EQ(ui.m_messages[0].text, expected);
    EXPECT_NE(expected.Find("Group"), -1);
}

TEST_F(AnElementArchive, SendsTheSerializationMessageAfterEachChild) {
    CMElement root("Root");
    CMElement* a = Child(&root, "A");
    CMElement* b = Child(&root, "B");
    // With a main window present, messages have somewhere to go.
    ui.m_hasMainWindow = true;

    // The message id defaults to 0, which suppresses the messages.
    StoreObject(&root); // id 0: nothing is sent
    EXPECT_TRUE(ui.m_mainWindowMessages.empty());

    CMElement::SetSerializeMessageID(0x8123);
    const std::vector<BYTE> bytes = StoreObject(&root);
    auto copy = LoadObject<CMElement>(bytes);
    // The id is static, so it is reset here to keep other tests unaffected.
    CMElement::ResetSerializeMessageID();
    EXPECT_EQ(CMElement::GetSerializeMessageID(), 0u);

    ASSERT_EQ(ui.m_mainWindowMessages.size(), 4u);
    const CMElement* expectedChild[] = {a, b, copy->GetChild(0), copy->GetChild(1)};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& msg = ui.m_mainWindowMessages[std::size_t(i)];
        EXPECT_EQ(msg.message, 0x8123u);
        // One message follows each child, on store and again on load. For i = 2, the first child
        // of the copy, wParam is MAKELONG(0, 2): child index 0 out of 2. lParam is that child's
        // address.
        EXPECT_EQ(msg.wParam, MAKELONG(WORD(i % 2), 2));
        EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(expectedChild[i]));
    }
}

TEST_F(AnElementArchive, DuplicateCopiesTheSubtreeWithoutAttachingIt) {
    CMElement root("Root");
    CMElement* a = Child(&root, "A", 1);
    CTestMarked* m = Child<CTestMarked>(a, "M", 2);
    m->m_nValue = 9;
    Child(m, "Leaf", 3);
    CMElement other("Other");

    // Duplicate(nullptr) returns a deep copy. It keeps the original's parent pointer, but the
    // parent's child list is left as it was.
    std::unique_ptr<CMElement> copy(a->Duplicate(nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy.get(), a);
    EXPECT_EQ(copy->GetParent(), &root); // the original's parent
    EXPECT_EQ(root.GetChildCount(), 1);  // not added anywhere
    auto* cm = DYNAMIC_DOWNCAST(CTestMarked, copy->GetChild(0));
    ASSERT_NE(cm, nullptr);
    EXPECT_NE(cm, m);
    EXPECT_EQ(cm->m_nValue, 9);
    EXPECT_EQ(cm->GetParent(), copy.get());
    EXPECT_EQ(cm->GetChild(0)->GetName().str(), "Leaf");
    EXPECT_EQ(cm->GetChild(0)->GetParent(), cm);

    // Passing another element sets the copy's parent pointer to it without adding the copy to its
    // children.
    std::unique_ptr<CMElement> second(m->Duplicate(&other));
    EXPECT_EQ(second->GetParent(), &other);
    EXPECT_EQ(other.GetChildCount(), 0);
    EXPECT_TRUE(ui.m_messages.empty());
}
