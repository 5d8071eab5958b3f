/*
 * Exercises the SEA function kinds (coupling loss factor with two directions, damping and power
 * spectra, cavity functions and the rpm selection) through their table view, clipboard text, name
 * replacement, undo, assignment, archive form and text export and import. Shared helpers build a
 * three-band coupling loss factor and format expected cell text with the same formatter the table
 * uses. The rpm selection tests use a counting table-data class and a watching frame to show when
 * entry data is deleted, relative to the window's close request. Archive tests compare exact byte
 * sequences built by hand and load damaged byte lists.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calcbase/numerics/CGfxUtil.h"
#include "elemcore/data/CQoCavity2Func.h"
#include "elemcore/data/CQoCavityFunc.h"
#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoDlfFunc.h"
#include "elemcore/data/CQoPowerFunc.h"
#include "elemcore/data/CQoRpmSelFunc.h"
#include "elemcore/testsupport/ArchiveBytes.h"
#include "elemcore/testsupport/BitExact.h"
#include "elemcore/testsupport/TextFiles.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiServices.h"

using namespace testsupport;

namespace {

// Band frequencies for the fixtures; FillBands indexes this array by band, so it is only used on
// functions with at most three bands.
const double kFreqs[] = {100.0, 125.0, 160.0};

template <class F> void FillBands(F& f) {
    for (unsigned i = 0; i < f.GetDataCount(); ++i)
        f.DataIndex(i) = kFreqs[i];
}

// Coupling loss factor from A to B with id 7: DataValue(b, 0) holds the A to B direction,
// DataValue(b, 1) the B to A direction. The forward value of band 1 is 0.0, so the zero display
// can be checked.
std::unique_ptr<CQoClfFunc> MakeClf() {
    auto clf = std::make_unique<CQoClfFunc>("CLF", "A", "B", 3, nullptr, 7);
    FillBands(*clf);
    const double forward[] = {1e-3, 0.0, 2.5e-4};
    const double backward[] = {3e-3, 4e-3, 5e-3};
    for (unsigned b = 0; b < 3; ++b) {
        clf->DataValue(b, 0) = forward[b];
        clf->DataValue(b, 1) = backward[b];
    }
    return clf;
}

// Builds the expected cell text with the same scientific formatter and digit count that
// GetTableCellData receives as its last argument.
CString Sci(double value, int digits) {
    CString text;
    CGfxUtil::SciFormat(text, value, digits);
    return text;
}

CQoSubsystemTable* MakeTable(std::initializer_list<const char*> names) {
    auto* table = new CQoSubsystemTable;
    for (const char* name : names)
        table->Add(name);
    return table;
}

// The inner scope ends the store archive before the memory file's bytes are taken, so the returned
// string holds the whole clipboard text.
std::string ReadClipboard(const CQoTableData& f) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        f.CopyToClipboard(ar, TRUE, 0, nullptr);
        ar.Close();
    }
    const auto bytes = file.GetBytes();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

// Table layout traced: row 0 is the header and rows 1 to 3 are the bands; column 0 is the
// frequency and columns 1 and 2 are the two directions. Cell (row b+1, column d+1) is DataValue(b,
// d), so (1, 1) is band 0 forward, 1e-3, and (3, 2) is band 2 backward, 5e-3 with 2 digits.
TEST(ACouplingLossFactor, ShowsBothDirectionsAsColumnsOfItsTable) {
    auto clf = MakeClf();
    EXPECT_EQ(clf->GetTableDataType(), 5);
    EXPECT_EQ(clf->GetTableRowCount(0), 4);
    EXPECT_EQ(clf->GetTableColCount(0), 3);
    EXPECT_EQ(clf->GetTableFreqCount(), 1);

    EXPECT_EQ(clf->GetTableCellData(0, 0, 0, 3), "CLF");
    EXPECT_EQ(clf->GetTableCellData(0, 1, 0, 3), "[A] -> [B]");
    EXPECT_EQ(clf->GetTableCellData(0, 2, 0, 3), "[B] -> [A]");
    EXPECT_EQ(clf->GetTableCellData(2, 0, 0, 3), CGfxUtil::GetManipulatedFrequencyString(125.0));
    EXPECT_EQ(clf->GetTableCellData(1, 1, 0, 3), Sci(1e-3, 3));
    EXPECT_EQ(clf->GetTableCellData(3, 2, 0, 2), Sci(5e-3, 2));
    // A zero is a number like any other here.
    EXPECT_EQ(clf->GetTableCellData(2, 1, 0, 3), Sci(0.0, 3));
    EXPECT_NE(clf->GetTableCellData(2, 1, 0, 3), "0");

    // Each case steps one past an edge: row 4 after the last band, column 3 after the second
    // direction, page 1 after the only page; all of them give empty text.
    const struct { unsigned row, col, page; } outside[] = {{4, 1, 0}, {1, 3, 0}, {1, 1, 1}};
    for (const auto& c : outside) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col << "," << c.page);
        EXPECT_EQ(clf->GetTableCellData(c.row, c.col, c.page, 3), "");
    }
}

TEST(ACouplingLossFactor, CopiesWithAHeaderNamingEachDirection) {
    auto clf = MakeClf();
    const std::string text = ReadClipboard(*clf);
    // Lines end in "\r\n", so the second line starts two characters after the first one and runs
    // up to the next "\r\n".
    const std::string firstLine = text.substr(0, text.find("\r\n"));
    EXPECT_EQ(firstLine, "Frequency [Hz]\tCLF[A->B]\tCLF[B->A]");
    const std::string secondLine = text.substr(
        firstLine.size() + 2, text.find("\r\n", firstLine.size() + 2) - firstLine.size() - 2);
    EXPECT_EQ(secondLine, std::string(CGfxUtil::GetManipulatedFrequencyString(100.0)) + "\t" +
                              CQoFuncElement::FormatClipboardValue(1e-3).str() + "\t" +
                              CQoFuncElement::FormatClipboardValue(3e-3).str());
}

TEST(ACouplingLossFactor, NamesTheDirectionOfASubsystem) {
    auto clf = MakeClf();
    const struct {
        const char* name;
        int index;
    } cases[] = {{"A", 0}, {"B", 1}, {"C", -1}, {"a", -1}, {"", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(clf->GetIndex(c.name), c.index);
    }
    // Only directions 0 and 1 exist, so setting index 2 changes nothing and reading it gives empty
    // text.
    clf->SetSubsystem(2, "X");
    EXPECT_EQ(clf->GetSubsystem(0), "A");
    EXPECT_EQ(clf->GetSubsystem(1), "B");
    EXPECT_EQ(clf->GetSubsystem(2), "");

    CQoSubsystemTable selection;
    clf->GetSelection(1, 2, 0, &selection);
    ASSERT_EQ(selection.GetCount(), 2);
    EXPECT_EQ(selection[0], "A");
    EXPECT_EQ(selection[1], "B");
}

TEST(ACouplingLossFactor, EditsOneDirectionWithUndo) {
    auto clf = MakeClf();
    // Only this first call is recorded: repeating the same value, band 3 (past the three bands)
    // and direction 2 (past the two directions) leave the undo buffer at one entry and band 1
    // forward at 0.0.
    clf->ChangeDataValue(0, 1, 1, 9e-3, TRUE);
    clf->ChangeDataValue(0, 1, 1, 9e-3, TRUE); // unchanged: nothing recorded
    clf->ChangeDataValue(0, 3, 0, 1.0, TRUE);  // band out of range
    clf->ChangeDataValue(0, 0, 2, 1.0, TRUE);  // direction out of range
    EXPECT_EQ(clf->DataValue(1, 1), 9e-3);
    EXPECT_EQ(clf->DataValue(1, 0), 0.0);
    ASSERT_EQ(clf->GetUndoBufferSize(), 1);
    // Undo restores the previous B to A value of band 1, 4e-3, and empties the buffer.
    EXPECT_EQ(clf->UndoData(), 0u);
    EXPECT_EQ(clf->DataValue(1, 1), 4e-3);
    EXPECT_EQ(clf->GetUndoBufferSize(), 0);
}

TEST(ACouplingLossFactor, AssignmentTakesOverAnotherBandCount) {
    auto source = MakeClf();
    // The target starts with one band and its own subsystems; after assignment it keeps its name
    // "T" but takes the band count, frequencies, subsystems and values of the source.
    CQoClfFunc target("T", "X", "Y", 1, nullptr, 1);
    target = *source;
    ASSERT_EQ(target.GetDataCount(), 3u);
    EXPECT_EQ(target.GetName(), "T");
    EXPECT_EQ(target.GetSubsystem(0), "A");
    EXPECT_EQ(target.GetSubsystem(1), "B");
    for (unsigned b = 0; b < 3; ++b) {
        EXPECT_EQ(target.DataIndex(b), kFreqs[b]);
        EXPECT_EQ(target.DataValue(b, 0), source->DataValue(b, 0));
        EXPECT_EQ(target.DataValue(b, 1), source->DataValue(b, 1));
    }
}

TEST(SeaFunctionKinds, ReplaceNameReportsOnlyChangedSubsystemNames) {
    CQoClfFunc clf("CLF[P1->P2]", "P1", "P2", 1, nullptr, 1);
    // ReplaceName replaces the text inside the function name as well as in matching subsystem
    // names, and returns true only when a subsystem name changed: "CLF" to "clf" alters the name
    // but returns false.
    EXPECT_TRUE(clf.ReplaceName("P1", "Q1"));
    EXPECT_EQ(clf.GetName(), "CLF[Q1->P2]");
    EXPECT_EQ(clf.GetSubsystem(0), "Q1");
    EXPECT_EQ(clf.GetSubsystem(1), "P2");
    EXPECT_FALSE(clf.ReplaceName("CLF", "clf"));
    EXPECT_EQ(clf.GetName(), "clf[Q1->P2]");

    CQoDlfFunc dlf("DLF[P1]", "P1", 1, nullptr, 1);
    EXPECT_TRUE(dlf.ReplaceName("P1", "Q1"));
    EXPECT_EQ(dlf.GetName(), "DLF[Q1]");
    EXPECT_EQ(dlf.GetSubsystem(), "Q1");
    CQoPowerFunc power("Power", "P1", 1, nullptr, 1);
    // "Pow" is not the power spectrum's subsystem "P1", so only the name changes, "Power" becoming
    // "Wer", and the call returns false.
    EXPECT_FALSE(power.ReplaceName("Pow", "W"));
    EXPECT_EQ(power.GetName(), "Wer");
}

TEST(SeaFunctionKinds, ShowZeroDampingInNotationButZeroPowerAsZero) {
    CQoDlfFunc dlf("DLF", "P", 2, nullptr, 1);
    CQoPowerFunc power("W", "P", 2, nullptr, 1);
    dlf.DataValue(1) = 0.02;
    power.DataValue(1) = 0.5;
    // The cell of band 0 holds 0.0: the damping spectrum prints it in scientific notation, the
    // power spectrum prints "0". Row 3 is past both bands, so it is empty.
    EXPECT_EQ(dlf.GetTableCellData(1, 1, 0, 3), Sci(0.0, 3));
    EXPECT_EQ(dlf.GetTableCellData(2, 1, 0, 3), Sci(0.02, 3));
    EXPECT_EQ(dlf.GetTableCellData(0, 1, 0, 3), "Spectrum");
    EXPECT_EQ(dlf.GetTableCellData(3, 1, 0, 3), "");
    EXPECT_EQ(power.GetTableCellData(1, 1, 0, 3), "0");
    EXPECT_EQ(power.GetTableCellData(2, 1, 0, 3), Sci(0.5, 3));
}

// Each kind's archive form is its base's followed by its own fields; the
// table says which bytes those are. A damping or power spectrum adds a level
// marker of its own, a cavity function does not.
TEST(SeaFunctionKinds, StoreTheirBaseFollowedByTheirOwnFields) {
    // Each kind is paired with a base object of the same name, bands, values and id, so the base's
    // stored bytes equal the leading part of the kind's bytes.
    CQoDlfFunc dlf("D", "Plate", 2, nullptr, 4);
    CQoFunc dlfBase("D", 2, nullptr, 4);
    CQoPowerFunc power("W", "Plate", 2, nullptr, 5);
    CQoFunc powerBase("W", 2, nullptr, 5);
    for (unsigned b = 0; b < 2; ++b) {
        dlf.DataIndex(b) = dlfBase.DataIndex(b) = power.DataIndex(b) = powerBase.DataIndex(b) =
            kFreqs[b];
        dlf.DataValue(b) = dlfBase.DataValue(b) = 0.01 * (b + 1);
        power.DataValue(b) = powerBase.DataValue(b) = b + 1.0;
    }
    CQoCavityFunc cavity("C", "Cabin", MakeTable({"P1", "P2"}), 2, nullptr, 6);
    CQoUnfixVecFunc cavityBase("C", MakeTable({"P1", "P2"}), 2, nullptr, 6);
    CQoCavity2Func cavity2("C2", "Cabin", "Trunk", MakeTable({"P1"}), 2, nullptr, 8);
    CQoUnfixVecFunc cavity2Base("C2", MakeTable({"P1"}), 2, nullptr, 8);
    cavity.DataValue(1, 1) = cavityBase.DataValue(1, 1) = 3.0;

    auto clf = MakeClf();
    CQoFuncElement clfBase("CLF", 3, nullptr, 7);
    FillBands(clfBase);
    // The coupling loss factor's own fields: marker, both subsystem names, then per band the
    // forward value followed by the backward value; the base element carries the frequencies but
    // no values.
    ArchiveBytes clfFields;
    clfFields.U8(0x65).Str("A").Str("B");
    for (unsigned b = 0; b < 3; ++b)
        clfFields.F64(clf->DataValue(b, 0)).F64(clf->DataValue(b, 1));

    const struct {
        const char* kind;
        ByteVector stored;
        ByteVector expected;
    } cases[] = {
        {"dlf", StoreFields(dlf),
         ArchiveBytes().Append(StoreFields(dlfBase)).U8(0x65).Str("Plate").get()},
        {"power", StoreFields(power),
         ArchiveBytes().Append(StoreFields(powerBase)).U8(0x65).Str("Plate").get()},
        {"cavity", StoreFields(cavity),
         ArchiveBytes().Append(StoreFields(cavityBase)).Str("Cabin").get()},
        {"cavity2", StoreFields(cavity2),
         ArchiveBytes().Append(StoreFields(cavity2Base)).Str("Cabin").Str("Trunk").get()},
        {"clf", StoreFields(*clf),
         ArchiveBytes().Append(StoreFields(clfBase)).Append(clfFields.get()).get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.stored, c.expected);
    }
}

TEST(SeaFunctionKinds, ComeBackWholeFromTheArchive) {
    auto clf = MakeClf();
    // Stores the whole object with its class tag and reads it back as a new object that must also
    // leave no byte unread.
    auto clfBack = LoadObject<CQoClfFunc>(StoreObject(clf.get()));
    ASSERT_TRUE(clfBack);
    EXPECT_EQ(clfBack->GetName(), "CLF");
    EXPECT_EQ(clfBack->GetID(), 7);
    EXPECT_EQ(clfBack->GetSubsystem(0), "A");
    EXPECT_EQ(clfBack->GetSubsystem(1), "B");
    ASSERT_EQ(clfBack->GetDataCount(), 3u);
    for (unsigned b = 0; b < 3; ++b) {
        EXPECT_EQ(clfBack->DataIndex(b), kFreqs[b]);
        EXPECT_EQ(clfBack->DataValue(b, 0), clf->DataValue(b, 0));
        EXPECT_EQ(clfBack->DataValue(b, 1), clf->DataValue(b, 1));
    }

    CQoDlfFunc dlf("D", "Plate", 2, nullptr, 4);
    dlf.DataValue(1) = 0.25;
    auto dlfBack = LoadObject<CQoDlfFunc>(StoreObject(&dlf));
    ASSERT_TRUE(dlfBack);
    EXPECT_EQ(dlfBack->GetSubsystem(), "Plate");
    EXPECT_EQ(dlfBack->DataValue(1), 0.25);

    CQoPowerFunc power("W", "Plate", 1, nullptr, 5);
    power.DataValue(0) = 2.0;
    auto powerBack = LoadObject<CQoPowerFunc>(StoreObject(&power));
    ASSERT_TRUE(powerBack);
    EXPECT_EQ(powerBack->GetSubsystem(), "Plate");
    EXPECT_EQ(powerBack->DataValue(0), 2.0);

    // The subsystem names come from the table passed at construction; the load has to restore them
    // along with both cavity names.
    CQoCavity2Func cavity2("C2", "Cabin", "Trunk", MakeTable({"P1", "P2"}), 1, nullptr, 8);
    cavity2.DataValue(0, 1) = 4.0;
    auto cavity2Back = LoadObject<CQoCavity2Func>(StoreObject(&cavity2));
    ASSERT_TRUE(cavity2Back);
    EXPECT_EQ(cavity2Back->Cavity(0), "Cabin");
    EXPECT_EQ(cavity2Back->Cavity(1), "Trunk");
    EXPECT_EQ(cavity2Back->GetSubsystem(1), "P2");
    EXPECT_EQ(cavity2Back->DataValue(0, 1), 4.0);
}

TEST(ACouplingLossFactor, RefusesValuesBeyondTheArchiveAndHoldsNoBandsAfterwards) {
    auto clf = MakeClf();
    ByteVector bytes = StoreFields(*clf);
    // Everything but the last value: the count promises more than is there.
    bytes.resize(bytes.size() - 8);
    // The target starts with five bands, so the checks below show a failed load leaves no bands at
    // all rather than the old five or a partial three.
    CQoClfFunc loaded("X", "Y", "Z", 5, nullptr, 1);
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    EXPECT_THROW(loaded.Serialize(ar), CArchiveException);
    ar.Abort();
    EXPECT_EQ(loaded.GetDataCount(), 0u);
    EXPECT_EQ(loaded.GetDataPointer(0), nullptr);
    EXPECT_EQ(loaded.GetTableCellData(1, 1, 0, 3), "");
}

TEST(ACouplingLossFactor, ExportsOneLinePerDirectionAndReadsItBack) {
    auto clf = MakeClf();
    int result = 0;
    // Expected text: the element line, then one line per direction headed by its two names in
    // order. Each formatted value is appended with nothing in between, so any separator comes from
    // FormatExportValue; the text ends with a single newline and no empty line.
    const std::string text = ExportText(*clf, &result);
    EXPECT_EQ(result, 1);
    std::string expected = "[CLF]\t7\nA\tB";
    for (unsigned b = 0; b < 3; ++b)
        expected += CQoFuncElement::FormatExportValue(clf->DataValue(b, 0)).str();
    expected += "\nB\tA";
    for (unsigned b = 0; b < 3; ++b)
        expected += CQoFuncElement::FormatExportValue(clf->DataValue(b, 1)).str();
    expected += "\n";
    EXPECT_EQ(text, expected);

    // The target starts with empty names and id -1, so the name, id and both subsystems must all
    // come from the text.
    CQoClfFunc back("", "", "", 3, nullptr, -1);
    EXPECT_EQ(ImportText(back, text), 1);
    EXPECT_EQ(back.GetName(), "CLF");
    EXPECT_EQ(back.GetID(), 7);
    EXPECT_EQ(back.GetSubsystem(0), "A");
    EXPECT_EQ(back.GetSubsystem(1), "B");
    for (unsigned b = 0; b < 3; ++b) {
        EXPECT_EQ(Bits(back.DataValue(b, 0)), Bits(clf->DataValue(b, 0)));
        EXPECT_EQ(Bits(back.DataValue(b, 1)), Bits(clf->DataValue(b, 1)));
    }
}

TEST(ACouplingLossFactor, ImportFailsOnAMissingOrMalformedDirectionLine) {
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    const struct {
        const char* text;
        bool toldUser;
    } cases[] = {
        {"[CLF]\t1\nA\tB\t1\n", false},            // second line missing
        {"[CLF]\t1\nA\tB\t1\n\nB\tA\t2\n", false}, // empty line
        {"[CLF]\t1\nA\tB\tx\nB\tA\t2\n", true},    // not a number
        {"[CLF]\t1\nA\tB\t1\t2\nB\tA\t2\n", true}, // more values than bands
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ui.m_messages.clear();
        CQoClfFunc clf("", "", "", 1, nullptr, -1);
        EXPECT_EQ(ImportText(clf, c.text), 0);
        EXPECT_EQ(ui.m_messages.size(), c.toldUser ? 1u : 0u);
    }
}

TEST(SeaFunctionKinds, SpectraExportTheirSubsystemLineAndReadItBack) {
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    CQoDlfFunc dlf("DLF", "Plate", 2, nullptr, 3);
    dlf.DataValue(0) = 0.01;
    dlf.DataValue(1) = 1.0 / 3.0;
    // A spectrum exports its element line, then one line starting with its subsystem name followed
    // by the formatted band values.
    const std::string text = ExportText(dlf);
    EXPECT_EQ(text, "[DLF]\t3\nPlate" + CQoFuncElement::FormatExportValue(0.01).str() +
                        CQoFuncElement::FormatExportValue(1.0 / 3.0).str() + "\n");

    CQoDlfFunc dlfBack("", "", 2, nullptr, -1);
    EXPECT_EQ(ImportText(dlfBack, text), 1);
    EXPECT_EQ(dlfBack.GetSubsystem(), "Plate");
    EXPECT_EQ(Bits(dlfBack.DataValue(1)), Bits(1.0 / 3.0));

    CQoPowerFunc power("", "", 2, nullptr, -1);
    // The line gives only one value for two bands, so band 1 keeps the 0.0 it was built with.
    EXPECT_EQ(ImportText(power, "[W]\t1\nCabin\t0.5\n"), 1);
    EXPECT_EQ(power.GetSubsystem(), "Cabin");
    EXPECT_EQ(power.DataValue(0), 0.5);
    EXPECT_EQ(power.DataValue(1), 0.0);
    // Of these three failures, only the line with too many values is malformed and shows a
    // message, hence one message in total; the missing and empty lines are silent.
    EXPECT_EQ(ImportText(power, "[W]\t1\n"), 0);
    EXPECT_EQ(ImportText(power, "[W]\t1\n\n"), 0);
    EXPECT_EQ(ImportText(power, "[W]\t1\nCabin\t1\t2\t3\n"), 0);
    EXPECT_EQ(power.DataValue(0), 0.5) << "a malformed line stores nothing";
    EXPECT_EQ(ui.m_messages.size(), 1u);
}

TEST(SeaFunctionKinds, CavityAssignmentCopiesValuesAndCavityButKeepsTheTable) {
    CQoCavityFunc source("S", "Cabin", MakeTable({"P1", "P2"}), 1, nullptr, 1);
    source.DataIndex(0) = 100.0;
    source.DataValue(0, 1) = 2.0;
    CQoCavityFunc target("T", "Trunk", MakeTable({"Q1", "Q2"}), 1, nullptr, 2);
    CQoSubsystemTable* table = target.GetSubsystemTable();
    // Assignment takes over the cavity name and values but keeps the target's own subsystem table
    // object, so its names stay "Q1" and "Q2".
    target = source;
    EXPECT_EQ(target.Cavity(), "Cabin");
    EXPECT_EQ(target.DataValue(0, 1), 2.0);
    EXPECT_EQ(target.GetSubsystemTable(), table);
    EXPECT_EQ(target.GetSubsystem(0), "Q1");
    // Cavity() returns a writable reference; the const overload reads back the new name.
    target.Cavity() = "Hood";
    EXPECT_EQ(static_cast<const CQoCavityFunc&>(target).Cavity(), "Hood");
}

// Table data that counts its live instances, so that tests see who deletes it.
class CCountedTable : public CQoTableData {
    DECLARE_SERIAL(CCountedTable)
public:
    // Every constructed instance adds one to s_live and every destroyed one subtracts one, so a
    // test sees exactly how many tables the code under test created and deleted.
    explicit CCountedTable(CString name = CString()) : CQoTableData(std::move(name)) { ++s_live; }
    ~CCountedTable() override { --s_live; }
    // The count is shared by all tests in the program, so each test compares against its own
    // starting value instead of zero.
    static inline int s_live = 0;
};

// Schema 101 here is the schema WORD that the hand-built bytes write in the new-class tag for
// CCountedTable.
IMPLEMENT_SERIAL(CCountedTable, CQoTableData, VERSIONABLE_SCHEMA | 101)

namespace {

// Records, at the moment the selection asks its window to close, how many counted tables are alive
// and how many entries it still holds, so the order of closing and deleting can be checked.
class CWatchingFrame : public CFrameWnd {
public:
    explicit CWatchingFrame(CQoRpmSelFunc* shown) : m_shown(shown) {}
    void RequestClose() override {
        ++m_closeRequests;
        m_liveWhileClosing = CCountedTable::s_live;
        m_entriesWhileClosing = m_shown->GetRpmCount();
    }
    CQoRpmSelFunc* m_shown;
    int m_closeRequests = 0;
    int m_liveWhileClosing = -1;
    int m_entriesWhileClosing = -1;
};

} // namespace

TEST(AnRpmSelection, RemovesEveryEntryOfAnRpmAndDeletesItsData) {
    const int before = CCountedTable::s_live;
    {
        CQoRpmSelFunc sel("rpm", nullptr, 3);
        auto* first = new CCountedTable("first");
        auto* second = new CCountedTable("second");
        auto* third = new CCountedTable("third");
        // AddRpmData returns the index of the new entry; a second entry for 1000 rpm is accepted,
        // and index lookup by rpm returns the first match, 0.
        EXPECT_EQ(sel.AddRpmData(1000.0, first), 0);
        EXPECT_EQ(sel.AddRpmData(2000.0, second), 1);
        EXPECT_EQ(sel.AddRpmData(1000.0, third), 2);
        EXPECT_EQ(first->GetParent(), &sel);
        EXPECT_EQ(sel.GetRpmIndex(1000.0), 0);
        EXPECT_EQ(sel.GetRpmIndex(third), 2);
        EXPECT_EQ(sel.GetRpmData(2000.0), second);
        // Integer arguments select by index, so 3 (past the three entries) and -1 give null.
        EXPECT_EQ(sel.GetRpmData(3), nullptr);
        EXPECT_EQ(sel.GetRpmData(-1), nullptr);

        // Removing by rpm drops both 1000 rpm entries and deletes their data: three live tables
        // fall to one, and the 2000 rpm entry moves to index 0.
        sel.RemoveRpmData(1000.0);
        EXPECT_EQ(CCountedTable::s_live, before + 1);
        ASSERT_EQ(sel.GetRpmCount(), 1);
        EXPECT_EQ(sel.GetRpmData(0), second);
        EXPECT_EQ(sel.GetRpm(0), 2000.0);
        EXPECT_EQ(sel.GetRpmIndex(1000.0), -1);
        EXPECT_EQ(sel.GetRpmData(1000.0), nullptr);

        sel.RemoveRpmData(second);
        EXPECT_EQ(sel.GetRpmCount(), 0);
        EXPECT_EQ(CCountedTable::s_live, before);
    }
}

TEST(AnRpmSelection, NeverHoldsTheSameDataTwiceOrNull) {
    const int before = CCountedTable::s_live;
    {
        CQoRpmSelFunc sel;
        auto* data = new CCountedTable;
        // Null data and data already held under another rpm are both refused with -1, so the
        // destructor deletes the one table exactly once.
        EXPECT_EQ(sel.AddRpmData(1000.0, nullptr), -1);
        EXPECT_EQ(sel.AddRpmData(1000.0, data), 0);
        EXPECT_EQ(sel.AddRpmData(2000.0, data), -1);
        EXPECT_EQ(sel.GetRpmCount(), 1);
    }
    EXPECT_EQ(CCountedTable::s_live, before) << "destruction deletes the data once";
}

TEST(AnRpmSelection, ClosesItsWindowBeforeDeletingItsData) {
    const int before = CCountedTable::s_live;
    auto sel = std::make_unique<CQoRpmSelFunc>("rpm");
    CWatchingFrame frame(sel.get());
    sel->SetThisFrameWnd(&frame);
    sel->AddRpmData(1500.0, new CCountedTable);
    EXPECT_EQ(sel->GetThisFrameWnd(), &frame);
    // Destroying the selection asks its frame to close exactly once, while the entry and its data
    // still exist (one entry, one extra live table); the data is deleted afterwards.
    sel.reset();
    EXPECT_EQ(frame.m_closeRequests, 1);
    EXPECT_EQ(frame.m_entriesWhileClosing, 1);
    EXPECT_EQ(frame.m_liveWhileClosing, before + 1);
    EXPECT_EQ(CCountedTable::s_live, before);
}

TEST(AnRpmSelection, ComesBackFromTheArchiveAsParentOfItsData) {
    CQoRpmSelFunc sel("rpm", nullptr, 9);
    auto* low = new CCountedTable("low");
    auto* high = new CCountedTable("high");
    sel.AddRpmData(1000.0, low);
    sel.AddRpmData(3000.0, high);
    const ByteVector bytes = StoreObject(&sel);

    // Numbers: class CQoRpmSelFunc 1, the object 2, class CCountedTable 3.
    CMElement element("rpm", nullptr, 9);
    // The first table is written with a full new-class tag; the second refers back to class number
    // 3 with a two-byte tag instead of repeating the name. Each entry is its rpm followed by its
    // data object, after the marker and the count of 2.
    const ByteVector expected = ArchiveBytes()
                                    .NewClass(101, "CQoRpmSelFunc")
                                    .Append(StoreFields(element))
                                    .U8(0x65)
                                    .I32(2)
                                    .F64(1000.0)
                                    .NewClass(101, "CCountedTable")
                                    .Append(StoreFields(*low))
                                    .F64(3000.0)
                                    .U16(0x8003)
                                    .Append(StoreFields(*high))
                                    .get();
    EXPECT_EQ(bytes, expected);

    auto back = LoadObject<CQoRpmSelFunc>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetName(), "rpm");
    ASSERT_EQ(back->GetRpmCount(), 2);
    EXPECT_EQ(back->GetRpm(1), 3000.0);
    ASSERT_NE(back->GetRpmData(1), nullptr);
    EXPECT_EQ(back->GetRpmData(1)->GetName(), "high");
    // Loading makes the new selection the parent of every loaded table, not the stored one.
    EXPECT_EQ(back->GetRpmData(0)->GetParent(), back.get());
}

TEST(AnRpmSelection, RejectsHostileEntryListsWithoutLeakingOrLosingItsEntries) {
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    const int before = CCountedTable::s_live;
    CQoRpmSelFunc donor("rpm");
    donor.AddRpmData(1000.0, new CCountedTable("shared"));
    CMElement donorElement("rpm");
    const ByteVector element = StoreFields(donorElement);
    const ByteVector withOne = StoreFields(donor);
    // The stored entry: everything after the element portion, marker and count.
    const ByteVector entry(withOne.begin() + std::ptrdiff_t(element.size()) + 1 + 4, withOne.end());

    // Every case must throw and leave the target as it was: its one "kept" entry still there and
    // only the donor's and target's tables alive, so data created before the failure is deleted
    // and never attached.
    const struct {
        const char* what;
        ByteVector bytes;
    } cases[] = {
        {"negative count", ArchiveBytes().Append(element).U8(0x65).I32(-1).get()},
        {"count beyond the bytes", ArchiveBytes().Append(element).U8(0x65).I32(1000000).get()},
        {"null data", ArchiveBytes().Append(element).U8(0x65).I32(1).F64(1.0).U16(0).get()},
        // The second entry refers back to the first one's data (object number
        // 2: class 1, object 2).
        {"data in two entries",
         ArchiveBytes().Append(element).U8(0x65).I32(2).Append(entry).F64(2.0).U16(2).get()},
        {"truncated data", ArchiveBytes()
                               .Append(element)
                               .U8(0x65)
                               .I32(1)
                               .Append(ByteVector(entry.begin(), entry.end() - 3))
                               .get()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CQoRpmSelFunc sel("target");
        sel.AddRpmData(500.0, new CCountedTable("kept"));
        CMemFile file(c.bytes.data(), c.bytes.size());
        CArchive ar(&file, CArchive::load);
        EXPECT_THROW(sel.Serialize(ar), CArchiveException);
        // After the exception the archive is aborted rather than closed.
        ar.Abort();
        ASSERT_EQ(sel.GetRpmCount(), 1);
        EXPECT_EQ(sel.GetRpmData(0)->GetName(), "kept");
        EXPECT_EQ(CCountedTable::s_live, before + 2) << "donor's and target's data only";
    }
}
