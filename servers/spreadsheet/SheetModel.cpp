/*
 * Holds the cell and workbook logic behind the spreadsheet model: palette lookups, bounded cell
 * storage, typed-input conversion, sheet-name rules, A1 addresses and the sheet list. A Workbook
 * owns its sheets through shared_ptr and remembers the active one through a weak_ptr. Delete sets
 * a sheet's deleted flag before erasing it, so holders of the pointer can tell, and ActiveSheet
 * ignores such a sheet. Names are checked by SheetNameProblem both for user names and for the
 * default names InsertDefaultSheet generates.
 */
#include "servers/spreadsheet/SheetModel.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace sheet {

namespace {

// The standard palette of 56 colours that ColorIndex numbers.
constexpr std::uint32_t kPalette[56] = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
    0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
    0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
    0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
    0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
};

// Only space and tab are trimmed around numbers; a line break keeps the input text.
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// Only ASCII letters fold, so non-ASCII letters must match byte for byte.
bool EqualNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldAscii(x) == FoldAscii(y);
           });
}

// Counts bytes that are not UTF-8 continuation bytes (10xxxxxx): "Grüße" is 7 bytes and 5
// characters.
std::size_t Utf8Count(std::string_view s) {
    return std::size_t(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace

std::optional<std::uint32_t> PaletteRgb(int index) {
    if (index < 1 || index > 56)
        return std::nullopt;
    return kPalette[index - 1];
}

// Scanning upward makes the first match the lowest index.
std::optional<int> PaletteIndexOf(std::uint32_t rgb) {
    for (int i = 0; i < 56; ++i)
        if (kPalette[i] == rgb)
            return i + 1;
    return std::nullopt;
}

// operator[] inserts a default, empty Cell when absent. Key puts the column in the low 16 bits,
// which holds kMaxColumn 16384, with the row above, so map order is row-major.
Cell& Sheet::At(int row, int column) {
    if (row < 1 || row > kMaxRow || column < 1 || column > kMaxColumn)
        throw SheetError("The cell (" + std::to_string(row) + ", " + std::to_string(column) +
                         ") lies outside the sheet.");
    return m_cells[Key(row, column)];
}

// Unlike At, never creates a cell and does not check bounds.
const Cell* Sheet::Find(int row, int column) const {
    auto it = m_cells.find(Key(row, column));
    return it == m_cells.end() ? nullptr : &it->second;
}

// " -1.5e3 " is trimmed and reads as 1500, then negated to -1500; ".5" and "5." pass, "." and "1e"
// do not.
std::optional<double> ParseNumber(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (e > b && IsBlank(text[e - 1]))
        --e;
    std::string_view t = text.substr(b, e - b);
    // Only the decimal forms: no hex, no "inf" or "nan", which from_chars
    // would take but a spreadsheet keeps as text.
    std::size_t i = 0;
    bool negative = false;
    // The sign is taken here and `start` lies past it, because from_chars does not accept a
    // leading '+'.
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        negative = t[i++] == '-';
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++digits;
    }
    // Counts digits on both sides of the point, so a point alone or a sign alone is refused.
    if (digits == 0)
        return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++expDigits;
        if (expDigits == 0)
            return std::nullopt;
    }
    // Anything left, such as "0x1A", "inf" or "12abc", keeps the input as text.
    if (i != t.size())
        return std::nullopt;
    double value = 0;
    auto r = std::from_chars(t.data() + start, t.data() + t.size(), value);
    if (r.ec == std::errc::result_out_of_range)
        return std::nullopt; // beyond a double: the spreadsheet keeps such input as text
    // The prescan already fixed the form; from_chars must still consume the whole span.
    if (r.ec != std::errc() || r.ptr != t.data() + t.size())
        return std::nullopt;
    return negative ? -value : value;
}

void PutTyped(Cell& cell, std::string_view text) {
    // Cleared first so every path drops the formula; the style is never touched.
    cell.formula.clear();
    if (text.empty()) {
        // The stale number is left in place; kind empty marks it as unused.
        cell.kind = Cell::Kind::empty;
        cell.text.clear();
        return;
    }
    if (auto n = ParseNumber(text)) {
        cell.kind = Cell::Kind::number;
        cell.number = *n;
        cell.text.clear();
    } else {
        cell.kind = Cell::Kind::text;
        // Kept untrimmed: " abc " stays with its blanks.
        cell.text.assign(text);
    }
}

std::string SheetNameProblem(std::string_view name,
                             const std::vector<std::shared_ptr<Sheet>>& others, const Sheet* self) {
    // The limit counts characters, not bytes: 31 two-byte letters (62 bytes) pass.
    const std::size_t length = Utf8Count(name);
    if (length == 0)
        return "A sheet name cannot be empty.";
    if (length > 31)
        return "The sheet name \"" + std::string(name) + "\" is longer than 31 characters.";
    // The empty case returned above, so front() and back() below have a character.
    if (name.find_first_of(":\\/?*[]") != std::string_view::npos)
        return "The sheet name \"" + std::string(name) +
               "\" contains one of the characters : \\ / ? * [ ].";
    if (name.front() == '\'' || name.back() == '\'')
        return "The sheet name \"" + std::string(name) + "\" begins or ends with an apostrophe.";
    // Case-insensitive for ASCII; `self` is skipped by pointer so a sheet may take its own name in
    // another case.
    for (const auto& other : others)
        if (other.get() != self && EqualNoCase(other->Name(), name))
            return "The sheet name \"" + std::string(name) +
                   "\" is already taken by another sheet of the workbook.";
    return {};
}

std::string CellAddress(int row, int column) {
    std::string letters;
    // Bijective base 26: 28 gives 'B', then (27)/26 = 1 gives 'A', so "AB"; 702 gives "ZZ". A
    // column below 1 gives the row digits alone.
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

bool ParseCellAddress(std::string_view text, int& row, int& column) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$')
        ++i;
    long c = 0;
    std::size_t letters = 0;
    // At most four letters are read; a fifth leaves a letter where digits must follow, so the
    // address fails. "ZZZZ" (475254) fits a long and fails the column limit.
    while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])) && letters < 4) {
        c = c * 26 + (std::toupper(static_cast<unsigned char>(text[i])) - 'A' + 1);
        ++i, ++letters;
    }
    if (letters == 0 || c > kMaxColumn)
        return false;
    if (i < text.size() && text[i] == '$')
        ++i;
    long r = 0;
    std::size_t digits = 0;
    // Eight digits at most; a ninth remains unread and fails the i != size test. Row 0 ("A0") is
    // refused.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 8) {
        r = r * 10 + (text[i] - '0');
        ++i, ++digits;
    }
    if (digits == 0 || i != text.size() || r < 1 || r > kMaxRow)
        return false;
    row = int(r);
    column = int(c);
    return true;
}

int Workbook::IndexOf(const Sheet* sheet) const {
    for (std::size_t i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].get() == sheet)
            return int(i) + 1;
    return 0;
}

// The counter only rises, so numbers are not reused after deletions. A name taken by another sheet
// in any case is skipped. pos past the end appends.
std::shared_ptr<Sheet> Workbook::InsertDefaultSheet(std::size_t pos) {
    std::string name;
    do
        name = "Sheet" + std::to_string(m_nextSheetNumber++);
    while (!SheetNameProblem(name, m_sheets).empty());
    auto sheet = std::make_shared<Sheet>(name);
    m_sheets.insert(m_sheets.begin() + std::ptrdiff_t(std::min(pos, m_sheets.size())), sheet);
    return sheet;
}

void Workbook::Delete(Sheet* sheet) {
    const int index = IndexOf(sheet);
    // 0 means the sheet is not in this workbook: deleted before, or never added.
    if (index == 0)
        throw SheetError("The sheet has already been deleted.");
    if (m_sheets.size() == 1)
        throw SheetError("A workbook must contain at least one visible worksheet.");
    // Taken before erasing, since ActiveSheet afterwards would fall back to the first sheet
    // instead.
    const bool wasActive = ActiveSheet().get() == sheet;
    sheet->deleted = true;
    m_sheets.erase(m_sheets.begin() + (index - 1));
    // The neighbour takes over: deleting active C from [A, B, C] (index 3) gives min(2, 1) = 1, B;
    // deleting A gives min(0, 1) = 0, B. The size check above keeps the list nonempty here.
    if (wasActive)
        m_active = m_sheets[std::size_t(std::min<int>(index - 1, int(m_sheets.size()) - 1))];
}

std::shared_ptr<Sheet> Workbook::ActiveSheet() const {
    // A weak pointer that expired or points to a deleted sheet falls back to the first sheet; null
    // only when there are no sheets.
    if (auto s = m_active.lock(); s && !s->deleted)
        return s;
    return m_sheets.empty() ? nullptr : m_sheets.front();
}

void Workbook::Activate(const Sheet* sheet) {
    // A sheet not in this workbook leaves the active sheet unchanged.
    for (const auto& s : m_sheets)
        if (s.get() == sheet)
            m_active = s;
}

std::string Workbook::Name() const {
    // Only '/' separates directories here; a path using backslashes is returned whole.
    const auto slash = m_fullName.find_last_of('/');
    return slash == std::string::npos ? m_fullName : m_fullName.substr(slash + 1);
}

} // namespace sheet
