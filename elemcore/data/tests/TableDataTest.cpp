/*
 * Tests CQoTableData: its defaults when empty, its undo buffer, the closing of its frame window on
 * destruction, the freeing of attributes and children, and its archive form. CTestTable supplies
 * cell storage and four frequency pages, and logs each ChangeDataValue call so that undo can be
 * traced. CRecordingFrame captures what the table looks like at the moment it is asked to close.
 * OneAttributeTable spells out archive bytes by hand; the store, load, truncation and bad-count
 * tests compare with these bytes or cut them at fixed offsets.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "elemcore/data/CQoTableData.h"
#include "elemcore/testsupport/ArchiveBytes.h"
#include "elemcore/testsupport/CountedStdData.h"
#include "platform/ui/FrameWnd.h"
#include "platform/ui/UiServices.h"

// Registers CCountedStdData with the archive so that loading can create it by name, as the
// bad-count test's bytes require.
IMPLEMENT_SERIAL(CCountedStdData, CQoStdData, VERSIONABLE_SCHEMA | 0)

using namespace testsupport;

namespace {

// A one-page table of editable cells that records undo as the derived
// function classes do.
class CTestTable : public CQoTableData {
public:
    using CQoTableData::CQoTableData;

    // Saves the cell's previous value before overwriting it; a cell never set gives 0, because map
    // operator[] inserts zero. Every call is logged whatever addUndo says.
    void ChangeDataValue(unsigned page, unsigned row, unsigned col, double value,
                         int addUndo) override {
        auto key = std::make_tuple(page, row, col);
        if (addUndo)
            AddDataToUndoBuffer(page, row, col, m_cells[key]);
        m_cells[key] = value;
        m_calls.push_back({page, row, col, value, addUndo});
    }
    // Uses operator[], so reading an unset cell creates it with the value 0.
    double Cell(unsigned page, unsigned row, unsigned col) {
        return m_cells[std::make_tuple(page, row, col)];
    }
    // Four pages, named 0 Hz to 300 Hz.
    int GetTableFreqCount() const override { return 4; }
    CString GetFreqIndicator(unsigned page) override {
        CString text;
        text.Format("%u Hz", page * 100);
        return text;
    }

    struct Call {
        unsigned page, row, col;
        double value;
        int addUndo;
    };
    std::vector<Call> m_calls;

private:
    std::map<std::tuple<unsigned, unsigned, unsigned>, double> m_cells;
};

// A window whose RequestClose records how the table looked at that moment, read through the
// pointer taken at construction.
class CRecordingFrame : public CFrameWnd {
public:
    explicit CRecordingFrame(const CQoTableData* shown) : m_shown(shown) {}
    void RequestClose() override {
        ++m_closeRequests;
        // The object is still whole while its window closes.
        m_nameSeenWhileClosing = m_shown->GetName();
        m_frameSeenWhileClosing = m_shown->GetThisFrameWnd();
    }
    const CQoTableData* m_shown;
    int m_closeRequests = 0;
    CString m_nameSeenWhileClosing;
    // Starts at this rather than null, so that reading back null proves GetThisFrameWnd was called
    // and had already been cleared.
    CFrameWnd* m_frameSeenWhileClosing = this;
};

TEST(ATableData, StartsEmptyAndDescribesAnEmptyTable) {
    CQoTableData table("T", nullptr, 3);
    EXPECT_EQ(table.GetName(), "T");
    EXPECT_EQ(table.GetID(), 3);
    EXPECT_EQ(table.GetTableDataType(), 0);
    EXPECT_FALSE(table.CanChangeValues());
    EXPECT_EQ(table.GetThisFrameWnd(), nullptr);
    EXPECT_EQ(table.GetUndoBufferSize(), 0);
    EXPECT_EQ(table.GetQoStdDataList().GetSize(), 0);
    EXPECT_EQ(table.GetTableRowCount(0), 0);
    EXPECT_EQ(table.GetTableColCount(0), 0);
    EXPECT_EQ(table.GetTableIndexCount(), 0);
    // An out-of-range cell in an empty table gives empty text and color 0 rather than failing.
    EXPECT_EQ(table.GetTableCellData(1, 1, 0, 3), "");
    EXPECT_EQ(table.GetTableCellColor(1, 1, 0), 0u);
    EXPECT_EQ(table.GetTableIndexText(0), "");

    // Creation by runtime class uses the default constructor: empty name, id -1 and no parent.
    std::unique_ptr<CObject> created(RUNTIME_CLASS(CQoTableData)->CreateObject());
    auto* byName = DYNAMIC_DOWNCAST(CQoTableData, created.get());
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->GetName(), "");
    EXPECT_EQ(byName->GetID(), -1);
    EXPECT_EQ(byName->GetParent(), nullptr);
}

TEST(ATableData, NamesPagesThroughTheDerivedFrequencyOperations) {
    CTestTable table;
    EXPECT_EQ(table.GetTableIndexCount(), 4);
    EXPECT_EQ(table.GetTableIndexText(3), table.GetFreqIndicator(3));
    EXPECT_EQ(table.GetTableIndexText(3), "300 Hz");
}

TEST(ATableData, UndoesNothingWhenNothingWasRecorded) {
    CTestTable table;
    // 0xFFFFFFFF is what UndoData returns on an empty buffer, and no ChangeDataValue call is made.
    EXPECT_EQ(table.UndoData(), 0xFFFFFFFFu);
    EXPECT_TRUE(table.m_calls.empty());
    EXPECT_EQ(table.GetUndoBufferSize(), 0);
}

TEST(ATableData, UndoesTheNewestEditFirstWithoutRecordingTheUndo) {
    CTestTable table;
    // Not recorded, so the buffer holds only the three edits below.
    table.ChangeDataValue(0, 1, 1, 10.0, FALSE);
    table.ChangeDataValue(2, 1, 1, 20.0, TRUE); // old value 0 on page 2
    table.ChangeDataValue(0, 1, 1, 30.0, TRUE); // old value 10 on page 0
    table.ChangeDataValue(0, 1, 1, 40.0, TRUE); // old value 30 on page 0
    ASSERT_EQ(table.GetUndoBufferSize(), 3);
    // Index 0 is the oldest record; out-of-range indices give null rather than an error.
    EXPECT_EQ(table.GetUndoData(0)->page, 2u);
    EXPECT_EQ(table.GetUndoData(2)->value, 30.0);
    EXPECT_EQ(table.GetUndoData(-1), nullptr);
    EXPECT_EQ(table.GetUndoData(3), nullptr);

    const struct {
        unsigned page;
        double cell;
        int sizeAfter;
    } steps[] = {{0, 30.0, 2}, {0, 10.0, 1}, {2, 0.0, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.sizeAfter);
        table.m_calls.clear();
        EXPECT_EQ(table.UndoData(), step.page);
        ASSERT_EQ(table.m_calls.size(), 1u);
        EXPECT_EQ(table.m_calls[0].addUndo, FALSE);
        EXPECT_EQ(table.Cell(step.page, 1, 1), step.cell);
        EXPECT_EQ(table.GetUndoBufferSize(), step.sizeAfter);
    }
    EXPECT_EQ(table.UndoData(), 0xFFFFFFFFu);
}

TEST(ATableData, UndoKeepsAnEditThatChangeDataValueRecordedAnyway) {
    // A derived class that records even when told not to must not make the
    // undo drop its new record instead of the one undone.
    class CCarelessTable : public CQoTableData {
    public:
        void ChangeDataValue(unsigned page, unsigned row, unsigned col, double value,
                             int) override {
            // Records -value so that the surviving record can be told apart from the one undone.
            AddDataToUndoBuffer(page, row, col, -value);
        }
    } table;
    table.AddDataToUndoBuffer(1, 2, 3, 4.0);
    // Undoing the page-1 record calls this override with 4, which pushes a record of -4; the
    // buffer must keep that record and not end up empty.
    EXPECT_EQ(table.UndoData(), 1u);
    ASSERT_EQ(table.GetUndoBufferSize(), 1);
    EXPECT_EQ(table.GetUndoData(0)->value, -4.0);
}

TEST(ATableData, AsksItsFrameToCloseWhileItStillExists) {
    auto table = std::make_unique<CQoTableData>("Shown", nullptr, 1);
    CRecordingFrame frame(table.get());
    table->SetThisFrameWnd(&frame);
    EXPECT_EQ(table->GetThisFrameWnd(), &frame);
    // Destroying the table must call RequestClose exactly once, while its name is still readable
    // and after its frame link is cleared.
    table.reset();
    EXPECT_EQ(frame.m_closeRequests, 1);
    EXPECT_EQ(frame.m_nameSeenWhileClosing, "Shown");
    EXPECT_EQ(frame.m_frameSeenWhileClosing, nullptr) << "the link is cut before the request";
}

TEST(ATableData, FreesItsAttributesAndChildrenWhenDestroyed) {
    // Reset first so that earlier tests cannot affect the count.
    CCountedStdData::s_live = 0;
    {
        CQoTableData table;
        table.GetQoStdDataList().Add(new CCountedStdData(1));
        table.GetQoStdDataList().Add(new CCountedStdData(2));
        auto* child = new CQoTableData("child", &table, 2);
        table.AddChild(child);
        child->GetQoStdDataList().Add(new CCountedStdData(3));
        // An undo record too, so destruction with a non-empty buffer is covered.
        table.AddDataToUndoBuffer(0, 1, 1, 1.0);
    }
    // All three attributes, the child's included, were freed along with the table and its child.
    EXPECT_EQ(CCountedStdData::s_live, 0);
}

// The archive form spelt out by hand: a CQoTableData named "T", id 9, values
// changeable, one int attribute (id 3, value 42).
std::vector<BYTE> OneAttributeTable(BYTE marker = 0x65) {
    // Element fields come first (marker, name, id, child count, two flags), then the table-level
    // marker, the change flag and the attribute list; the marker argument replaces only the
    // table-level marker.
    return ArchiveBytes()
        .NewClass(101, "CQoTableData")
        .U8(0x65) // element level
        .Str("T")
        .I32(9)
        .I32(0)     // children
        .I32(0)     // canEditName
        .I32(0)     // canDelete
        .U8(marker) // table level
        .I32(1)     // can change values
        .U8(0)      // attribute list: reserved byte
        .I32(1)     // count
        .NewClass(0, "CQoStdIntData")
        .I32(3)
        .I32(42)
        .get();
}

TEST(ATableData, IsWrittenAsItsElementThenMarkerFlagAndAttributes) {
    CQoTableData table("T", nullptr, 9);
    table.CanChangeCalues(TRUE);
    table.GetQoStdDataList().Add(new CQoStdIntData(3, 42));
    table.SetTableDataType(5);
    // The data type and undo record are set only to show they are not written: the bytes must
    // match the form without them.
    table.AddDataToUndoBuffer(0, 1, 1, 2.0);
    EXPECT_EQ(StoreObject(&table), OneAttributeTable());
}

TEST(ATableData, LoadsFlagAndAttributesButNoViewState) {
    std::unique_ptr<CQoTableData> table = LoadObject<CQoTableData>(OneAttributeTable());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetName(), "T");
    EXPECT_EQ(table->GetID(), 9);
    EXPECT_TRUE(table->CanChangeValues());
    // The data type comes back as 0, the default, because the archive does not hold it.
    EXPECT_EQ(table->GetTableDataType(), 0);
    EXPECT_EQ(table->GetThisFrameWnd(), nullptr);
    EXPECT_EQ(table->GetUndoBufferSize(), 0);
    const CQoStdDataList& attributes = std::as_const(*table).GetQoStdDataList();
    ASSERT_EQ(attributes.GetSize(), 1);
    ASSERT_EQ(attributes[0]->GetRuntimeClass(), RUNTIME_CLASS(CQoStdIntData));
    int value = 0;
    attributes[0]->GetValue(value);
    EXPECT_EQ(attributes[0]->GetID(), 3);
    EXPECT_EQ(value, 42);
}

TEST(ATableData, ReadsTheAttributesOnlyWhenTheMarkerIsAbove100) {
    // With a marker of 100 the data ends after the flag.
    std::vector<BYTE> bytes = OneAttributeTable(100);
    // The attribute list is 32 bytes: reserved byte 1 + count 4 + class tag 6 + 13-byte name + id
    // 4 + value 4; cutting it off ends the data right after the flag.
    const std::size_t attributesAt = bytes.size() - (1 + 4 + 6 + 13 + 4 + 4);
    bytes.resize(attributesAt);
    std::unique_ptr<CQoTableData> table = LoadObject<CQoTableData>(bytes);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->CanChangeValues());
    // LoadObject also checks that every byte was read, so no attribute list was expected.
    EXPECT_EQ(table->GetQoStdDataList().GetSize(), 0);
}

TEST(ATableData, RoundTripsInsideATreeWithAttributesOfSeveralKinds) {
    CMElement root("root", nullptr, 0);
    auto* table = new CQoTableData("table", &root, 1);
    root.AddChild(table);
    table->GetQoStdDataList().Add(new CQoStdStringData(1, "unit"));
    // A null pointer attribute, to check it round-trips as its own class.
    table->GetQoStdDataList().Add(new CQoStdDoublePtrData(2, nullptr));
    auto* nested = new CQoTableData("nested", table, 2);
    table->AddChild(nested);
    nested->CanChangeCalues(TRUE);
    nested->GetQoStdDataList().Add(new CQoStdDoubleData(3, 0.5));

    std::unique_ptr<CMElement> back = LoadObject<CMElement>(StoreObject(&root));
    ASSERT_NE(back, nullptr);
    auto* backTable = DYNAMIC_DOWNCAST(CQoTableData, back->GetChild(0));
    ASSERT_NE(backTable, nullptr);
    // The change flag is per object: the outer table was never made changeable, but the nested one
    // was.
    EXPECT_FALSE(backTable->CanChangeValues());
    ASSERT_EQ(backTable->GetQoStdDataList().GetSize(), 2);
    EXPECT_EQ(backTable->GetQoStdDataList()[1]->GetRuntimeClass(),
              RUNTIME_CLASS(CQoStdDoublePtrData));
    auto* backNested = DYNAMIC_DOWNCAST(CQoTableData, backTable->GetChild(0));
    ASSERT_NE(backNested, nullptr);
    // The loaded child's parent is set to the loaded table.
    EXPECT_EQ(backNested->GetParent(), backTable);
    EXPECT_TRUE(backNested->CanChangeValues());
    double value = 0;
    ASSERT_EQ(backNested->GetQoStdDataList().GetSize(), 1);
    backNested->GetQoStdDataList()[0]->GetValue(value);
    EXPECT_EQ(value, 0.5);
}

TEST(ATableData, ReplacesItsAttributesWhenLoadedIntoDirectly) {
    CQoTableData source("T", nullptr, 9);
    source.GetQoStdDataList().Add(new CQoStdIntData(3, 42));
    // Only the table's own fields, with no class tag, so they can be loaded into an existing
    // object.
    const std::vector<BYTE> bytes = StoreFields(source);

    CCountedStdData::s_live = 0;
    CQoTableData table;
    table.GetQoStdDataList().Add(new CCountedStdData(1));
    // The attribute already present must be deleted, not kept alongside the loaded one.
    LoadFields(table, bytes);
    EXPECT_EQ(CCountedStdData::s_live, 0) << "the old attribute is deleted";
    ASSERT_EQ(table.GetQoStdDataList().GetSize(), 1);
    EXPECT_EQ(table.GetQoStdDataList()[0]->GetID(), 3);
}

TEST(ATableData, FailsOnAnAttributeCountBeyondTheDataWithoutLeaking) {
    CRecordingUserInterface ui;
    CUserInterfaceScope scope(ui);
    std::vector<BYTE> bytes = OneAttributeTable();
    // Announce ten attributes where the data holds one.
    const std::size_t countAt = bytes.size() - (4 + 6 + 13 + 4 + 4);
    bytes.resize(countAt);
    // Ten attributes are announced but only one counted attribute is supplied, so reading the
    // second runs out of data.
    bytes = ArchiveBytes().Append(bytes).I32(10).NewClass(0, "CCountedStdData").I32(1).get();
    CCountedStdData::s_live = 0;
    try {
        LoadObject<CQoTableData>(bytes);
        ADD_FAILURE() << "loading succeeded";
    } catch (const CArchiveException& e) {
        // Running past the end raises endOfFile, and the counted attribute already created must
        // still be freed.
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
    }
    EXPECT_EQ(CCountedStdData::s_live, 0);
}

} // namespace
