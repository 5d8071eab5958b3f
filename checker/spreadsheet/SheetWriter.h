#pragma once
// Cell writes of the current sheet sent in blocks where the spreadsheet
// allows it.
#include <map>
#include <string>
#include <utility>

#include "checker/spreadsheet/ExcelDriver.h"
#include "checker/spreadsheet/Export.h"

/// Texts, fills, frames and number formats for the current sheet of
/// `excel`. With the spreadsheet's block members (CExcelDriver::
/// HasBlockWrites) they are gathered and Flush sends the texts in a few
/// PutBlock calls and the formatting in one FormatBlock call per rectangle
/// of equally formatted cells; without them every call goes at once
/// through the per-cell members, as if the writer were not there. Both
/// leave the same cells.
///
/// Flush before anything else reads or changes the sheet (another sheet
/// made current, a macro run, a save). What is still gathered when the
/// writer goes is dropped: a run that failed half way writes no half
/// block. Calls the per-cell members would refuse (a coordinate <= 0, a
/// fill or frame beyond column ZZ) are ignored here as there. Automation
/// errors propagate from the call that sends.
class CHECKER_SPREADSHEET_API CSheetWriter {
public:
    explicit CSheetWriter(CExcelDriver& excel) : m_excel(excel) {}
    CSheetWriter(const CSheetWriter&) = delete;
    CSheetWriter& operator=(const CSheetWriter&) = delete;

    /// As CExcelDriver::SetCellText.
    void Text(int row, int column, const char* text);
    /// As CExcelDriver::SetCellColor.
    void Color(int row1, int column1, int row2, int column2, int colorIndex);
    /// As CExcelDriver::SetCellFrame.
    void Frame(int row1, int column1, int row2, int column2, int lineStyle, int weight,
               int colorIndex);
    /// As CExcelDriver::SetNumberFormat.
    void NumberFormat(int row, int column, const char* format);
    /// Sends what is gathered; nothing without block members.
    void Flush();

    /// Round trips the last Flush made (for the benchmark's figures).
    int GetLastFlushCalls() const { return m_nLastCalls; }

private:
    struct Format {
        int fill = CExcelDriver::BlockFormat::kKeep;
        int lineStyle = CExcelDriver::BlockFormat::kKeep;
        int weight = CExcelDriver::BlockFormat::kKeep;
        int lineColor = CExcelDriver::BlockFormat::kKeep;
        bool hasNumberFormat = false;
        std::string numberFormat;
        bool operator==(const Format&) const = default;
        bool Any() const;
    };
    struct Pending {
        bool hasText = false;
        std::string text;
        Format format;
    };
    using Key = std::pair<int, int>; ///< (row, column): row-major order

    bool Blocks();
    /// The cells of the range, each once; false for a refused range.
    template <class F> bool EachCell(int row1, int column1, int row2, int column2, F f);
    void FlushTexts();
    void FlushFormats();

    CExcelDriver& m_excel;
    std::map<Key, Pending> m_cells;
    int m_nLastCalls = 0;
};
