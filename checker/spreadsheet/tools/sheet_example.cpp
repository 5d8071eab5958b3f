// sheet-example OUT.xlsx: writes a small result workbook through the
// spreadsheet client — a framed, coloured table of local-point removal
// steps with the add-in's chart of it — for the README's picture
// (scripts/sheet-picture) and as a first thing to open in a spreadsheet.
#include <cstdio>
#include <filesystem>
#include <string>

#include "checker/spreadsheet/AcquireExcel.h"
#include "checker/spreadsheet/ExcelDriver.h"
#include "platform/core/Exceptions.h"

// Returns 2 on wrong usage, 1 when the spreadsheet, its workbook or the add-in cannot be opened or
// a CException escapes, and 0 after printing the absolute output path.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT.xlsx\n", argv[0]);
        return 2;
    }
    // Made absolute first, so the path handed to SaveWorkbookAs and the one printed at the end are
    // the same full path, whatever relative form the argument had.
    const std::string out = std::filesystem::absolute(argv[1]).string();
    const std::string addIn = TrovAddInPath();
    try {
        CExcelDriver excel;
        // Each step runs only if the one before it succeeded, so the add-in is opened only once a
        // workbook exists, and nothing is written when any step fails.
        if (!excel.Start(FALSE) || !excel.OpenWorkbook(nullptr) ||
            !excel.OpenAddIn(addIn.c_str())) {
            std::fprintf(stderr, "sheet-example: the spreadsheet or its add-in is missing\n");
            return 1;
        }
        excel.RenameSheet("LP除去", 1);
        const char* header[] = {"点数", "Negative", "Positive", "LP"};
        const char* rows[][4] = {
            {"6", "-31.204117", "14.826530", " 1 2 3 4 5 6"},
            {"5", "-22.518004", "9.310772", " 1 2 3 5 6"},
            {"4", "-15.902551", "4.118305", " 1 3 5 6"},
            {"3", "-9.775020", "1.204881", " 1 5 6"},
            {"2", "-12.440318", "0.000000", " 1 6"},
        };
        // Cells are (row, column) pairs: the title goes at row 1, column 3; the header goes on row
        // 3, columns 3 to 6; the five steps go on rows 4 to 8.
        excel.SetCellText(1, 3, "構造入力センサー配置チェッカー: LP除去IE*ER");
        for (int c = 0; c < 4; ++c)
            excel.SetCellText(3, 3 + c, header[c]);
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 4; ++c)
                excel.SetCellText(4 + r, 3 + c, rows[r][c]);
        // All four edge codes, 7 to 10, are set on every cell of the block at rows 3 to 8, columns
        // 3 to 6. The header row (r == 3) gets a different weight argument from the data rows.
        for (int r = 3; r <= 8; ++r)
            for (int c = 3; c <= 6; ++c)
                for (int edge = 7; edge <= 10; ++edge)
                    excel.SetCellBorder(r, c, r, c, edge, 1, r == 3 ? -4138 : 2, 1);
        excel.SetCellColor(3, 3, 3, 6, 37);
        // Row 7 is rows[3], the three-point step, so that row is coloured apart from the others.
        excel.SetCellColor(7, 3, 7, 6, 6);
        for (int r = 4; r <= 8; ++r) {
            // Columns 4 and 5 hold the Negative and Positive values.
            excel.SetNumberFormat(r, 4, "0.00");
            excel.SetNumberFormat(r, 5, "0.00");
        }
        // Zero-initialised, then both set to VT_I4; the count 2 tells RunMacro how many entries to
        // pass.
        VARIANT args[2] = {};
        args[0].vt = args[1].vt = VT_I4;
        args[0].lVal = 4;
        args[1].lVal = 5;
        excel.RunMacro("'Trov.xla'!PlotLPTable", args, 2);
        excel.SetDisplayAlerts(FALSE);
        excel.SaveWorkbookAs(out.c_str(), 51);
        excel.QuitExcel();
    } catch (const CException& e) {
        std::fprintf(stderr, "sheet-example: %s\n", e.what());
        return 1;
    }
    std::printf("%s\n", out.c_str());
    return 0;
}
