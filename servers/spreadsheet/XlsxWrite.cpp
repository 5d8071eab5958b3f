// Writing workbooks with libxlsxwriter, and the add-in's charts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include <xlsxwriter.h>

#include "platform/core/Exceptions.h"
#include "platform/core/SafeSave.h"
#include "servers/spreadsheet/WorkbookIo.h"

namespace sheet {

namespace {

/// A private temporary folder, removed with its content.
class PrivateFolder {
public:
    // Makes a fresh folder from a mkdtemp pattern, which mkdtemp fills in place in the string's
    // buffer. On failure m_path stays empty; SaveXlsx checks for that through Path() rather than
    // catching an exception.
    PrivateFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "trov-sheet-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            m_path = pattern;
    }
    // Removes the folder with whatever the writer left in it. The error_code overload keeps a
    // failed removal from throwing out of a destructor.
    ~PrivateFolder() {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    // Copies are deleted so that only one object removes the folder.
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

/// Closes (and so frees) a libxlsxwriter workbook that was not closed.
struct WorkbookCloser {
    // Owned until Close() or destruction. It is null after Close(), so the destructor does not
    // close the workbook a second time.
    lxw_workbook* book = nullptr;
    ~WorkbookCloser() {
        if (book)
            workbook_close(book);
    }
    // Closes explicitly so the caller gets the error code that the destructor would discard.
    // Clearing book afterwards keeps the destructor from closing again.
    lxw_error Close() {
        lxw_error e = workbook_close(book);
        book = nullptr;
        return e;
    }
};

// Every save failure passes through here, so each message names the target path before the cause.
[[noreturn]] void Fail(const std::string& path, const std::string& cause) {
    throw SheetError("Cannot save \"" + path + "\": " + cause);
}

// Maps a border's line style and weight to a libxlsxwriter border constant. Continuous lines have
// four widths. Dash, dash-dot and dash-dot-dot have only a normal and a medium form, so a thick
// one falls to medium: a dashed thick border gives LXW_BORDER_MEDIUM_DASHED. Dot, double and slant
// dash-dot ignore the weight. Any other style gives LXW_BORDER_NONE, which FormatCache skips.
std::uint8_t BorderStyleOf(const Border& b) {
    const bool medium = b.weight == kWeightMedium || b.weight == kWeightThick;
    switch (b.lineStyle) {
    case kLineContinuous:
        if (b.weight == kWeightHairline)
            return LXW_BORDER_HAIR;
        if (b.weight == kWeightMedium)
            return LXW_BORDER_MEDIUM;
        if (b.weight == kWeightThick)
            return LXW_BORDER_THICK;
        return LXW_BORDER_THIN;
    case kLineDash:
        return medium ? LXW_BORDER_MEDIUM_DASHED : LXW_BORDER_DASHED;
    case kLineDot:
        return LXW_BORDER_DOTTED;
    case kLineDashDot:
        return medium ? LXW_BORDER_MEDIUM_DASH_DOT : LXW_BORDER_DASH_DOT;
    case kLineDashDotDot:
        return medium ? LXW_BORDER_MEDIUM_DASH_DOT_DOT : LXW_BORDER_DASH_DOT_DOT;
    case kLineDouble:
        return LXW_BORDER_DOUBLE;
    case kLineSlantDashDot:
        return LXW_BORDER_SLANT_DASH_DOT;
    default:
        return LXW_BORDER_NONE;
    }
}

/// libxlsxwriter reads 0 as "no colour": black has a value of its own.
lxw_color_t WriterColor(std::uint32_t rgb) {
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb);
}

/// One libxlsxwriter format per distinct cell style.
class FormatCache {
public:
    explicit FormatCache(lxw_workbook* book) : m_book(book) {}
    // Returns one shared format per distinct style and creates it on first use. A default style
    // gives nullptr, which the worksheet_write calls take as no format.
    lxw_format* Get(const CellStyle& style) {
        if (style.IsDefault())
            return nullptr;
        // The key joins the fill, each border's style, weight and colour index, and the number
        // format. Styles with the same key therefore share one libxlsxwriter format.
        std::ostringstream key;
        key << style.fill;
        for (const Border& b : style.borders)
            key << '|' << b.lineStyle << ',' << b.weight << ',' << b.colorIndex;
        key << '|' << style.numberFormat;
        // try_emplace adds a null placeholder only for a new key. A repeated key returns the
        // stored format without adding another one to the workbook.
        auto [it, added] = m_formats.try_emplace(key.str(), nullptr);
        if (!added)
            return it->second;
        lxw_format* f = workbook_add_format(m_book);
        // The fill is written as a solid pattern, and only when the palette index resolves to a
        // colour.
        if (auto rgb = PaletteRgb(style.fill)) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, WriterColor(*rgb));
        }
        using SetStyle = void (*)(lxw_format*, uint8_t);
        using SetColor = void (*)(lxw_format*, lxw_color_t);
        // These setter tables are indexed by edge in the order left, top, bottom, right.
        // style.borders must use the same order.
        static constexpr SetStyle setStyle[kEdgeCount] = {format_set_left, format_set_top,
                                                          format_set_bottom, format_set_right};
        static constexpr SetColor setColor[kEdgeCount] = {
            format_set_left_color, format_set_top_color, format_set_bottom_color,
            format_set_right_color};
        for (int e = 0; e < kEdgeCount; ++e) {
            const std::uint8_t s = BorderStyleOf(style.borders[e]);
            // An edge with no line gets neither a style nor a colour.
            if (s == LXW_BORDER_NONE)
                continue;
            setStyle[e](f, s);
            if (auto rgb = PaletteRgb(style.borders[e].colorIndex))
                setColor[e](f, WriterColor(*rgb));
        }
        // "General" is left as the format's default, so no explicit number format is stored for
        // it.
        if (style.numberFormat != "General")
            format_set_num_format(f, style.numberFormat.c_str());
        // Fills the placeholder reserved by try_emplace, so later lookups of this key return this
        // format.
        it->second = f;
        return f;
    }

private:
    lxw_workbook* m_book;
    std::map<std::string, lxw_format*> m_formats;
};

// A missing or unreadable file gives an empty vector, which SaveXlsx treats as a failed write.
std::vector<char> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// lowest, number, percent and percentile map to their rule types. highest, and any value not
// listed, fall through to the maximum rule.
std::uint8_t RuleTypeOf(ColorScale::Stop stop) {
    switch (stop) {
    case ColorScale::Stop::lowest:
        return LXW_CONDITIONAL_RULE_TYPE_MINIMUM;
    case ColorScale::Stop::number:
        return LXW_CONDITIONAL_RULE_TYPE_NUMBER;
    case ColorScale::Stop::percent:
        return LXW_CONDITIONAL_RULE_TYPE_PERCENT;
    case ColorScale::Stop::percentile:
        return LXW_CONDITIONAL_RULE_TYPE_PERCENTILE;
    case ColorScale::Stop::highest:
        break;
    }
    return LXW_CONDITIONAL_RULE_TYPE_MAXIMUM;
}

// Writes a two- or three-point colour scale as one conditional format. Any other point count
// returns LXW_ERROR_PARAMETER_VALIDATION, which WriteSheet passes up. The first point becomes the
// minimum, the last the maximum, and the middle one is used only for three points.
lxw_error WriteColorScale(lxw_worksheet* ws, const ColorScale& scale) {
    const auto& p = scale.points;
    if (p.size() != 2 && p.size() != 3)
        return LXW_ERROR_PARAMETER_VALIDATION;
    // Zero-initialised, so the unused mid fields stay zero for a two-colour scale.
    lxw_conditional_format cf{};
    cf.type = p.size() == 3 ? LXW_CONDITIONAL_3_COLOR_SCALE : LXW_CONDITIONAL_2_COLOR_SCALE;
    cf.min_rule_type = RuleTypeOf(p.front().type);
    cf.min_value = p.front().value;
    cf.min_color = WriterColor(p.front().rgb);
    if (p.size() == 3) {
        cf.mid_rule_type = RuleTypeOf(p[1].type);
        cf.mid_value = p[1].value;
        cf.mid_color = WriterColor(p[1].rgb);
    }
    cf.max_rule_type = RuleTypeOf(p.back().type);
    cf.max_value = p.back().value;
    cf.max_color = WriterColor(p.back().rgb);
    // The scale's 1-based corners become 0-based: row1 1 and column1 2 give (0, 1), cell B1.
    return worksheet_conditional_format_range(
        ws, lxw_row_t(scale.row1 - 1), lxw_col_t(scale.column1 - 1), lxw_row_t(scale.row2 - 1),
        lxw_col_t(scale.column2 - 1), &cf);
}

// Writes column widths, page setup, cells and colour scales in that order, and stops at the first
// libxlsxwriter error. Charts come last; DrawChart returns no error code, but its argument reads
// can throw.
lxw_error WriteSheet(lxw_workbook* book, lxw_worksheet* ws, const Sheet& sheet,
                     FormatCache& formats) {
    // Each width is set for one column, converted from 1-based to 0-based.
    for (const auto& [column, width] : sheet.columnWidths)
        if (lxw_error e = worksheet_set_column(ws, lxw_col_t(column - 1), lxw_col_t(column - 1),
                                               width, nullptr))
            return e;
    if (sheet.pageSetup.landscape)
        worksheet_set_landscape(ws);
    if (sheet.pageSetup.fitToPagesWide > 0 || sheet.pageSetup.fitToPagesTall > 0)
        worksheet_fit_to_pages(ws, std::uint16_t(sheet.pageSetup.fitToPagesWide),
                               std::uint16_t(sheet.pageSetup.fitToPagesTall));
    // Cells are stored under a packed key; RowOf and ColumnOf unpack it into 1-based numbers.
    for (const auto& [key, cell] : sheet.Cells()) {
        const lxw_row_t r = lxw_row_t(Sheet::RowOf(key) - 1);
        const lxw_col_t c = lxw_col_t(Sheet::ColumnOf(key) - 1);
        lxw_format* f = formats.Get(cell.style);
        lxw_error e = LXW_NO_ERROR;
        // A formula wins over the cell kind, and cell.number is written as its cached result.
        // Booleans are kept in number, with nonzero meaning true. A cell of no other kind is
        // written as a blank only when it has a format; otherwise nothing is written for it.
        if (!cell.formula.empty())
            e = worksheet_write_formula_num(ws, r, c, cell.formula.c_str(), f, cell.number);
        else if (cell.kind == Cell::Kind::number)
            e = worksheet_write_number(ws, r, c, cell.number, f);
        else if (cell.kind == Cell::Kind::text)
            e = worksheet_write_string(ws, r, c, cell.text.c_str(), f);
        else if (cell.kind == Cell::Kind::boolean)
            e = worksheet_write_boolean(ws, r, c, cell.number != 0, f);
        else if (f)
            e = worksheet_write_blank(ws, r, c, f);
        if (e != LXW_NO_ERROR)
            return e;
    }
    for (const ColorScale& scale : sheet.ColorScales())
        if (lxw_error e = WriteColorScale(ws, scale))
            return e;
    // DrawChart may skip a spec that has nothing to draw.
    for (const ChartSpec& spec : sheet.Charts())
        DrawChart(book, ws, sheet, spec);
    return LXW_NO_ERROR;
}

} // namespace

// Writes the workbook to a scratch file in a private folder, reads the bytes back and hands them
// to AfxSaveBytesSafely. The target path is written only after the writer has finished. Every
// failure throws SheetError through Fail. On any exit the workbook is closed and the folder with
// its files is removed.
void SaveXlsx(const Workbook& book, const std::string& path) {
    if (path.empty())
        Fail(path, "no file name was given.");
    PrivateFolder temp;
    if (temp.Path().empty())
        Fail(path, std::string("no temporary folder: ") + std::strerror(errno));
    const std::string scratch = temp.Path() + "/book.xlsx";
    lxw_workbook_options options{};
    // libxlsxwriter's own temporary files also go into the private folder, so they are removed
    // with it. The const_cast only fits the option's non-const field type.
    options.tmpdir = const_cast<char*>(temp.Path().c_str());
    // Enables the ZIP64 extensions, so the archive is not held to the plain ZIP size limits.
    options.use_zip64 = 1;
    // Declared after temp, so it is destroyed first: an unclosed workbook is closed before its
    // folder is removed.
    WorkbookCloser closer{workbook_new_opt(scratch.c_str(), &options)};
    if (!closer.book)
        Fail(path, "the workbook writer could not start.");
    // One cache serves the whole workbook, so sheets share identical formats.
    FormatCache formats(closer.book);

    // Numbers chart records across all sheets from 1. Two charts on the first sheet and one on the
    // second give TrovChart.1, TrovChart.2 and TrovChart.3.
    int chartNumber = 0;
    const auto& sheets = book.Sheets();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const Sheet& s = *sheets[i];
        // libxlsxwriter returns null for a sheet name it rejects.
        lxw_worksheet* ws = workbook_add_worksheet(closer.book, s.Name().c_str());
        if (!ws)
            Fail(path, "the sheet name \"" + s.Name() + "\" cannot be written.");
        if (sheets[i] == book.ActiveSheet())
            worksheet_activate(ws);
        if (lxw_error e = WriteSheet(closer.book, ws, s, formats))
            Fail(path, std::string("sheet \"") + s.Name() + "\": " + lxw_strerror(e));
        // Each chart spec is also stored as a custom property holding JSON with the sheet index,
        // macro and arguments. This happens even when DrawChart drew nothing for the spec.
        for (const ChartSpec& spec : s.Charts()) {
            nlohmann::json record = {{"sheet", i}, {"macro", spec.macro}, {"args", spec.args}};
            const std::string name = "TrovChart." + std::to_string(++chartNumber);
            const std::string text = record.dump();
            // A nonzero return means the property was refused; the message reports this as length.
            if (workbook_set_custom_property_string(closer.book, name.c_str(), text.c_str()))
                Fail(path, "the chart record " + name + " is too long.");
        }
    }
    if (!book.macros.empty())
        workbook_set_custom_property_string(closer.book, "TrovAddIn", "1");
    // Close is where the archive is actually written, so late write errors surface here.
    if (lxw_error e = closer.Close())
        Fail(path, lxw_strerror(e));

    // An empty scratch file counts as a failed write.
    const std::vector<char> bytes = ReadWholeFile(scratch);
    if (bytes.empty())
        Fail(path, "the workbook writer produced no file.");
    try {
        // The platform's CException is turned into SheetError, so callers handle one exception
        // type.
        AfxSaveBytesSafely(CString(path), bytes.data(), bytes.size());
    } catch (const CException& e) {
        Fail(path, e.what());
    }
}

// ---------------------------------------------------------------------------
// The add-in's macros.

const std::vector<MacroDecl>& AddInMacros() {
    // Built once. CheckMacroCall checks names and argument counts against this list, and
    // WriteAddIn lists it on the add-in's sheet.
    static const std::vector<MacroDecl> macros = {
        {"PlotLPTable", 2,
         "Line chart of the Negative and Positive sums of the local-point removal steps "
         "(first row, row count)"},
        {"PlotABSTable", 2,
         "Abs Sum and Abs Ave of the flanking removal steps against the number of points "
         "(first row, row count)"},
        {"addGraph", 10,
         "EXP against IE*ER (or their difference) over the bands of a table: column, row, "
         "level (1) or difference (0), first table row, table column, prediction label, "
         "kind, lower and upper band, band count"},
        {"PlotConfidenceTable", 2,
         "IE*ER with its 90 % bounds beside the measured EXP over the removal steps "
         "(first row, row count)"},
    };
    return macros;
}

namespace {

// Integers are returned as they are, and other numbers are truncated toward zero (3.9 gives 3).
// Any other JSON type throws SheetError. An index past the end makes at() throw a JSON exception,
// which CheckMacroCall reports as malformed arguments.
long IntArg(const nlohmann::json& args, std::size_t i) {
    const auto& v = args.at(i);
    if (v.is_number_integer())
        return v.get<long>();
    if (v.is_number())
        return long(v.get<double>());
    throw SheetError("argument " + std::to_string(i + 1) + " is not a number");
}

// Both bounds are inclusive; the message counts arguments from 1.
void CheckRange(const std::string& macro, std::size_t i, long value, long low, long high) {
    if (value < low || value > high)
        throw SheetError(macro + ": argument " + std::to_string(i + 1) + " (" +
                         std::to_string(value) + ") is outside " + std::to_string(low) + ".." +
                         std::to_string(high) + ".");
}

} // namespace

// Checks a macro call in order: a known name, the exact argument count, then the ranges for that
// macro. The first failure throws SheetError.
void CheckMacroCall(const std::string& macro, const nlohmann::json& args) {
    const MacroDecl* decl = nullptr;
    for (const MacroDecl& d : AddInMacros())
        if (macro == d.name)
            decl = &d;
    if (!decl)
        throw SheetError("The macro \"" + macro + "\" cannot be found in the add-in.");
    if (args.size() != std::size_t(decl->argumentCount))
        throw SheetError(macro + " takes " + std::to_string(decl->argumentCount) +
                         " arguments, not " + std::to_string(args.size()) + ".");
    try {
        if (macro == "addGraph") {
            // Arguments 1 and 5 are columns up to kMaxColumn; arguments 2 and 4 are rows up to
            // kMaxRow.
            for (std::size_t i : {0, 1, 3, 4})
                CheckRange(macro, i, IntArg(args, i), 1, i == 4 || i == 0 ? kMaxColumn : kMaxRow);
            CheckRange(macro, 2, IntArg(args, 2), 0, 1);
            // The first table row must be at least 2 because series names are read from the row
            // above it. The upper bound leaves room for up to 10000 band rows.
            CheckRange(macro, 3, IntArg(args, 3), 2, kMaxRow - 10000);
            // The band labels are read one column left of the table column. With table column 3
            // (C), labels are in B and values start in C.
            if (IntArg(args, 4) < 2)
                throw SheetError("addGraph: the table column must leave room for the band labels.");
            CheckRange(macro, 9, IntArg(args, 9), 0, 10000);
            // Only checks that arguments 7 to 9 are numbers, since IntArg throws otherwise; the
            // values are not kept.
            IntArg(args, 6), IntArg(args, 7), IntArg(args, 8);
            if (!args.at(5).is_string())
                throw SheetError("addGraph: argument 6 must be a text.");
        } else {
            // The row above the first holds the series names.
            CheckRange(macro, 0, IntArg(args, 0), 2, kMaxRow - 10000);
            // The row count may be negative here. ChartIsDrawn then draws nothing for a count
            // below 1.
            CheckRange(macro, 1, IntArg(args, 1), -10000, 10000);
        }
    } catch (const nlohmann::json::exception&) {
        // Covers at() past the end and any other JSON access error.
        throw SheetError(macro + ": malformed arguments.");
    } catch (const SheetError& e) {
        // Messages from CheckRange already start with the macro name and pass unchanged. Others
        // get it prefixed, so "argument 3 is not a number" becomes "addGraph: argument 3 is not a
        // number.".
        const std::string what = e.what();
        throw SheetError(what.rfind(macro, 0) == 0 ? what : macro + ": " + what + ".");
    }
}

namespace {

/// Column G (0-based 6): the step charts' place, right of their tables.
constexpr lxw_col_t kStepChartColumn = 6;

/// Charts fit a printed page beside the table's first columns.
void Insert(lxw_worksheet* target, lxw_row_t row, lxw_col_t column, lxw_chart* chart) {
    // Scales the chart to 85 % of its default width and keeps its default height.
    lxw_chart_options options{};
    options.x_scale = 0.85;
    options.y_scale = 1.0;
    worksheet_insert_chart_opt(target, row, column, chart, &options);
}

// Axis names use a 9-point font.
lxw_chart_font AxisFont() {
    lxw_chart_font f{};
    f.size = 9;
    return f;
}

// Sets a non-bold 11-point title, 9-point axis names, x labels at the low position and the legend
// at the bottom.
void Titles(lxw_chart* chart, const char* title, const char* x, const char* y) {
    chart_title_set_name(chart, title);
    lxw_chart_font titleFont{};
    titleFont.size = 11;
    titleFont.bold = LXW_EXPLICIT_FALSE;
    chart_title_set_name_font(chart, &titleFont);
    // Values below zero are common (dB sums): the band or step labels stay
    // below the plot instead of crossing it at zero.
    chart_axis_set_label_position(chart->x_axis, LXW_CHART_AXIS_LABEL_POSITION_LOW);
    chart_axis_set_name(chart->x_axis, x);
    chart_axis_set_name(chart->y_axis, y);
    lxw_chart_font f = AxisFont();
    chart_axis_set_name_font(chart->x_axis, &f);
    chart_axis_set_name_font(chart->y_axis, &f);
    chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
}

/// The integer a band label reads as (labels may carry blanks and "Hz").
std::optional<long> BandValue(const Sheet& sheet, int row, int column) {
    // A missing cell, or one of another kind, gives nullopt, and addGraph then draws that band as
    // outside the range. strtol skips leading blanks and stops at the first non-digit, so " 250
    // Hz" gives 250. Text without digits gives 0.
    const Cell* c = sheet.Find(row, column);
    if (!c)
        return std::nullopt;
    if (c->kind == Cell::Kind::number)
        return long(c->number);
    if (c->kind == Cell::Kind::text)
        return std::strtol(c->text.c_str(), nullptr, 10);
    return std::nullopt;
}

/// Columns B..F of the table: points, IE*ER, lower and upper bound, EXP;
/// the bounds dashed, EXP grey, over the points kept at each step.
void DrawConfidenceChart(lxw_workbook* book, lxw_worksheet* target, const char* name, long first,
                         long rows) {
    // r0 and r1 are the 0-based first and last table rows: first 5 with rows 3 gives 4 and 6.
    const lxw_row_t r0 = lxw_row_t(first - 1), r1 = lxw_row_t(first - 1 + rows - 1);
    lxw_chart* chart = workbook_add_chart(book, LXW_CHART_LINE);
    // Static line styles get the same values on every call, so all confidence charts share them.
    static lxw_chart_line bound{};
    bound.color = 0x5A8AC6;
    bound.dash_type = LXW_CHART_LINE_DASH_DASH;
    static lxw_chart_line measured{};
    measured.color = 0x7F7F7F;
    measured.width = 2.0;
    // 0-based columns 2 to 5 are C to F, each drawn against the point counts in column B. Column C
    // gets circle markers, D and E dashed bound lines, and F a grey 2-point line. Each series name
    // comes from the row above the table.
    for (lxw_col_t col = 2; col <= 5; ++col) {
        lxw_chart_series* s = chart_add_series(chart, nullptr, nullptr);
        chart_series_set_categories(s, name, r0, 1, r1, 1);
        chart_series_set_values(s, name, r0, col, r1, col);
        chart_series_set_name_range(s, name, r0 - 1, col);
        if (col == 2)
            chart_series_set_marker_type(s, LXW_CHART_MARKER_CIRCLE);
        else
            chart_series_set_line(s, col == 5 ? &measured : &bound);
    }
    Titles(chart, "IE*ER と 90 % 信頼区間 (評価帯域の合計)", "計測点数 [点]",
           "エネルギーレベル [dB]");
    // Placed in column A with one blank row after the table. First 5 with rows 3 fills rows 5 to 7
    // and puts the chart at 0-based 8, which is row 9.
    Insert(target, lxw_row_t(first - 1 + rows + 1), 0, chart);
}

} // namespace

// Counts consecutive rows from the first argument that hold a number in column C. Counting stops
// at the first missing or non-number cell, after 10000 rows, or at kMaxRow. If C3 to C7 hold
// numbers and C8 is empty, first 3 gives 5.
long StepTableRows(const Sheet& sheet, const ChartSpec& spec) {
    // The table's rows are the steps the check wrote: one summary row each,
    // its point count in column C. The count the macro is called with is
    // two or one short of them (the last removal steps), so it only sets the
    // least drawn while the sheet holds that many rows.
    constexpr int kCountColumn = 3;
    constexpr long kMaxTableRows = 10000;
    const long first = IntArg(spec.args, 0);
    long rows = 0;
    while (rows < kMaxTableRows && first + rows <= kMaxRow) {
        const Cell* c = sheet.Find(int(first + rows), kCountColumn);
        if (!c || c->kind != Cell::Kind::number)
            break;
        ++rows;
    }
    return rows;
}

// A chart is drawn only when there is at least one step row, counted rows or band. Any macro name
// not matched here uses the addGraph rule.
bool ChartIsDrawn(const Sheet& sheet, const ChartSpec& spec) {
    if (spec.macro == "PlotLPTable" || spec.macro == "PlotABSTable")
        return StepTableRows(sheet, spec) >= 1;
    if (spec.macro == "PlotConfidenceTable")
        return IntArg(spec.args, 1) >= 1;
    return IntArg(spec.args, 9) >= 1; // addGraph: its band count
}

void DrawChart(lxw_workbook* book, lxw_worksheet* target, const Sheet& sheet,
               const ChartSpec& spec) {
    if (!ChartIsDrawn(sheet, spec))
        return;
    const auto& a = spec.args;
    // Every series range refers to the table through this sheet name.
    const char* name = sheet.Name().c_str();
    if (spec.macro == "PlotConfidenceTable") {
        DrawConfidenceChart(book, target, name, IntArg(a, 0), IntArg(a, 1));
        return;
    }
    if (spec.macro == "PlotLPTable" || spec.macro == "PlotABSTable") {
        const long first = IntArg(a, 0), rows = StepTableRows(sheet, spec);
        const lxw_row_t r0 = lxw_row_t(first - 1), r1 = lxw_row_t(first - 1 + rows - 1);
        const bool lp = spec.macro == "PlotLPTable";
        // The LP chart is a line chart over the point list in column F. The ABS chart is a scatter
        // with the point counts in column C as x.
        lxw_chart* chart =
            workbook_add_chart(book, lp ? LXW_CHART_LINE : LXW_CHART_SCATTER_STRAIGHT_WITH_MARKERS);
        // Columns C..F: points, Negative or Abs Sum, Positive or Abs Ave, point list.
        for (lxw_col_t col : {lxw_col_t(3), lxw_col_t(4)}) {
            // Values come from columns D and E (0-based 3 and 4), names from the row above the
            // table, one series each.
            lxw_chart_series* s = chart_add_series(chart, nullptr, nullptr);
            if (lp)
                chart_series_set_categories(s, name, r0, 5, r1, 5);
            else
                chart_series_set_categories(s, name, r0, 2, r1, 2);
            chart_series_set_values(s, name, r0, col, r1, col);
            chart_series_set_name_range(s, name, r0 - 1, col);
            chart_series_set_marker_type(s, LXW_CHART_MARKER_CIRCLE);
        }
        if (lp)
            Titles(chart, "LP除去ステップごとの閾値超過量", "残した局所計測点 (LP)",
                   "閾値超過量の和 [dB]");
        else
            Titles(chart, "回り込み除去ステップごとの予測誤差", "計測点数 [点]",
                   "|IE*ER − EXP| [dB]");
        // Beside its table (columns C..F) rather than below it: below, a
        // table of many steps would push the chart onto the next table.
        Insert(target, lxw_row_t(first - 1), kStepChartColumn, chart);
        return;
    }
    // addGraph(column, row, level?, first table row, table column, label,
    //          kind, lower band, upper band, band count)
    const long column = IntArg(a, 0), row = IntArg(a, 1), level = IntArg(a, 2);
    const long tableRow = IntArg(a, 3), tableCol = IntArg(a, 4), lower = IntArg(a, 7),
               upper = IntArg(a, 8), bands = IntArg(a, 9);
    const std::string label = a.at(5).get<std::string>();
    // One category row per band, starting at the first table row.
    const lxw_row_t r0 = lxw_row_t(tableRow - 1), r1 = lxw_row_t(tableRow - 1 + bands - 1);
    // 0-based tableCol-2 is the 1-based column tableCol-1, the band labels to the left of the
    // values.
    const lxw_col_t labels = lxw_col_t(tableCol - 2);
    lxw_chart* chart = workbook_add_chart(book, LXW_CHART_LINE);

    // Bands outside the evaluated range are drawn thin and grey, so the
    // range the check judged by stands out.
    static lxw_chart_line outside{};
    outside.color = 0xBFBFBF;
    outside.width = 0.75;
    outside.dash_type = LXW_CHART_LINE_DASH_DASH;
    // insidePoint has no settings, so those bands keep the series' own style. outsidePoint applies
    // the grey dashed line.
    static lxw_chart_point outsidePoint{&outside, nullptr, nullptr};
    static lxw_chart_point insidePoint{nullptr, nullptr, nullptr};
    // One entry per band in row order, matching the categories. The trailing nullptr ends the
    // array for chart_series_set_points.
    std::vector<lxw_chart_point*> points;
    for (long b = 0; b < bands; ++b) {
        auto v = BandValue(sheet, int(tableRow + b), int(tableCol - 1));
        // Both limits are inclusive. With lower 100 and upper 5000, a label "63 Hz" reads as 63
        // and is drawn grey.
        points.push_back(v && *v >= lower && *v <= upper ? &insidePoint : &outsidePoint);
    }
    points.push_back(nullptr);

    // Level 1 draws two series, from 1-based columns tableCol and tableCol+1. Level 0 draws only
    // the difference in tableCol.
    const int seriesCount = level ? 2 : 1;
    for (int i = 0; i < seriesCount; ++i) {
        lxw_chart_series* s = chart_add_series(chart, nullptr, nullptr);
        const lxw_col_t col = lxw_col_t(tableCol - 1 + i);
        chart_series_set_categories(s, name, r0, labels, r1, labels);
        chart_series_set_values(s, name, r0, col, r1, col);
        chart_series_set_name_range(s, name, r0 - 1, col);
        chart_series_set_marker_type(s, LXW_CHART_MARKER_CIRCLE);
        chart_series_set_points(s, points.data());
    }
    // Lower 100 and upper 5000 give "100–5000 Hz".
    const std::string range = std::to_string(lower) + "–" + std::to_string(upper) + " Hz";
    if (level) {
        const std::string title =
            "キャビティのエネルギーレベル EXP と " + label + " (評価帯域 " + range + ")";
        Titles(chart, title.c_str(), "周波数 [Hz]", "エネルギーレベル [dB]");
    } else {
        const std::string title = label + " − EXP (評価帯域 " + range + ")";
        const std::string y = label + " − EXP [dB]";
        Titles(chart, title.c_str(), "周波数 [Hz]", y.c_str());
    }
    // The chart's 1-based row and column arguments become 0-based.
    Insert(target, lxw_row_t(row - 1), lxw_col_t(column - 1), chart);
}

// Builds a one-sheet workbook: a header row, then one row per declared macro with its name,
// argument count and description. It also fills book.macros, so SaveXlsx adds the TrovAddIn marker
// property.
void WriteAddIn(const std::string& path) {
    Workbook book("Trov.xla");
    auto s = book.InsertDefaultSheet(0);
    s->SetName("Macros");
    PutTyped(s->At(1, 1), "Macro");
    PutTyped(s->At(1, 2), "Arguments");
    PutTyped(s->At(1, 3), "Description");
    int row = 2;
    for (const MacroDecl& m : AddInMacros()) {
        book.macros.push_back(m.name);
        PutTyped(s->At(row, 1), m.name);
        // The argument count is stored as a number cell directly.
        s->At(row, 2).kind = Cell::Kind::number;
        s->At(row, 2).number = m.argumentCount;
        PutTyped(s->At(row, 3), m.description);
        ++row;
    }
    SaveXlsx(book, path);
}

} // namespace sheet
