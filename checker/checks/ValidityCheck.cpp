/*
 * Compares measured and model energy ratios over a band range and writes the results into a
 * workbook. RunValidityPasses creates a CValidityCheck and calls Prepare, which finds the range
 * and recreates the sheets "Output1" and "Output2". It then handles the Front, Rear and Center
 * groups in that order: WriteReciprocityTable first, then WriteModelComparison, which hands each
 * ordered pair to WriteComparisonPair. The row counters and the summary are kept across all three
 * groups, so their tables stack one under the other. The consistency sheet, the record sheet and
 * the save of the workbook follow.
 */
#include "checker/checks/ValidityCheck.h"
#include "checker/checks/Decibel.h"
#include "checker/checks/ResultSheets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>

#include "checker/core/TrovCheckerCore.h"
#include "checker/host/HostProxies.h"
#include "checker/resources/CheckerStrings.h"
#include "checker/spreadsheet/AcquireExcel.h"
#include "checker/spreadsheet/SheetWriter.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/UiServices.h"

namespace {

constexpr int kOutputFormat = 43;

// Only leading spaces are removed, so a label "  125" matches a setting of "125".
CString TrimLeftBlanks(const CString& text) {
    CString t(text);
    t.TrimLeft(' ');
    return t;
}

/// Deletes the sheet `name` when present, adds it after sheet 1 and makes it
/// current.
void RecreateSheet(CExcelDriver& excel, const char* name) {
    // The old sheet is deleted first so that its contents never carry over into a new run; the new
    // sheet's index is then looked up again rather than assumed.
    const int index = excel.FindSheet(name);
    if (index > 0)
        excel.DeleteSheet(index);
    excel.AddSheet(name, 1);
    excel.SelectSheet(excel.FindSheet(name));
}

// Copying the list lets the pair loops index names[i] and names[j] directly instead of walking
// POSITIONs.
std::vector<CString> NamesOf(const CStringList& list) {
    std::vector<CString> names;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        names.push_back(list.GetNext(pos));
    return names;
}

/// The project's measured data; a host without them fails the run.
void RequireData(CVibrixDriver& host, CDAQDataProxy& data) {
    // The exception is not caught here, so a host without measured data ends the whole command.
    if (!host.GetDAQData(data))
        AfxThrowOleDispatchException(0, TrovLoadString(IDS_VALIDITY_NO_DAQ).GetString());
}

// The resource string is a format with one string slot, which receives `argument`.
void ShowFormatted(unsigned id, const CString& argument) {
    CString text;
    text.Format(TrovLoadString(id).GetString(), argument.GetString());
    AfxMessageBox(text.GetString(), MB_OK | MB_ICONEXCLAMATION);
}

} // namespace

CValidityCheck::CValidityCheck(CTrovCheckerCore& core, IProgress* progress)
    : m_core(core), m_pProgress(progress) {}

void CValidityCheck::WriteFramedCell(int row, int column, const char* text, CExcelDriver& excel,
                                     int colour) {
    excel.SetCellText(row, column, text);
    excel.SetCellColor(row, column, row, column, colour);
    excel.SetCellFrame(row, column, row, column, 1, 2, -1);
}

void CValidityCheck::WriteFramedCell(int row, int column, const char* text, CSheetWriter& out,
                                     int colour) {
    out.Text(row, column, text);
    out.Color(row, column, row, column, colour);
    out.Frame(row, column, row, column, 1, 2, -1);
}

// "%g" keeps six significant digits, so 0.0123456789 shows as "0.0123457"; NaN and infinity give
// an empty cell.
CString CValidityCheck::FormatValue(double value) {
    if (!std::isfinite(value))
        return CString();
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return CString(text);
}

// A null progress is never cancelled.
bool CValidityCheck::Cancelled() {
    return m_pProgress && m_pProgress->IsCancelled();
}

void CValidityCheck::Step() {
    if (m_pProgress)
        m_pProgress->StepIt();
}

BOOL CValidityCheck::Prepare() {
    CTrovCheckerDoc& doc = m_core.GetDocument();
    const CTrovValidationSetting& setting = doc.GetValidationSetting();
    int upper = -1, lower = -1, n = 0;
    // Each end takes its first matching position, and n counts positions in the band list.
    for (const CString& label : NamesOf(doc.m_freqList)) {
        const CString trimmed = TrimLeftBlanks(label);
        if (upper < 0 && trimmed == setting.m_strUpperFreq)
            upper = n;
        if (lower < 0 && trimmed == setting.m_strLowerFreq)
            lower = n;
        ++n;
    }
    // An end outside the band list would leave the columns undefined.
    if (lower < 0 || upper < 0) {
        // When both ends are missing, the message names the lower one.
        ShowFormatted(IDS_VALIDITY_BAND_MISSING,
                      lower < 0 ? setting.m_strLowerFreq : setting.m_strUpperFreq);
        return FALSE;
    }
    // min and max accept a reversed setting: an upper end at position 1 and a lower end at 11 give
    // first 1 and last 11.
    m_nFirstBand = std::min(lower, upper);
    m_nLastBand = std::max(lower, upper);

    // The running spreadsheet is quit before any other server work. An existing output file is
    // reopened; otherwise a new workbook is made. The error_code keeps is_regular_file from
    // throwing, and an error counts as no file.
    m_core.Excel().QuitAndTerminate();
    std::error_code ec;
    const std::string output = setting.m_strOutputFile.GetString();
    CExcelDriver* excel = nullptr;
    if (!output.empty() && std::filesystem::is_regular_file(output, ec)) {
        excel = &m_core.AcquireExcel(output.c_str());
    } else {
        excel = &m_core.AcquireExcel();
        excel->OpenWorkbook(nullptr);
    }
    excel->OpenAddIn(TrovAddInPath().c_str());
    // Data rows start at 3, under the headers in row 2. Nothing resets these counters between
    // groups.
    m_nReciprocityRow = 3;
    m_nComparisonRow = 3;

    // Headers use the untrimmed band label followed by "Hz".
    const auto bandHeader = [&](int k) {
        return doc.m_freqList.GetAt(doc.m_freqList.FindIndex(k)) + "Hz";
    };
    CSheetWriter out(*excel);
    RecreateSheet(*excel, "Output1");
    WriteFramedCell(2, 3, "SS1", out, kValidityHeader);
    WriteFramedCell(2, 4, "SS2", out, kValidityHeader);
    // Column 5 holds the range's first band: with first band 2, band 4 goes to column 7.
    for (int k = m_nFirstBand; k <= m_nLastBand; ++k)
        WriteFramedCell(2, k - m_nFirstBand + 5, bandHeader(k).GetString(), out, kValidityHeader);
    out.Flush();

    RecreateSheet(*excel, "Output2");
    WriteFramedCell(2, 3, "加振サブシステム", out, kValidityHeader);
    WriteFramedCell(2, 4, "応答サブシステム", out, kValidityHeader);
    WriteFramedCell(2, 5, "", out, kValidityHeader);
    // In "Output2" the bands start one column later, because column 5 carries the row titles "Diff
    // [dB]" and "Exp ER [dB]".
    for (int k = m_nFirstBand; k <= m_nLastBand; ++k)
        WriteFramedCell(2, k - m_nFirstBand + 6, bandHeader(k).GetString(), out, kValidityHeader);
    out.Flush();

    // This is the one call that passes the project path; the table methods later call AcquireHost
    // with null arguments.
    m_core.AcquireHost(doc.m_strProjectPath.GetString(), nullptr, FALSE);
    return TRUE;
}

bool CValidityCheck::ReadExperiment(CDAQDataProxy& data, const char* from, const char* to,
                                    std::vector<double>& out) {
    if (!m_reads.Measured(data, from, to, out))
        return false;
    // The array is indexed by band position, so it must reach m_nLastBand: with last band 11, size
    // 12 passes and size 11 throws.
    if (static_cast<int>(out.size()) <= m_nLastBand) {
        CString text;
        text.Format(TrovLoadString(IDS_VALIDITY_SHORT_ARRAY).GetString(), from, to,
                    static_cast<int>(out.size()), m_nLastBand + 1);
        AfxThrowOleDispatchException(0, text.GetString());
    }
    return true;
}

// `model` picks the message, from and to name the missing direction, and first and second name the
// pair that is left out.
void CValidityCheck::Skipped(bool model, const char* from, const char* to, const char* first,
                             const char* second) {
    CString line;
    line.Format(
        TrovLoadString(model ? IDS_VALIDITY_NO_MODEL : IDS_VALIDITY_NOT_MEASURED).GetString(), from,
        to, first, second);
    // Both tables meet the same missing direction; it is told once.
    if (std::find(m_summary.skipped.begin(), m_summary.skipped.end(), line) ==
        m_summary.skipped.end())
        m_summary.skipped.push_back(line);
}

int CValidityCheck::WriteReciprocityTable(const CStringList& list) {
    const std::vector<CString> names = NamesOf(list);
    const int count = static_cast<int>(names.size());
    // A group with no pairs returns 1, which the caller reads as not cancelled.
    if (count <= 1)
        return 1;
    CExcelDriver& excel = m_core.AcquireExcel();
    CVibrixDriver& host = m_core.AcquireHost(nullptr, nullptr, FALSE);
    CDAQDataProxy data;
    RequireData(host, data);
    excel.SelectSheet(excel.FindSheet("Output1"));
    CSheetWriter out(excel);
    std::vector<double> a, b;
    for (int i = 0; i < count - 1; ++i) {
        // There is one step per i, so n names give n − 1 steps per table. Two tables per group
        // stay within the 2·(F + R + C) range that RunValidityPasses sets.
        Step();
        for (int j = i + 1; j < count; ++j) {
            if (Cancelled())
                return 0;
            const char* p = names[i].GetString();
            const char* q = names[j].GetString();
            // A pair needs both directions; a skipped pair writes no row, so the numbering stays
            // without gaps.
            if (!ReadExperiment(data, p, q, a)) {
                Skipped(false, p, q, p, q);
                continue;
            }
            if (!ReadExperiment(data, q, p, b)) {
                Skipped(false, q, p, p, q);
                continue;
            }
            const int r = m_nReciprocityRow;
            // The row number is r − 2, so row 3 shows 1, and numbering continues through later
            // groups.
            WriteFramedCell(r, 2, FormatValue(r - 2).GetString(), out, kValidityWhite);
            WriteFramedCell(r, 3, names[i].GetString(), out, kValidityName);
            WriteFramedCell(r, 4, names[j].GetString(), out, kValidityName);
            for (int k = m_nFirstBand; k <= m_nLastBand; ++k) {
                // Example: 0.8 · 1.5 = 1.2 exceeds 1.0 and is painted red; the format "0.0" shows
                // one decimal.
                const double x = a[k] * b[k];
                const int c = k - m_nFirstBand + 5;
                NoteProduct(x, names[i], names[j], k);
                WriteFramedCell(r, c, FormatValue(x).GetString(), out,
                                x > 1.0 ? kValidityRed : kValidityWhite);
                out.NumberFormat(r, c, "0.0");
            }
            ++m_nReciprocityRow;
        }
    }
    out.Flush();
    return 1;
}

int CValidityCheck::WriteModelComparison(const CStringList& list) {
    const std::vector<CString> names = NamesOf(list);
    const int count = static_cast<int>(names.size());
    if (count <= 1)
        return 1;
    CExcelDriver& excel = m_core.AcquireExcel();
    CVibrixDriver& host = m_core.AcquireHost(nullptr, nullptr, FALSE);
    // One model is looked up for the whole group; a null result ends the command.
    CMultiERProxy* model = m_reads.Model(host, list, m_strSystem);
    if (!model)
        AfxThrowOleDispatchException(0, TrovLoadString(IDS_VALIDITY_NO_MODEL_DATA).GetString());
    CDAQDataProxy data;
    RequireData(host, data);
    excel.SelectSheet(excel.FindSheet("Output2"));
    CSheetWriter out(excel);
    // While m_pOut is set, every pair writes through this one writer and reads m_strSystem. It is
    // cleared before each return.
    m_pOut = &out;
    for (int i = 0; i < count - 1; ++i) {
        Step();
        for (int j = i + 1; j < count; ++j) {
            if (Cancelled()) {
                m_pOut = nullptr;
                return 0;
            }
            // Both directions of the unordered pair are written, i→j first, each taking two rows.
            WriteComparisonPair(names[i].GetString(), names[j].GetString(), data, *model);
            WriteComparisonPair(names[j].GetString(), names[i].GetString(), data, *model);
        }
    }
    m_pOut = nullptr;
    out.Flush();
    return 1;
}

void CValidityCheck::WriteComparisonPair(const char* first, const char* second,
                                         CDAQDataProxy& experiment, CMultiERProxy& model) {
    std::vector<double> e;
    // The model is read only after the measured ratio exists, so a pair missing both is reported
    // once, as not measured.
    if (!ReadExperiment(experiment, first, second, e)) {
        Skipped(false, first, second, first, second);
        return;
    }
    // Kept for the sheet "Consistency" only inside a table, whose model is
    // the system's; a pair written by itself may come with any model.
    const CString system = m_pOut ? m_strSystem : CString();
    std::vector<double> m;
    if (!m_reads.ModelRatio(m_core.Host(), model, system, first, second, m_nFirstBand, m_nLastBand,
                            m)) {
        Skipped(true, first, second, first, second);
        return;
    }
    const CTrovValidationSetting& setting = m_core.GetDocument().GetValidationSetting();
    const double limitDiff = setting.m_dDiffThreshold;
    const double limitExp = setting.m_dExpERThreshold;

    // Outside a table (a single pair) the cells go at once.
    CSheetWriter single(m_core.Excel());
    CSheetWriter& excel = m_pOut ? *m_pOut : single;
    const int r = m_nComparisonRow;
    // Row 3 gives pair 1 and row 5 gives pair 2; this relies on every pair advancing the row by
    // exactly 2.
    const int pair = (r - 3) / 2 + 1; // two rows a pair, from row 3
    WriteFramedCell(r, 2, FormatValue(pair).GetString(), excel, kValidityWhite);
    WriteFramedCell(r, 3, first, excel, kValidityName);
    WriteFramedCell(r, 4, second, excel, kValidityName);
    WriteFramedCell(r, 5, "Diff [dB]", excel, kValidityHeader);
    WriteFramedCell(r + 1, 2, "", excel, kValidityWhite);
    WriteFramedCell(r + 1, 3, "", excel, kValidityName);
    WriteFramedCell(r + 1, 4, "", excel, kValidityName);
    WriteFramedCell(r + 1, 5, "Exp ER [dB]", excel, kValidityHeader);
    for (int k = m_nFirstBand; k <= m_nLastBand; ++k) {
        const int c = k - m_nFirstBand + 6;
        // The model vector is indexed by the same band positions as the measured array.
        const CValidityBandCell cell =
            ValidityBandCell(e[k], m[std::size_t(k)], limitDiff, limitExp);
        // These counters add up over every pair of every group.
        m_summary.noModelPath += cell.noModelPath;
        m_summary.noDb += cell.noDb;
        if (cell.colour == kValidityGrey)
            NoteGreyBand(first, second, k, cell.noModelPath);
        WriteFramedCell(r, c, cell.diff.GetString(), excel, cell.colour);
        excel.NumberFormat(r, c, "0.0");
        WriteFramedCell(r + 1, c, cell.expEr.GetString(), excel, cell.colour);
        excel.NumberFormat(r + 1, c, "0.0");
    }
    // A writer owned by a table is flushed by WriteModelComparison instead.
    if (!m_pOut)
        single.Flush();
    m_nComparisonRow += 2;
}

CString CValidityCheck::BandText(int band) const {
    CTrovCheckerDoc& doc = m_core.GetDocument();
    return TrimLeftBlanks(doc.m_freqList.GetAt(doc.m_freqList.FindIndex(band))) + " Hz";
}

void CValidityCheck::NoteProduct(double x, const CString& first, const CString& second, int band) {
    if (!std::isfinite(x))
        return;
    const CString at = first + "-" + second + ", " + BandText(band);
    // The NaN start means the first finite product sets both the minimum and the maximum.
    if (std::isnan(m_summary.minProduct) || x < m_summary.minProduct) {
        m_summary.minProduct = x;
        m_summary.minProductAt = at;
    }
    if (std::isnan(m_summary.maxProduct) || x > m_summary.maxProduct) {
        m_summary.maxProduct = x;
        m_summary.maxProductAt = at;
    }
}

void CValidityCheck::NoteGreyBand(const char* first, const char* second, int band,
                                  bool noModelPath) {
    m_summary.greyBands.push_back(
        CString(first) + " -> " + second + ", " + BandText(band) +
        (noModelPath ? ": no model path (model ratio 0)" : ": a negative ratio has no dB value"));
}

// Example in dB: with a measured level of −20, a threshold of −30, a model level of −25 and a Diff
// threshold of 0, the difference −5 is below the threshold and the level is above its threshold,
// so the cell is red.
CValidityBandCell ValidityBandCell(double e, double m, double limitDiff, double limitExp) {
    CValidityBandCell cell;
    const double expDb = TrovDb(e);
    cell.expEr = CValidityCheck::FormatValue(expDb);
    if (m == 0.0) {
        // No path in the model: the difference is -infinity, below any
        // threshold, so only the measured level decides.
        cell.noModelPath = true;
        // The e != 0.0 test keeps a band grey when both ratios are zero.
        cell.colour = (e != 0.0 && expDb > limitExp) ? kValidityRed : kValidityGrey;
        return cell;
    }
    const double modelDb = TrovDb(m);
    // A NaN from TrovDb leaves Diff empty; when only the model has no dB value, the Exp ER text
    // set above remains.
    if (std::isnan(expDb) || std::isnan(modelDb)) {
        cell.noDb = true;
        cell.colour = kValidityGrey;
        return cell;
    }
    const double diff = modelDb - expDb;
    cell.diff = CValidityCheck::FormatValue(diff);
    cell.colour = (expDb > limitExp && diff < limitDiff) ? kValidityRed : kValidityWhite;
    return cell;
}

TrovRunOutcome RunValidityPasses(CTrovCheckerCore& core, CValiditySummary& summary,
                                 CTrovRunContext* run) {
    CTrovRunContext local;
    // Without a caller's context, a local one absorbs the start time and the sheet names.
    CTrovRunContext& ctx = run ? *run : local;
    if (ctx.startTime.IsEmpty())
        ctx.startTime = TrovIsoTimeNow();
    CTrovValidationSetting& setting = core.GetDocument().GetValidationSetting();
    const int steps =
        2 * static_cast<int>(setting.m_frontList.GetCount() + setting.m_rearList.GetCount() +
                             setting.m_centerList.GetCount());
    std::unique_ptr<IProgress> progress =
        AfxGetUserInterface().BeginProgress(TrovLoadString(IDS_VALIDITY_TITLE));
    progress->SetRange(0, steps);
    progress->SetText("Checking...");
    CWaitCursor wait;
    CValidityCheck check(core, progress.get());
    // When Prepare fails, the user has already been told and no server has been touched.
    if (!check.Prepare())
        return TrovRunOutcome::kFailed;
    for (const CStringList* group :
         {&setting.m_frontList, &setting.m_rearList, &setting.m_centerList}) {
        // The first zero result stops the run, so later groups, the summary and the save are all
        // skipped.
        if (!check.WriteReciprocityTable(*group) || !check.WriteModelComparison(*group))
            return TrovRunOutcome::kCancelled;
    }
    // The summary is copied before the consistency sheet, whose results go into
    // summary.consistency.
    summary = check.GetSummary();
    // The tables' headers are in row 2; row 1 stays empty.
    for (const char* sheet : {"Output1", "Output2"}) {
        TrovMakeSheetReadable(core.Excel(), sheet, 2);
        ctx.sheets.push_back(sheet);
    }
    // The band range and the ratios already read are handed on, so the consistency sheet covers
    // the same bands.
    if (!WriteConsistencySheet(core, check.GetFirstBand(), check.GetLastBand(), progress.get(),
                               summary.consistency, &check.GetReads()))
        return TrovRunOutcome::kCancelled;
    if (!summary.consistency.sheet.IsEmpty()) {
        TrovMakeSheetReadable(core.Excel(), summary.consistency.sheet.GetString(), 1, true);
        ctx.sheets.push_back(summary.consistency.sheet);
    }
    // The record sheet is written last, once the summary is complete, and its name joins the sheet
    // list.
    ctx.sheets.push_back(WriteValidityRecord(core, ctx, summary));
    // A workbook that could not be saved is no result.
    if (!core.Excel().SaveWorkbookAs(setting.m_strOutputFile.GetString(), kOutputFormat))
        return TrovRunOutcome::kFailed;
    return TrovRunOutcome::kDone;
}
