// bench_spreadsheet: the spreadsheet client against spreadsheet-server in
// another process. Times framed cells (a value, a fill and four edges, as
// the checks write their tables; the summary counts the one-call frame the
// checks use, and the edge-by-edge figure is printed beside it) and the save of a 20-sheet workbook
// of 5,000 cells each. The last line sums it up:
//   spreadsheet: N framed cells/s, save 20x5000 cells X ms
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "checker/spreadsheet/ExcelDriver.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

} // namespace

int main() {
    constexpr int kRows = 100, kColumns = 20; // 2,000 framed cells
    constexpr int kSheets = 20, kCellsPerSheet = 5000;

    CExcelDriver excel;
    if (!excel.Start(FALSE) || !excel.OpenWorkbook(nullptr)) {
        std::fprintf(stderr, "bench_spreadsheet: the spreadsheet could not be started\n");
        return 1;
    }
    char text[32];
    // Frames cell by cell as the checks write their tables: a value, a fill
    // and the four edges, either in one Borders call or edge by edge.
    auto frameCells = [&](int firstRow, bool edgeByEdge) {
        const auto start = Clock::now();
        for (int r = firstRow; r < firstRow + kRows; ++r)
            for (int c = 1; c <= kColumns; ++c) {
                std::snprintf(text, sizeof text, "%f", r * 0.5 + c);
                excel.SetCellText(r, c, text);
                excel.SetCellColor(r, c, r, c, (r + c) % 2 ? 36 : 2);
                if (edgeByEdge)
                    for (int edge = 7; edge <= 10; ++edge)
                        excel.SetCellBorder(r, c, r, c, edge, 1, 2, 1);
                else
                    excel.SetCellFrame(r, c, r, c, 1, 2, 1);
            }
        return Seconds(start);
    };
    const double edgeSeconds = frameCells(kRows + 1, true);
    std::printf("framed cells edge by edge: %d in %.3f s (%.1f us each)\n", kRows * kColumns,
                edgeSeconds, edgeSeconds * 1e6 / (kRows * kColumns));
    const double framedSeconds = frameCells(1, false);
    const double framedPerSecond = kRows * kColumns / framedSeconds;
    std::printf("framed cells in one Borders call: %d in %.3f s (%.1f us each)\n", kRows * kColumns,
                framedSeconds, framedSeconds * 1e6 / (kRows * kColumns));

    excel.QuitAndTerminate();
    excel.Start(FALSE);
    excel.OpenWorkbook(nullptr);
    auto start = Clock::now();
    for (int s = 1; s <= kSheets; ++s) {
        if (s > excel.GetSheetCount())
            excel.AddSheet(("Data" + std::to_string(s)).c_str(), s - 1);
        else
            excel.SelectSheet(s);
        for (int i = 0; i < kCellsPerSheet; ++i) {
            std::snprintf(text, sizeof text, "%e", i * 1.25e-3 + s);
            excel.SetCellText(1 + i / 10, 1 + i % 10, text);
        }
    }
    std::printf("filled %d sheets of %d cells in %.3f s\n", kSheets, kCellsPerSheet,
                Seconds(start));
    const std::string path =
        (std::filesystem::temp_directory_path() / "bench_spreadsheet.xlsx").string();
    excel.SetDisplayAlerts(FALSE);
    start = Clock::now();
    excel.SaveWorkbookAs(path.c_str(), 51);
    const double saveMs = Seconds(start) * 1e3;
    std::printf("saved %s: %ju bytes\n", path.c_str(),
                std::uintmax_t(std::filesystem::file_size(path)));
    excel.QuitAndTerminate();
    std::filesystem::remove(path);
    std::printf("spreadsheet: %.0f framed cells/s, save %dx%d cells %.0f ms\n", framedPerSecond,
                kSheets, kCellsPerSheet, saveMs);
    return 0;
}
