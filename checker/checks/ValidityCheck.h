#pragma once
// The validity check: reciprocity of the measured energy ratios ("Output1")
// and model-minus-measurement differences ("Output2") of the Front, Rear
// and Center groups, written into the result workbook.
#include <vector>

#include "checker/checks/ValidityExport.h"
#include "platform/core/CString.h"
#include "platform/core/CStringList.h"
#include "platform/core/Types.h"

class CTrovCheckerCore;
class CExcelDriver;
class CDAQDataProxy;
class CMultiERProxy;
class IProgress;

/// Message numbers of the checks' texts.
constexpr unsigned IDS_CHECK_CANCELLED = 35305; ///< "処理が中断されました。"
constexpr unsigned IDS_CHECK_DONE = 35307;      ///< "処理が終了しました。"
constexpr unsigned IDS_CHECK_FAILED = 35308;    ///< "処理に失敗しました。"
constexpr unsigned IDS_VALIDITY_TITLE = 35309;  ///< "構造入力妥当性チェッカー"
/// A range end that is not among the document's band labels; %s is the label.
constexpr unsigned IDS_VALIDITY_BAND_MISSING = 35320;

/// Excel colour indices of the result tables.
enum ValidityColour : int {
    kValidityWhite = 2,  ///< values and row numbers
    kValidityRed = 3,    ///< flagged values
    kValidityName = 36,  ///< subsystem names
    kValidityHeader = 37 ///< headers and row titles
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

    /// Finds the band range, gets the result workbook (or a new one), opens
    /// the add-in, recreates "Output1" and "Output2" with their headers and
    /// acquires the host with the document's project. FALSE, after telling
    /// the user (IDS_VALIDITY_BAND_MISSING), when a range end is not a band
    /// label; then no server has been touched. Server failures end the
    /// command with the drivers' exceptions.
    BOOL Prepare();
    /// One group into "Output1": the product ER(i→j)·ER(j→i) per band of
    /// every unordered pair. 0 when cancelled, else 1 (also for N ≤ 1).
    int WriteReciprocityTable(const CStringList& list);
    /// One group into "Output2": every ordered pair's model-minus-measured
    /// dB difference and measured dB level. 0 when cancelled, else 1.
    int WriteModelComparison(const CStringList& list);
    /// One ordered pair (two rows) into "Output2"; nothing when either data
    /// set has no ratio for the pair.
    void WriteComparisonPair(const char* first, const char* second, CDAQDataProxy& experiment,
                             CMultiERProxy& model);

    int GetFirstBand() const { return m_nFirstBand; }
    int GetLastBand() const { return m_nLastBand; }

    /// The text a value cell shows: "%g" of `value`, or "" when the value
    /// has no finite form (a negative ratio's dB, an overflowing product), so
    /// that no workbook ever holds NaN or infinity.
    static CString FormatValue(double value);
    /// 10·log10(x), 0 for exactly 0; NaN for negative or non-finite x.
    static double ToDb(double x);

private:
    bool Cancelled();
    void Step();
    /// The measured ratio of (from, to) covering the range; false when the
    /// host has none (or too few bands).
    bool ReadExperiment(CDAQDataProxy& data, const char* from, const char* to,
                        std::vector<double>& out);

    CTrovCheckerCore& m_core;
    IProgress* m_pProgress;
    int m_nReciprocityRow = 3;
    int m_nComparisonRow = 3;
    int m_nFirstBand = -1;
    int m_nLastBand = -1;
};

/// The run command of the validity check: progress titled "構造入力妥当性
/// チェッカー" over 2·(F + R + C) steps and the wait cursor through
/// platform/ui; on success the workbook is saved as the setting's output
/// file (format 43), the servers are ended and the step becomes 2. Ends with
/// "処理が終了しました。" or "処理に失敗しました。" (after "処理が中断されました。"
/// when cancelled). A cancelled or failed run leaves the step and the saved
/// workbook as they were. Automation failures propagate (after the progress
/// closed) for the caller to show; CUserException means the user was told.
CHECKER_CHECKS_API BOOL RunValidityCheck(CTrovCheckerCore& core);
