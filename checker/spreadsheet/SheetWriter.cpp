/*
 * Gathers texts and formatting per cell in a row-major map when the driver reports block writes,
 * and otherwise passes each call straight to the matching per-cell member of CExcelDriver. Text,
 * Color, Frame and NumberFormat record into m_cells, and a later call on the same cell overwrites
 * the parts it sets. Flush sends all texts through FlushTexts, then all formats through
 * FlushFormats, and then empties the map. FlushTexts cuts the texts into row stripes whose
 * bounding box stays close to the number of texts, and FlushFormats merges equally formatted cells
 * into rectangles. m_nLastCalls counts the PutBlock and FormatBlock calls the last Flush made.
 */
#include "checker/spreadsheet/SheetWriter.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kLastColumn = 702; // ZZ: the last column a range address names
constexpr int kKeep = CExcelDriver::BlockFormat::kKeep;

} // namespace

// A cell whose parts are all kKeep and that has no number format has nothing to format, so
// FlushFormats skips it even when it has a text.
bool CSheetWriter::Format::Any() const {
    return fill != kKeep || lineStyle != kKeep || weight != kKeep || lineColor != kKeep ||
           hasNumberFormat;
}

// Asked on every call; HasBlockWrites caches its lookup per driver instance, so a repeat asks the
// spreadsheet nothing.
bool CSheetWriter::Blocks() {
    return m_excel.HasBlockWrites() != FALSE;
}

template <class F> bool CSheetWriter::EachCell(int row1, int column1, int row2, int column2, F f) {
    // Corners may come in either order, because the loops run from min to max. A range beyond
    // column ZZ (702) is refused whole, and nothing is recorded.
    if (row1 <= 0 || column1 <= 0 || row2 <= 0 || column2 <= 0 || column1 > kLastColumn ||
        column2 > kLastColumn)
        return false;
    for (int r = std::min(row1, row2); r <= std::max(row1, row2); ++r)
        for (int c = std::min(column1, column2); c <= std::max(column1, column2); ++c)
            f(m_cells[{r, c}]);
    return true;
}

void CSheetWriter::Text(int row, int column, const char* text) {
    if (!Blocks()) {
        m_excel.SetCellText(row, column, text);
        return;
    }
    // Texts have no ZZ limit here, unlike fills and frames. A null text is stored as empty with
    // hasText set, so the cell is still sent as an empty string.
    if (row <= 0 || column <= 0)
        return;
    Pending& cell = m_cells[{row, column}];
    cell.hasText = true;
    cell.text = text ? text : "";
}

void CSheetWriter::Color(int row1, int column1, int row2, int column2, int colorIndex) {
    if (!Blocks()) {
        m_excel.SetCellColor(row1, column1, row2, column2, colorIndex);
        return;
    }
    // The per-cell member sends the colour as a 2-byte integer.
    const int fill = short(colorIndex);
    EachCell(row1, column1, row2, column2, [&](Pending& p) { p.format.fill = fill; });
}

void CSheetWriter::Frame(int row1, int column1, int row2, int column2, int lineStyle, int weight,
                         int colorIndex) {
    if (!Blocks()) {
        m_excel.SetCellFrame(row1, column1, row2, column2, lineStyle, weight, colorIndex);
        return;
    }
    EachCell(row1, column1, row2, column2, [&](Pending& p) {
        p.format.lineStyle = lineStyle;
        p.format.weight = weight;
        // With a negative index, lineColor keeps whatever an earlier call set, or kKeep.
        if (colorIndex >= 0)
            p.format.lineColor = colorIndex;
    });
}

void CSheetWriter::NumberFormat(int row, int column, const char* format) {
    if (!Blocks()) {
        m_excel.SetNumberFormat(row, column, format);
        return;
    }
    if (row <= 0 || column <= 0 || column > kLastColumn)
        return;
    Pending& cell = m_cells[{row, column}];
    cell.format.hasNumberFormat = true;
    cell.format.numberFormat = format ? format : "";
}

void CSheetWriter::Flush() {
    // Reset before the empty check, so a Flush with nothing gathered reports 0 calls.
    m_nLastCalls = 0;
    if (m_cells.empty())
        return;
    FlushTexts();
    FlushFormats();
    m_cells.clear();
}

void CSheetWriter::FlushTexts() {
    // Rows are sent in stripes whose bounding box holds mostly texts: a
    // gap costs a few bytes, a call a round trip, but a box over scattered
    // cells would carry mostly gaps.
    struct Stripe {
        int row1 = 0, row2 = 0, column1 = 0, column2 = 0;
        long long texts = 0;
        long long Box() const { return (long long)(row2 - row1 + 1) * (column2 - column1 + 1); }
    };
    // m_cells is ordered by (row, column), so texts arrive row-major, and a stripe only ever grows
    // downward through row2.
    std::vector<std::pair<Key, const std::string*>> texts;
    for (const auto& [key, cell] : m_cells)
        if (cell.hasText)
            texts.emplace_back(key, &cell.text);
    const auto send = [&](const Stripe& s, std::size_t first, std::size_t last) {
        const int columns = s.column2 - s.column1 + 1;
        // Box positions without a text stay nullptr, which PutBlock sends as a missing-argument
        // value rather than a text.
        std::vector<const char*> block(std::size_t(s.Box()), nullptr);
        for (std::size_t i = first; i < last; ++i) {
            const auto& [key, text] = texts[i];
            block[std::size_t(key.first - s.row1) * std::size_t(columns) +
                  std::size_t(key.second - s.column1)] = text->c_str();
        }
        m_excel.PutBlock(s.row1, s.column1, s.row2 - s.row1 + 1, columns, block.data());
        ++m_nLastCalls;
    };
    std::size_t first = 0;
    Stripe stripe;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const auto [row, column] = texts[i].first;
        if (i == first) {
            stripe = {row, row, column, column, 1};
            continue;
        }
        Stripe grown = stripe;
        grown.row2 = row;
        grown.column1 = std::min(grown.column1, column);
        grown.column2 = std::max(grown.column2, column);
        ++grown.texts;
        // A text joins the stripe only while the box stays within 4 cells per text plus 64. For
        // example, texts at (1,1) and (100,1) give a box of 100 against 4*2+64 = 72, so the first
        // is sent alone and a new stripe starts at row 100.
        if (grown.Box() > 4 * grown.texts + 64) {
            send(stripe, first, i);
            first = i;
            stripe = {row, row, column, column, 1};
        } else {
            stripe = grown;
        }
    }
    // The last stripe is still open after the loop and is sent here; with no texts, first equals
    // the size and nothing is sent.
    if (first < texts.size())
        send(stripe, first, texts.size());
}

void CSheetWriter::FlushFormats() {
    // Runs of equal formatting along each row, joined with the same run of
    // the row above into one rectangle.
    struct Rect {
        int row1, row2, column1, column2;
        const Format* format;
    };
    std::vector<Rect> done, open, next;
    int row = 0;
    // Rectangles not extended in the finished row move to done, and those grown or started in it
    // become the open ones for the next row.
    const auto closeRow = [&] {
        for (const Rect& r : open)
            done.push_back(r);
        open.swap(next);
        next.clear();
    };
    const auto addRun = [&](int r, int c1, int c2, const Format* f) {
        for (auto it = open.begin(); it != open.end(); ++it)
            if (it->row2 == r - 1 && it->column1 == c1 && it->column2 == c2 && *it->format == *f) {
                Rect grown = *it;
                grown.row2 = r;
                open.erase(it);
                next.push_back(grown);
                return;
            }
        next.push_back({r, r, c1, c2, f});
    };
    int runStart = 0, runEnd = -1;
    const Format* runFormat = nullptr;
    const auto endRun = [&] {
        if (runFormat)
            addRun(row, runStart, runEnd, runFormat);
        runFormat = nullptr;
    };
    for (const auto& [key, cell] : m_cells) {
        if (!cell.format.Any())
            continue;
        const auto [r, c] = key;
        if (r != row) {
            endRun();
            closeRow();
            row = r;
        }
        // Only adjacent columns extend a run. For example, equal formats at columns 1, 2 and 4
        // give runs 1-2 and 4-4.
        if (runFormat && c == runEnd + 1 && *runFormat == cell.format) {
            runEnd = c;
            continue;
        }
        endRun();
        runStart = runEnd = c;
        runFormat = &cell.format;
    }
    endRun();
    closeRow();
    // The first closeRow files the rectangles left open before the last row and opens those of the
    // last row; this second one files those too.
    closeRow();
    for (const Rect& r : done) {
        CExcelDriver::BlockFormat f;
        f.fill = r.format->fill;
        f.lineStyle = r.format->lineStyle;
        f.weight = r.format->weight;
        f.lineColor = r.format->lineColor;
        f.numberFormat = r.format->hasNumberFormat ? r.format->numberFormat.c_str() : nullptr;
        m_excel.FormatBlock(r.row1, r.column1, r.row2, r.column2, f);
        ++m_nLastCalls;
    }
}
