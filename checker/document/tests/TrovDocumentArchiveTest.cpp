// The ".trov" layout, spelled out byte by byte here rather than taken from
// the writer: golden bytes load into the expected records and store back to
// the same bytes, and the reading rules for older and damaged files hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "checker/document/TrovCheckerDoc.h"
#include "checker/resources/CheckerStrings.h"
#include "elemcore/testsupport/ArchiveBytes.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/testsupport/Processes.h"
#include "platform/ui/UiServices.h"

using testsupport::ArchiveBytes;
using testsupport::ByteVector;

namespace {

// Code page 932 forms of the Japanese texts of the fixture.
constexpr const char* kBoardCp932 = "\x94\xc2"; // 板
constexpr const char* kKeepCp932 = "\x81\x9b";  // ○

// The knobs of the fixture that the reading rules are tested with.
struct Layout {
    // At their defaults these knobs give the exact stream the writer produces. The reading rules
    // and the damaged-file tests change only versions, schemas, the flag, row counts and class
    // names.
    BYTE docVersion = 2;
    BYTE groupVersion = 2;
    BYTE validationVersion = 2;
    WORD groupSchema = 2;
    WORD settingSchema = 1;
    WORD subsystemSchema = 1;
    WORD validationSchema = 2;
    int evalTargetFlag = 1; ///< stored int of the first subsystem's m_bEvalTarget
    int lpRows = 30;        ///< stored row count of the first subsystem's lpTable
    int rimRows = 30;       ///< stored row count of the setting's default rim table
    const char* groupClass = "CTrovSensorSettingG";
    const char* settingClass = "CTrovSensorSetting";
};

// Appends n empty strings, which is the form an empty table cell takes in the stream.
void EmptyTexts(ArchiveBytes& b, int n) {
    for (int i = 0; i < n; ++i)
        b.Str("");
}

// A document of one host project with one sensor setting of two subsystems
// ("Dash" configured, "板" left at its defaults) and a validation setting.
ByteVector Fixture(const Layout& l = {}) {
    ArchiveBytes b;
    b.U8(l.docVersion).Str("/p/car.rvp").Str("Cabin");
    // Each list is a 16-bit count followed by that many strings. The second entry is stored as
    // code page 932 bytes and reads back as "板".
    b.U16(2).Str("Dash").Str(kBoardCp932); // m_inputSubsystems
    b.U16(1).Str("Cabin");                 // m_targetSubsystems
    b.U16(2).Str("  100").Str(" 1000");    // m_freqList

    // Group: class 1, object 2.
    b.NewClass(l.groupSchema, l.groupClass);
    b.U8(l.groupVersion).Str("s.xlsx").I32(1);
    // Name, ID, and then an int that matches the number of children that follow: 1 here, 2 for the
    // setting with its two subsystems, and 0 for each subsystem.
    b.Str("").I32(-1).I32(1).I32(0).I32(0);

    // Setting " 1": class 3, object 4.
    b.NewClass(l.settingSchema, l.settingClass);
    // The setting's fields come before its own name: evaluation targets 1 and 2, target, sheet,
    // threshold 1.5, the upper end "1000" before the lower "100", and local-point mode 0.
    b.Str("Dash").Str("").Str("Cabin").Str("S1").F64(1.5).Str("1000").Str("100").I32(0);
    // The local-point table is a row count followed by three cells per row. Row 0's cells land in
    // m_localPoints[0][0], [1][0] and [2][0], so the column is the first index.
    b.I32(30).Str("1").Str("2").Str(kKeepCp932);
    EmptyTexts(b, 29 * 3);
    b.Str("Roof").I32(l.rimRows);
    // Row 30 exists only when rimRows is above 30. Its "99" must be read and then dropped.
    for (int row = 0; row < l.rimRows; ++row)
        b.Str(row == 0 ? "3" : (row == 30 ? "99" : ""));
    // Next come the setting's own name, ID and child count (2), followed by its subsystems.
    b.Str(" 1").I32(-1).I32(2).I32(0).I32(0);

    // Subsystem "Dash": class 5, object 6.
    b.NewClass(l.subsystemSchema, "CSSSetting");
    // Subsystem fields: the evaluation-target flag, processing flag 1, m_strExpNo "2", use mode 1
    // and symmetry 0. The lpTable row count and three cells per row follow.
    b.I32(l.evalTargetFlag).I32(1).Str("2").I32(1).I32(0);
    b.I32(l.lpRows);
    for (int row = 0; row < l.lpRows; ++row) {
        // Row 1 fills m_lpTable[0..2][1]. Row 30 is written only when lpRows is above 30, and it
        // must be discarded.
        if (row == 1)
            b.Str("4").Str("5").Str("x");
        else if (row == 30)
            b.Str("extra").Str("row").Str("dropped");
        else
            EmptyTexts(b, 3);
    }
    // Rim mode 1, rim subsystem "Roof", and a rim table of 30 rows whose last row holds "7".
    b.I32(1).Str("Roof").I32(30);
    EmptyTexts(b, 29);
    b.Str("7");
    b.Str("Dash").I32(-1).I32(0).I32(0).I32(0);

    // Subsystem "板": known class 5, object 7, every field at its default.
    b.U16(0x8005);
    // The same defaults AddSensorSetting gives: both flags 0, m_strExpNo "1", use mode 0, symmetry
    // 1, then a 30-row table of empty cells.
    b.I32(0).I32(0).Str("1").I32(0).I32(1).I32(30);
    EmptyTexts(b, 30 * 3);
    b.I32(0).Str("").I32(30);
    EmptyTexts(b, 30);
    b.Str(kBoardCp932).I32(-1).I32(0).I32(0).I32(0);

    // Validation: class 8, object 9.
    b.NewClass(l.validationSchema, "CTrovValidationSetting");
    // Validation fields: version byte, output file, lower "200" before upper "800" (the reverse of
    // the setting's order), state 2, then the two thresholds.
    b.U8(l.validationVersion).Str("v.xlsx").Str("200").Str("800").I32(2).F64(-2.5).F64(-6.0);
    // The front, rear and center lists, each a 16-bit count; the center list is empty.
    b.U16(1).Str("Dash");
    b.U16(1).Str(kBoardCp932);
    b.U16(0);
    return b.get();
}

std::vector<CString> Texts(const CStringList& list) {
    std::vector<CString> out;
    POSITION pos = list.GetHeadPosition();
    while (pos)
        out.push_back(list.GetNext(pos));
    return out;
}

// If Serialize throws, the archive is aborted instead of closed and the exception goes on to the
// caller. A rule that breaks the load then fails its test with that exception.
void LoadInto(CTrovCheckerDoc& doc, const ByteVector& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    try {
        doc.Serialize(ar);
    } catch (...) {
        ar.Abort();
        throw;
    }
    EXPECT_EQ(ar.GetBytesLeft(), 0u) << "loading left bytes unread";
    ar.Close();
}

// The archive is closed before the bytes are taken, so the returned vector holds the whole stored
// stream.
ByteVector Store(CTrovCheckerDoc& doc) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    doc.Serialize(ar);
    ar.Close();
    return file.GetBytes();
}

// The records the fixture describes, checked field by field.
void ExpectFixtureRecords(const CTrovCheckerDoc& doc) {
    EXPECT_EQ(doc.m_strProjectPath, "/p/car.rvp");
    EXPECT_EQ(doc.m_strMainTarget, "Cabin");
    // The list holds "板" even though the stream carried its code page 932 bytes.
    EXPECT_EQ(Texts(doc.m_inputSubsystems), (std::vector<CString>{"Dash", "板"}));
    EXPECT_EQ(Texts(doc.m_targetSubsystems), (std::vector<CString>{"Cabin"}));
    // Band labels keep their blanks here, while the setting's range ends below read "1000" and
    // "100" as stored.
    EXPECT_EQ(Texts(doc.m_freqList), (std::vector<CString>{"  100", " 1000"}));

    const CTrovSensorSettingG& group = doc.GetSensorSettings();
    EXPECT_EQ(group.m_strOutputFile, "s.xlsx");
    EXPECT_EQ(group.m_nState, 1);
    EXPECT_EQ(group.GetName(), "");
    EXPECT_EQ(group.GetID(), -1);
    ASSERT_EQ(group.GetChildCount(), 1);

    const CTrovSensorSetting* s = group.GetSetting(0);
    EXPECT_EQ(s->GetName(), " 1");
    EXPECT_EQ(s->GetParent(), &group);
    EXPECT_EQ(s->m_strEvalTarget1, "Dash");
    EXPECT_EQ(s->m_strEvalTarget2, "");
    EXPECT_EQ(s->m_strTarget, "Cabin");
    EXPECT_EQ(s->m_strSheetName, "S1");
    EXPECT_EQ(s->m_dThreshold, 1.5);
    EXPECT_EQ(s->m_strUpperFreq, "1000");
    EXPECT_EQ(s->m_strLowerFreq, "100");
    EXPECT_EQ(s->m_nLocalPointMode, 0);
    EXPECT_EQ(s->m_localPoints[0][0], "1");
    EXPECT_EQ(s->m_localPoints[1][0], "2");
    EXPECT_EQ(s->m_localPoints[2][0], "○");
    EXPECT_EQ(s->m_localPoints[0][1], "");
    EXPECT_EQ(s->m_strDefaultRimSubsystem, "Roof");
    EXPECT_EQ(s->m_defaultRimTable[0], "3");
    EXPECT_EQ(s->m_defaultRimTable[29], "");
    ASSERT_EQ(s->GetSubsystemCount(), 2);

    const CSSSetting* dash = s->GetSubsystem(0);
    EXPECT_EQ(dash->GetName(), "Dash");
    EXPECT_EQ(dash->GetParent(), s);
    EXPECT_TRUE(dash->m_bEvalTarget);
    EXPECT_TRUE(dash->m_bProcessing);
    EXPECT_EQ(dash->m_strExpNo, "2");
    EXPECT_EQ(dash->m_nUseMode, 1);
    EXPECT_EQ(dash->m_nSymmetry, 0);
    EXPECT_EQ(dash->m_lpTable[0][1], "4");
    // m_lpTable is indexed column first, so these three are the cells of row 1.
    EXPECT_EQ(dash->m_lpTable[1][1], "5");
    EXPECT_EQ(dash->m_lpTable[2][1], "x");
    EXPECT_EQ(dash->m_nRimMode, 1);
    EXPECT_EQ(dash->m_strRimSubsystem, "Roof");
    // Only the 30th row holds text, so this shows that all 30 rim rows were read in order.
    EXPECT_EQ(dash->m_rimTable[29], "7");
    EXPECT_EQ(dash->m_nUseFlagCount, 0);

    const CSSSetting* board = s->GetSubsystem(1);
    EXPECT_EQ(board->GetName(), "板");
    EXPECT_FALSE(board->m_bEvalTarget);
    EXPECT_FALSE(board->m_bProcessing);
    EXPECT_EQ(board->m_strExpNo, "1");
    EXPECT_EQ(board->m_nUseMode, 0);
    EXPECT_EQ(board->m_nSymmetry, 1);
    EXPECT_EQ(board->m_nRimMode, 0);
    EXPECT_EQ(board->m_strRimSubsystem, "");
    // Every cell of the defaulted subsystem is empty, across all kTrovTableRows rows and all three
    // columns.
    for (int row = 0; row < kTrovTableRows; ++row) {
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(board->m_lpTable[column][row], "");
        EXPECT_EQ(board->m_rimTable[row], "");
    }

    const CTrovValidationSetting& v = doc.GetValidationSetting();
    EXPECT_EQ(v.m_strOutputFile, "v.xlsx");
    EXPECT_EQ(v.m_strLowerFreq, "200");
    EXPECT_EQ(v.m_strUpperFreq, "800");
    EXPECT_EQ(v.m_nState, 2);
    EXPECT_EQ(v.m_dDiffThreshold, -2.5);
    EXPECT_EQ(v.m_dExpERThreshold, -6.0);
    EXPECT_EQ(Texts(v.m_frontList), (std::vector<CString>{"Dash"}));
    EXPECT_EQ(Texts(v.m_rearList), (std::vector<CString>{"板"}));
    EXPECT_TRUE(v.m_centerList.IsEmpty());
}

std::filesystem::path CommittedFile() {
    // The folder comes from the TROV_TEST_DATA_DIR macro.
    return std::filesystem::path(TROV_TEST_DATA_DIR) / "one-setting.trov";
}

ByteVector ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(ATrovFile, LoadsIntoTheRecordsItSpellsOut) {
    CTrovCheckerDoc doc;
    LoadInto(doc, Fixture());
    ExpectFixtureRecords(doc);
}

TEST(ATrovFile, StoresBackToTheSameBytes) {
    CTrovCheckerDoc doc;
    LoadInto(doc, Fixture());
    EXPECT_EQ(Store(doc), Fixture());
}

TEST(ATrovFile, CommittedSampleIsTheSpelledOutLayout) {
    // The committed file catches a layout change that edits the fixture and
    // the code together.
    if (std::getenv("TROV_WRITE_GOLDEN")) {
        // With TROV_WRITE_GOLDEN set, the committed file is first rewritten from the fixture, so
        // the comparison below then passes by construction.
        const ByteVector bytes = Fixture();
        std::ofstream(CommittedFile(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    ASSERT_TRUE(std::filesystem::exists(CommittedFile())) << CommittedFile();
    EXPECT_EQ(ReadFileBytes(CommittedFile()), Fixture());
}

TEST(ATrovFile, ANewDocumentStoresEveryRowOfEveryTable) {
    CTrovCheckerDoc doc;
    CStringList candidates;
    candidates.AddTail("Dash");
    doc.m_inputSubsystems = candidates;
    // There is one candidate, so the new setting gets exactly one CSSSetting entry.
    doc.AddSensorSetting();

    ArchiveBytes b;
    // A new document's header: version 2, empty path and main target, the single input "Dash", and
    // empty target and band lists.
    b.U8(2).Str("").Str("").U16(1).Str("Dash").U16(0).U16(0);
    b.NewClass(2, "CTrovSensorSettingG").U8(2).Str("").I32(0);
    b.Str("").I32(-1).I32(1).I32(0).I32(0);
    b.NewClass(1, "CTrovSensorSetting");
    // A new setting has empty texts, threshold 0.0, range "1000"/"100" and local-point mode 1. All
    // 90 table cells and all 30 rim rows are stored even though every one is empty.
    b.Str("").Str("").Str("").Str("").F64(0.0).Str("1000").Str("100").I32(1);
    b.I32(30);
    EmptyTexts(b, 90);
    b.Str("").I32(30);
    EmptyTexts(b, 30);
    b.Str(" 1").I32(-1).I32(1).I32(0).I32(0);
    b.NewClass(1, "CSSSetting");
    b.I32(0).I32(0).Str("1").I32(0).I32(1).I32(30);
    EmptyTexts(b, 90);
    b.I32(0).Str("").I32(30);
    EmptyTexts(b, 30);
    b.Str("Dash").I32(-1).I32(0).I32(0).I32(0);
    // Validation defaults: range "100" to "1000", state 0, thresholds -3.0 and -5.0, and three
    // empty lists.
    b.NewClass(2, "CTrovValidationSetting").U8(2).Str("").Str("100").Str("1000").I32(0);
    b.F64(-3.0).F64(-5.0).U16(0).U16(0).U16(0);
    EXPECT_EQ(Store(doc), b.get());
}

// The reading rules: what a file may carry that the writer never writes.
struct ReadingRule {
    const char* name;
    Layout layout;
    void (*expect)(const CTrovCheckerDoc&);
    // False when the rule's records differ from Fixture(), which also skips the store comparison.
    bool keepsTheFixture = true; ///< the records read are those of Fixture()
};

// gtest uses this to print the parameter, so a failure shows the rule's name instead of its bytes.
void PrintTo(const ReadingRule& rule, std::ostream* os) {
    *os << rule.name;
}

const CSSSetting& Dash(const CTrovCheckerDoc& doc) {
    return *doc.GetSensorSettings().GetSetting(0)->GetSubsystem(0);
}

class TheReadingRules : public ::testing::TestWithParam<ReadingRule> {};

TEST_P(TheReadingRules, AcceptTheFileAndReadTheRestUnchanged) {
    CTrovCheckerDoc doc;
    LoadInto(doc, Fixture(GetParam().layout));
    GetParam().expect(doc);
    // The zero-row rule reads different records, so the stored bytes would not match any
    // Fixture().
    if (!GetParam().keepsTheFixture)
        return;
    // Storing writes the current form, whatever the file held.
    Layout written;
    // The stored flag comes out as 0 or 1, so the expected bytes take it from the bool that was
    // read. Versions, schemas and row counts go back to their defaults, so a file read with schema
    // 150 or with 32 rows stores as the default Fixture().
    written.evalTargetFlag = Dash(doc).m_bEvalTarget ? 1 : 0;
    EXPECT_EQ(Store(doc), Fixture(written));
}

const ReadingRule kReadingRules[] = {
    {"VersionBytesAreSkipped",
     [] {
         Layout l;
         l.docVersion = 0;
         l.groupVersion = 7;
         l.validationVersion = 255;
         return l;
     }(),
     ExpectFixtureRecords},
    {"AnyStoredSchemaIsAccepted",
     [] {
         Layout l;
         l.groupSchema = 1;
         l.settingSchema = 2;
         l.subsystemSchema = 150; // would mean a level marker for an elemcore class
         l.validationSchema = 1;
         return l;
     }(),
     ExpectFixtureRecords},
    {"ABoolOfTwoIsTrue",
     [] {
         Layout l;
         // A stored 2 reads as true and is written back as 1.
         l.evalTargetFlag = 2;
         return l;
     }(),
     [](const CTrovCheckerDoc& doc) { EXPECT_TRUE(Dash(doc).m_bEvalTarget); }},
    {"ABoolOfZeroIsFalse",
     [] {
         Layout l;
         l.evalTargetFlag = 0;
         return l;
     }(),
     [](const CTrovCheckerDoc& doc) { EXPECT_FALSE(Dash(doc).m_bEvalTarget); }},
    {"ANegativeBoolIsFalse",
     [] {
         Layout l;
         // A stored -1 reads as false and is written back as 0.
         l.evalTargetFlag = -1;
         return l;
     }(),
     [](const CTrovCheckerDoc& doc) { EXPECT_FALSE(Dash(doc).m_bEvalTarget); }},
    {"RowsBeyondThe30thAreReadAndDropped",
     [] {
         Layout l;
         // Rows 30 and 31 of the lpTable and row 30 of the rim table are read past and dropped.
         // LoadInto's check that no bytes are left shows they were consumed.
         l.lpRows = 32;
         l.rimRows = 31;
         return l;
     }(),
     ExpectFixtureRecords},
    {"MissingRowsKeepTheirDefaults",
     [] {
         Layout l;
         // Two lpTable rows still include row 1, and one rim row still includes row 0 with "3".
         // The records therefore match the fixture, and the missing rows stay empty.
         l.lpRows = 2;
         l.rimRows = 1;
         return l;
     }(),
     ExpectFixtureRecords},
    {"ARowCountOfZeroLeavesEveryRowEmpty",
     [] {
         Layout l;
         // Row 1's cells are never read, so the records differ from the fixture and the store
         // comparison is skipped.
         l.lpRows = 0;
         return l;
     }(),
     [](const CTrovCheckerDoc& doc) { EXPECT_EQ(Dash(doc).m_lpTable[0][1], ""); }, false},
};

// The prefix is empty, and each instance is named after its rule.
INSTANTIATE_TEST_SUITE_P(, TheReadingRules, ::testing::ValuesIn(kReadingRules),
                         [](const auto& info) { return std::string(info.param.name); });

// Damaged files: refused as a whole, with the open failure, and the document
// keeps what it held.
class ADamagedTrovFile : public ::testing::Test {
protected:
    std::filesystem::path WriteFile(const ByteVector& bytes) {
        auto path = m_dir / "damaged.trov";
        // trunc makes each call replace whatever the previous case wrote at the same path.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    void ExpectRefused(const ByteVector& bytes) {
        CRecordingUserInterface ui;
        CUserInterfaceScope scope(ui);
        CTrovCheckerDoc doc;
        // These marker values are set before the open. After a refused open, the project path, the
        // validation state and the very same group object must all remain.
        doc.m_strProjectPath = "/kept.rvp";
        doc.GetValidationSetting().m_nState = 1;
        CTrovSensorSettingG* group = &doc.GetSensorSettings();
        const auto path = WriteFile(bytes);

        EXPECT_FALSE(doc.OnOpenDocument(path.string()));

        ASSERT_FALSE(ui.m_messages.empty());
        // The open failure, then why on a line of its own.
        CString expected;
        expected.FormatMessage(IDS_TROV_DOC_OPEN_FAILED, path.string().c_str());
        const std::string text = ui.m_messages.back().text.str();
        // rfind from position 0 is a starts-with test: the message must begin with the open
        // failure followed by a newline.
        EXPECT_EQ(text.rfind(expected.str() + "\n", 0), 0u) << text;
        EXPECT_GT(text.size(), expected.str().size() + 1) << "no reason given";
        EXPECT_EQ(doc.m_strProjectPath, "/kept.rvp");
        EXPECT_EQ(doc.GetValidationSetting().m_nState, 1);
        // The same address shows that a refused load did not swap in a new group object.
        EXPECT_EQ(&doc.GetSensorSettings(), group);
        EXPECT_EQ(doc.GetPathName(), "");
    }
    testsupport::TempFolder m_folder;
    std::filesystem::path m_dir = m_folder.Path();
};

TEST_F(ADamagedTrovFile, IsRefusedWhereverItIsCut) {
    const ByteVector whole = Fixture();
    // Every proper prefix must be refused, from the empty file up to one byte short of the whole.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        ExpectRefused(ByteVector(whole.begin(), whole.begin() + std::ptrdiff_t(size)));
    }
}

TEST_F(ADamagedTrovFile, IsRefusedWithTheWrongClassInAnyRecordsPlace) {
    // Four cases: the validation class where the group belongs, the subsystem class and a plain
    // CMElement where the setting belongs, and a class name no reader knows.
    Layout validationFirst;
    validationFirst.groupClass = "CTrovValidationSetting";
    ExpectRefused(Fixture(validationFirst));

    Layout subsystemInTheGroup;
    subsystemInTheGroup.settingClass = "CSSSetting";
    ExpectRefused(Fixture(subsystemInTheGroup));

    Layout plainElement;
    plainElement.settingClass = "CMElement";
    ExpectRefused(Fixture(plainElement));

    Layout unknown;
    unknown.groupClass = "CNoSuchClass";
    ExpectRefused(Fixture(unknown));
}

TEST_F(ADamagedTrovFile, IsRefusedWhenARecordIsMissing) {
    ArchiveBytes b;
    // A valid header with every list empty, then a zero class tag where the group object should
    // start.
    b.U8(2).Str("").Str("").U16(0).U16(0).U16(0).U16(0x0000); // null group
    ExpectRefused(b.get());
}

TEST_F(ADamagedTrovFile, IsRefusedWhenAHugeRowCountHasNoBytes) {
    Layout l;
    l.lpRows = 30;
    ByteVector bytes = Fixture(l);
    // The setting's local-point row count sits right after its mode.
    ArchiveBytes head;
    // The setting's local-point mode 0, its row count 30 and the first row's cells. No other run
    // of bytes in the fixture looks like this, so the search finds the setting.
    head.I32(0).I32(30).Str("1").Str("2").Str(kKeepCp932);
    const ByteVector& needle = head.get();
    auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
    ASSERT_NE(at, bytes.end());
    // at[0..3] is the mode. The next four bytes, the row count, become a huge value, so the reader
    // expects far more rows than the file holds.
    at[4] = 0xFF;
    at[5] = 0xFF;
    at[6] = 0xFF;
    at[7] = 0x7F;
    ExpectRefused(bytes);
}
