#pragma once
#include "elemcore/Export.h"
#include "elemcore/QoArray.h"
#include "elemcore/tree/CMElement.h"
#include "elemcore/values/CQoStdDataList.h"
#include "elemcore/values/IQoStdDataAccessor.h"
#include "platform/core/CArchive.h"
#include "platform/core/CString.h"
#include "platform/ui/FrameWnd.h"

class CQoSubsystemTable;

/// One undoable edit: where it happened and the value before it.
struct tagQOUNDODATA {
    unsigned int page;
    unsigned int row;
    unsigned int col;
    double value;
};

/// An element whose numbers can be shown as pages of text tables, edited
/// cell by cell with undo, and that carries typed attributes. Base of every
/// function element.
///
/// A page has rows and columns that include the header row 0 and header
/// column 0; cells are addressed as row, column, page. The table operations
/// of this class describe an empty table; derived classes give rows, columns
/// and pages their meaning and deal with positions out of range (empty text,
/// nothing done).
///
/// Runtime class "CQoTableData", schema 101 (versionable). Archive form,
/// after the element's: level marker 0x65, can-change flag (int), then the
/// attribute list (see CQoStdDataList). A class of schema below 101 writes
/// the flag alone; on loading, the attributes are read only when the marker
/// byte read is above 100. The frame window, the table data type and the
/// undo history are not stored.
///
/// Automation: the element's members, then the table's (all properties;
/// only "TableDataType" can be written). The class has no automation class
/// name of its own: its objects reach clients through trees and data sets.
/// Derived classes chain their dispatch maps to this one.
class ELEMCORE_API CQoTableData : public CMElement, public IQoStdDataAccessor {
    DECLARE_SERIAL(CQoTableData)
    DECLARE_DISPATCH_MAP()
public:
    /// No frame window, type 0, values not changeable, no undo history and no
    /// attributes. Does not add itself to `parent`'s children.
    explicit CQoTableData(CString name = CString(), CMElement* parent = nullptr, int id = -1);
    /// Asks the frame window (if any) to close first, then frees the undo
    /// history, the attributes and the subtree.
    ~CQoTableData() override;

    /// Loading replaces the attributes held before. Throws CArchiveException
    /// on malformed data (see CMElement::Serialize).
    void Serialize(CArchive& ar) override;

    /// A colour value for the cell; 0 here.
    virtual unsigned long GetTableCellColor(unsigned row, unsigned col, unsigned page) const;
    /// Fills `out` with the subsystems that the cell stands for; nothing here.
    virtual void GetSelection(unsigned row, unsigned col, unsigned page,
                              CQoSubsystemTable* out) const;
    /// Stores `value` in the cell; when `addUndo` is non-zero the old value is
    /// first recorded with AddDataToUndoBuffer. Nothing here.
    virtual void ChangeDataValue(unsigned page, unsigned row, unsigned col, double value,
                                 int addUndo);
    /// Writes the cells of `selection` (header cells too when `headers` is
    /// non-zero) of `page` as text. Nothing here.
    virtual void CopyToClipboard(CArchive& ar, int headers, unsigned page, CRect* selection) const;
    /// Reads cells written as CopyToClipboard does into `page`, from
    /// `topLeft` on. Nothing here.
    virtual void PasteFromClipboard(CArchive& ar, unsigned page, CPoint* topLeft);
    /// The cell's text with `digits` significant digits; empty here.
    virtual CString GetTableCellData(unsigned row, unsigned col, unsigned page, unsigned digits);
    /// Rows and columns of `page`, headers included; 0 here.
    virtual int GetTableRowCount(unsigned page) const;
    virtual int GetTableColCount(unsigned page) const;
    /// The number of pages (one per frequency band); 0 here.
    virtual int GetTableFreqCount() const;
    /// The text that names `page` (its frequency); empty here.
    virtual CString GetFreqIndicator(unsigned page);
    /// The number of pages as the views count them; GetTableFreqCount() here.
    virtual int GetTableIndexCount() const;
    /// The text that names `page` for the views; GetFreqIndicator(page) here.
    virtual CString GetTableIndexText(unsigned page);

    /// A code chosen by the caller for the table views; 0 when constructed.
    int GetTableDataType() const { return m_nTableDataType; }
    void SetTableDataType(int type) { m_nTableDataType = type; }

    /// Whether the views may edit values; stored in the archive.
    BOOL CanChangeValues() const { return m_bCanChangeValues; }
    /// Sets the flag CanChangeValues() returns.
    void CanChangeCalues(int can) { m_bCanChangeValues = can; }

    /// The frame window that shows this object, or null; not owned.
    CFrameWnd* GetThisFrameWnd() const { return m_pFrameWnd; }
    void SetThisFrameWnd(CFrameWnd* frame) { m_pFrameWnd = frame; }

    /// Records the value a cell had before an edit.
    void AddDataToUndoBuffer(unsigned page, unsigned row, unsigned col, double oldValue);
    /// Undoes the newest recorded edit through ChangeDataValue (without
    /// recording it) and forgets it; returns its page, or 0xFFFFFFFF when
    /// there is nothing to undo. If ChangeDataValue throws, the record is
    /// kept.
    unsigned UndoData();
    int GetUndoBufferSize() const { return m_undoBuffer.GetSize(); }
    /// Record `i`, 0 being the oldest; null when `i` is out of range. The
    /// object keeps it.
    const tagQOUNDODATA* GetUndoData(int i) const;

    CQoStdDataList& GetQoStdDataList() override { return m_stdDataList; }
    const CQoStdDataList& GetQoStdDataList() const override { return m_stdDataList; }

protected:
    // Automation members. A negative row, column, page or digit count raises
    // error 3, an optional page or digit count that is not an integer error
    // 5, each naming the argument's position; an omitted one is 0.
    /// The type cut to 16 bits.
    short AutoGetTableDataType();
    void AutoSetTableDataType(short type);
    long AutoGetTableIndexCount();
    long AutoGetTableRowCount(const VARIANT& page);
    long AutoGetTableColCount(const VARIANT& page);
    CString AutoGetTableIndexText(long page);
    CString AutoGetTableCellText(long row, long col, const VARIANT& page, const VARIANT& digits);
    /// The colour value's 32 bits.
    long AutoGetTableCellColor(long row, long col, const VARIANT& page);

    /// Sends the close request to the frame window, if one is set, and
    /// forgets it. The destructor calls it; a derived class whose window
    /// reads its own fields while closing calls it in its own destructor.
    void CloseThisFrameWnd();

    CFrameWnd* m_pFrameWnd = nullptr;
    int m_nTableDataType = 0;
    BOOL m_bCanChangeValues = FALSE;
    CQoPtrArray<tagQOUNDODATA> m_undoBuffer;
    CQoStdDataList m_stdDataList;

private:
    void DeleteUndoBuffer();
};
