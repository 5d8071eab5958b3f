#pragma once
// The validity check: reciprocity of the measured energy ratios ("Output1")
// and model-minus-measurement differences ("Output2") of the Front, Rear
// and Center groups, written into the result workbook.
#include <cmath>
#include <vector>

#include "checker/checks/ConsistencySheet.h"
#include "checker/checks/Export.h"
#include "checker/checks/RunOutcome.h"
#include "platform/core/CString.h"
#include "platform/core/CStringList.h"
#include "platform/core/Types.h"

class CTrovCheckerCore;
struct CTrovRunContext;
class CExcelDriver;
class CSheetWriter;
class CDAQDataProxy;
class CMultiERProxy;
class IProgress;

/// Excel colour indices of the result tables.
enum ValidityColour : int {
    kValidityWhite = 2,  ///< values and row numbers
    kValidityRed = 3,    ///< flagged values
    kValidityGrey = 15,  ///< a band without a dB form or without a model path
    kValidityName = 36,  ///< subsystem names
    kValidityHeader = 37 ///< headers and row titles
};

/// How one band of an ordered pair is shown in "Output2".
struct CValidityBandCell {
    CString diff;             ///< the Diff [dB] cell's text ("" when it has none)
    CString expEr;            ///< the Exp ER [dB] cell's text ("" when it has none)
    int colour = 0;           ///< of both cells
    bool noModelPath = false; ///< the model ratio is exactly 0
    bool noDb = false;        ///< a negative ratio: no dB value
};

/// The band cells of measured ratio `e` and model ratio `m` with the
/// thresholds D (`limitDiff`) and T (`limitExp`). A model ratio of exactly 0
/// is no path in the model: Diff stays empty and both cells are red when
/// E > T (the difference is -infinity), grey otherwise, and grey when `e` is
/// exactly 0 too. A negative ratio has no dB value: both cells grey, the
/// value without a dB form empty. Otherwise the cells of the comparison:
/// red when E > T and M - E < D, else white.
CHECKER_CHECKS_API CValidityBandCell ValidityBandCell(double e, double m, double limitDiff,
                                                      double limitExp);

/// What a validity run met besides its tables: pairs it left out, and bands
/// shown without a value. The command line prints them.
struct CValiditySummary {
    /// One line per direction the host has no measured or model ratio of,
    /// each once
    /// ("not measured: Dash -> Floor; pair Floor-Dash left out").
    std::vector<CString> skipped;
    int noModelPath = 0; ///< bands of "Output2" whose model ratio is 0
    int noDb = 0;        ///< bands of "Output2" with a negative ratio
    /// The grey bands of "Output2", one line each
    /// ("FloorFront -> Dash, 125 Hz: no model path").
    std::vector<CString> greyBands;
    /// The smallest and largest product of "Output1" (NaN when it has
    /// none) and where they are ("FloorFront-Dash, 125 Hz").
    double minProduct = std::nan("");
    double maxProduct = std::nan("");
    CString minProductAt, maxProductAt;
    /// The sheet "Consistency": its name, the suspect subsystems and what
    /// was left out for want of modal densities (for the record sheet).
    CConsistencySummary consistency;
};

/// One run of the validity check (a stack object of the run command). Reads
/// the document and the drivers through `core`; steps and polls `progress`
/// (not owned; null: no progress and never cancelled).
class CHECKER_CHECKS_API CValidityCheck {
public:
    CValidityCheck(CTrovCheckerCore& core, IProgress* progress);

    /// Text, fill colour and a thin frame on all four edges of one cell.
    static void WriteFramedCell(int row, int column, const char* text, CExcelDriver& excel,
                                int colour);
    /// The same through a writer that sends blocks where the spreadsheet
    /// allows it (flushed by the caller).
    static void WriteFramedCell(int row, int column, const char* text, CSheetWriter& out,
                                int colour);

    /// Finds the band range, gets the result workbook (or a new one), opens
    /// the add-in, recreates "Output1" and "Output2" with their headers and
    /// acquires the host with the document's project. FALSE, after telling
    /// the user (IDS_VALIDITY_BAND_MISSING), when a range end is not a band
    /// label (the pre-run check refuses such settings first); then no server
    /// has been touched. Server failures end the command with the drivers'
    /// exceptions.
    BOOL Prepare();
    /// One group into "Output1": the product ER(i→j)·ER(j→i) per band of
    /// every unordered pair. 0 when cancelled, else 1 (also for N ≤ 1).
    int WriteReciprocityTable(const CStringList& list);
    /// One group into "Output2": every ordered pair's model-minus-measured
    /// dB difference and measured dB level. 0 when cancelled, else 1.
    int WriteModelComparison(const CStringList& list);
    /// One ordered pair (two rows) into "Output2"; nothing (and a line in
    /// the summary) when either data set has no ratio for the pair.
    void WriteComparisonPair(const char* first, const char* second, CDAQDataProxy& experiment,
                             CMultiERProxy& model);

    const CValiditySummary& GetSummary() const { return m_summary; }
    /// The range's first and last band (positions in the document's band
    /// list) once Prepare succeeded.
    int GetFirstBand() const { return m_nFirstBand; }
    int GetLastBand() const { return m_nLastBand; }
    /// The host's ratios the tables read, for the sheet "Consistency".
    CValidityReads& GetReads() { return m_reads; }

    /// The text a value cell shows: "%g" of `value`, or "" when the value
    /// has no finite form (a negative ratio's dB, an overflowing product), so
    /// that no workbook ever holds NaN or infinity.
    static CString FormatValue(double value);

private:
    bool Cancelled();
    void Step();
    /// The measured ratio of (from, to); false when the host returned no
    /// array (the only condition that skips a pair). An array that does not
    /// cover the range, and every host error, throw.
    bool ReadExperiment(CDAQDataProxy& data, const char* from, const char* to,
                        std::vector<double>& out);
    void Skipped(bool model, const char* from, const char* to, const char* first,
                 const char* second);
    /// "125 Hz": band `band`'s label without its leading blanks.
    CString BandText(int band) const;
    void NoteProduct(double x, const CString& first, const CString& second, int band);
    void NoteGreyBand(const char* first, const char* second, int band, bool noModelPath);

    CTrovCheckerCore& m_core;
    IProgress* m_pProgress;
    CSheetWriter* m_pOut = nullptr; ///< the table being written, while there is one
    int m_nReciprocityRow = 3;
    int m_nComparisonRow = 3;
    int m_nFirstBand = -1;
    int m_nLastBand = -1;
    CValiditySummary m_summary;
    CValidityReads m_reads;
    /// The key of the model system of the table being written ("": none).
    CString m_strSystem;
};

/// The validity check's own part of a run, in its order: progress titled
/// "構造入力妥当性チェッカー" over 2·(F + R + C) steps and the wait cursor,
/// the workbook and sheets, the host, the six tables, and the workbook saved
/// as the setting's output file (format 43). The run skeleton
/// (RunTrovCheck) does the rest. Automation failures propagate (after the
/// progress closed); CUserException means the user was told.
/// `run` (null: none) gives the start time and the settings' warnings for
/// the "Validity record" sheet, and gets the sheets written.
CHECKER_CHECKS_API TrovRunOutcome RunValidityPasses(CTrovCheckerCore& core,
                                                    CValiditySummary& summary,
                                                    CTrovRunContext* run = nullptr);

/// The run command of the validity check: RunTrovCheck with the settings'
/// problems shown in one message box (errors stop, warnings ask to go on).
/// TRUE when the check ran to its end (the step is then 2).
CHECKER_CHECKS_API BOOL RunValidityCheck(CTrovCheckerCore& core);
