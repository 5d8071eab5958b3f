/*
 * Checks CGfxUtil's helpers. They rewrite subsystem names that end in a wave sign with an optional
 * -L/-R side mark before it, name units, format numbers as text, clean file names, pull quoted
 * names from text, search folders for files, deep-copy serializable objects, and show warning
 * boxes. The file tests run on a TempFolder made with mkdtemp and removed with its contents on
 * destruction. The deep-copy fixture points TMPDIR at such a folder, so the tests can see that no
 * file is left. The copy and warning fixtures install a CRecordingUserInterface through
 * CUserInterfaceScope, which records each shown text, caption and style and hands out scripted
 * answers.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "calcbase/numerics/CGfxUtil.h"
#include "platform/core/CArchive.h"
#include "platform/core/CObject.h"
#include "platform/core/CStringList.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Resources.h"
#include "platform/ui/UiServices.h"

namespace fs = std::filesystem;

// Persistent classes for the deep-copy tests; outside the anonymous namespace
// so that the typed extraction operators the class macros define have users.
namespace sample {

// Name, count and value are written as plain fields, and the child goes through
// WriteObject/ReadObject. A deep copy must therefore rebuild the child as an object of its own.
class CDupSample : public CObject {
    DECLARE_SERIAL(CDupSample)
public:
    CString m_strName;
    int m_nCount = 0;
    double m_dValue = 0.0;
    CDupSample* m_pChild = nullptr; // owned
    ~CDupSample() override { delete m_pChild; }

    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_strName << m_nCount << m_dValue;
            ar.WriteObject(m_pChild);
        } else {
            ar >> m_strName >> m_nCount >> m_dValue;
            m_pChild = static_cast<CDupSample*>(ar.ReadObject(RUNTIME_CLASS(CDupSample)));
        }
    }
};
IMPLEMENT_SERIAL(CDupSample, CObject, 1)

// Writes less than it reads back: its copy cannot be loaded.
class CDupBroken : public CObject {
    DECLARE_SERIAL(CDupBroken)
public:
    void Serialize(CArchive& ar) override {
        if (ar.IsLoading()) {
            double d = 0.0;
            ar >> d;
        }
    }
};
IMPLEMENT_SERIAL(CDupBroken, CObject, 1)

} // namespace sample

namespace {

// --- subsystem names -------------------------------------------------------

TEST(RemoveWaveSign, CutsTheSignFromTheEndAndReturnsIt) {
    // The recognised endings are -F, -XX, -YY, -E, -S, -T and a bare dash. -L, -XY and the
    // lower-case -f are not signs, so those names stay whole and the returned sign is empty.
    struct Case {
        const char* name;
        const char* rest;
        const char* sign;
    };
    const Case cases[] = {
        {"PLATE-L-F", "PLATE-L", "-F"},
        {"BEAM-XX", "BEAM", "-XX"},
        {"BEAM-YY", "BEAM", "-YY"},
        {"CAV-E", "CAV", "-E"},
        {"P-S", "P", "-S"},
        {"P-T", "P", "-T"},
        {"BEAM-", "BEAM", "-"},
        {"PLATE", "PLATE", ""},
        {"DOOR-L", "DOOR-L", ""},
        {"X-XY", "X-XY", ""},
        {"", "", ""},
        {"-", "", "-"},
        {"P-f", "P-f", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString name = c.name;
        // The returned sign includes its dash, and the name is cut in place.
        EXPECT_EQ(CGfxUtil::RemoveWaveSign(name), c.sign);
        EXPECT_EQ(name, c.rest);
    }
}

TEST(AddWaveSign, AppendsTheSignOfKnownTypesOnly) {
    // Types 0 to 6 append E, S, F, nothing, XX, YY and T after a dash. With the beam flag set,
    // reading the name back gives the same type.
    const char* const expected[] = {"N-E", "N-S", "N-F", "N-", "N-XX", "N-YY", "N-T"};
    for (int type = 0; type < 7; ++type) {
        CString name = "N";
        CGfxUtil::AddWaveSign(name, type);
        EXPECT_EQ(name, expected[type]) << "type " << type;
        // The sign added is the sign recognised.
        EXPECT_EQ(CGfxUtil::GetWaveType(name, TRUE), type) << "type " << type;
    }
    // Types outside 0 to 6 leave the name unchanged.
    for (const int type : {-1, 7, 100}) {
        CString name = "N";
        CGfxUtil::AddWaveSign(name, type);
        EXPECT_EQ(name, "N") << "type " << type;
    }
}

TEST(GetWaveType, ReadsTheSignWithBeamSignsDependingOnTheBeamFlag) {
    struct Case {
        const char* name;
        int plate;
        int beam;
    };
    // Without the beam flag, a bare dash, -XX and -YY all read as 2, the same as -F. With it they
    // are 3, 4 and 5. A name with no sign, or ending in the side mark -L, gives −1.
    const Case cases[] = {
        {"A-E", 0, 0},  {"A-S", 1, 1},   {"A-F", 2, 2}, {"A-", 2, 3},    {"A-XX", 2, 4},
        {"A-YY", 2, 5}, {"A-L-T", 6, 6}, {"A", -1, -1}, {"A-L", -1, -1}, {"", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CGfxUtil::GetWaveType(c.name, FALSE), c.plate);
        EXPECT_EQ(CGfxUtil::GetWaveType(c.name, TRUE), c.beam);
    }
}

TEST(GetLeftRight, LooksAtTheSideMarkBeforeTheWaveSign) {
    struct Case {
        const char* name;
        int side;
    };
    // L gives 0, R gives 1 and anything else gives 2. The mark must follow a name part, so "L-F"
    // gives 2, and "LR" is not a mark.
    const Case cases[] = {{"DOOR-L-F", 0}, {"DOOR-R-XX", 1}, {"DOOR-L", 0}, {"DOOR-R-", 1},
                          {"DOOR-F", 2},   {"DOOR", 2},      {"L-F", 2},    {"DOOR-LR", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CGfxUtil::GetLeftRight(c.name), c.side);
    }
}

TEST(GetSymmetricSubsystem, MirrorsTheSideMarkAndKeepsTheWaveSign) {
    struct Case {
        const char* name;
        const char* mirrored;
        BOOL changed;
    };
    // L and R swap while the wave sign stays. With no side mark the name is kept and FALSE is
    // returned.
    const Case cases[] = {
        {"DOOR-L-F", "DOOR-R-F", TRUE}, {"DOOR-R-XX", "DOOR-L-XX", TRUE},
        {"DOOR-L", "DOOR-R", TRUE},     {"ROOF-F", "ROOF-F", FALSE},
        {"ROOF", "ROOF", FALSE},        {"SILL-L-", "SILL-R-", TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString name = c.name;
        EXPECT_EQ(CGfxUtil::GetSymmetricSubsystem(name), c.changed);
        EXPECT_EQ(name, c.mirrored);
    }
}

TEST(GetSymmetricSubsystem, MirrorsAPairByTheSidesOfBothNames) {
    struct Case {
        const char* a;
        const char* b;
        BOOL pair;
        const char* newA;
        const char* newB;
        BOOL changed;
    };
    // Without the pair flag, an L/R pair is left alone, while names on the same side, or a single
    // name with a side, are mirrored. With the flag, every side mark present is mirrored. If
    // neither name has a mark, FALSE is returned.
    const Case cases[] = {
        {"A-L", "B-R", FALSE, "A-L", "B-R", FALSE},
        {"A-L", "B-R", TRUE, "A-R", "B-L", TRUE},
        {"A-L-F", "B-L-S", FALSE, "A-R-F", "B-R-S", TRUE},
        {"A-R", "B-R-XX", TRUE, "A-L", "B-L-XX", TRUE},
        {"A-L-F", "B-F", FALSE, "A-R-F", "B-F", TRUE},
        {"A", "B-R-E", TRUE, "A", "B-L-E", TRUE},
        {"A-F", "B", TRUE, "A-F", "B", FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " pair " << c.pair);
        CString a = c.a;
        CString b = c.b;
        EXPECT_EQ(CGfxUtil::GetSymmetricSubsystem(a, b, c.pair), c.changed);
        EXPECT_EQ(a, c.newA);
        EXPECT_EQ(b, c.newB);
        // The two-argument form must match the explicit FALSE flag.
        if (!c.pair) {
            CString a2 = c.a;
            CString b2 = c.b;
            EXPECT_EQ(CGfxUtil::GetSymmetricSubsystem(a2, b2), c.changed);
            EXPECT_EQ(a2, c.newA);
            EXPECT_EQ(b2, c.newB);
        }
    }
}

// --- units and numbers -------------------------------------------------------

TEST(GetUnitByName, NamesTheSixUnitsAndNothingElse) {
    const char* const units[] = {"g", "m/s^2", "N", "Pa", "m/s", "m"};
    // The indices 0 to 5 name the units. Any other index gives empty text.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(CGfxUtil::GetUnitByName(i), units[i]);
    EXPECT_EQ(CGfxUtil::GetUnitByName(-1), "");
    EXPECT_EQ(CGfxUtil::GetUnitByName(6), "");
}

TEST(GetManipulatedFrequencyString, CutsTheTextAtTheFirstZeroAfterThePoint) {
    struct Case {
        double frequency;
        const char* text;
    };
    // Digits are cut at the first zero after the point: 1.025 becomes "1." and then drops the
    // point, giving "1", and 12.5004 becomes "12.5". Zeros before the point, as in 100 and 20000,
    // stay.
    const Case cases[] = {
        {31.5, "31.5"},   {100.0, "100"},     {1.25, "1.25"},    {1.025, "1"},
        {0.5, "0.5"},     {20000.0, "20000"}, {3.15, "3.15"},    {6.3, "6.3"},
        {1.999, "1.999"}, {0.0, "0"},         {12.5004, "12.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frequency);
        EXPECT_EQ(CGfxUtil::GetManipulatedFrequencyString(c.frequency), c.text);
    }
}

TEST(SciFormat, WritesUpperCaseScientificNotationWithTwoExponentDigits) {
    struct Case {
        double value;
        int digits;
        const char* text;
    };
    // The exponent is upper case with at least two digits, three when needed (E+150). A digit
    // count of 0 gives six decimals.
    const Case cases[] = {
        {1234.5, 2, "1.23E+03"}, {1234.5, 0, "1.234500E+03"}, {-0.5, 3, "-5.000E-01"},
        {1e-5, 1, "1.0E-05"},    {1e150, 1, "1.0E+150"},      {2.5e-300, 2, "2.50E-300"},
        {0.0, 1, "0.0E+00"},     {7.0, 4, "7.0000E+00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.digits);
        CString text = "unchanged";
        CGfxUtil::SciFormat(text, c.value, c.digits);
        EXPECT_EQ(text, c.text);
    }
    // A negative digit count leaves the text as it was.
    CString text = "unchanged";
    CGfxUtil::SciFormat(text, 1.0, -1);
    EXPECT_EQ(text, "unchanged");
}

TEST(GenFormat, WritesGeneralOrFixedNotation) {
    CString text;
    // 0 digits selects general notation ("1234.5", "1e-07"), and a positive count selects fixed
    // decimals.
    CGfxUtil::GenFormat(text, 1234.5, 0);
    EXPECT_EQ(text, "1234.5");
    CGfxUtil::GenFormat(text, 1e-7, 0);
    EXPECT_EQ(text, "1e-07");
    CGfxUtil::GenFormat(text, 1.0 / 3.0, 3);
    EXPECT_EQ(text, "0.333");
    CGfxUtil::GenFormat(text, 2.0, 2);
    EXPECT_EQ(text, "2.00");
    // A negative count leaves the previous "2.00" unchanged.
    CGfxUtil::GenFormat(text, 9.0, -1);
    EXPECT_EQ(text, "2.00");
}

// --- texts -------------------------------------------------------------------

TEST(RemoveInvalidCharacters, DeletesOrReplacesTheCharactersFileNamesCannotHold) {
    struct Case {
        const char* text;
        const char* deleted;
        const char* replaced;
    };
    const Case cases[] = {
        {" a:b ", "ab", "a_b"},
        {"a\\b/c:d*e?f\"g<h>i|j", "abcdefghij", "a_b_c_d_e_f_g_h_i_j"},
        {"  two  words ", "twowords", "two__words"},
        {"clean.txt", "clean.txt", "clean.txt"},
        {"ドア 左", "ドア左", "ドア_左"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CString deleted = c.text;
        EXPECT_EQ(CGfxUtil::RemoveInvalidCharacters(deleted, FALSE), c.deleted);
        EXPECT_EQ(deleted, c.deleted);
        CString replaced = c.text;
        EXPECT_EQ(CGfxUtil::RemoveInvalidCharacters(replaced, TRUE), c.replaced);
        EXPECT_EQ(replaced, c.replaced);
    }
}

TEST(GetPartName, PutsTheSecondLineBeforeTheFirst) {
    // The output is the second line, a space, then the first line. Later lines are ignored, an
    // empty second line still gets the space, and text without a newline gives an empty result.
    EXPECT_EQ(CGfxUtil::GetPartName("Panel\nFront"), "Front Panel");
    EXPECT_EQ(CGfxUtil::GetPartName("Panel\nFront\nExtra"), "Front Panel");
    EXPECT_EQ(CGfxUtil::GetPartName("Panel\n"), " Panel");
    EXPECT_EQ(CGfxUtil::GetPartName("Panel"), "");
    EXPECT_EQ(CGfxUtil::GetPartName(""), "");
}

TEST(ReadName, CopiesTheQuotedRunsAndReportsAnOpenQuote) {
    struct Case {
        const char* text;
        BOOL result;
        const char* out;
    };
    // The contents of each closed quote pair are concatenated. An unclosed quote returns FALSE
    // after copying what follows it. Text without quotes returns TRUE and leaves the buffer
    // untouched, as the preset "sentinel" shows.
    const Case cases[] = {
        {"name \"DOOR-L\" rest", TRUE, "DOOR-L"},
        {"\"AB\" and \"CD\"", TRUE, "ABCD"},
        {"\"\"", TRUE, ""},
        {"open \"DOO", FALSE, "DOO"},
        {"no quotes", TRUE, "sentinel"},
        {"", TRUE, "sentinel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[64] = "sentinel";
        EXPECT_EQ(CGfxUtil::ReadName(c.text, out), c.result);
        EXPECT_STREQ(out, c.out);
    }
}

// --- files -------------------------------------------------------------------

// A private folder, removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "calcbase-test-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the writable buffer from
        // std::string::data.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps the destructor from throwing if removal fails.
        fs::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& Path() const { return m_path; }
    void Touch(const std::string& relative) const {
        // Missing parent folders are created first, so a nested relative path works. The file gets
        // one byte.
        fs::create_directories((m_path / relative).parent_path());
        std::ofstream(m_path / relative) << "x";
    }

private:
    fs::path m_path;
};

std::vector<std::string> ToVector(const CStringList& list) {
    std::vector<std::string> out;
    // GetNext returns the current entry and advances pos, which becomes null after the last entry.
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        out.push_back(list.GetNext(pos).str());
    return out;
}

TEST(FileExist, IsTrueForRegularFilesOnly) {
    TempFolder temp;
    temp.Touch("file.txt");
    fs::create_directory(temp.Path() / "folder");
    // Only regular files count: a folder, a missing path, empty text and null all give false.
    EXPECT_TRUE(CGfxUtil::FileExist((temp.Path() / "file.txt").c_str()));
    EXPECT_FALSE(CGfxUtil::FileExist((temp.Path() / "folder").c_str()));
    EXPECT_FALSE(CGfxUtil::FileExist((temp.Path() / "missing.txt").c_str()));
    EXPECT_FALSE(CGfxUtil::FileExist(""));
    EXPECT_FALSE(CGfxUtil::FileExist(nullptr));
}

class AFileSearch : public testing::Test {
protected:
    // The tree is a.txt, b.txt, c.dat, folder.txt/, sub/c.txt, sub/deep/d.txt, sub/loop → root,
    // and sub2/e.txt. b.txt is made before a.txt, so the listed order cannot come from creation
    // order.
    void SetUp() override {
        temp.Touch("b.txt");
        temp.Touch("a.txt");
        temp.Touch("c.dat");
        temp.Touch("sub/c.txt");
        temp.Touch("sub/deep/d.txt");
        temp.Touch("sub2/e.txt");
        // A folder whose name matches is not a file.
        fs::create_directory(temp.Path() / "folder.txt");
        // A link back up must not make a search of all levels walk in circles.
        fs::create_directory_symlink(temp.Path(), temp.Path() / "sub" / "loop");
        // root has no trailing slash. At joins with a single "/", which is the form FindFiles is
        // expected to return.
        root = temp.Path().string();
    }
    std::string At(const std::string& relative) const { return root + "/" + relative; }

    TempFolder temp;
    std::string root;
};

TEST_F(AFileSearch, FindsMatchingFilesToTheRequestedDepth) {
    struct Case {
        int depth;
        std::vector<std::string> found;
    };
    // Depth 0 searches the root only, each further level adds one folder depth, and −1 means no
    // limit. Results come in name order with root files first. The folder folder.txt and any path
    // through sub/loop never appear.
    const Case cases[] = {
        {0, {"a.txt", "b.txt"}},
        {1, {"a.txt", "b.txt", "sub/c.txt", "sub2/e.txt"}},
        {2, {"a.txt", "b.txt", "sub/c.txt", "sub/deep/d.txt", "sub2/e.txt"}},
        {-1, {"a.txt", "b.txt", "sub/c.txt", "sub/deep/d.txt", "sub2/e.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        CStringList list;
        EXPECT_TRUE(CGfxUtil::FindFiles(root.c_str(), "*.txt", list, c.depth));
        std::vector<std::string> expected;
        for (const std::string& f : c.found)
            expected.push_back(At(f));
        EXPECT_EQ(ToVector(list), expected);
    }
}

TEST_F(AFileSearch, AppendsToTheListAndReportsWhetherAnythingWasAdded) {
    CStringList list;
    list.AddTail("earlier");
    // A trailing slash on the folder must not produce a doubled separator. Matches are appended
    // after the existing entry.
    EXPECT_TRUE(CGfxUtil::FindFiles((root + "/").c_str(), "c.*", list, 0));
    EXPECT_EQ(ToVector(list), (std::vector<std::string>{"earlier", At("c.dat")}));

    // No match, a missing folder, and a null folder or pattern each return FALSE and add nothing,
    // so the count stays 2.
    EXPECT_FALSE(CGfxUtil::FindFiles(root.c_str(), "*.none", list, -1));
    EXPECT_FALSE(CGfxUtil::FindFiles((root + "/missing").c_str(), "*", list, -1));
    EXPECT_FALSE(CGfxUtil::FindFiles(nullptr, "*", list, 0));
    EXPECT_FALSE(CGfxUtil::FindFiles(root.c_str(), nullptr, list, 0));
    EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(AFileSearch, ReportsAMatchFoundOnlyInASubfolder) {
    CStringList list;
    // d.txt lies two levels down, so depth 1 finds nothing. The result reflects matches at every
    // level searched.
    EXPECT_FALSE(CGfxUtil::FindFiles(root.c_str(), "d.txt", list, 1));
    EXPECT_TRUE(CGfxUtil::FindFiles(root.c_str(), "d.txt", list, 2));
    EXPECT_EQ(ToVector(list), std::vector<std::string>{At("sub/deep/d.txt")});
}

// --- deep copies -------------------------------------------------------------

using sample::CDupBroken;
using sample::CDupSample;

// Points TMPDIR at a private folder for the test and restores it afterwards.
class ADuplicate : public testing::Test {
protected:
    void SetUp() override {
        // The old TMPDIR is saved, including whether it was set at all, so TearDown can restore or
        // unset it exactly.
        const char* old = std::getenv("TMPDIR");
        hadTmpDir = old != nullptr;
        if (hadTmpDir)
            oldTmpDir = old;
        tmp = std::make_unique<TempFolder>();
        ::setenv("TMPDIR", tmp->Path().c_str(), 1);
    }
    void TearDown() override {
        // TMPDIR is restored before the folder it points at is removed.
        if (hadTmpDir)
            ::setenv("TMPDIR", oldTmpDir.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        tmp.reset();
    }
    bool TempFolderIsEmpty() const { return fs::is_empty(tmp->Path()); }

    std::unique_ptr<TempFolder> tmp;
    bool hadTmpDir = false;
    std::string oldTmpDir;
    CRecordingUserInterface ui;
    // Members are built in declaration order, so the scope installs ui after ui exists and is
    // destroyed before it.
    CUserInterfaceScope scope{ui};
};

TEST_F(ADuplicate, MakesAnIndependentDeepCopyAndLeavesNoFile) {
    CDupSample original;
    // The name mixes multi-byte text with a wave-sign suffix, to show that such a string survives
    // the round trip.
    original.m_strName = "左ドア-L-F";
    original.m_nCount = 42;
    original.m_dValue = -1.25e-7;
    original.m_pChild = new CDupSample;
    original.m_pChild->m_strName = "child";

    std::unique_ptr<CObject> copy(CGfxUtil::DuplicateObject(&original));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy.get(), &original);
    auto* sample = DYNAMIC_DOWNCAST(CDupSample, copy.get());
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->m_strName, original.m_strName);
    EXPECT_EQ(sample->m_nCount, 42);
    EXPECT_EQ(sample->m_dValue, -1.25e-7);
    ASSERT_NE(sample->m_pChild, nullptr);
    // The child must be a new object. The original's destructor deletes its own child, so sharing
    // it would free it twice.
    EXPECT_NE(sample->m_pChild, original.m_pChild);
    EXPECT_EQ(sample->m_pChild->m_strName, "child");
    EXPECT_TRUE(ui.m_messages.empty());
    EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(ADuplicate, GivesNullForNull) {
    EXPECT_EQ(CGfxUtil::DuplicateObject(nullptr), nullptr);
    EXPECT_TRUE(ui.m_messages.empty());
}

TEST_F(ADuplicate, ReportsAnUnreadableCopyEndsTheCommandAndRemovesTheFile) {
    CDupBroken broken;
    // Reading the copy back fails, so the user gets one message, the command ends with
    // CUserException, and the file written for the copy is removed. The expected text is the same
    // as for an unusable folder.
    EXPECT_THROW(CGfxUtil::DuplicateObject(&broken), CUserException);
    ASSERT_EQ(ui.m_messages.size(), 1u);
    EXPECT_EQ(ui.m_messages[0].text, "Cannot create a unique filename.");
    EXPECT_TRUE(TempFolderIsEmpty());
}

TEST_F(ADuplicate, ReportsAnUnusableTemporaryFolder) {
    ::setenv("TMPDIR", (tmp->Path() / "missing").c_str(), 1);
    CDupSample sample;
    EXPECT_THROW(CGfxUtil::DuplicateObject(&sample), CUserException);
    ASSERT_EQ(ui.m_messages.size(), 1u);
    EXPECT_EQ(ui.m_messages[0].text, "Cannot create a unique filename.");
}

// --- warning box -------------------------------------------------------------

const StringResource kTestStrings[] = {
    {61001, "First line\nSecond line"},
    {61002, "Check caption"},
};
// The registration adds the two ids used below, one of them holding a newline, to the string
// table, and does so at static initialisation before any test runs.
const CStringTableRegistration kTestStringTable("calcbase-numerics-tests", kTestStrings, 2);

class AWarningBox : public testing::Test {
protected:
    void SetUp() override {
        // The application name is saved and replaced so the default caption is known, then
        // restored in TearDown.
        oldAppName = AfxGetAppName();
        AfxSetAppName("TrovChecker");
    }
    void TearDown() override { AfxSetAppName(oldAppName); }

    CString oldAppName;
    CRecordingUserInterface ui;
    CUserInterfaceScope scope{ui};
};

TEST_F(AWarningBox, ShowsTheMessageWithCarriageReturnsAndTheApplicationName) {
    // Each "\n" becomes "\r\n". With no caption the application name is used, and a box without
    // Cancel returns IDOK.
    EXPECT_EQ(CGfxUtil::WarningBox("one\ntwo\n"), IDOK);
    ASSERT_EQ(ui.m_messages.size(), 1u);
    EXPECT_EQ(ui.m_messages[0].text, "one\r\ntwo\r\n");
    EXPECT_EQ(ui.m_messages[0].caption, "TrovChecker");
    EXPECT_EQ(ui.m_messages[0].type, MB_OK | MB_ICONWARNING);
}

TEST_F(AWarningBox, OffersCancelOnlyWhenAskedAndReturnsTheAnswer) {
    // Answers are handed out in order. The third, IDCANCEL, goes to the box without a Cancel
    // button.
    ui.m_answers = {IDCANCEL, IDOK, IDCANCEL};
    EXPECT_EQ(CGfxUtil::WarningBox("continue?", TRUE, "Check"), IDCANCEL);
    EXPECT_EQ(CGfxUtil::WarningBox("continue?", TRUE, "Check"), IDOK);
    // Without a Cancel button there is nothing to cancel: closing is OK.
    EXPECT_EQ(CGfxUtil::WarningBox("note", FALSE, "Check"), IDOK);
    ASSERT_EQ(ui.m_messages.size(), 3u);
    EXPECT_EQ(ui.m_messages[0].caption, "Check");
    EXPECT_EQ(ui.m_messages[0].type, MB_OKCANCEL | MB_ICONWARNING);
    EXPECT_EQ(ui.m_messages[2].type, MB_OK | MB_ICONWARNING);
}

TEST_F(AWarningBox, LoadsMessageAndCaptionFromStringResources) {
    ui.m_answers = {IDCANCEL};
    // Both ids are looked up in the registered table. Without a caption id the application name is
    // used, and with no answer left the single-button box gives IDOK.
    EXPECT_EQ(CGfxUtil::WarningBox(61001u, TRUE, 61002u), IDCANCEL);
    EXPECT_EQ(CGfxUtil::WarningBox(61001u), IDOK);
    ASSERT_EQ(ui.m_messages.size(), 2u);
    EXPECT_EQ(ui.m_messages[0].text, "First line\r\nSecond line");
    EXPECT_EQ(ui.m_messages[0].caption, "Check caption");
    EXPECT_EQ(ui.m_messages[1].caption, "TrovChecker");
}

TEST_F(AWarningBox, ShowsNothingWhenTheMessageStringIsMissing) {
    // An unknown message id returns −1 before anything is shown.
    EXPECT_EQ(CGfxUtil::WarningBox(61999u, TRUE, 61002u), -1);
    EXPECT_TRUE(ui.m_messages.empty());
}

} // namespace
