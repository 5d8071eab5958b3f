/*
 * Implements the base table-data element: closing its frame window, archiving the can-change flag
 * and the attribute list, table operations that describe an empty table, and an undo stack.
 * AddDataToUndoBuffer pushes heap records that the buffer owns, and UndoData pops the newest one
 * through the virtual ChangeDataValue with recording turned off. The destructor closes the window
 * before it frees the undo records and the attributes.
 */
#include "elemcore/data/CQoTableData.h"

#include <memory>

#include "elemcore/data/QoDataVersion.h"
#include "platform/ui/FrameWnd.h"

IMPLEMENT_SERIAL(CQoTableData, CMElement, VERSIONABLE_SCHEMA | 101)

namespace {

// UndoData's result when the buffer is empty: every bit of the unsigned set.
constexpr unsigned kNothingToUndo = 0xFFFFFFFFu;

} // namespace

CQoTableData::CQoTableData(CString name, CMElement* parent, int id)
    : CMElement(std::move(name), parent, id) {}

CQoTableData::~CQoTableData() {
    // Done first so that callbacks made while the window closes still find the undo records and
    // attributes.
    CloseThisFrameWnd();
    DeleteUndoBuffer();
    m_stdDataList.DeleteAll();
}

void CQoTableData::CloseThisFrameWnd() {
    // Forgotten first: the window may call back while it closes.
    CFrameWnd* frame = m_pFrameWnd;
    m_pFrameWnd = nullptr;
    if (frame)
        frame->RequestClose();
}

void CQoTableData::DeleteUndoBuffer() {
    // The array holds raw pointers, so each record is freed here before RemoveAll drops the slots.
    for (tagQOUNDODATA*& record : m_undoBuffer) {
        delete record;
        record = nullptr;
    }
    m_undoBuffer.RemoveAll();
}

void CQoTableData::Serialize(CArchive& ar) {
    CMElement::Serialize(ar);

    // The marker is written and read by the rule of CMElement::SerializeLevelMarker;
    // here its value is also the data version.
    if (ar.IsStoring()) {
        // On storing, the attribute list is written only when the marker's version is above
        // kAttributesVersion, as the loading branch expects.
        const UINT version = elemcore_detail::StoreLevelMarker(ar, GetRuntimeClass());
        ar << static_cast<int>(m_bCanChangeValues);
        if (version > elemcore_detail::kAttributesVersion)
            m_stdDataList.Serialize(ar);
        return;
    }

    BYTE marker = 0;
    // An archive without a level marker is treated as version 1 and goes through the same version
    // test below.
    const UINT version =
        elemcore_detail::LoadLevelMarker(ar, GetRuntimeClass(), marker) ? marker : 1;
    int canChange = FALSE;
    ar >> canChange;
    m_bCanChangeValues = canChange;
    if (version > elemcore_detail::kAttributesVersion) {
        // Cleared first so that the loaded attributes replace the ones held rather than adding to
        // them.
        m_stdDataList.DeleteAll();
        m_stdDataList.Serialize(ar);
    }
}

unsigned long CQoTableData::GetTableCellColor(unsigned, unsigned, unsigned) const {
    return 0;
}

void CQoTableData::GetSelection(unsigned, unsigned, unsigned, CQoSubsystemTable*) const {}

void CQoTableData::ChangeDataValue(unsigned, unsigned, unsigned, double, int) {}

void CQoTableData::CopyToClipboard(CArchive&, int, unsigned, CRect*) const {}

void CQoTableData::PasteFromClipboard(CArchive&, unsigned, CPoint*) {}

CString CQoTableData::GetTableCellData(unsigned, unsigned, unsigned, unsigned) {
    return {};
}

int CQoTableData::GetTableRowCount(unsigned) const {
    return 0;
}

int CQoTableData::GetTableColCount(unsigned) const {
    return 0;
}

int CQoTableData::GetTableFreqCount() const {
    return 0;
}

CString CQoTableData::GetFreqIndicator(unsigned) {
    return {};
}

int CQoTableData::GetTableIndexCount() const {
    // Goes through the virtual GetTableFreqCount, so a derived class that overrides only the
    // frequency count also changes the index count.
    return GetTableFreqCount();
}

CString CQoTableData::GetTableIndexText(unsigned page) {
    return GetFreqIndicator(page);
}

void CQoTableData::AddDataToUndoBuffer(unsigned page, unsigned row, unsigned col, double oldValue) {
    // The unique_ptr frees the record if Add throws; only after Add succeeds is it released to the
    // buffer.
    auto record = std::make_unique<tagQOUNDODATA>(tagQOUNDODATA{page, row, col, oldValue});
    m_undoBuffer.Add(record.get());
    static_cast<void>(record.release()); // the buffer holds it now
}

unsigned CQoTableData::UndoData() {
    // This is -1 for an empty buffer.
    const int newest = m_undoBuffer.GetSize() - 1;
    if (newest < 0)
        return kNothingToUndo;
    tagQOUNDODATA* record = m_undoBuffer[newest];
    // Copied because the record is deleted before edit.page is returned.
    const tagQOUNDODATA edit = *record;
    // FALSE keeps the undo itself from being recorded. With records A (page 0) then B (page 2),
    // the first call restores B and returns 2, the next returns 0, and a third returns
    // kNothingToUndo.
    ChangeDataValue(edit.page, edit.row, edit.col, edit.value, FALSE);
    // A derived ChangeDataValue may have recorded an edit of its own despite
    // being told not to, so the record is looked up again, not assumed last.
    const int index = m_undoBuffer.Find(record);
    if (index >= 0) {
        m_undoBuffer.RemoveAt(index);
        // This is not reached when ChangeDataValue throws, so the record stays in the buffer.
        delete record;
    }
    return edit.page;
}

const tagQOUNDODATA* CQoTableData::GetUndoData(int i) const {
    if (i < 0 || i >= m_undoBuffer.GetSize())
        return nullptr;
    return m_undoBuffer[i];
}
