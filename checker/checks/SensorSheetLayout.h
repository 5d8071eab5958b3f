#pragma once
// Where the sensor check writes on its output sheet: rows and columns are
// the spreadsheet's (1-based). The tests read the sheet by the same names.
namespace sensor_sheet {

// Fixed header cells.
inline constexpr int kInfoRow = 3;       ///< G (column 3) and the host project (column 4)
inline constexpr int kLpCountColumn = 3; ///< G, and N or the point count per summary row
inline constexpr int kProjectColumn = 4;

// Pass 1: one block of candidates per step, four columns wide.
inline constexpr int kCandidateHeaderRow = 9; ///< "Negative", "Positive", "LP"
inline constexpr int kFirstCandidateRow = 10; ///< the step's candidates, in listing order
inline constexpr int kStepSummaryHeaderRow = 24;
inline constexpr int kFirstStepSummaryRow = 25; ///< one row per step; "PlotLPTable"'s first row
/// First column of step s's candidate block: 4·s + 4 (Negative, Positive, LP).
constexpr int CandidateColumn(int step) {
    return 4 * step + 4;
}

// Pass 2: one column pair per step k, from column u = 4·k + 4.
inline constexpr int kAbsHeaderRow = 46;    ///< "Abs Sum", "Abs Ave"
inline constexpr int kFirstAbsRow = 47;     ///< one row per step; "PlotABSTable"'s first row
inline constexpr int kLevelHeaderRow = 119; ///< "EXP", "LP<N>"
inline constexpr int kFirstLevelRow = 120;  ///< a band per row: label, EXP, IE*ER (dB)
inline constexpr int kDiffHeaderRow = 149;  ///< "Diff"
inline constexpr int kFirstDiffRow = 150;   ///< a band per row: label, IE*ER − EXP (dB)
inline constexpr int kNegativeColumn = 4;   ///< also Abs Sum
inline constexpr int kPositiveColumn = 5;   ///< also Abs Ave
inline constexpr int kLpColumn = 6;
/// Column u of pass-2 step k.
constexpr int StepColumn(int step) {
    return 4 * step + 4;
}

// "addGraph" placement of step k's two charts.
inline constexpr int kChartTopRows[2] = {72, 92};
/// Chart column of step k: 3 + 7·k.
constexpr int ChartColumn(int step) {
    return 3 + 7 * step;
}

inline constexpr int kHighlightColour = 6; ///< the chosen candidate, yellow

} // namespace sensor_sheet
