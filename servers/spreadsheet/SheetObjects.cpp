/*
 * Exposes a spreadsheet model to automation clients as a tree of dispatch objects: the application
 * leads to workbooks, one workbook, its worksheets, one worksheet, and from there to ranges, their
 * fill and borders, chart objects and page setup. Each object holds shared pointers to the
 * Workbook or Sheet it stands for, and each member first calls a Target check that throws
 * SheetError once that sheet is deleted or that book closed. Objects are made with new and handed
 * out through GetIDispatch(FALSE), and every object below the application adds a reference to it
 * for its whole life. Setters check their argument before changing any cell, and members that
 * touch cells one by one stop at a million cells. Running a macro only checks it, optionally logs
 * it, and records it as a chart on the active sheet.
 */
#include "servers/spreadsheet/SheetObjects.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/automation/OleAuto.h"
#include "platform/core/SafeSave.h"
#include "servers/spreadsheet/ColorScales.h"
#include "servers/spreadsheet/SheetLayout.h"
#include "servers/spreadsheet/WorkbookIo.h"

// The process environment, passed unchanged to the program that Show spawns.
extern char** environ;

namespace sheet {

namespace {

/// Ranges that members format or fill cell by cell are capped, so that
/// "Cells.Interior.ColorIndex = 3" cannot make the server allocate 17
/// billion cells.
constexpr long long kMaxCellsAtOnce = 1'000'000;

// Coerces any value that VariantChangeType can turn into a BSTR (a number gives its text) and
// returns it as a std::string. The temporary BSTR is freed before returning, and a failed coercion
// throws.
std::string Text(const VARIANT& v) {
    VARIANT s{};
    if (FAILED(VariantChangeType(&s, &v, 0, VT_BSTR)))
        throw SheetError("a text was expected");
    std::string t = AfxBSTRToString(s.bstrVal).str();
    VariantClear(&s);
    return t;
}

// Coerces to a 32-bit integer through VariantChangeType. `what` names the member in the error
// text. No clear is needed afterwards because VT_I4 owns no memory.
long Long(const VARIANT& v, const char* what) {
    VARIANT n{};
    if (FAILED(VariantChangeType(&n, &v, 0, VT_I4)))
        throw SheetError(std::string(what) + ": a number was expected.");
    return n.lVal;
}

// Case-insensitive comparison through CString::CompareNoCase. Sheet names, workbook names and the
// book part of a macro name are all matched this way.
bool EqualNoCase(const std::string& a, const std::string& b) {
    return CString(a.c_str()).CompareNoCase(b.c_str()) == 0;
}

// The checks on a fill colour and a number format put into a range, shared
// by the range's members and the worksheet's block members.
long FillColorIndex(const VARIANT& value, const char* member) {
    // Accepts kColorNone unchanged, or any index for which PaletteRgb gives a colour. The index is
    // returned so the caller can store it without checking it again.
    const long index = Long(value, member);
    if (index != kColorNone && !PaletteRgb(int(index)))
        throw SheetError(std::string(member) + " " + std::to_string(index) +
                         " is not a colour of the palette (1 to 56, or -4142 for none).");
    return index;
}

// An empty format becomes "General", so assigning "" resets the cells. A text of 256 characters or
// more is rejected before any cell changes.
std::string NumberFormatText(const VARIANT& format) {
    std::string f = Text(format);
    if (f.empty())
        f = "General";
    if (f.size() > 255)
        throw SheetError("A number format is at most 255 characters long.");
    return f;
}

/// Base of the objects below application level: keeps the application
/// alive while a client holds one of them.
class CSheetObject : public CCmdTarget {
public:
    // Holding an external reference keeps m_app alive for as long as this object lives, which is
    // what makes the plain reference m_app safe to hold. The destructor drops that reference
    // again.
    explicit CSheetObject(CSheetApplication& app) : m_app(app) { m_app.ExternalAddRef(); }
    ~CSheetObject() override { m_app.ExternalRelease(); }
    CString GetAutomationSource() const override { return "Excel.Application"; }

protected:
    CSheetApplication& m_app;
};

class CWorkbookDisp;
class CWorksheetDisp;

// ---------------------------------------------------------------------------

class CRangeDisp : public CSheetObject {
    DECLARE_DISPATCH_MAP()
public:
    // The corners are normalised, so (5, 3, 2, 1) becomes rows 2 to 5 and columns 1 to 3. Every
    // loop below relies on m_r1 <= m_r2 and m_c1 <= m_c2. The shared pointer keeps the Sheet alive
    // even after it is deleted from its book, which is why Target checks the flag.
    CRangeDisp(CSheetApplication& app, std::shared_ptr<Sheet> sheet, int r1, int c1, int r2, int c2)
        : CSheetObject(app), m_sheet(std::move(sheet)), m_r1(std::min(r1, r2)),
          m_c1(std::min(c1, c2)), m_r2(std::max(r1, r2)), m_c2(std::max(c1, c2)) {}

    // Every member that reads or writes cells goes through this check first. A range taken before
    // a sheet was deleted therefore fails with a clear error instead of editing a sheet that is no
    // longer in the workbook.
    Sheet& Target() const {
        if (m_sheet->deleted)
            throw SheetError("The sheet of this range has been deleted.");
        return *m_sheet;
    }
    // The product is taken in long long because the whole sheet (Cells) can hold more cells than
    // an int can count. A 3-row by 4-column range gives 12.
    long long CellCount() const { return (long long)(m_r2 - m_r1 + 1) * (m_c2 - m_c1 + 1); }
    /// Calls `f` on every cell of the range (created when absent).
    template <class F> void ForEach(F f) const {
        // The cap is checked before the loop because At creates missing cells. An oversized range
        // therefore throws without having created or changed a single cell. Cells are visited row
        // by row, left to right.
        Sheet& s = Target();
        if (CellCount() > kMaxCellsAtOnce)
            throw SheetError("This spreadsheet changes at most " + std::to_string(kMaxCellsAtOnce) +
                             " cells at once; the range " + Address() + " has more.");
        for (int r = m_r1; r <= m_r2; ++r)
            for (int c = m_c1; c <= m_c2; ++c)
                f(s.At(r, c), r, c);
    }
    /// The edge cells of one side of the range.
    template <class F> void ForEdge(Edge edge, F f) const {
        Sheet& s = Target();
        // Left and right edges walk the rows of a single column, and top and bottom edges walk the
        // columns of a single row. Only the length of that one side counts against the cap.
        const bool vertical = edge == kEdgeLeft || edge == kEdgeRight;
        if ((vertical ? m_r2 - m_r1 : m_c2 - m_c1) + 1 > kMaxCellsAtOnce)
            throw SheetError("This spreadsheet frames at most " + std::to_string(kMaxCellsAtOnce) +
                             " cells at once.");
        if (vertical)
            for (int r = m_r1; r <= m_r2; ++r)
                f(s.At(r, edge == kEdgeLeft ? m_c1 : m_c2));
        else
            for (int c = m_c1; c <= m_c2; ++c)
                f(s.At(edge == kEdgeTop ? m_r1 : m_r2, c));
    }
    // Getters report the top-left cell only. Find does not create cells, so a cell that was never
    // written reads as a default CellStyle.
    CellStyle FirstStyle() const {
        const Cell* c = Target().Find(m_r1, m_c1);
        return c ? c->style : CellStyle{};
    }
    // A single cell gives one address. Any larger range gives the first and last corners joined by
    // ':'. The "$" is added only in front of the first address.
    std::string Address() const {
        std::string a = "$" + CellAddress(m_r1, m_c1);
        if (m_r1 != m_r2 || m_c1 != m_c2)
            a += ":" + CellAddress(m_r2, m_c2);
        return a;
    }

    // Row and column count from 1, relative to the range's top-left corner, and the column
    // defaults to 1. For a range starting at (3, 2), Item(2, 4) gives r = 3 + 2 - 1 = 4 and cc = 2
    // + 4 - 1 = 5. The result is a new one-cell range on the same sheet, which checks for deletion
    // when it is used.
    IDispatch* GetItem(long row, const VARIANT& column) {
        const long c = AfxIsMissingArgument(column) ? 1 : Long(column, "Item");
        const long r = m_r1 + row - 1, cc = m_c1 + c - 1;
        if (row < 1 || c < 1 || r > kMaxRow || cc > kMaxColumn)
            throw SheetError("The cell (" + std::to_string(row) + ", " + std::to_string(c) +
                             ") lies outside the sheet.");
        return (new CRangeDisp(m_app, m_sheet, int(r), int(cc), int(r), int(cc)))
            ->GetIDispatch(FALSE);
    }
    // Here the column goes straight through Long, so it has no default. Target().At creates the
    // addressed cell if it is absent before Put writes to it.
    void SetItem(long row, const VARIANT& column, const VARIANT& value) {
        const long c = Long(column, "Item");
        const long r = m_r1 + row - 1, cc = m_c1 + c - 1;
        if (row < 1 || c < 1)
            throw SheetError("The cell (" + std::to_string(row) + ", " + std::to_string(c) +
                             ") lies outside the sheet.");
        Put(Target().At(int(r), int(cc)), value);
    }
    // VariantCopyInd dereferences a by-reference argument, so the switch sees the real type. Any
    // earlier formula is always dropped. Empty or null values empty the cell. Texts go to
    // PutTyped. Booleans are stored as 1 or 0 with kind boolean. Everything else must coerce to a
    // double or the call throws, freeing the copy first.
    static void Put(Cell& cell, const VARIANT& value) {
        VARIANT v{};
        VariantCopyInd(&v, &value);
        cell.formula.clear();
        switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL:
            cell.kind = Cell::Kind::empty;
            cell.text.clear();
            break;
        case VT_BSTR:
            PutTyped(cell, AfxBSTRToString(v.bstrVal).view());
            break;
        case VT_BOOL:
            cell.kind = Cell::Kind::boolean;
            cell.number = v.boolVal ? 1 : 0;
            break;
        default: {
            VARIANT d{};
            if (FAILED(VariantChangeType(&d, &v, 0, VT_R8))) {
                VariantClear(&v);
                throw SheetError("This value cannot be put into a cell.");
            }
            cell.kind = Cell::Kind::number;
            cell.number = d.dblVal;
            cell.text.clear();
        }
        }
        // Frees the copy made by VariantCopyInd, including any BSTR it duplicated.
        VariantClear(&v);
    }
    // Reads only the top-left cell, even when the range covers many cells.
    VARIANT GetValue() { return ValueOf(Target().Find(m_r1, m_c1)); }
    /// A cell's value as Value answers it: empty for no cell (owned by the
    /// caller).
    static VARIANT ValueOf(const Cell* c) {
        // A missing cell and an empty cell both give VT_EMPTY. Text is copied into a newly
        // allocated BSTR. A boolean gives VARIANT_TRUE for any nonzero number. Every other kind is
        // returned as a double.
        VARIANT v{};
        if (!c || c->kind == Cell::Kind::empty)
            return v;
        if (c->kind == Cell::Kind::text) {
            v.vt = VT_BSTR;
            v.bstrVal = AfxAllocBSTR(c->text);
        } else if (c->kind == Cell::Kind::boolean) {
            v.vt = VT_BOOL;
            v.boolVal = c->number != 0.0 ? VARIANT_TRUE : VARIANT_FALSE;
        } else {
            v.vt = VT_R8;
            v.dblVal = c->number;
        }
        return v;
    }
    // Puts the same value into every cell of the range, within the cell cap. Range("A1:B2").Value
    // = 5 writes four cells.
    void SetValue(const VARIANT& value) {
        ForEach([&](Cell& cell, int, int) { Put(cell, value); });
    }
    CString GetNumberFormat() { return FirstStyle().numberFormat.c_str(); }
    // The format is checked once, before the loop, so an invalid text leaves every cell as it was.
    void SetNumberFormat(const VARIANT& format) {
        const std::string f = NumberFormatText(format);
        ForEach([&](Cell& cell, int, int) { cell.style.numberFormat = f; });
    }
    IDispatch* GetInterior();
    IDispatch* GetBorders();
    // Reports the width of the range's first column. A column with no entry in the map reports
    // kDefaultColumnWidth.
    double GetColumnWidth() {
        const auto& widths = Target().columnWidths;
        auto it = widths.find(m_c1);
        return it == widths.end() ? kDefaultColumnWidth : it->second;
    }
    // `!(d.dblVal >= 0)` also rejects NaN. Widths are stored per column in a map rather than per
    // cell, so the cell cap does not apply. Cells.ColumnWidth therefore writes an entry for every
    // column up to kMaxColumn.
    void SetColumnWidth(const VARIANT& value) {
        VARIANT d{};
        if (FAILED(VariantChangeType(&d, &value, 0, VT_R8)) || !(d.dblVal >= 0) ||
            d.dblVal > kMaxColumnWidth)
            throw SheetError("ColumnWidth must be a number of characters from 0 to 255.");
        Sheet& s = Target();
        for (int c = m_c1; c <= m_c2; ++c)
            s.columnWidths[c] = d.dblVal;
    }
    // An extension of this spreadsheet: each column of the range as wide as
    // its longest shown text in the range plus `margin` characters.
    void FitColumnWidths(const VARIANT& margin) {
        VARIANT d{};
        // A missing margin means 0. A value that cannot be coerced becomes -1 so that the range
        // check below rejects it. NaN also fails the check because it is not >= 0.
        const double m = AfxIsMissingArgument(margin)                          ? 0.0
                         : SUCCEEDED(VariantChangeType(&d, &margin, 0, VT_R8)) ? d.dblVal
                                                                               : -1.0;
        if (!(m >= 0 && m <= 100))
            throw SheetError("FitColumnWidths: the margin must be 0 to 100 characters.");
        sheet::FitColumnWidths(Target(), m_r1, m_c1, m_r2, m_c2, m);
    }
    // Row and Column report the top-left corner, counting from 1.
    long GetRow() { return m_r1; }
    long GetColumn() { return m_c1; }
    CString GetAddress() { return Address().c_str(); }
    // The count is clamped to the largest 32-bit value, so the count of Cells still fits in the
    // long that the property returns.
    long GetCount() { return long(std::min<long long>(CellCount(), 0x7FFFFFFF)); }
    /// Extension member "AddColorScale": a live colour scale over the range
    /// (ColorScales.h); the middle stop is left out when its type is "".
    void AddColorScale(const CString& lowType, double lowValue, long lowRgb, const CString& midType,
                       double midValue, long midRgb, const CString& highType, double highValue,
                       long highRgb) {
        // Each stop is passed as its type text, its value and its RGB colour. The handling of a
        // middle stop whose type is empty is left to sheet::AddColorScale.
        sheet::AddColorScale(Target(), m_r1, m_c1, m_r2, m_c2, {lowType.str(), lowValue, lowRgb},
                             {midType.str(), midValue, midRgb},
                             {highType.str(), highValue, highRgb});
    }

    // Shared with every range, part and sheet object taken from the same sheet.
    std::shared_ptr<Sheet> m_sheet;
    // Inclusive corners counting from 1, with m_r1 <= m_r2 and m_c1 <= m_c2 set by the
    // constructor.
    int m_r1, m_c1, m_r2, m_c2;
};

IMPLEMENT_DISPATCH_MAP(CRangeDisp, CCmdTarget) {
    // NumberFormat and NumberFormatLocal share one getter and one setter, so a format is not
    // translated between them. FitColumnWidths and AddColorScale have no fixed id and are reached
    // by name only.
    return {
        DispIndexedProperty<&CRangeDisp::GetItem, &CRangeDisp::SetItem>("Item").WithId(0xAA),
        DispProperty<&CRangeDisp::GetValue, &CRangeDisp::SetValue>("Value").WithId(0x6),
        DispProperty<&CRangeDisp::GetInterior>("Interior").WithId(0x81),
        DispProperty<&CRangeDisp::GetBorders>("Borders").WithId(0x1B3),
        DispProperty<&CRangeDisp::GetNumberFormat, &CRangeDisp::SetNumberFormat>(
            "NumberFormatLocal")
            .WithId(0x449),
        DispProperty<&CRangeDisp::GetNumberFormat, &CRangeDisp::SetNumberFormat>("NumberFormat")
            .WithId(0xC1),
        DispProperty<&CRangeDisp::GetRow>("Row").WithId(0x101),
        DispProperty<&CRangeDisp::GetColumn>("Column").WithId(0xF0),
        DispProperty<&CRangeDisp::GetAddress>("Address").WithId(0xEC),
        DispProperty<&CRangeDisp::GetCount>("Count").WithId(0x76),
        DispProperty<&CRangeDisp::GetColumnWidth, &CRangeDisp::SetColumnWidth>("ColumnWidth")
            .WithId(0xF2),
        DispMethod<&CRangeDisp::FitColumnWidths>("FitColumnWidths"),
        DispMethod<&CRangeDisp::AddColorScale>("AddColorScale"),
    };
}

/// A range's fill, or one edge of its frame: both keep the range.
class CRangePart : public CSheetObject {
public:
    // Takes an external reference on the range, so the range outlives every Interior, Border or
    // Borders object handed out from it. The destructor releases it.
    CRangePart(CSheetApplication& app, CRangeDisp& range) : CSheetObject(app), m_range(range) {
        m_range.ExternalAddRef();
    }
    ~CRangePart() override { m_range.ExternalRelease(); }

protected:
    CRangeDisp& m_range;
};

class CInteriorDisp : public CRangePart {
    DECLARE_DISPATCH_MAP()
public:
    using CRangePart::CRangePart;
    // The fill of the top-left cell, or the default style's fill when that cell is absent.
    long GetColorIndex() { return m_range.FirstStyle().fill; }
    // The index is checked before any cell changes. It is then written into every cell of the
    // range, within the cell cap.
    void SetColorIndex(const VARIANT& value) {
        const long index = FillColorIndex(value, "Interior.ColorIndex");
        m_range.ForEach([&](Cell& c, int, int) { c.style.fill = int(index); });
    }
};

IMPLEMENT_DISPATCH_MAP(CInteriorDisp, CCmdTarget) {
    return {
        DispProperty<&CInteriorDisp::GetColorIndex, &CInteriorDisp::SetColorIndex>("ColorIndex")
            .WithId(0x61),
    };
}

// The checks on a value put into a border's LineStyle, Weight or ColorIndex,
// shared by one edge (Border) and all of them at once (Borders).
long BorderLineStyle(const VARIANT& value, const char* member) {
    // Only the eight line-style constants listed here are accepted. Any other number throws with
    // the member's name in the message.
    const long s = Long(value, member);
    static constexpr long valid[] = {kLineNone,    kLineContinuous, kLineDash,   kLineDot,
                                     kLineDashDot, kLineDashDotDot, kLineDouble, kLineSlantDashDot};
    if (std::find(std::begin(valid), std::end(valid), s) == std::end(valid))
        throw SheetError(std::string(member) + " " + std::to_string(s) + " is not a line style.");
    return s;
}

// Exactly four weights are accepted: hairline, thin, medium and thick.
long BorderWeight(const VARIANT& value, const char* member) {
    const long w = Long(value, member);
    if (w != kWeightHairline && w != kWeightThin && w != kWeightMedium && w != kWeightThick)
        throw SheetError(std::string(member) + " " + std::to_string(w) +
                         " is not a weight (1, 2, -4138 or 4).");
    return w;
}

// kColorNone is stored as kColorAutomatic, so after ColorIndex = -4142 a read returns the
// automatic value. Any other index must be known to the palette.
long BorderColorIndex(const VARIANT& value, const char* member) {
    long index = Long(value, member);
    if (index == kColorNone)
        index = kColorAutomatic;
    if (index != kColorAutomatic && !PaletteRgb(int(index)))
        throw SheetError(std::string(member) + " " + std::to_string(index) +
                         " is not a colour of the palette (1 to 56, or -4105 automatic).");
    return index;
}

// Giving a weight to a border whose style is kLineNone turns it into a continuous line, so setting
// Weight alone makes a frame visible. An existing dashed line keeps its dashes.
void SetBorderWeight(Border& b, long weight) {
    b.weight = int(weight);
    if (b.lineStyle == kLineNone)
        b.lineStyle = kLineContinuous; // a weight draws the line, as in the spreadsheet
}

class CBorderDisp : public CRangePart {
    DECLARE_DISPATCH_MAP()
public:
    // m_edge indexes each cell's borders array, so it must be one of the edge values that
    // CBordersDisp::GetItem produces.
    CBorderDisp(CSheetApplication& app, CRangeDisp& range, Edge edge)
        : CRangePart(app, range), m_edge(edge) {}
    // Reads this edge from the range's top-left cell. For a right or bottom edge that cell is not
    // on that edge.
    Border First() const { return m_range.FirstStyle().borders[m_edge]; }
    long GetLineStyle() { return First().lineStyle; }
    // Each setter validates its value first, then writes it only into the cells along this one
    // side of the range.
    void SetLineStyle(const VARIANT& value) {
        const long s = BorderLineStyle(value, "Border.LineStyle");
        m_range.ForEdge(m_edge, [&](Cell& c) { c.style.borders[m_edge].lineStyle = int(s); });
    }
    long GetWeight() { return First().weight; }
    void SetWeight(const VARIANT& value) {
        const long w = BorderWeight(value, "Border.Weight");
        m_range.ForEdge(m_edge, [&](Cell& c) { SetBorderWeight(c.style.borders[m_edge], w); });
    }
    long GetColorIndex() { return First().colorIndex; }
    void SetColorIndex(const VARIANT& value) {
        const long index = BorderColorIndex(value, "Border.ColorIndex");
        m_range.ForEdge(m_edge, [&](Cell& c) { c.style.borders[m_edge].colorIndex = int(index); });
    }

private:
    Edge m_edge;
};

IMPLEMENT_DISPATCH_MAP(CBorderDisp, CCmdTarget) {
    return {
        DispProperty<&CBorderDisp::GetLineStyle, &CBorderDisp::SetLineStyle>("LineStyle")
            .WithId(0x77),
        DispProperty<&CBorderDisp::GetWeight, &CBorderDisp::SetWeight>("Weight").WithId(0x78),
        DispProperty<&CBorderDisp::GetColorIndex, &CBorderDisp::SetColorIndex>("ColorIndex")
            .WithId(0x61),
    };
}

// LineStyle, Weight and ColorIndex of the collection act on every edge of
// every cell of the range, the lines inside it included, as in the
// spreadsheet: one call frames a whole table cell. Reading gives the first
// cell's left edge.
class CBordersDisp : public CRangePart {
    DECLARE_DISPATCH_MAP()
public:
    using CRangePart::CRangePart;
    // Only indices 7 to 10 are accepted. Subtracting 7 gives the Edge, so the message's order
    // (left, top, bottom, right) must match Edge's order: 9 gives Edge(2), the bottom edge.
    IDispatch* GetItem(long index) {
        if (index < 7 || index > 10)
            throw SheetError("Borders.Item(" + std::to_string(index) +
                             "): this spreadsheet has the edges 7 (left), 8 (top), 9 (bottom) and "
                             "10 (right).");
        return (new CBorderDisp(m_app, m_range, Edge(index - 7)))->GetIDispatch(FALSE);
    }
    long GetCount() { return kEdgeCount; }
    // Reads borders[0] of the top-left cell, which the class comment calls its left edge.
    Border First() const { return m_range.FirstStyle().borders[0]; }
    long GetLineStyle() { return First().lineStyle; }
    void SetLineStyle(const VARIANT& value) {
        const long s = BorderLineStyle(value, "Borders.LineStyle");
        EachEdge([&](Border& b) { b.lineStyle = int(s); });
    }
    long GetWeight() { return First().weight; }
    void SetWeight(const VARIANT& value) {
        const long w = BorderWeight(value, "Borders.Weight");
        EachEdge([&](Border& b) { SetBorderWeight(b, w); });
    }
    long GetColorIndex() { return First().colorIndex; }
    void SetColorIndex(const VARIANT& value) {
        const long index = BorderColorIndex(value, "Borders.ColorIndex");
        EachEdge([&](Border& b) { b.colorIndex = int(index); });
    }

private:
    // Visits every border of every cell, so inner lines change too. ForEach applies the cell cap
    // and the check for a deleted sheet.
    template <class F> void EachEdge(F f) {
        m_range.ForEach([&](Cell& c, int, int) {
            for (Border& b : c.style.borders)
                f(b);
        });
    }
};

IMPLEMENT_DISPATCH_MAP(CBordersDisp, CCmdTarget) {
    return {
        DispIndexedProperty<&CBordersDisp::GetItem>("Item").WithId(0xAA),
        DispProperty<&CBordersDisp::GetCount>("Count").WithId(0x76),
        DispProperty<&CBordersDisp::GetLineStyle, &CBordersDisp::SetLineStyle>("LineStyle")
            .WithId(0x77),
        DispProperty<&CBordersDisp::GetWeight, &CBordersDisp::SetWeight>("Weight").WithId(0x78),
        DispProperty<&CBordersDisp::GetColorIndex, &CBordersDisp::SetColorIndex>("ColorIndex")
            .WithId(0x61),
    };
}

// Target is called only to throw for a deleted sheet now, rather than when the Interior is first
// used.
IDispatch* CRangeDisp::GetInterior() {
    Target();
    return (new CInteriorDisp(m_app, *this))->GetIDispatch(FALSE);
}

// Same check as GetInterior. The new Borders object keeps a reference on this range through
// CRangePart.
IDispatch* CRangeDisp::GetBorders() {
    Target();
    return (new CBordersDisp(m_app, *this))->GetIDispatch(FALSE);
}

// ---------------------------------------------------------------------------

class CChartObjectDisp : public CSheetObject {
    DECLARE_DISPATCH_MAP()
public:
    // A chart is identified by its position in the sheet's chart list, not by a copy of it. Spec
    // looks it up again on every call.
    CChartObjectDisp(CSheetApplication& app, std::shared_ptr<Sheet> sheet, std::size_t index)
        : CSheetObject(app), m_sheet(std::move(sheet)), m_index(index) {}
    const ChartSpec& Spec() const {
        // Fails when the sheet is deleted or when the list has become shorter than the position.
        if (m_sheet->deleted || m_index >= m_sheet->Charts().size())
            throw SheetError("The chart has been deleted.");
        return m_sheet->Charts()[m_index];
    }
    // The name comes from the position alone, counting from 1 (index 0 gives "Chart 1"), so it
    // works without calling Spec.
    CString GetName() { return ("Chart " + std::to_string(m_index + 1)).c_str(); }
    CString GetMacro() { return Spec().macro.c_str(); }
    // The recorded macro arguments, serialised as JSON text.
    CString GetArguments() { return Spec().args.dump().c_str(); }

private:
    std::shared_ptr<Sheet> m_sheet;
    std::size_t m_index;
};

IMPLEMENT_DISPATCH_MAP(CChartObjectDisp, CCmdTarget) {
    return {
        DispProperty<&CChartObjectDisp::GetName>("Name").WithId(0x6E),
        DispProperty<&CChartObjectDisp::GetMacro>("Macro"),
        DispProperty<&CChartObjectDisp::GetArguments>("Arguments"),
    };
}

class CChartObjectsDisp : public CSheetObject {
    DECLARE_DISPATCH_MAP()
public:
    CChartObjectsDisp(CSheetApplication& app, std::shared_ptr<Sheet> sheet)
        : CSheetObject(app), m_sheet(std::move(sheet)) {}
    long GetCount() { return long(m_sheet->Charts().size()); }
    // Counts from 1. With 3 charts, Item(4) and Item(0) both throw.
    IDispatch* GetItem(long index) {
        if (index < 1 || std::size_t(index) > m_sheet->Charts().size())
            throw SheetError("ChartObjects.Item(" + std::to_string(index) + "): the sheet has " +
                             std::to_string(m_sheet->Charts().size()) + " charts.");
        return (new CChartObjectDisp(m_app, m_sheet, std::size_t(index - 1)))->GetIDispatch(FALSE);
    }

private:
    std::shared_ptr<Sheet> m_sheet;
};

IMPLEMENT_DISPATCH_MAP(CChartObjectsDisp, CCmdTarget) {
    return {
        DispProperty<&CChartObjectsDisp::GetCount>("Count").WithId(0x76),
        DispIndexedProperty<&CChartObjectsDisp::GetItem>("Item").WithId(0xAA),
    };
}

// ---------------------------------------------------------------------------

/// A sheet's print settings: orientation (1 portrait, 2 landscape) and the
/// pages it is fitted to (false or 0: as many as it needs).
class CPageSetupDisp : public CSheetObject {
    DECLARE_DISPATCH_MAP()
public:
    // Reads and writes the Sheet's pageSetup through Target, so a deleted sheet throws on every
    // access.
    CPageSetupDisp(CSheetApplication& app, std::shared_ptr<Sheet> sheet)
        : CSheetObject(app), m_sheet(std::move(sheet)) {}
    PageSetup& Target() const {
        if (m_sheet->deleted)
            throw SheetError("The sheet of this page setup has been deleted.");
        return m_sheet->pageSetup;
    }
    // Stored as a flag: 2 means landscape and 1 means portrait.
    long GetOrientation() { return Target().landscape ? 2 : 1; }
    void SetOrientation(const VARIANT& value) {
        const long o = Long(value, "PageSetup.Orientation");
        if (o != 1 && o != 2)
            throw SheetError("PageSetup.Orientation must be 1 (portrait) or 2 (landscape).");
        Target().landscape = o == 2;
    }
    // False means "as many pages as needed" and is stored as 0. True coerces to -1 and is rejected
    // by the range check. So 0 gives 0, 2 gives 2, and 40000 throws.
    static int Pages(const VARIANT& value, const char* member) {
        VARIANT v{};
        VariantCopyInd(&v, &value);
        const bool off = v.vt == VT_BOOL && !v.boolVal;
        VariantClear(&v);
        if (off)
            return 0;
        const long n = Long(value, member);
        if (n < 0 || n > 32767)
            throw SheetError(std::string(member) + " must be 0 to 32767 pages, or false.");
        return int(n);
    }
    long GetFitToPagesWide() { return Target().fitToPagesWide; }
    void SetFitToPagesWide(const VARIANT& v) {
        Target().fitToPagesWide = Pages(v, "PageSetup.FitToPagesWide");
    }
    long GetFitToPagesTall() { return Target().fitToPagesTall; }
    void SetFitToPagesTall(const VARIANT& v) {
        Target().fitToPagesTall = Pages(v, "PageSetup.FitToPagesTall");
    }

private:
    std::shared_ptr<Sheet> m_sheet;
};

IMPLEMENT_DISPATCH_MAP(CPageSetupDisp, CCmdTarget) {
    return {
        DispProperty<&CPageSetupDisp::GetOrientation, &CPageSetupDisp::SetOrientation>(
            "Orientation")
            .WithId(0x86),
        DispProperty<&CPageSetupDisp::GetFitToPagesWide, &CPageSetupDisp::SetFitToPagesWide>(
            "FitToPagesWide")
            .WithId(0x3F0),
        DispProperty<&CPageSetupDisp::GetFitToPagesTall, &CPageSetupDisp::SetFitToPagesTall>(
            "FitToPagesTall")
            .WithId(0x3F1),
    };
}

class CWorksheetDisp : public CSheetObject {
    DECLARE_DISPATCH_MAP()
public:
    // Holds both the book and the sheet: the book for renaming, activation and indexing, and the
    // sheet for its cells.
    CWorksheetDisp(CSheetApplication& app, std::shared_ptr<Workbook> book,
                   std::shared_ptr<Sheet> sheet)
        : CSheetObject(app), m_book(std::move(book)), m_sheet(std::move(sheet)) {}

    // Checks both the sheet's deleted flag and the book's closed flag, because closing a book does
    // not mark its sheets as deleted.
    Sheet& Target() const {
        if (m_sheet->deleted || m_book->closed)
            throw SheetError("The sheet has been deleted or its workbook closed.");
        return *m_sheet;
    }
    CString GetName() { return Target().Name().c_str(); }
    void SetName(const CString& name) {
        Target();
        // SheetNameProblem gives an empty text when the name is acceptable. The sheet itself is
        // passed along with all of the book's sheets.
        const std::string problem = SheetNameProblem(name.view(), m_book->Sheets(), m_sheet.get());
        if (!problem.empty())
            throw SheetError(problem);
        m_sheet->SetName(name.str());
    }
    // The book becomes the application's active book only when it declares no macros. This matches
    // ActiveBook, which passes over add-in books.
    void Activate() {
        Target();
        m_book->Activate(m_sheet.get());
        if (m_book->macros.empty())
            m_app.SetActiveBook(m_book);
    }
    void Delete() {
        Target();
        m_book->Delete(m_sheet.get());
    }
    // A range over the whole sheet. Its Value and formatting setters hit the cell cap, while
    // ColumnWidth does not.
    IDispatch* GetCells() {
        Target();
        return (new CRangeDisp(m_app, m_sheet, 1, 1, kMaxRow, kMaxColumn))->GetIDispatch(FALSE);
    }
    // One argument with a colon is split at the first colon, and cell2 is ignored. Without a
    // colon, a missing cell2 repeats cell1. So Range("B2") gives B2:B2, and Range("A1", "C3")
    // gives A1:C3.
    IDispatch* GetRange(const VARIANT& cell1, const VARIANT& cell2) {
        Target();
        std::string a = Text(cell1), b;
        if (auto colon = a.find(':'); colon != std::string::npos) {
            b = a.substr(colon + 1);
            a.resize(colon);
        } else {
            b = AfxIsMissingArgument(cell2) ? a : Text(cell2);
        }
        int r1, c1, r2, c2;
        if (!ParseCellAddress(a, r1, c1) || !ParseCellAddress(b, r2, c2))
            throw SheetError("Range(\"" + a + "\", \"" + b + "\"): not a cell address.");
        return (new CRangeDisp(m_app, m_sheet, r1, c1, r2, c2))->GetIDispatch(FALSE);
    }
    long GetIndex() { return m_book->IndexOf(&Target()); }
    IDispatch* GetPageSetup() {
        Target();
        return (new CPageSetupDisp(m_app, m_sheet))->GetIDispatch(FALSE);
    }
    // Without an index this returns the collection itself. With an index the collection is made
    // only to look the item up, and its first reference is dropped on both the success path and
    // the throwing path, so it is freed either way.
    IDispatch* ChartObjects(const VARIANT& index) {
        Target();
        auto* charts = new CChartObjectsDisp(m_app, m_sheet);
        if (AfxIsMissingArgument(index))
            return charts->GetIDispatch(FALSE);
        IDispatch* item = nullptr;
        try {
            item = charts->GetItem(Long(index, "ChartObjects"));
        } catch (...) {
            charts->ExternalRelease();
            throw;
        }
        charts->ExternalRelease();
        return item;
    }

    // Extension members of this spreadsheet, reachable by name only: a block
    // of cells in one call, where the standard members take a call per cell
    // and, for the formatting, one per object and property of a range.
    // PutBlock(row, column, values): a two-dimensional array (rows first) of
    // texts or values put as Item would put them, a missing element leaving
    // its cell alone. FormatBlock(row1, column1, row2, column2, fill, line
    // style, weight, line colour, number format): as Interior.ColorIndex,
    // Borders.LineStyle, .Weight, .ColorIndex and NumberFormatLocal of the
    // range, in that order; a missing argument changes nothing.
    void PutBlock(long row, long column, const VARIANT& values);
    // GetBlock(row, column, rows, columns): the cells' values as Value reads
    // each, in a two-dimensional array (rows first) of VARIANT, an empty cell
    // as an empty element.
    VARIANT GetBlock(long row, long column, long rows, long columns);
    void FormatBlock(long row1, long column1, long row2, long column2, const VARIANT& fill,
                     const VARIANT& lineStyle, const VARIANT& weight, const VARIANT& lineColor,
                     const VARIANT& numberFormat);

    std::shared_ptr<Workbook> m_book;
    std::shared_ptr<Sheet> m_sheet;
};

// The block must lie on the sheet with its corners in order. The product is taken in long long
// before it is compared with the cap: (1,1) to (1000,1000) passes at exactly one million cells,
// while (1,1) to (1000,1001) throws.
void RequireBlock(long row1, long column1, long row2, long column2, const char* member) {
    if (row1 < 1 || column1 < 1 || row2 < row1 || column2 < column1 || row2 > kMaxRow ||
        column2 > kMaxColumn)
        throw SheetError(std::string(member) + ": the block (" + std::to_string(row1) + ", " +
                         std::to_string(column1) + ") to (" + std::to_string(row2) + ", " +
                         std::to_string(column2) + ") does not lie on the sheet.");
    if ((long long)(row2 - row1 + 1) * (column2 - column1 + 1) > kMaxCellsAtOnce)
        throw SheetError(std::string(member) + ": this spreadsheet changes at most " +
                         std::to_string(kMaxCellsAtOnce) + " cells at once.");
}

// The array's own lower bounds are honoured, and its first dimension gives the rows. Bounds of
// 0..2 by 1..4 make a 3-by-4 block at (row, column). An empty dimension makes the call a no-op.
// The whole block is checked before writing, but an unreadable element or a value Put rejects
// stops the loop with the earlier cells already written.
void CWorksheetDisp::PutBlock(long row, long column, const VARIANT& values) {
    Sheet& sheet = Target();
    // Only a plain VT_ARRAY passes this test. An array flagged VT_BYREF as well is treated as no
    // array at all.
    SAFEARRAY* array = (values.vt & ~VT_TYPEMASK) == VT_ARRAY ? values.parray : nullptr;
    VARTYPE element = VT_EMPTY;
    if (!array || SafeArrayGetDim(array) != 2 || FAILED(SafeArrayGetVartype(array, &element)) ||
        (element != VT_BSTR && element != VT_VARIANT))
        throw SheetError("PutBlock: the values must be a two-dimensional array of texts or "
                         "values (rows first).");
    LONG lower[2] = {0, 0}, upper[2] = {0, 0};
    for (UINT d = 0; d < 2; ++d)
        if (FAILED(SafeArrayGetLBound(array, d + 1, &lower[d])) ||
            FAILED(SafeArrayGetUBound(array, d + 1, &upper[d])))
            throw SheetError("PutBlock: the array's bounds cannot be read.");
    const long rows = upper[0] - lower[0] + 1, columns = upper[1] - lower[1] + 1;
    if (rows <= 0 || columns <= 0)
        return;
    RequireBlock(row, column, row + rows - 1, column + columns - 1, "PutBlock");
    for (long r = 0; r < rows; ++r)
        for (long c = 0; c < columns; ++c) {
            const LONG at[2] = {lower[0] + LONG(r), lower[1] + LONG(c)};
            void* item = nullptr;
            if (FAILED(SafeArrayPtrOfIndex(array, at, &item)))
                throw SheetError("PutBlock: an element of the array cannot be read.");
            VARIANT value{};
            if (element == VT_BSTR) {
                value.vt = VT_BSTR;
                // The BSTR still belongs to the array, so value is never cleared here. Put makes
                // its own copy through VariantCopyInd.
                value.bstrVal = *static_cast<BSTR*>(item); // borrowed: Put copies
            } else {
                // A shallow copy of the element, which is not cleared either, so the array keeps
                // ownership of anything it points to.
                value = *static_cast<VARIANT*>(item); // borrowed as well
                if (AfxIsMissingArgument(value))
                    continue; // a gap in the block: the cell stays as it is
            }
            CRangeDisp::Put(sheet.At(int(row + r), int(column + c)), value);
        }
}

// The sizes are bounded before any end row is computed. Clamping the start to kMaxRow + 1 keeps
// row + rows - 1 from overflowing. With row at the largest long and rows 1, both corners become
// kMaxRow + 1, and RequireBlock rejects them.
VARIANT CWorksheetDisp::GetBlock(long row, long column, long rows, long columns) {
    const Sheet& sheet = Target();
    if (rows < 1 || columns < 1 || rows > kMaxRow || columns > kMaxColumn)
        throw SheetError("GetBlock: a block has 1 to " + std::to_string(kMaxRow) +
                         " rows and 1 to " + std::to_string(kMaxColumn) + " columns.");
    // The sizes are bounded now; a start far off the sheet must not wrap.
    RequireBlock(row, column, std::min(row, long(kMaxRow) + 1) + rows - 1,
                 std::min(column, long(kMaxColumn) + 1) + columns - 1, "GetBlock");
    // Both dimensions start at 0, whatever the sheet position. Element (r, c) holds the cell at
    // (row + r, column + c).
    SAFEARRAYBOUND bounds[2] = {{DWORD(rows), 0}, {DWORD(columns), 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    if (!array)
        AfxThrowMemoryException();
    for (long r = 0; r < rows; ++r)
        for (long c = 0; c < columns; ++c) {
            const LONG at[2] = {LONG(r), LONG(c)};
            void* slot = nullptr;
            // ValueOf's result, including any new BSTR, goes into the array, which then owns it.
            // Find creates no cells, so reading never adds cells to the sheet.
            SafeArrayPtrOfIndex(array, at, &slot);
            *static_cast<VARIANT*>(slot) =
                CRangeDisp::ValueOf(sheet.Find(int(row + r), int(column + c)));
        }
    // The caller owns the returned array and every value inside it.
    VARIANT result{};
    result.vt = VT_ARRAY | VT_VARIANT;
    result.parray = array;
    return result;
}

void CWorksheetDisp::FormatBlock(long row1, long column1, long row2, long column2,
                                 const VARIANT& fill, const VARIANT& lineStyle,
                                 const VARIANT& weight, const VARIANT& lineColor,
                                 const VARIANT& numberFormat) {
    // Every given argument is checked before any cell changes. The 0 placeholders are only used
    // for arguments that are missing, and those are never written.
    Sheet& sheet = Target();
    RequireBlock(row1, column1, row2, column2, "FormatBlock");
    // Everything is checked before a cell changes; a missing argument leaves
    // that part of the cells as it is.
    const auto given = [](const VARIANT& v) { return !AfxIsMissingArgument(v); };
    const long fillIndex = given(fill) ? FillColorIndex(fill, "FormatBlock fill") : 0;
    const long style = given(lineStyle) ? BorderLineStyle(lineStyle, "FormatBlock line style") : 0;
    const long w = given(weight) ? BorderWeight(weight, "FormatBlock weight") : 0;
    const long colour =
        given(lineColor) ? BorderColorIndex(lineColor, "FormatBlock line colour") : 0;
    const std::string format = given(numberFormat) ? NumberFormatText(numberFormat) : std::string();
    for (long r = row1; r <= row2; ++r)
        for (long c = column1; c <= column2; ++c) {
            // At creates each cell of the block, because every cell gets a style even if its
            // formatting stays unchanged.
            CellStyle& cell = sheet.At(int(r), int(c)).style;
            if (given(fill))
                cell.fill = int(fillIndex);
            // In the order of the standard members: a weight draws a line
            // that has none, and a style given with it then wins.
            for (Border& b : cell.borders) {
                if (given(lineStyle))
                    b.lineStyle = int(style);
                if (given(weight))
                    SetBorderWeight(b, w);
                if (given(lineColor))
                    b.colorIndex = int(colour);
            }
            if (given(numberFormat))
                cell.numberFormat = format;
        }
}

IMPLEMENT_DISPATCH_MAP(CWorksheetDisp, CCmdTarget) {
    return {
        DispProperty<&CWorksheetDisp::GetName, &CWorksheetDisp::SetName>("Name").WithId(0x6E),
        DispMethod<&CWorksheetDisp::Activate>("Activate").WithId(0x130),
        DispMethod<&CWorksheetDisp::Delete>("Delete").WithId(0x75),
        DispProperty<&CWorksheetDisp::GetCells>("Cells").WithId(0xEE),
        DispMethod<&CWorksheetDisp::GetRange>("Range").WithId(0xC5),
        DispProperty<&CWorksheetDisp::GetIndex>("Index").WithId(0x1E6),
        DispMethod<&CWorksheetDisp::ChartObjects>("ChartObjects").WithId(0x424),
        DispProperty<&CWorksheetDisp::GetPageSetup>("PageSetup").WithId(0x3E6),
        DispMethod<&CWorksheetDisp::PutBlock>("PutBlock"),
        DispMethod<&CWorksheetDisp::GetBlock>("GetBlock"),
        DispMethod<&CWorksheetDisp::FormatBlock>("FormatBlock"),
    };
}

class CWorksheetsDisp : public CSheetObject {
    DECLARE_DISPATCH_MAP()
public:
    CWorksheetsDisp(CSheetApplication& app, std::shared_ptr<Workbook> book)
        : CSheetObject(app), m_book(std::move(book)) {}
    // The collection checks only that the book is open. Each sheet it hands out checks its own
    // deleted flag.
    Workbook& Target() const {
        if (m_book->closed)
            throw SheetError("The workbook has been closed.");
        return *m_book;
    }
    long GetCount() { return long(Target().Sheets().size()); }
    // A text index is matched against sheet names without regard to case, so Worksheets("sheet1")
    // finds "Sheet1" and the first match wins. Any other index must coerce to a number counting
    // from 1.
    std::shared_ptr<Sheet> Find(const VARIANT& index) {
        auto& sheets = Target().Sheets();
        VARIANT v{};
        // Dereferences a by-reference argument so that a text passed by reference is still matched
        // by name.
        VariantCopyInd(&v, &index);
        if (v.vt == VT_BSTR) {
            const std::string name = AfxBSTRToString(v.bstrVal).str();
            VariantClear(&v);
            for (const auto& s : sheets)
                if (EqualNoCase(s->Name(), name))
                    return s;
            throw SheetError("The workbook has no sheet named \"" + name + "\".");
        }
        VariantClear(&v);
        const long i = Long(index, "Worksheets.Item");
        if (i < 1 || std::size_t(i) > sheets.size())
            throw SheetError("Worksheets.Item(" + std::to_string(i) + "): the workbook has " +
                             std::to_string(sheets.size()) + " sheets.");
        return sheets[std::size_t(i - 1)];
    }
    IDispatch* GetItem(const VARIANT& index) {
        return (new CWorksheetDisp(m_app, m_book, Find(index)))->GetIDispatch(FALSE);
    }
    // The value must be one of this server's worksheet objects. It must also belong to this very
    // Workbook (the same shared pointer) and its sheet must not be deleted.
    Sheet* SheetOf(const VARIANT& v, const char* what) {
        VARIANT d{};
        if (FAILED(VariantChangeType(&d, &v, 0, VT_DISPATCH)))
            throw SheetError(std::string("Worksheets.Add: ") + what + " must be a worksheet.");
        auto* w = dynamic_cast<CWorksheetDisp*>(CCmdTarget::FromIDispatch(d.pdispVal));
        VariantClear(&d);
        if (!w || w->m_book != m_book || w->m_sheet->deleted)
            throw SheetError(std::string("Worksheets.Add: ") + what +
                             " must be a sheet of this workbook.");
        return w->m_sheet.get();
    }
    // Before gives that sheet's 0-based slot, so new sheets go in front of it. After gives the
    // slot behind that sheet: with sheets A, B, C and After B, IndexOf gives 2, so the new sheet
    // lands between B and C. With neither, the new sheets go in front of the active sheet.
    IDispatch* Add(const VARIANT& before, const VARIANT& after, const VARIANT& count,
                   const VARIANT& type) {
        Workbook& book = Target();
        std::size_t pos;
        if (!AfxIsMissingArgument(before))
            pos = std::size_t(book.IndexOf(SheetOf(before, "Before")) - 1);
        else if (!AfxIsMissingArgument(after))
            pos = std::size_t(book.IndexOf(SheetOf(after, "After")));
        else
            pos = std::size_t(book.IndexOf(book.ActiveSheet().get()) - 1);
        const long n = AfxIsMissingArgument(count) ? 1 : Long(count, "Worksheets.Add");
        if (n < 1 || n > 255)
            throw SheetError("Worksheets.Add: the count must be 1 to 255.");
        // Only the worksheet type -4167 is accepted. Count and type are both checked before any
        // sheet is inserted.
        if (!AfxIsMissingArgument(type) && Long(type, "Worksheets.Add") != -4167)
            throw SheetError("Worksheets.Add: this spreadsheet adds worksheets only (type -4167).");
        std::shared_ptr<Sheet> added;
        // Inserting at pos + i keeps the added sheets in order. The last one added becomes active
        // and is the one returned.
        for (long i = 0; i < n; ++i)
            added = book.InsertDefaultSheet(pos + std::size_t(i));
        book.Activate(added.get());
        return (new CWorksheetDisp(m_app, m_book, added))->GetIDispatch(FALSE);
    }

private:
    std::shared_ptr<Workbook> m_book;
};

IMPLEMENT_DISPATCH_MAP(CWorksheetsDisp, CCmdTarget) {
    return {
        DispProperty<&CWorksheetsDisp::GetCount>("Count").WithId(0x76),
        DispIndexedProperty<&CWorksheetsDisp::GetItem>("Item").WithId(0xAA),
        DispMethod<&CWorksheetsDisp::Add>("Add").WithId(0xB5),
    };
}

// ---------------------------------------------------------------------------

std::string AbsolutePath(const std::string& path) {
    std::error_code ec;
    auto p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

class CWorkbookDisp : public CSheetObject {
    DECLARE_DISPATCH_MAP()
public:
    CWorkbookDisp(CSheetApplication& app, std::shared_ptr<Workbook> book)
        : CSheetObject(app), m_book(std::move(book)) {}
    Workbook& Target() const {
        if (m_book->closed)
            throw SheetError("The workbook has been closed.");
        return *m_book;
    }
    // Returns a new worksheet object for the book's active sheet, after Target has checked that
    // the book is still open.
    IDispatch* GetActiveSheet() {
        return (new CWorksheetDisp(m_app, m_book, Target().ActiveSheet()))->GetIDispatch(FALSE);
    }
    // Worksheets and Sheets both map here and return the same kind of collection.
    IDispatch* GetWorksheets() {
        Target();
        return (new CWorksheetsDisp(m_app, m_book))->GetIDispatch(FALSE);
    }
    CString GetFullName() { return Target().FullName().c_str(); }
    CString GetName() { return Target().Name().c_str(); }
    long GetFileFormat() { return Target().fileFormat; }
    // Joins the parts with "; ", so {"x", "y"} gives "x; y", and a book with none gives "".
    CString GetUnsupportedParts() {
        std::string list;
        for (const auto& p : Target().unsupportedParts)
            list += (list.empty() ? "" : "; ") + p;
        return list.c_str();
    }
    /// CSV (6) and CSV UTF-8 (62): both are written as UTF-8.
    static bool IsCsv(int format) { return format == 6 || format == 62; }
    // A book with unsupported parts cannot be written over the file it was opened from, but it can
    // be saved under another path. CSV writes only the active sheet and turns a CException into a
    // SheetError. The name, hasFile and fileFormat change only after the write has returned, so a
    // failed save leaves them as they were.
    static void SaveTo(Workbook& book, const std::string& path, int format) {
        if (!book.unsupportedParts.empty() && path == book.openedFrom)
            throw SheetError(
                "Cannot save \"" + path + "\": it holds parts this spreadsheet cannot keep (" +
                book.unsupportedParts.front() + (book.unsupportedParts.size() > 1 ? ", ..." : "") +
                "); saving over it would lose them. Save it under another name.");
        if (IsCsv(format)) {
            // The active sheet alone, as the spreadsheet saves text formats.
            const std::string csv = SheetCsv(*book.ActiveSheet());
            try {
                AfxSaveBytesSafely(CString(path.c_str()), csv.data(), csv.size());
            } catch (const CException& e) {
                throw SheetError("Cannot save \"" + path + "\": " + e.what());
            }
        } else {
            SaveXlsx(book, path);
        }
        book.SetFullName(path);
        book.hasFile = true;
        book.fileFormat = format;
    }
    // Needs a file the book was opened from or saved to, and reuses the book's stored format.
    void Save() {
        Workbook& book = Target();
        if (!book.hasFile)
            throw SheetError("The workbook \"" + book.Name() +
                             "\" has no file yet: save it with SaveAs first.");
        SaveTo(book, book.FullName(), book.fileFormat);
    }
    // A missing file name saves to the current full name. A missing format means 51. Codes 43, 56
    // and 51 are all written as .xlsx, and 6 and 62 as CSV. Only the file name, the format and the
    // access mode are read. The access mode must be 1, 2 or 3 when it is given.
    void SaveAs(const VARIANT& fileName, const VARIANT& format, const VARIANT&, const VARIANT&,
                const VARIANT&, const VARIANT&, std::optional<long> accessMode, const VARIANT&,
                const VARIANT&, const VARIANT&, const VARIANT&) {
        Workbook& book = Target();
        const std::string path =
            AfxIsMissingArgument(fileName) ? book.FullName() : AbsolutePath(Text(fileName));
        int code = 51;
        if (!AfxIsMissingArgument(format)) {
            code = int(Long(format, "SaveAs"));
            // Excel 97-2003 (56), its older text (43) and the Open XML
            // workbook (51) all come out as .xlsx here.
            if (code != 43 && code != 56 && code != 51 && !IsCsv(code))
                throw SheetError("SaveAs: the file format " + std::to_string(code) +
                                 " is not one this spreadsheet writes (43, 56, 51, or 6 and "
                                 "62 for the active sheet as CSV).");
        }
        if (accessMode && *accessMode != 1 && *accessMode != 2 && *accessMode != 3)
            throw SheetError("SaveAs: access mode " + std::to_string(*accessMode) +
                             " is not 1, 2 or 3.");
        SaveTo(book, path, code);
    }
    // Saving happens only when saveChanges is given and coerces to true. With a file name the book
    // goes there in its current format; otherwise Save is used, which needs an existing file. If
    // the save throws, the book stays open.
    void Close(const VARIANT& saveChanges, const VARIANT& fileName, const VARIANT&) {
        Workbook& book = Target();
        VARIANT b{};
        if (!AfxIsMissingArgument(saveChanges) &&
            SUCCEEDED(VariantChangeType(&b, &saveChanges, 0, VT_BOOL)) && b.boolVal) {
            if (!AfxIsMissingArgument(fileName))
                SaveTo(book, AbsolutePath(Text(fileName)), book.fileFormat);
            else
                Save();
        }
        m_app.CloseBook(m_book);
    }
    // Unlike Worksheet.Activate, this makes the book active even when it declares macros.
    void Activate() { m_app.SetActiveBook(m_book); }

    std::shared_ptr<Workbook> m_book;
};

IMPLEMENT_DISPATCH_MAP(CWorkbookDisp, CCmdTarget) {
    return {
        DispProperty<&CWorkbookDisp::GetActiveSheet>("ActiveSheet").WithId(0x133),
        DispProperty<&CWorkbookDisp::GetWorksheets>("Worksheets").WithId(0x1EE),
        DispProperty<&CWorkbookDisp::GetWorksheets>("Sheets").WithId(0x1E5),
        DispProperty<&CWorkbookDisp::GetFullName>("FullName").WithId(0x121),
        DispProperty<&CWorkbookDisp::GetName>("Name").WithId(0x6E),
        DispMethod<&CWorkbookDisp::Save>("Save").WithId(0x11B),
        DispMethod<&CWorkbookDisp::SaveAs>("SaveAs").WithId(0x11C),
        DispMethod<&CWorkbookDisp::Close>("Close").WithId(0x115),
        DispMethod<&CWorkbookDisp::Activate>("Activate").WithId(0x130),
        DispProperty<&CWorkbookDisp::GetFileFormat>("FileFormat").WithId(0x120),
        DispProperty<&CWorkbookDisp::GetUnsupportedParts>("UnsupportedParts"),
    };
}

class CWorkbooksDisp : public CSheetObject {
    DECLARE_DISPATCH_MAP()
public:
    using CSheetObject::CSheetObject;
    long GetCount() { return long(m_app.Books().size()); }
    // A text index matches workbook names without regard to case, and a number counts from 1 in
    // the order the books were added or opened.
    IDispatch* GetItem(const VARIANT& index) {
        auto& books = m_app.Books();
        VARIANT v{};
        VariantCopyInd(&v, &index);
        if (v.vt == VT_BSTR) {
            const std::string name = AfxBSTRToString(v.bstrVal).str();
            VariantClear(&v);
            for (const auto& b : books)
                if (EqualNoCase(b->Name(), name))
                    return (new CWorkbookDisp(m_app, b))->GetIDispatch(FALSE);
            throw SheetError("No open workbook is named \"" + name + "\".");
        }
        VariantClear(&v);
        const long i = Long(index, "Workbooks.Item");
        if (i < 1 || std::size_t(i) > books.size())
            throw SheetError("Workbooks.Item(" + std::to_string(i) +
                             "): " + std::to_string(books.size()) + " workbooks are open.");
        return (new CWorkbookDisp(m_app, books[std::size_t(i - 1)]))->GetIDispatch(FALSE);
    }
    // Any template argument is refused. The new book comes from AddBook and becomes the active
    // book.
    IDispatch* Add(const VARIANT& templ) {
        if (!AfxIsMissingArgument(templ))
            throw SheetError(
                "Workbooks.Add: this spreadsheet makes new workbooks from no template.");
        return (new CWorkbookDisp(m_app, m_app.AddBook()))->GetIDispatch(FALSE);
    }
// Generates the twelve unnamed VARIANT parameters that Open accepts after the file name. They are
// all ignored, and n is only a label.
#define TROV_OPEN_PARAM(n) , const VARIANT&
    IDispatch* Open(const CString& fileName TROV_OPEN_PARAM(1) TROV_OPEN_PARAM(2) TROV_OPEN_PARAM(3)
                        TROV_OPEN_PARAM(4) TROV_OPEN_PARAM(5) TROV_OPEN_PARAM(6) TROV_OPEN_PARAM(7)
                            TROV_OPEN_PARAM(8) TROV_OPEN_PARAM(9) TROV_OPEN_PARAM(10)
                                TROV_OPEN_PARAM(11) TROV_OPEN_PARAM(12)) {
        // OpenBook may return a book that is already open. Another object for it then shares the
        // same Workbook.
        return (new CWorkbookDisp(m_app, m_app.OpenBook(fileName.str())))->GetIDispatch(FALSE);
    }
#undef TROV_OPEN_PARAM
};

IMPLEMENT_DISPATCH_MAP(CWorkbooksDisp, CCmdTarget) {
    return {
        DispProperty<&CWorkbooksDisp::GetCount>("Count").WithId(0x76),
        DispIndexedProperty<&CWorkbooksDisp::GetItem>("Item").WithId(0xAA),
        DispMethod<&CWorkbooksDisp::Add>("Add").WithId(0xB5),
        DispMethod<&CWorkbooksDisp::Open>("Open").WithId(0x2AA),
    };
}

} // namespace

// ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CSheetApplication, CCmdTarget)

IMPLEMENT_DISPATCH_MAP(CSheetApplication, CCmdTarget) {
    return {
        DispMethod<&CSheetApplication::Run>("Run").WithId(0x103),
        DispProperty<&CSheetApplication::GetWorkbooks>("Workbooks").WithId(0x23C),
        DispProperty<&CSheetApplication::GetCaption, &CSheetApplication::SetCaption>("Caption")
            .WithId(0x8B),
        DispProperty<&CSheetApplication::GetDisplayAlerts, &CSheetApplication::SetDisplayAlerts>(
            "DisplayAlerts")
            .WithId(0x157),
        DispMethod<&CSheetApplication::Quit>("Quit").WithId(0x12E),
        DispProperty<&CSheetApplication::GetVersion>("Version").WithId(0x188),
        DispProperty<&CSheetApplication::GetVisible, &CSheetApplication::SetVisible>("Visible")
            .WithId(0x22E),
        DispProperty<&CSheetApplication::GetActiveWorkbook>("ActiveWorkbook").WithId(0x134),
        DispProperty<&CSheetApplication::GetActiveSheet>("ActiveSheet").WithId(0x133),
    };
}

CSheetApplication::CSheetApplication(ApplicationOptions options) : m_options(std::move(options)) {}

CSheetApplication::~CSheetApplication() = default;

// The book last made active wins if it is still alive and open. Otherwise the most recently added
// book without macros is used: with books [A, add-in X, B] and the active one closed, that gives
// B. With no such book the result is null.
std::shared_ptr<Workbook> CSheetApplication::ActiveBook() const {
    if (auto b = m_active.lock(); b && !b->closed)
        return b;
    for (auto it = m_books.rbegin(); it != m_books.rend(); ++it)
        if ((*it)->macros.empty())
            return *it;
    return nullptr;
}

// A weak pointer, so being active does not keep a book alive after CloseBook removes it.
void CSheetApplication::SetActiveBook(const std::shared_ptr<Workbook>& book) {
    m_active = book;
}

// Names come from a counter that never goes back, so closing Book2 never lets Book2 be reused. The
// new book starts with three default sheets, the first one active, and becomes the active book.
std::shared_ptr<Workbook> CSheetApplication::AddBook() {
    auto book = std::make_shared<Workbook>("Book" + std::to_string(m_nextBook++));
    for (int i = 0; i < 3; ++i)
        book->InsertDefaultSheet(std::size_t(i));
    book->Activate(book->Sheets().front().get());
    m_books.push_back(book);
    m_active = book;
    return book;
}

// A book already open from the same absolute path is returned as it is. Otherwise the file is
// read, a name clash with an open book (compared without regard to case) throws, and unsupported
// parts are reported on stderr. A book that declares macros is added but never made active.
std::shared_ptr<Workbook> CSheetApplication::OpenBook(const std::string& given) {
    if (given.empty())
        throw SheetError("Workbooks.Open: no file name was given.");
    const std::string path = AbsolutePath(given);
    for (const auto& b : m_books)
        if (b->hasFile && b->FullName() == path)
            return b;
    std::shared_ptr<Workbook> book = OpenXlsx(path);
    for (const auto& b : m_books)
        if (EqualNoCase(b->Name(), book->Name()))
            throw SheetError("A workbook named \"" + book->Name() +
                             "\" is already open; two workbooks of the same name cannot be open "
                             "at once.");
    if (!book->unsupportedParts.empty()) {
        std::fprintf(stderr, "spreadsheet-server: \"%s\" holds parts this spreadsheet cannot keep:",
                     path.c_str());
        for (const auto& p : book->unsupportedParts)
            std::fprintf(stderr, " %s;", p.c_str());
        std::fprintf(stderr, " it will not be saved over.\n");
    }
    // The length test keeps compare inside the name. The ".xla" suffix is compared with case.
    if (book->Name().size() > 4 && book->Name().compare(book->Name().size() - 4, 4, ".xla") == 0 &&
        book->macros.empty())
        throw SheetError("\"" + path +
                         "\" is not an add-in of this spreadsheet: it declares no "
                         "macros.");
    m_books.push_back(book);
    if (book->macros.empty())
        m_active = book;
    return book;
}

// The closed flag makes every object still holding this book throw on use. Erasing it from the
// list drops only the application's own shared pointer.
void CSheetApplication::CloseBook(const std::shared_ptr<Workbook>& book) {
    book->closed = true;
    std::erase(m_books, book);
}

// "Book!Macro" is split at the last '!' and one pair of surrounding quotes is removed, so "'My
// Book.xla'!Draw" gives the book "My Book.xla" and the macro "Draw". Without a '!' any open book
// may offer the macro.
void CSheetApplication::RunMacro(const std::string& name, const nlohmann::json& args) {
    std::string bookName, macro = name;
    if (auto bang = name.rfind('!'); bang != std::string::npos) {
        bookName = name.substr(0, bang);
        macro = name.substr(bang + 1);
        if (bookName.size() >= 2 && bookName.front() == '\'' && bookName.back() == '\'')
            bookName = bookName.substr(1, bookName.size() - 2);
    }
    bool found = false;
    for (const auto& b : m_books)
        if ((bookName.empty() || EqualNoCase(b->Name(), bookName)) &&
            std::find(b->macros.begin(), b->macros.end(), macro) != b->macros.end())
            found = true;
    if (!found)
        throw SheetError("Cannot run the macro \"" + name +
                         "\": no open workbook offers it (is the add-in open?).");
    // The macro must be offered by some book and pass CheckMacroCall, and a workbook must be
    // active, all before anything is logged or recorded.
    CheckMacroCall(macro, args);
    auto book = ActiveBook();
    if (!book)
        throw SheetError("Cannot run the macro \"" + name + "\": no workbook is open.");
    if (!m_options.macroLog.empty()) {
        const nlohmann::json line = {{"macro", name}, {"args", args}};
        const std::string text = line.dump() + "\n";
        // One JSON line is appended per call. O_NOFOLLOW refuses a symbolic link as the log file's
        // last path component. A log that cannot be opened is skipped, and a short write is
        // ignored.
        const int fd = ::open(m_options.macroLog.c_str(),
                              O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            const ssize_t written = ::write(fd, text.data(), text.size());
            (void)written;
            ::close(fd);
        }
    }
    // The call is recorded as a chart on the active book's active sheet, which need not be the
    // book that offers the macro.
    book->ActiveSheet()->Charts().push_back(ChartSpec{macro, args});
}

IDispatch* CSheetApplication::GetWorkbooks() {
    return (new CWorkbooksDisp(*this))->GetIDispatch(FALSE);
}

// Returns null rather than throwing when no workbook is open.
IDispatch* CSheetApplication::GetActiveWorkbook() {
    auto book = ActiveBook();
    return book ? (new CWorkbookDisp(*this, book))->GetIDispatch(FALSE) : nullptr;
}

IDispatch* CSheetApplication::GetActiveSheet() {
    auto book = ActiveBook();
    return book ? (new CWorksheetDisp(*this, book, book->ActiveSheet()))->GetIDispatch(FALSE)
                : nullptr;
}

// The flag is set before reading is shut down, so the server's loop sees both once it has sent
// this call's reply.
void CSheetApplication::Quit() {
    quitRequested = true;
    // Reading ends, so the server's loop sees the end of the connection
    // right after this call's reply has gone out.
    if (m_options.connectionFd >= 0)
        ::shutdown(m_options.connectionFd, SHUT_RD);
}

// Turning visibility off only records the flag. Turning it on shows every book that declares no
// macros.
void CSheetApplication::SetVisible(bool on) {
    m_visible = on;
    if (!on)
        return;
    for (const auto& b : m_books)
        if (b->macros.empty())
            Show(*b);
}

// A book never saved is only reported on stderr. Each path is shown once, as tracked in m_shown.
// Without a desktop the path is printed. With a desktop, the opener at a fixed path receives the
// path as a single argument, with stdin from /dev/null, and is not waited for here.
void CSheetApplication::Show(const Workbook& book) {
    if (!book.hasFile) {
        std::fprintf(stderr, "spreadsheet-server: the workbook %s has not been saved yet.\n",
                     book.Name().c_str());
        return;
    }
    if (std::find(m_shown.begin(), m_shown.end(), book.FullName()) != m_shown.end())
        return;
    m_shown.push_back(book.FullName());
    if (!m_options.desktop) {
        std::fprintf(stderr, "spreadsheet-server: the workbook is at %s\n",
                     book.FullName().c_str());
        return;
    }
    // The desktop's own program for the file; never through a shell.
    const char* program = "/usr/bin/xdg-open";
    std::string path = book.FullName();
    char* argv[] = {const_cast<char*>(program), path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv, environ) != 0)
        std::fprintf(stderr, "spreadsheet-server: the workbook is at %s (xdg-open failed)\n",
                     path.c_str());
    posix_spawn_file_actions_destroy(&actions);
}

// Missing arguments and empty values are skipped rather than kept as nulls, so Run("M", 1, , "x")
// gives [1, "x"]. Integer types become 64-bit integers, floating types become doubles, booleans
// become true or false, and texts become strings. Error values and any other type throw with the
// argument's position, counting from 1.
nlohmann::json MacroArguments(const VARIANT* const* args, int count) {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 0; i < count; ++i) {
        VARIANT v{};
        VariantCopyInd(&v, args[i]);
        switch (v.vt) {
        case VT_ERROR:
            if (AfxIsMissingArgument(v))
                break;
            throw SheetError("Run: argument " + std::to_string(i + 1) + " is an error value.");
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_INT:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UINT:
        case VT_I8: {
            VARIANT n{};
            VariantChangeType(&n, &v, 0, VT_I8);
            list.push_back(n.llVal);
            break;
        }
        case VT_R4:
        case VT_R8: {
            VARIANT n{};
            VariantChangeType(&n, &v, 0, VT_R8);
            list.push_back(n.dblVal);
            break;
        }
        case VT_BOOL:
            list.push_back(v.boolVal != 0);
            break;
        case VT_BSTR:
            list.push_back(AfxBSTRToString(v.bstrVal).str());
            break;
        case VT_EMPTY:
            break;
        default:
            VariantClear(&v);
            throw SheetError("Run: argument " + std::to_string(i + 1) +
                             " is neither a number nor a text.");
        }
        VariantClear(&v);
    }
    return list;
}

// TROV_RUN_ARGS applies these two macros to give Run its argument parameters and the matching list
// of their addresses.
#define TROV_RUN_PARAM(n) , const VARIANT& a##n
#define TROV_RUN_ADDR(n) , &a##n
VARIANT CSheetApplication::Run(const VARIANT& macro TROV_RUN_ARGS(TROV_RUN_PARAM)) {
    // The name comes first in the list, so args + 1 skips it, and MacroArguments reads 30 entries
    // after it.
    const VARIANT* args[] = {&macro TROV_RUN_ARGS(TROV_RUN_ADDR)};
    if (AfxIsMissingArgument(macro))
        throw SheetError("Run: the macro's name is missing.");
    RunMacro(Text(macro), MacroArguments(args + 1, 30));
    // Run returns an empty VARIANT; the macro itself only leaves a chart record behind.
    return VARIANT{};
}

} // namespace sheet
