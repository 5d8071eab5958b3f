#pragma once
// The in-memory workbooks of the stand-in spreadsheet: sheets of cells with
// their values, fills, borders and number formats, and the charts the
// add-in's macros placed on them. No automation and no file format here;
// WorkbookIo.h reads and writes .xlsx, SheetObjects.h serves the model.
//
// Rows and columns are 1-based (row 1..1048576, column 1..16384). Colours
// are indices into the standard 56-colour palette (1..56) or the two
// special values kColorNone and kColorAutomatic.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace sheet {

constexpr int kMaxRow = 1048576;
constexpr int kMaxColumn = 16384;

constexpr int kColorNone = -4142;      ///< xlColorIndexNone: no fill
constexpr int kColorAutomatic = -4105; ///< xlColorIndexAutomatic: the default (black) line

// Border line styles and weights as the automation interface numbers them.
constexpr int kLineNone = -4142;
constexpr int kLineContinuous = 1;
constexpr int kLineDash = -4115;
constexpr int kLineDot = -4118;
constexpr int kLineDashDot = 4;
constexpr int kLineDashDotDot = 5;
constexpr int kLineDouble = -4119;
constexpr int kLineSlantDashDot = 13;
constexpr int kWeightHairline = 1;
constexpr int kWeightThin = 2;
constexpr int kWeightMedium = -4138;
constexpr int kWeightThick = 4;

/// Edges of a cell, indexed like Borders.Item(7..10) minus 7.
enum Edge { kEdgeLeft = 0, kEdgeTop = 1, kEdgeBottom = 2, kEdgeRight = 3, kEdgeCount = 4 };

/// A failure the automation interface reports as an error of the member
/// that was called (the text is the description the client sees).
class SheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The RGB value (0xRRGGBB) of palette index 1..56; nullopt outside.
std::optional<std::uint32_t> PaletteRgb(int index);
/// The lowest palette index whose colour is `rgb`; nullopt when none is.
std::optional<int> PaletteIndexOf(std::uint32_t rgb);

struct Border {
    int lineStyle = kLineNone;
    int weight = kWeightThin;
    int colorIndex = kColorAutomatic;
    bool operator==(const Border&) const = default;
};

struct CellStyle {
    int fill = kColorNone;
    Border borders[kEdgeCount];
    std::string numberFormat = "General";
    bool operator==(const CellStyle&) const = default;
    bool IsDefault() const { return *this == CellStyle{}; }
};

struct Cell {
    enum class Kind { empty, number, text, boolean };
    Kind kind = Kind::empty;
    double number = 0;
    std::string text;
    /// A formula read from a file, kept with its cached value (without "=").
    std::string formula;
    CellStyle style;
};

/// A chart placed by a macro of the add-in, kept as the call that drew it,
/// so that it is drawn again from the sheet's cells on every save.
struct ChartSpec {
    std::string macro;   ///< "PlotLPTable", "PlotABSTable" or "addGraph"
    nlohmann::json args; ///< the macro's arguments (numbers and texts), in order
};

/// How a sheet prints: the spreadsheet's PageSetup. A fit count of 0 lets
/// that direction run over as many pages as the content needs.
struct PageSetup {
    bool landscape = false;
    int fitToPagesWide = 0;
    int fitToPagesTall = 0;
    bool operator==(const PageSetup&) const = default;
};

/// Column widths are in characters of the default font, as the spreadsheet
/// counts them; a sheet takes at most this many.
constexpr double kMaxColumnWidth = 255.0;

/// A colour scale of conditional formatting over a range: each cell is
/// coloured by its value between two or three stops, live in the
/// spreadsheet program (the cells' own fills stay as they are).
struct ColorScale {
    enum class Stop { lowest, number, percent, percentile, highest };
    struct Point {
        Stop type = Stop::lowest;
        double value = 0; ///< for number, percent and percentile
        std::uint32_t rgb = 0;
        bool operator==(const Point&) const = default;
    };
    int row1 = 1, column1 = 1, row2 = 1, column2 = 1;
    /// Two (lowest and highest) or three (with a middle) points, in order.
    std::vector<Point> points;
    bool operator==(const ColorScale&) const = default;
};

class Sheet {
public:
    explicit Sheet(std::string name) : m_name(std::move(name)) {}
    const std::string& Name() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }

    /// The cell at (row, column), created empty when absent. Throws
    /// SheetError outside the sheet's limits.
    Cell& At(int row, int column);
    /// The cell or null.
    const Cell* Find(int row, int column) const;
    /// Cells in row-major order, keyed by Key(row, column).
    const std::map<std::uint64_t, Cell>& Cells() const { return m_cells; }
    static std::uint64_t Key(int row, int column) {
        return (std::uint64_t(row) << 16) | std::uint64_t(column);
    }
    static int RowOf(std::uint64_t key) { return int(key >> 16); }
    static int ColumnOf(std::uint64_t key) { return int(key & 0xFFFF); }

    std::vector<ChartSpec>& Charts() { return m_charts; }
    const std::vector<ChartSpec>& Charts() const { return m_charts; }

    std::vector<ColorScale>& ColorScales() { return m_colorScales; }
    const std::vector<ColorScale>& ColorScales() const { return m_colorScales; }

    /// Set when the sheet was deleted from its workbook; automation objects
    /// that still refer to it then fail.
    bool deleted = false;
    /// Widths of the columns given one (1-based column -> characters); the
    /// others keep the default width.
    std::map<int, double> columnWidths;
    PageSetup pageSetup;

private:
    std::string m_name;
    std::map<std::uint64_t, Cell> m_cells;
    std::vector<ChartSpec> m_charts;
    std::vector<ColorScale> m_colorScales;
};

/// Stores `text` into `cell` the way the spreadsheet converts typed input:
/// a text that reads as a decimal number (optional blanks around, sign,
/// digits with an optional point, optional exponent: the forms of printf's
/// %d, %g, %f and %e) becomes a number, anything else stays text. The
/// cell's formula is dropped.
void PutTyped(Cell& cell, std::string_view text);

/// The number a text reads as, by the rule of PutTyped; nullopt otherwise.
std::optional<double> ParseNumber(std::string_view text);

/// Why `name` cannot name a sheet among `others` (1 to 31 characters, none
/// of : \ / ? * [ ], not beginning or ending with an apostrophe, unique
/// ignoring case), or empty when it can. `self` is skipped in the
/// uniqueness test (renaming a sheet to its own name in another case).
std::string SheetNameProblem(std::string_view name,
                             const std::vector<std::shared_ptr<Sheet>>& others,
                             const Sheet* self = nullptr);

/// The A1 address of a cell ("A1", "ZZ3", "XFD1048576").
std::string CellAddress(int row, int column);
/// Reads an A1 address ("B3", "$B$3", case ignored); false when malformed
/// or outside the sheet.
bool ParseCellAddress(std::string_view text, int& row, int& column);

class Workbook {
public:
    /// A new workbook named `name` (its FullName until it is saved).
    explicit Workbook(std::string name) : m_fullName(std::move(name)) {}

    std::vector<std::shared_ptr<Sheet>>& Sheets() { return m_sheets; }
    const std::vector<std::shared_ptr<Sheet>>& Sheets() const { return m_sheets; }
    /// 1-based position of `sheet`, 0 when it is not (or no longer) here.
    int IndexOf(const Sheet* sheet) const;
    /// Adds a sheet with the next free default name "SheetN" at 0-based
    /// position `pos` and returns it.
    std::shared_ptr<Sheet> InsertDefaultSheet(std::size_t pos);
    /// Removes the sheet; refused (SheetError) for the last visible sheet.
    void Delete(Sheet* sheet);

    std::shared_ptr<Sheet> ActiveSheet() const;
    void Activate(const Sheet* sheet);

    const std::string& FullName() const { return m_fullName; }
    void SetFullName(std::string path) { m_fullName = std::move(path); }
    /// The file name part of FullName.
    std::string Name() const;
    /// True once the workbook has a file (opened from one, or saved).
    bool hasFile = false;
    /// The file format code of the last save (51 for a new workbook).
    int fileFormat = 51;
    bool closed = false;

    /// Macros the workbook offers to Run (the add-in's declarations).
    std::vector<std::string> macros;
    /// Parts of the file it was opened from that this model cannot hold;
    /// saving over that file would lose them, so it is refused.
    std::vector<std::string> unsupportedParts;
    std::string openedFrom;

private:
    std::string m_fullName;
    std::vector<std::shared_ptr<Sheet>> m_sheets;
    std::weak_ptr<Sheet> m_active;
    int m_nextSheetNumber = 1;
};

} // namespace sheet
