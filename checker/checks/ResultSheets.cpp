/*
 * Writes the run records of the validity and sensor checks as sheets of the current workbook, and
 * saves chosen sheets as CSV files. TrovOpenResultSheet claims a sheet name through a mark in cell
 * A1, so a rerun replaces only sheets it wrote itself and leaves a user's sheet of that name
 * alone. The record writers then fill rows through CRecordWriter, which holds them in a
 * CSheetWriter until Flush. Only after that do FinishRecord or TrovMakeSheetReadable select the
 * sheet, size its columns and set up its page. Both records share the same head, warnings, colour
 * legend and settings JSON, and the head carries a SHA-256 of the host project file from
 * TrovFileSha256.
 */
#include "checker/checks/ResultSheets.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "checker/checks/SensorSheetLayout.h"
#include "checker/checks/ValidityCheck.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/document/TrovCheckerDoc.h"
#include "checker/document/TrovSettings.h"
#include "checker/document/TrovSettingsJson.h"
#include "checker/host/CVibrixDriver.h"
#include "checker/spreadsheet/ExcelDriver.h"
#include "checker/spreadsheet/SheetWriter.h"
#include "platform/core/CStringList.h"

#ifndef TROV_VERSION
// A build that defines no version still gets a well-formed "Tool" row in the record.
#define TROV_VERSION "0.0.0"
#endif

namespace {

// Palette index of the section titles; ColourName calls it light blue, and the legend entries for
// the title rows use the same index.
constexpr int kTitleColour = 37;
// Suffixes " (2)" to " (99)" are tried before TrovOpenResultSheet gives up with an exception.
constexpr int kMaxSheetNumber = 99;
// The last row the width fitting scans, so fitting covers every row a sheet can have.
constexpr int kLastRow = 1048576;
constexpr int kLastColumn = 702; // "ZZ", the last column the client can address
// Characters added to the widest label so text does not touch the column edge.
constexpr double kLabelMargin = 3;
// File format code handed to SaveWorkbookAs for the CSV export.
constexpr int kCsvUtf8 = 62;

// Names only the palette indices that TrovLegend uses; any other index is written as "colour",
// still followed by its number in Swatch.
const char* ColourName(int colour) {
    switch (colour) {
    case 2:
        return "white";
    case 3:
        return "red";
    case 6:
        return "yellow";
    case 15:
        return "grey";
    case 36:
        return "light yellow";
    case 37:
        return "light blue";
    default:
        return "colour";
    }
}

// Formats exactly one double, so the format must take a single floating-point argument, such as
// "%g dB".
CString Printf(const char* format, double value) {
    CString s;
    s.Format(format, value);
    return s;
}

// Leading spaces of each item are dropped, so a list stored as " 100" joins as "100"; an empty
// list gives "(none)", never an empty cell.
CString Join(const CStringList& list, const char* separator = ", ") {
    CString out;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        if (!out.IsEmpty())
            out += separator;
        CString item = list.GetNext(pos);
        item.TrimLeft(' ');
        out += item;
    }
    return out.IsEmpty() ? CString("(none)") : out;
}

/// The rows of a record sheet: a section title, then label and value (and
/// a note) per row, from row 3 down (A1 holds the mark).
class CRecordWriter {
public:
    // Rows start at 2, so the first Section leaves row 2 blank and puts its title on row 3, below
    // the mark in A1.
    explicit CRecordWriter(CExcelDriver& excel) : m_out(excel) {}

    // Each section costs two rows: a blank one and the title, coloured across columns A to C.
    void Section(const char* title) {
        ++m_row; // a blank row before each section
        m_out.Text(m_row, 1, title);
        m_out.Color(m_row, 1, m_row, 3, kTitleColour);
        ++m_row;
    }
    // Label in A, value in B, and a note in C only when one is given, so an empty note cell lets a
    // long value run over.
    void Row(const char* label, const CString& value, const CString& note = CString()) {
        m_out.Text(m_row, 1, label);
        m_out.Text(m_row, 2, value.GetString());
        if (!note.IsEmpty())
            m_out.Text(m_row, 3, note.GetString());
        ++m_row;
    }
    /// A legend row: where the colour appears, a cell filled with it, and
    /// what it says.
    void Swatch(const char* sheet, int colour, const char* meaning) {
        // Column A names the sheet the colour belongs to, B shows the colour filled and framed,
        // and C says what it means.
        m_out.Text(m_row, 1, sheet);
        CString name;
        name.Format("%s (%d)", ColourName(colour), colour);
        m_out.Text(m_row, 2, name.GetString());
        m_out.Color(m_row, 2, m_row, 2, colour);
        m_out.Frame(m_row, 2, m_row, 2, 1, 2, -1);
        m_out.Text(m_row, 3, meaning);
        ++m_row;
    }
    int NextRow() const { return m_row; }
    /// Sends the rows; before anything reads the sheet or makes another
    /// one current.
    void Flush() { m_out.Flush(); }

private:
    CSheetWriter m_out; ///< in blocks where the spreadsheet allows it
    int m_row = 2;
};

/// Tool, time, host project and host: the head of both records.
void WriteOrigin(CRecordWriter& w, CTrovCheckerCore& core, const CTrovRunContext& run) {
    // Each row goes through the same writer, so the head lands at the same rows in both records.
    CTrovCheckerDoc& doc = core.GetDocument();
    w.Section("Run");
    w.Row("Tool", "TrovChecker " TROV_VERSION);
    w.Row("Started", run.startTime, "ISO 8601, local time with its offset from UTC");
    w.Row("Settings document", doc.GetPathName());

    w.Section("Host project");
    const std::string project = doc.m_strProjectPath.str();
    // The size and hash come from the same path, so both describe the file the path names at the
    // time of the run.
    w.Row("Path", doc.m_strProjectPath);
    std::error_code ec;
    // The error_code form keeps an unreadable project from throwing; the row then says it cannot
    // be read.
    const auto size = std::filesystem::file_size(project, ec);
    w.Row("Size", ec ? CString("(cannot be read)") : Printf("%.0f bytes", double(size)));
    // An empty hash stands for any failure in TrovFileSha256, from opening the file to finishing
    // the digest.
    const std::string sha = TrovFileSha256(project);
    // The hash runs on into the empty note cell.
    w.Row("SHA-256", sha.empty() ? CString("(cannot be read)") : CString(sha.c_str()));
    CVibrixDriver& host = core.Host();
    // Asking for the version only while the host runs keeps the record writable when no host
    // application is attached.
    w.Row("Host version", host.HasApplication() ? host.GetVersion() : CString("(not running)"));
}

void WriteLegend(CRecordWriter& w, CExcelDriver& excel, TrovCheck check,
                 const std::vector<CString>& settingSheets) {
    w.Section("Colours of the sheets");
    // The sheet names are read once, before the loop, and the check is made against that list.
    const std::vector<CString> present = excel.GetSheetNames();
    const auto isPresent = [&](const char* sheet) {
        return std::find(present.begin(), present.end(), CString(sheet)) != present.end();
    };
    // Only the legend entries of this check are written, in the order TrovLegend lists them.
    for (const CTrovLegendEntry& e : TrovLegend()) {
        if (e.check != check)
            continue;
        // The placeholder entry stands for every setting sheet of the run; their names are joined
        // with commas, and with no setting sheets the placeholder text itself is written.
        if (std::string(e.sheet) == "<setting sheet>") {
            CString sheets;
            for (const CString& s : settingSheets)
                sheets += (sheets.IsEmpty() ? "" : ", ") + s;
            w.Swatch(sheets.IsEmpty() ? e.sheet : sheets.GetString(), e.colour, e.meaning);
        } else if (isPresent(e.sheet) || std::string(e.sheet).find("record") != std::string::npos) {
            w.Swatch(e.sheet, e.colour, e.meaning);
        }
    }
}

void WriteSettingsJson(CRecordWriter& w, const CTrovCheckerDoc& doc) {
    w.Section("Settings JSON");
    w.Row("", "verbatim, one line per row, as \"trovchecker settings export\" writes it; "
              "\"trovchecker settings import\" takes it back");
    // The JSON is split at newlines; a trailing newline yields no empty last row because the loop
    // stops once past the end.
    const std::string json = TrovSettingsToJson(doc);
    // A line the spreadsheet would read as a number would not stay
    // verbatim; then the text goes into one cell whole.
    std::vector<std::string> lines;
    bool numeric = false;
    for (std::size_t from = 0; from < json.size();) {
        std::size_t end = json.find('\n', from);
        if (end == std::string::npos)
            end = json.size();
        lines.push_back(json.substr(from, end - from));
        char* stop = nullptr;
        const char* line = lines.back().c_str();
        // A line counts as numeric only when strtod consumes all of it: a line "3" does, while
        // "3," stops at the comma and does not.
        std::strtod(line, &stop);
        numeric = numeric || (stop != line && *stop == '\0');
        from = end + 1;
    }
    // One numeric line is enough to put the whole JSON into a single cell, so the rows never mix
    // the two layouts.
    if (numeric) {
        w.Row("JSON", CString(json.c_str()));
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
        w.Row(i == 0 ? "JSON" : "", CString(lines[i].c_str()));
}

// Only warnings are listed here; problems marked as errors are left out. The label appears on the
// first row only, as in the record's other lists.
void WriteProblems(CRecordWriter& w, const CTrovRunContext& run) {
    int n = 0;
    for (const CTrovSettingsProblem& p : run.problems)
        if (!p.bError)
            w.Row(n++ == 0 ? "Settings warnings" : "", TrovProblemLine(p));
    if (n == 0)
        w.Row("Settings warnings", "(none)");
}

CString BandList(const CTrovCheckerDoc& doc) {
    return Join(doc.m_freqList);
}

/// Labels as wide as they need, values and notes at fixed widths that fit
/// a landscape page together (a longer value runs on into an empty note
/// cell), landscape and one page wide.
void FinishRecord(CExcelDriver& excel, const CString& name) {
    // Widths in characters: 48 for values and 100 for notes, so the two fit a landscape page
    // together.
    constexpr double kValueWidth = 48, kNoteWidth = 100;
    // A sheet that cannot be found or selected is left as it is, with no error.
    if (!excel.SelectSheet(excel.FindSheet(name.GetString())))
        return;
    // Fits only column A, from row 3 (the first section title) down.
    excel.FitColumnWidths(3, 1, kLastRow, 1, kLabelMargin);
    excel.SetColumnWidth(2, 2, kValueWidth);
    excel.SetColumnWidth(3, 3, kNoteWidth);
    excel.SetPageSetup(TRUE, 1, 0);
}

} // namespace

CString TrovIsoTimeNow() {
    // Local time with its UTC offset, so readers in another time zone can still place the run.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // %z gives "+0100"; ISO 8601's extended form wants "+01:00".
    std::string s = text;
    // The length check keeps a short or empty formatted time from being split at a negative
    // position.
    if (s.size() >= 5)
        s.insert(s.size() - 2, ":");
    return CString(s.c_str());
}

CString TrovResultSheetMark(const char* name) {
    return CString("TrovChecker: ") + name;
}

CString TrovOpenResultSheet(CExcelDriver& excel, const char* name, const char* ownMark) {
    // A caller may pass its own mark, as the consistency sheet does with kConsistencyMarker;
    // otherwise the mark is built from the name.
    const CString mark = ownMark ? CString(ownMark) : TrovResultSheetMark(name);
    // Tries "name", then "name (2)" and so on; the first name that is either free or carries this
    // mark is taken.
    for (int k = 1; k <= kMaxSheetNumber; ++k) {
        CString candidate(name);
        if (k > 1)
            candidate.AppendFormat(" (%d)", k);
        const int index = excel.FindSheet(candidate.GetString());
        if (index <= 0) {
            // A free name gets a new sheet at the position the current sheet count gives.
            excel.AddSheet(candidate.GetString(), excel.GetSheetCount());
        } else {
            excel.SelectSheet(index);
            // Cell A1 tells the sheets apart: only a sheet whose A1 equals the mark is replaced.
            if (excel.GetCellText(1, 1) != mark)
                continue; // the user's sheet of that name stays
            excel.DeleteSheet(index);
            // The sheet is deleted and added again empty, near where it stood, so no stale cells
            // of the last run remain.
            excel.AddSheet(candidate.GetString(), std::max(1, index - 1));
            // A first sheet cannot be re-added before the others; it goes
            // second, which keeps it after the check's own sheets anyway.
        }
        // The new sheet gets the mark in A1 before anything else is written, so the next run finds
        // it again.
        excel.SetCellText(1, 1, mark.GetString());
        return candidate;
    }
    // All 99 names taken by other sheets: the run stops here rather than overwriting a user's
    // sheet.
    throw std::runtime_error(std::string("no free sheet name for \"") + name + "\"");
}

namespace {

/// The width of `text` in characters as the spreadsheet measures it: an East
/// Asian character (three or more UTF-8 bytes) counts two.
double LabelWidth(const CString& text) {
    double width = 0;
    const std::string s = text.GetString();
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char lead = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length of a UTF-8 sequence: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, else four.
        const std::size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A label "ER" with one three-byte character after it measures 2 + 2 = 4.
        width += bytes >= 3 ? 2 : 1;
        i += bytes;
    }
    return width;
}

/// Column A as wide as its labels: texts beside a value in column B, and
/// short ones (a name above a row of bands). Rows are read until 40 empty
/// ones in a row (a chart below a table takes 18).
void FitLabelColumn(CExcelDriver& excel, int firstRow) {
    constexpr double kShortLabel = 20;
    constexpr double kDefaultWidth = 8.43;
    constexpr int kChunkRows = 256;
    double widest = 0;
    // Columns A and B a chunk of rows at a time where the spreadsheet reads
    // blocks, else cell by cell; both see the same texts.
    std::vector<CString> chunk;
    int chunkRow = 0;
    // Block reads are tried only where the spreadsheet says it has them, and are dropped for good
    // after the first failed block.
    bool blocks = excel.HasBlockReads() != FALSE;
    const auto text = [&](int row, int column) {
        // A new chunk of 256 rows is read when the row leaves the current one; rows are read in
        // increasing order, so each chunk is read once.
        if (blocks && (chunk.empty() || row >= chunkRow + kChunkRows)) {
            chunkRow = row;
            blocks = excel.GetBlockTexts(row, 1, kChunkRows, 2, chunk) != FALSE;
        }
        // The chunk holds two texts per row, A then B, so row chunkRow + 5, column B is element
        // 11.
        return blocks ? chunk[std::size_t(row - chunkRow) * 2 + std::size_t(column - 1)]
                      : excel.GetCellText(row, column);
    };
    // The scan ends after 40 empty rows in a row, enough to step past a chart 18 rows tall below a
    // table.
    for (int row = std::max(1, firstRow), blank = 0; blank < 40; ++row) {
        const CString label = text(row, 1);
        if (label.IsEmpty()) {
            ++blank;
            continue;
        }
        blank = 0;
        const double width = LabelWidth(label);
        // A long label with nothing beside it is a note meant to run over the cells to its right,
        // so it does not widen the column.
        if (width <= kShortLabel || !text(row, 2).IsEmpty())
            widest = std::max(widest, width);
    }
    // Never narrower than 8.43, the default column width; a column of short labels 12 wide becomes
    // 15.
    excel.SetColumnWidth(1, 1, std::max(kDefaultWidth, widest + kLabelMargin));
}

} // namespace

bool TrovMakeSheetReadable(CExcelDriver& excel, const char* name, int firstRow, bool notesRunOver) {
    const int index = excel.FindSheet(name);
    // A sheet that is missing or cannot be selected returns false before any change is made.
    if (index <= 0 || !excel.SelectSheet(index))
        return false;
    bool fitted =
        excel.FitColumnWidths(std::max(1, firstRow), 1, kLastRow, kLastColumn, kLabelMargin);
    if (fitted && notesRunOver)
        FitLabelColumn(excel, firstRow);
    // Page setup is attempted even when fitting failed; the result is true only when both steps
    // succeeded.
    const bool paged = excel.SetPageSetup(TRUE, 1, 0);
    return fitted && paged;
}

const std::vector<CTrovLegendEntry>& TrovLegend() {
    using enum TrovCheck;
    // Built once on the first call and shared by every later call; colour indices match the ones
    // ColourName knows.
    static const std::vector<CTrovLegendEntry> legend = {
        {kValidity, "Output1", 37, "headers: SS1, SS2 and the bands"},
        {kValidity, "Output1", 36, "the two subsystems of the pair (SS1, SS2)"},
        {kValidity, "Output1", 2,
         "ER(i→j)·ER(j→i) at most 1, as for every sound SEA pair; also the row numbers"},
        {kValidity, "Output1", 3,
         "ER(i→j)·ER(j→i) above 1, which no physical pair gives: a wrong calibration, mass or "
         "volume"},
        {kValidity, "Output2", 37, "headers and the row titles Diff [dB] and Exp ER [dB]"},
        {kValidity, "Output2", 36, "excited (加振) and response (応答) subsystem of the pair"},
        {kValidity, "Output2", 2, "not flagged; also the pair numbers"},
        {kValidity, "Output2", 3,
         "Exp ER above 実験ER[dB] > and Diff below 差分[dB] <: the model couples much less than "
         "measured"},
        {kValidity, "Output2", 15,
         "no Diff: no model path (model ER 0; red if Exp ER is above its threshold) or a negative "
         "ratio"},
        {kValidity, "Validity record", 37, "section titles of this record"},
        {kSensor, "<setting sheet>", 6,
         "rows 10 on: the candidate chosen at that removal step (Negative, Positive, points kept)"},
        {kSensor, "Sensor record", 37, "section titles of this record"},
    };
    return legend;
}

std::string TrovFileSha256(const std::string& path) {
    // Any failure, from opening to finishing, returns an empty string, which the record shows as
    // "(cannot be read)".
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    // The context is freed on every return path by its unique_ptr.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return std::string();
    std::vector<char> buffer(1 << 16);
    // Reads in 64 KiB blocks; the last short read sets failbit and ends the loop, but its gcount
    // bytes are still hashed first.
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        if (in.gcount() > 0 &&
            EVP_DigestUpdate(ctx.get(), buffer.data(), std::size_t(in.gcount())) != 1)
            return std::string();
    }
    // After the loop, only badbit marks a real read error; eof and failbit are expected at the end
    // of the file.
    if (in.bad())
        return std::string();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return std::string();
    static const char hex[] = "0123456789abcdef";
    std::string text;
    // Two lowercase hex digits per byte, high nibble first, so a 32-byte SHA-256 digest gives 64
    // characters.
    for (unsigned int i = 0; i < length; ++i) {
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

CString WriteValidityRecord(CTrovCheckerCore& core, const CTrovRunContext& run,
                            const CValiditySummary& summary) {
    CExcelDriver& excel = core.Excel();
    // The sheet is opened first, so a rerun replaces its own earlier record in place.
    CString name = TrovOpenResultSheet(excel, "Validity record");
    CTrovCheckerDoc& doc = core.GetDocument();
    const CTrovValidationSetting& s = doc.GetValidationSetting();
    CRecordWriter w(excel);
    WriteOrigin(w, core, run);

    w.Section("Bands");
    w.Row("Band list [Hz]", BandList(doc));
    w.Row("Range", s.m_strLowerFreq + " Hz to " + s.m_strUpperFreq + " Hz",
          "the bands of the tables' columns, both ends included");

    w.Section("Settings of the run");
    w.Row("Front", Join(s.m_frontList));
    w.Row("Rear", Join(s.m_rearList));
    w.Row("Center", Join(s.m_centerList));
    w.Row("差分[dB] <", Printf("%g dB", s.m_dDiffThreshold),
          "D: Output2 flags a band whose Diff is below D ...");
    w.Row("実験ER[dB] >", Printf("%g dB", s.m_dExpERThreshold),
          "T: ... and whose Exp ER is above T");
    w.Row("Result workbook", s.m_strOutputFile);

    w.Section("Units");
    w.Row("Energy ratio ER(i→j)", "E_j / E_i with subsystem i driven",
          "linear, energies as the host stores them (per unit input power)");
    w.Row("Output1 values", "ER(i→j)·ER(j→i), linear",
          "shown with one decimal (format 0.0): a product below 0.05 shows as 0.0; the cell "
          "holds the whole value");
    // NaN stands for no product at all; then both rows are left out, since the smallest and
    // largest are written together.
    if (!std::isnan(summary.minProduct)) {
        w.Row("Output1 smallest",
              Printf("%.4g", summary.minProduct) + " at " + summary.minProductAt,
              "a product this small shows as 0.0 in Output1");
        w.Row("Output1 largest",
              Printf("%.4g", summary.maxProduct) + " at " + summary.maxProductAt);
    }
    w.Row("Output2 Diff [dB]", "10·log10(model ER) − 10·log10(measured ER)",
          "dB re 1; negative: the model couples less than the measurement");
    w.Row("Output2 Exp ER [dB]", "10·log10(measured ER)", "dB re 1; 0 dB written for a ratio of 0");

    w.Section("Left out and grey");
    // The "(none)" row and the loop exclude each other, so each list shows either the placeholder
    // or its entries.
    if (summary.skipped.empty())
        w.Row("Pairs left out", "(none)", "every pair of the groups was measured");
    for (std::size_t i = 0; i < summary.skipped.size(); ++i)
        w.Row(i == 0 ? "Pairs left out" : "", summary.skipped[i]);
    if (summary.greyBands.empty())
        w.Row("Grey bands", "(none)");
    for (std::size_t i = 0; i < summary.greyBands.size(); ++i)
        w.Row(i == 0 ? "Grey bands" : "", summary.greyBands[i]);
    WriteProblems(w, run);

    // The consistency section appears only when the consistency sheet was written, that is, when
    // its name is not empty.
    if (!summary.consistency.sheet.IsEmpty()) {
        const CConsistencySummary& c = summary.consistency;
        w.Section("Consistency");
        w.Row("Sheet", c.sheet, "maps over pairs × bands and the calibration offsets");
        w.Row("Colour scales", "reciprocity: green ≤ 0 dB, yellow at 0 dB, red at 6 dB",
              "live conditional formatting: the colours follow the values");
        w.Row("", "model minus measured: blue −10 dB, white 0 dB, red +10 dB");
        w.Row("", "modal count n·Δf: red 0, yellow 1, green 10 and above",
              "below 1: no statistical energy in that band");
        w.Row("Modal densities", c.densityOffered ? "from the host" : "not offered by the host",
              c.densityNote);
        CString suspects;
        for (const CString& name : c.suspects) {
            if (!suspects.IsEmpty())
                suspects += ", ";
            suspects += name;
        }
        w.Row("Suspect subsystems", suspects.IsEmpty() ? CString("(none)") : suspects,
              "calibration offset beyond ±3 dB: a whole subsystem's calibration");
    }

    // The validity record has no setting sheets, so the placeholder entry, which belongs to the
    // sensor check, never comes up here.
    WriteLegend(w, excel, TrovCheck::kValidity, {});
    WriteSettingsJson(w, doc);
    // The rows must reach the sheet before FinishRecord selects it and fits the columns to its
    // texts.
    w.Flush();
    FinishRecord(excel, name);
    return name;
}

CString WriteSensorRecord(CTrovCheckerCore& core, const CTrovRunContext& run) {
    CExcelDriver& excel = core.Excel();
    CString name = TrovOpenResultSheet(excel, "Sensor record");
    CTrovCheckerDoc& doc = core.GetDocument();
    CTrovSensorSettingG& group = doc.GetSensorSettings();
    CRecordWriter w(excel);
    WriteOrigin(w, core, run);

    w.Section("Bands");
    w.Row("Band list [Hz]", BandList(doc));

    std::vector<CString> sheets;
    // Settings that return null are skipped; the names of the others are kept for the legend's
    // placeholder entry.
    for (int i = 0; i < group.GetChildCount(); ++i) {
        const CTrovSensorSetting* s = group.GetSetting(i);
        if (!s)
            continue;
        sheets.push_back(s->m_strSheetName);
        CString number = s->GetName();
        number.TrimLeft(' ');
        CString title = "Setting " + number + ": sheet " + s->m_strSheetName;
        w.Section(title.GetString());
        w.Row("Evaluation targets", s->m_strEvalTarget2.IsEmpty()
                                        ? s->m_strEvalTarget1
                                        : s->m_strEvalTarget1 + ", " + s->m_strEvalTarget2);
        w.Row("Target cavity", s->m_strTarget);
        w.Row("Range", s->m_strLowerFreq + " Hz to " + s->m_strUpperFreq + " Hz",
              "the bands Negative, Positive, Abs Sum and Abs Ave sum over");
        w.Row("Threshold", Printf("%g dB", s->m_dThreshold),
              "d = IE*ER − EXP − threshold per band, in dB");
        w.Row("Local-point mode", s->m_nLocalPointMode == 0
                                      ? CString("左右対称 (rows of point pairs)")
                                      : CString("対称なし (one point per row)"));
        w.Row("Rim excitation", s->m_strDefaultRimSubsystem);
        CString processing, rows;
        for (int j = 0; j < s->GetSubsystemCount(); ++j)
            if (const CSSSetting* e = s->GetSubsystem(j); e && e->m_bProcessing)
                processing += (processing.IsEmpty() ? "" : ", ") + e->GetName();
        w.Row("Processing list", processing.IsEmpty() ? CString("(none)") : processing);
        for (int r = 0; r < kTrovTableRows; ++r) {
            const CString a = s->m_localPoints[0][r];
            // Rows whose first column holds no positive number, such as an empty cell, are left
            // out of the list.
            if (std::atoi(a.GetString()) <= 0)
                continue;
            rows += (rows.IsEmpty() ? "" : "; ") + a;
            if (!s->m_localPoints[1][r].IsEmpty())
                rows += " " + s->m_localPoints[1][r];
            // The third column belongs to the point-pair mode 0 only; in the other mode it is
            // never added to the list.
            if (s->m_nLocalPointMode == 0 && !s->m_localPoints[2][r].IsEmpty())
                rows += " " + s->m_localPoints[2][r];
        }
        w.Row("LP rows", rows.IsEmpty() ? CString("(none)") : rows,
              "○ always kept, × never used, others removal candidates");
    }
    w.Section("Result");
    w.Row("Result workbook", group.m_strOutputFile);

    w.Section("Columns and units");
    w.Row("EXP", "measured cavity energy, dB",
          "10·log10 of the summed energy as the host stores "
          "it, over the rim-excitation experiments");
    w.Row("IE*ER", "predicted cavity energy, dB",
          "Σ panel input energy × energy ratio to the cavity, same reference as EXP");
    w.Row("Negative", "Σ d over the range where d ≤ 0",
          "d = IE*ER − EXP − threshold: how far the prediction falls short");
    w.Row("Positive", "Σ d over the range where d > 0", "how far the prediction overshoots");
    w.Row("LP", "the local points a set keeps", "1-based point numbers of evaluation target 1");
    w.Row("Abs Sum", "Σ |IE*ER − EXP| over the range, dB",
          "pass 2 (model ERs with all paths): the prediction error of a step's point set");
    w.Row("Abs Ave", "Abs Sum / number of bands of the range, dB");
    w.Row("Diff", "IE*ER − EXP per band, dB");

    w.Section("Left out");
    WriteProblems(w, run);

    w.Section("Working copies of the host project");
    w.Row("", "pass 2 writes its energy ratios into these copies, never into the project itself");
    if (run.workingCopies.empty())
        w.Row("Working copies", "(none)");
    for (std::size_t i = 0; i < run.workingCopies.size(); ++i)
        w.Row(i == 0 ? "Working copies" : "", run.workingCopies[i]);

    // The legend's placeholder entry is written with the names of the setting sheets collected
    // above.
    WriteLegend(w, excel, TrovCheck::kSensor, sheets);
    WriteSettingsJson(w, doc);
    w.Flush();
    FinishRecord(excel, name);
    return name;
}

std::string TrovCsvFileName(const CString& sheet) {
    std::string name = sheet.str();
    for (char& ch : name) {
        const unsigned char u = static_cast<unsigned char>(ch);
        // Control characters, DEL and characters not allowed in file names become "_", so " a/b "
        // becomes "a_b" after the trim below.
        if (u < 0x20 || u == 0x7F || std::string_view("/\\:*?\"<>|").find(ch) != std::string::npos)
            ch = '_';
    }
    const auto first = name.find_first_not_of(' ');
    // Only spaces are trimmed, at both ends; a name of spaces alone becomes empty.
    name = first == std::string::npos ? std::string()
                                      : name.substr(first, name.find_last_not_of(' ') - first + 1);
    // A name of dots alone, or an empty one, gets a leading "_", so ".." gives "_...csv" and an
    // empty name gives "_.csv".
    if (name.find_first_not_of('.') == std::string::npos)
        name = "_" + name;
    return name + ".csv";
}

std::string TrovPrepareCsvFolder(const std::string& relativeFolder) {
    // The spreadsheet runs in a process of its own, with a working folder of
    // its own: a relative name would land there.
    std::error_code ec;
    // The error_code forms do not throw; any failure surfaces in the is_directory check below,
    // with the last error's message.
    std::string folder = std::filesystem::absolute(relativeFolder, ec).lexically_normal().string();
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder))
        throw std::runtime_error("cannot make the folder \"" + folder + "\"" +
                                 (ec ? ": " + ec.message() : std::string()));
    // Writability is checked up front, so the run fails here with the folder's name instead of on
    // the first save.
    if (::access(folder.c_str(), W_OK) != 0)
        throw std::runtime_error("cannot write into the folder \"" + folder + "\"");
    return folder;
}

std::vector<std::string> TrovWriteSheetsCsv(CTrovCheckerCore& core, const CString& workbook,
                                            const std::vector<CString>& sheets,
                                            const std::string& relativeFolder) {
    const std::string folder = TrovPrepareCsvFolder(relativeFolder);
    // The sheets are read from the named workbook, which the core makes available, not from the
    // current one.
    CExcelDriver& excel = core.AcquireExcel(workbook.GetString());
    std::vector<std::string> written;
    for (const CString& sheet : sheets) {
        // A sheet that cannot be activated is skipped, so the result lists only the files actually
        // written.
        if (!excel.ActivateSheet(sheet.GetString()))
            continue;
        const std::string base = TrovCsvFileName(sheet);
        std::string file = (std::filesystem::path(folder) / base).string();
        // Two sheets that map to the same file name get numbered files: "a_b.csv", then "a_b
        // (2).csv"; the last four characters of the base are ".csv" and are replaced.
        for (int k = 2; std::find(written.begin(), written.end(), file) != written.end(); ++k)
            file = (std::filesystem::path(folder) /
                    (base.substr(0, base.size() - 4) + " (" + std::to_string(k) + ").csv"))
                       .string();
        excel.SaveWorkbookAs(file.c_str(), kCsvUtf8);
        written.push_back(file);
    }
    // The workbook is closed after all sheets have been saved, once per call.
    excel.CloseWorkbook(FALSE);
    return written;
}
