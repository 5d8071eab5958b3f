// Reading .xlsx workbooks with libzip and pugixml, treating the file as
// hostile (see WorkbookIo.h for the limits).
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <pugixml.hpp>
#include <zip.h>

#include "platform/core/BoundedJson.h"
#include "servers/spreadsheet/WorkbookIo.h"

namespace sheet {

namespace {

// Opens an .xlsx file as a zip archive and builds a Workbook from its XML parts, throwing
// SheetError at the first limit crossed or malformation found. OpenXlsx hands the path to a
// Reader, and its Read drives everything. OpenArchive indexes the entries. Parse, through
// ReadPart, unpacks and checks each part against running byte and element totals. Relationships
// and Resolve turn .rels entries into part names. Styles and shared strings are loaded before any
// sheet, because ReadSheet indexes into both. Each part read is recorded in m_used, so unread
// entries and notes end up in the book's unsupportedParts. kMaxCells caps the cells of all sheets
// together and the shared strings.
constexpr std::size_t kMaxCells = 1'000'000;
/// Colour scales a sheet may carry; each is a few elements of the part, so
/// this only bounds the model's list.
constexpr std::size_t kMaxColorScales = 10'000;

/// Whether `s` is well-formed UTF-8 (no overlong forms, no surrogates,
/// nothing above U+10FFFF): text that is not would be saved as XML no
/// reader accepts.
bool IsUtf8(std::string_view s) {
    // Walks the string one sequence at a time. A lead byte fixes how many continuation bytes
    // follow and the payload bits it contributes. Lead bytes 0xC0, 0xC1 and 0xF5 and above are
    // refused outright, since they can only begin overlong or out-of-range forms.
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t more;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // Each continuation byte must exist and have the form 10xxxxxx; its six low bits are
        // shifted into the code point.
        for (std::size_t k = 1; k <= more; ++k) {
            // A sequence cut off by the end of the string fails here. Example: "\xE2\x82" has i+2
            // == size, so it is refused.
            if (i + k >= s.size())
                return false;
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // The range checks catch what the lead byte alone cannot. Three-byte forms below U+0800
        // are overlong (E0 80..9F) and D800..DFFF are surrogates. Four-byte forms below U+10000
        // are overlong, and F4 90 and above go past U+10FFFF. Two-byte overlongs were already
        // excluded by starting at 0xC2.
        if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

// Reads one workbook in a single pass; its members hold the limits' running totals and the styles
// and strings that the sheets look up. It cannot be copied because it owns the open archive.
class Reader {
public:
    explicit Reader(std::string path) : m_path(std::move(path)) {}
    // zip_discard closes the archive without writing anything back.
    ~Reader() {
        if (m_zip)
            zip_discard(m_zip);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    std::unique_ptr<Workbook> Read();

private:
    // Every refusal goes through here, so each message names the file and gives the reason.
    [[noreturn]] void Fail(const std::string& why) const {
        throw SheetError("\"" + m_path + "\" cannot be opened as a workbook: " + why);
    }
    /// The reason in pieces, joined without a temporary per `+`.
    template <class... Pieces> [[noreturn]] void Fail(const Pieces&... pieces) const {
        // A left fold: why += first, then += each further piece on the result, in order.
        std::string why;
        (why += ... += pieces);
        Fail(why);
    }
    void OpenArchive();
    bool Has(const std::string& part) const { return m_entries.count(part) != 0; }
    std::string ReadPart(const std::string& part);
    /// The part as a document; refused when it opens more than
    /// `maxElements` elements (kept small where the rest of the file can
    /// use only a few: the tree costs some 64 bytes per element).
    pugi::xml_document Parse(const std::string& part, std::size_t maxElements = kMaxOtherElements);
    /// Where a relationship target of `source` points, inside the archive.
    std::string Resolve(const std::string& source, std::string target) const;
    std::map<std::string, std::string>
    Relationships(const std::string& source, std::map<std::string, std::string>* types,
                  std::map<std::string, std::string>* raw = nullptr);
    void ReadStyles();
    void ReadSharedStrings();
    void ReadSheet(Sheet& sheet, const std::string& part);
    /// Column widths and page setup of a worksheet part's root.
    void ReadLayout(Sheet& sheet, pugi::xml_node worksheet);
    /// The colour scales of conditional formatting; other kinds of rule are
    /// not held by the model and are passed over.
    void ReadColorScales(Sheet& sheet, pugi::xml_node worksheet, const std::string& part);
    /// `text` of the cell (r, col) of `sheet`, refused when it is not UTF-8.
    const std::string& CellText(const Sheet& sheet, int r, int col, const std::string& text) const;
    /// Reads the charts' records; true when the workbook is an add-in.
    bool ReadCustomProperties(Workbook& book);

    std::string m_path;
    zip_t* m_zip = nullptr;
    std::unordered_map<std::string, zip_uint64_t> m_entries;
    std::set<std::string> m_used;
    std::size_t m_bytesRead = 0;
    std::size_t m_cells = 0;
    std::size_t m_elements = 0; ///< opened in all parts parsed so far
    std::vector<std::string> m_strings;
    bool m_hasStrings = false;
    std::vector<CellStyle> m_xfs;
    std::vector<std::string> m_notes;
};

// Must run before any other member, since every later read goes through m_zip and m_entries.
void Reader::OpenArchive() {
    // stat comes first so that a directory, device or pipe is refused with a plain reason before
    // libzip sees it.
    struct stat st {};
    if (stat(m_path.c_str(), &st) != 0)
        Fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        Fail("it is not a regular file.");
    int error = 0;
    m_zip = zip_open(m_path.c_str(), ZIP_RDONLY, &error);
    if (!m_zip) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        std::string why = std::string("it is not a zip archive (") + zip_error_strerror(&ze) + ").";
        zip_error_fini(&ze);
        Fail(why);
    }
    // A negative count is libzip's error value and is refused with the same message as too many
    // entries.
    const zip_int64_t n = zip_get_num_entries(m_zip, 0);
    if (n < 0 || std::size_t(n) > kMaxEntries)
        Fail("the archive has more than " + std::to_string(kMaxEntries) + " entries.");
    for (zip_int64_t i = 0; i < n; ++i) {
        // Raw names are compared byte for byte with the part names the reader asks for; an entry
        // whose name libzip cannot give is left out of the index.
        const char* name = zip_get_name(m_zip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        // Two entries of one name: which one a reader takes is not defined.
        if (name && !m_entries.emplace(name, zip_uint64_t(i)).second)
            Fail("the archive holds the entry \"" + std::string(name) + "\" twice.");
    }
}

// Unpacks one entry in full into memory. It is counted as used even if reading later fails, which
// only matters for the failure that follows.
std::string Reader::ReadPart(const std::string& part) {
    auto it = m_entries.find(part);
    if (it == m_entries.end())
        Fail("the part \"" + part + "\" is missing.");
    m_used.insert(part);
    zip_file_t* f = zip_fopen_index(m_zip, it->second, 0);
    if (!f)
        Fail("the part \"" + part + "\" cannot be read (" + zip_strerror(m_zip) + ").");
    std::string data;
    // 64 KiB chunks let the size limits be checked while unpacking, before a bomb can grow the
    // string.
    char buffer[65536];
    for (;;) {
        const zip_int64_t got = zip_fread(f, buffer, sizeof buffer);
        if (got < 0) {
            std::string why = zip_file_strerror(f);
            zip_fclose(f);
            Fail("the part \"", part, "\" is damaged (", why, ").");
        }
        if (got == 0)
            break;
        // The archive's stated sizes are not trusted: count what unpacks.
        if (data.size() + std::size_t(got) > kMaxPartBytes ||
            m_bytesRead + std::size_t(got) > kMaxTotalBytes) {
            zip_fclose(f);
            // The message gives whichever limit was crossed, in MiB (bytes shifted right by 20).
            // The part limit is named when both are crossed.
            Fail("the part \"" + part + "\" unpacks to more than " +
                 std::to_string((data.size() + std::size_t(got) > kMaxPartBytes ? kMaxPartBytes
                                                                                : kMaxTotalBytes) >>
                                20) +
                 " MiB (a zip bomb?).");
        }
        data.append(buffer, std::size_t(got));
        // Kept across calls, so the total limit spans every part of the workbook.
        m_bytesRead += std::size_t(got);
    }
    zip_fclose(f);
    return data;
}

pugi::xml_document Reader::Parse(const std::string& part, std::size_t maxElements) {
    const std::string data = ReadPart(part);
    // A plain substring test: the markers are refused anywhere in the part, text content included,
    // before pugixml sees the data.
    if (data.find("<!DOCTYPE") != std::string::npos || data.find("<!ENTITY") != std::string::npos)
        Fail("the part \"" + part +
             "\" declares a document type (entity declarations are refused).");
    // Every element, comment and instruction opens with a "<" that is not
    // of an end tag: counted before the tree is built.
    std::size_t elements = 0;
    // Counts each "<" followed by anything but "/". This covers element, comment,
    // processing-instruction, declaration and CDATA openings; a "<" as the part's last byte is not
    // counted.
    for (std::size_t i = data.find('<'); i != std::string::npos; i = data.find('<', i + 1))
        elements += i + 1 < data.size() && data[i + 1] != '/';
    if (elements > maxElements)
        Fail("the part \"" + part + "\" holds more than " + std::to_string(maxElements) +
             " elements.");
    // Added to the running total only after the per-part test, so a refused part never counts
    // toward the workbook limit.
    m_elements += elements;
    if (m_elements > kMaxElements)
        Fail("its parts hold more than " + std::to_string(kMaxElements) + " elements.");
    pugi::xml_document doc;
    // The data is parsed from this local copy; pugixml keeps its own buffer, so returning the
    // document after data is freed is fine.
    pugi::xml_parse_result r =
        doc.load_buffer(data.data(), data.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r)
        Fail("the part \"" + part + "\" is not well-formed XML (" + r.description() + " at byte " +
             std::to_string(r.offset) + ").");
    return doc;
}

// Turns a relationship target into an archive entry name. A leading "/" is relative to the archive
// root; otherwise it is relative to source's folder. Example: source "xl/workbook.xml" with target
// "worksheets/sheet1.xml" gives "xl/worksheets/sheet1.xml", and "/xl/styles.xml" gives
// "xl/styles.xml".
std::string Reader::Resolve(const std::string& source, std::string target) const {
    std::string base;
    if (!target.empty() && target.front() == '/')
        target.erase(0, 1);
    else if (auto slash = source.find_last_of('/'); slash != std::string::npos)
        base = source.substr(0, slash + 1);
    // ".." steps up one folder, as package paths allow, but never above the
    // archive's root; "." and empty segments have no business in a part name.
    std::vector<std::string> segments;
    // With an empty source and a relative target there is no base, so the target is taken from the
    // root.
    const std::string joined = base + target;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = joined.find('/', start);
        // The last pass takes the rest of the string, because end is npos. A trailing "/" or an
        // empty target therefore yields an empty segment, which is refused.
        const std::string segment = joined.substr(start, end - start);
        // Example: "xl/worksheets/../media/a.png" pops "worksheets" and resolves to
        // "xl/media/a.png", while "../a.xml" from the root fails.
        if (segment == "..") {
            if (segments.empty())
                Fail("the part path \"", target, "\" of \"", source,
                     "\" leaves the workbook's folders.");
            segments.pop_back();
        } else if (segment == "." || segment.empty() || segment.find('\\') != std::string::npos) {
            Fail("the part path \"", target, "\" of \"", source, "\" is malformed.");
        } else {
            segments.push_back(segment);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Rejoins the kept segments with single slashes and no leading slash, matching the form of the
    // archive's entry names.
    std::string full;
    for (const std::string& s : segments)
        full += (full.empty() ? "" : "/") + s;
    return full;
}

// Reads source's .rels part and returns each internal relationship's resolved target, keyed by Id.
// When given, types receives each Id's Type and raw receives its Target as written. A source with
// no .rels part yields an empty map. An Id given twice keeps its last entry.
std::map<std::string, std::string> Reader::Relationships(const std::string& source,
                                                         std::map<std::string, std::string>* types,
                                                         std::map<std::string, std::string>* raw) {
    std::map<std::string, std::string> targets;
    const auto slash = source.find_last_of('/');
    // The .rels part sits in a "_rels" folder beside the source. Example: "xl/workbook.xml" gives
    // "xl/_rels/workbook.xml.rels", and the package root "" gives "_rels/.rels".
    const std::string rels =
        (slash == std::string::npos ? std::string() : source.substr(0, slash + 1)) + "_rels/" +
        source.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
    if (!Has(rels))
        return targets;
    pugi::xml_document doc = Parse(rels);
    for (pugi::xml_node r : doc.child("Relationships").children("Relationship")) {
        // External targets are not archive entries, so they are neither resolved nor reported.
        if (std::string_view(r.attribute("TargetMode").as_string()) == "External")
            continue;
        const std::string id = r.attribute("Id").as_string();
        targets[id] = Resolve(source, r.attribute("Target").as_string());
        if (types)
            (*types)[id] = r.attribute("Type").as_string();
        if (raw)
            (*raw)[id] = r.attribute("Target").as_string();
    }
    return targets;
}

const char* BuiltinFormat(int id) {
    static const std::map<int, const char*> formats = {
        {0, "General"},
        {1, "0"},
        {2, "0.00"},
        {3, "#,##0"},
        {4, "#,##0.00"},
        {9, "0%"},
        {10, "0.00%"},
        {11, "0.00E+00"},
        {12, "# ?/?"},
        {13, "# ?\?/??"},
        {14, "m/d/yyyy"},
        {15, "d-mmm-yy"},
        {16, "d-mmm"},
        {17, "mmm-yy"},
        {18, "h:mm AM/PM"},
        {19, "h:mm:ss AM/PM"},
        {20, "h:mm"},
        {21, "h:mm:ss"},
        {22, "m/d/yyyy h:mm"},
        {37, "#,##0 ;(#,##0)"},
        {38, "#,##0 ;[Red](#,##0)"},
        {39, "#,##0.00;(#,##0.00)"},
        {40, "#,##0.00;[Red](#,##0.00)"},
        {45, "mm:ss"},
        {46, "[h]:mm:ss"},
        {47, "mmss.0"},
        {48, "##0.0E+0"},
        {49, "@"},
    };
    auto it = formats.find(id);
    return it == formats.end() ? "General" : it->second;
}

// Turns a colour element into a palette index, or returns fallback when the element is absent or
// names no colour of the palette.
int ColorIndexOf(pugi::xml_node color, int fallback) {
    if (!color)
        return fallback;
    if (auto indexed = color.attribute("indexed")) {
        // Indexed colours are shifted down by 7, and only results from 1 to 56 are taken. Example:
        // indexed="10" gives 3, while indexed="64" gives 57, which falls back.
        const int i = indexed.as_int() - 7;
        return i >= 1 && i <= 56 ? i : fallback;
    }
    if (auto rgb = color.attribute("rgb")) {
        std::string t = rgb.as_string();
        // An eight-digit rgb carries a leading alpha byte, which is dropped. Example: "FF00FF00"
        // becomes "00FF00".
        if (t.size() == 8)
            t = t.substr(2);
        if (t.size() == 6) {
            char* end = nullptr;
            const unsigned long v = std::strtoul(t.c_str(), &end, 16);
            // The value is used only when all six characters parsed as hex, and only when
            // PaletteIndexOf finds it in the palette; anything else falls back.
            if (*end == 0)
                if (auto index = PaletteIndexOf(std::uint32_t(v)))
                    return *index;
        }
    }
    return fallback;
}

// Maps an edge element's style name to a line style and weight. An absent edge, a missing style or
// an unknown style leaves the default Border.
Border BorderOf(pugi::xml_node edge) {
    Border b;
    const std::string s = edge.attribute("style").as_string();
    struct Map {
        const char* name;
        int line, weight;
    };
    static constexpr Map map[] = {
        {"hair", kLineContinuous, kWeightHairline},
        {"thin", kLineContinuous, kWeightThin},
        {"medium", kLineContinuous, kWeightMedium},
        {"thick", kLineContinuous, kWeightThick},
        {"dashed", kLineDash, kWeightThin},
        {"mediumDashed", kLineDash, kWeightMedium},
        {"dotted", kLineDot, kWeightThin},
        {"dashDot", kLineDashDot, kWeightThin},
        {"mediumDashDot", kLineDashDot, kWeightMedium},
        {"dashDotDot", kLineDashDotDot, kWeightThin},
        {"mediumDashDotDot", kLineDashDotDot, kWeightMedium},
        {"double", kLineDouble, kWeightThick},
        {"slantDashDot", kLineSlantDashDot, kWeightMedium},
    };
    for (const Map& m : map)
        if (s == m.name) {
            b.lineStyle = m.line;
            b.weight = m.weight;
            // The colour is read only for a recognised style. An edge with no colour element gets
            // kColorAutomatic.
            b.colorIndex = ColorIndexOf(edge.child("color"), kColorAutomatic);
        }
    return b;
}

// Fills m_xfs, the cellXfs list that a cell's "s" attribute indexes. Number formats, fills and
// borders are resolved into each entry here, so ReadSheet only copies. Must run before ReadSheet.
void Reader::ReadStyles() {
    const std::string part = "xl/styles.xml";
    // A single default style, so that index 0 is valid even when the workbook has no styles part.
    m_xfs.assign(1, CellStyle{});
    if (!Has(part))
        return;
    pugi::xml_document doc = Parse(part, kMaxStyleElements);
    pugi::xml_node root = doc.child("styleSheet");
    // Custom format ids defined here take precedence over built-in ones when an xf is resolved.
    std::map<int, std::string> numFmts;
    for (pugi::xml_node f : root.child("numFmts").children("numFmt"))
        numFmts[f.attribute("numFmtId").as_int()] = f.attribute("formatCode").as_string();
    std::vector<int> fills;
    for (pugi::xml_node f : root.child("fills").children("fill")) {
        pugi::xml_node p = f.child("patternFill");
        const std::string type = p.attribute("patternType").as_string();
        // Only a solid pattern carries a fill colour; every other pattern, or none, counts as no
        // fill.
        fills.push_back(type == "solid" ? ColorIndexOf(p.child("fgColor"), kColorNone)
                                        : kColorNone);
    }
    std::vector<std::array<Border, kEdgeCount>> borders;
    for (pugi::xml_node b : root.child("borders").children("border"))
        borders.push_back({BorderOf(b.child("left")), BorderOf(b.child("top")),
                           BorderOf(b.child("bottom")), BorderOf(b.child("right"))});
    // The default entry is dropped so that xf indexes match the file's list, counting from 0.
    m_xfs.clear();
    for (pugi::xml_node xf : root.child("cellXfs").children("xf")) {
        CellStyle s;
        const int fmt = xf.attribute("numFmtId").as_int();
        auto it = numFmts.find(fmt);
        s.numberFormat = it != numFmts.end() ? it->second : BuiltinFormat(fmt);
        // Fill and border ids that point past their lists are ignored, and the style keeps its
        // defaults for them.
        const std::size_t fill = xf.attribute("fillId").as_uint();
        if (fill < fills.size())
            s.fill = fills[fill];
        const std::size_t border = xf.attribute("borderId").as_uint();
        if (border < borders.size())
            for (int e = 0; e < kEdgeCount; ++e)
                s.borders[e] = borders[border][std::size_t(e)];
        if (m_xfs.size() == kMaxStyles)
            Fail("it has more than " + std::to_string(kMaxStyles) + " cell styles.");
        m_xfs.push_back(s);
    }
    // A styles part with no xf still leaves one default style, as when the part is absent.
    if (m_xfs.empty())
        m_xfs.assign(1, CellStyle{});
}

// The text of a string item: a direct "t" child if there is one, else all rich-text runs joined in
// order with their formatting dropped.
std::string TextOf(pugi::xml_node item) {
    if (pugi::xml_node t = item.child("t"))
        return t.text().as_string();
    std::string text;
    for (pugi::xml_node run : item.children("r"))
        text += run.child("t").text().as_string();
    return text;
}

// Loads the shared strings that ReadSheet's type "s" cells index, in file order. m_hasStrings is
// set as soon as the part exists, so an empty table refuses every index instead of reporting a
// missing part.
void Reader::ReadSharedStrings() {
    const std::string part = "xl/sharedStrings.xml";
    if (!Has(part))
        return;
    m_hasStrings = true;
    pugi::xml_document doc = Parse(part, kMaxCellElements);
    // A string no cell can use is refused: the cells are bounded.
    for (pugi::xml_node si : doc.child("sst").children("si")) {
        if (m_strings.size() == kMaxCells)
            Fail("it has more than " + std::to_string(kMaxCells) + " shared strings.");
        m_strings.push_back(TextOf(si));
    }
}

// Returns the very reference it was given. A caller passing a temporary must copy the result
// within the same expression, as every assignment here does.
const std::string& Reader::CellText(const Sheet& sheet, int r, int col,
                                    const std::string& text) const {
    if (!IsUtf8(text))
        Fail("the cell " + CellAddress(r, col) + " of the sheet \"" + sheet.Name() +
             "\" holds text that is not UTF-8.");
    return text;
}

// Reads a worksheet part into sheet. It needs m_xfs and m_strings already loaded, and then reads
// the sheet's layout and colour scales from the same document.
void Reader::ReadSheet(Sheet& sheet, const std::string& part) {
    pugi::xml_document doc = Parse(part, kMaxCellElements);
    pugi::xml_node data = doc.child("worksheet").child("sheetData");
    bool sharedFormulas = false;
    int rowNumber = 0;
    for (pugi::xml_node row : data.children("row")) {
        // A row without an "r" attribute follows the previous row. Example: rows with r="3" and
        // then none are read as rows 3 and 4.
        rowNumber = row.attribute("r") ? row.attribute("r").as_int() : rowNumber + 1;
        int columnNumber = 0;
        for (pugi::xml_node c : row.children("c")) {
            // A cell without an "r" attribute goes in the column after the previous cell of its
            // row, and in the row of its row element.
            int r = rowNumber, col = columnNumber + 1;
            if (auto ref = c.attribute("r"); ref && !ParseCellAddress(ref.as_string(), r, col))
                Fail("the cell reference \"" + std::string(ref.as_string()) + "\" in \"" + part +
                     "\" is malformed.");
            // The next cell without a reference follows this one, even when this one's reference
            // jumped ahead.
            columnNumber = col;
            if (r < 1 || r > kMaxRow)
                Fail("a row number in \"" + part + "\" lies outside the sheet.");
            if (col > kMaxColumn)
                Fail("a cell of the row " + std::to_string(r) + " of the sheet \"" + sheet.Name() +
                     "\" lies beyond the last column.");
            // The count spans all sheets, so the limit bounds the whole workbook, not each sheet.
            if (++m_cells > kMaxCells)
                Fail("it holds more than " + std::to_string(kMaxCells) + " cells.");
            // Which of two values for one cell the writer meant is unknown.
            if (sheet.Find(r, col))
                Fail("the cell " + CellAddress(r, col) + " of the sheet \"" + sheet.Name() +
                     "\" is given twice.");
            Cell& cell = sheet.At(r, col);
            // A missing or out-of-range style index gets the default style instead of failing.
            const std::size_t xf = c.attribute("s").as_uint();
            cell.style = xf < m_xfs.size() ? m_xfs[xf] : CellStyle{};
            const std::string type = c.attribute("t").as_string();
            const char* v = c.child("v").text().as_string();
            // The formula text is kept alongside the cached value read below.
            if (pugi::xml_node f = c.child("f")) {
                cell.formula = CellText(sheet, r, col, f.text().as_string());
                // An "f" element with no text, as the cells following a shared formula carry,
                // leaves only the cached value and marks the sheet for a note.
                if (cell.formula.empty())
                    sharedFormulas = true;
            }
            if (type == "s") {
                if (!m_hasStrings)
                    Fail("\"" + part +
                         "\" refers to shared strings, but the workbook has no "
                         "shared-strings part.");
                // Digits only: a sign or a blank is no index.
                const std::string_view index = v;
                std::size_t i = 0;
                // At most nine digits, so the accumulation below cannot overflow. Any value it can
                // reach that is not below the table size still fails. The index is built for every
                // character, but it is used only when all of them are digits.
                bool digits = !index.empty() && index.size() <= 9;
                for (char d : index) {
                    digits = digits && d >= '0' && d <= '9';
                    i = i * 10 + std::size_t(d - '0');
                }
                if (!digits || i >= m_strings.size())
                    Fail("the cell " + CellAddress(r, col) + " of the sheet \"" + sheet.Name() +
                         "\" refers to a shared string that does not exist (\"" +
                         std::string(index) + "\").");
                cell.kind = Cell::Kind::text;
                cell.text = CellText(sheet, r, col, m_strings[i]);
            } else if (type == "inlineStr") {
                cell.kind = Cell::Kind::text;
                cell.text = CellText(sheet, r, col, TextOf(c.child("is")));
            } else if (type == "str" || type == "e") {
                cell.kind = Cell::Kind::text;
                cell.text = CellText(sheet, r, col, v);
            } else if (type == "b") {
                cell.kind = Cell::Kind::boolean;
                // Only the exact text "1" is true; any other value, an empty one included, is
                // false.
                cell.number = std::strcmp(v, "1") == 0 ? 1 : 0;
            } else if (*v) {
                auto n = ParseNumber(v);
                if (!n)
                    Fail("the cell " + CellAddress(r, col) + " of \"" + part +
                         "\" holds a malformed number.");
                cell.kind = Cell::Kind::number;
                cell.number = *n;
            }
        }
    }
    if (sharedFormulas)
        m_notes.push_back(part + " (shared formulas: only their values are kept)");
    // The layout and colour scales come from the same parsed document as the cells, so the part is
    // read only once.
    ReadLayout(sheet, doc.child("worksheet"));
    ReadColorScales(sheet, doc.child("worksheet"), part);
}

void Reader::ReadLayout(Sheet& sheet, pugi::xml_node worksheet) {
    // Widths outside the spreadsheet's range, or of columns beyond the
    // sheet, are not kept; a span is capped so a hostile "1:16384" costs at
    // most one entry per column of the sheet.
    for (pugi::xml_node col : worksheet.child("cols").children("col")) {
        // A missing min or max reads as 0 and is skipped by the checks below; a missing width
        // reads as -1 and is skipped too.
        const int min = col.attribute("min").as_int(), max = col.attribute("max").as_int();
        const double width = col.attribute("width").as_double(-1);
        // Only widths marked custom are kept. Example: min=2 max=4 width=12 with customWidth="1"
        // sets columns 2, 3 and 4 to 12.
        if (!col.attribute("customWidth").as_bool() || min < 1 || max < min || max > kMaxColumn ||
            !(width >= 0 && width <= kMaxColumnWidth))
            continue;
        for (int c = min; c <= max; ++c)
            sheet.columnWidths[c] = width;
    }
    pugi::xml_node setup = worksheet.child("pageSetup");
    // Any orientation other than "landscape", a missing one included, gives portrait.
    sheet.pageSetup.landscape =
        std::strcmp(setup.attribute("orientation").as_string(), "landscape") == 0;
    // The fit-to-page counts are read only when the sheet's properties turn fitting on; otherwise
    // the page setup keeps its defaults for them.
    if (worksheet.child("sheetPr").child("pageSetUpPr").attribute("fitToPage").as_bool()) {
        const auto fit = [&](const char* name) {
            const int n = setup.attribute(name).as_int(1);
            // A missing count reads as 1, and a count outside 0..32767 is replaced by 1.
            return n >= 0 && n <= 32767 ? n : 1;
        };
        sheet.pageSetup.fitToPagesWide = fit("fitToWidth");
        sheet.pageSetup.fitToPagesTall = fit("fitToHeight");
    }
}

// Only "colorScale" rules are read. Each is placed once for every range listed in its formatting
// element's sqref, so one rule over two ranges gives two model entries.
void Reader::ReadColorScales(Sheet& sheet, pugi::xml_node worksheet, const std::string& part) {
    for (pugi::xml_node cf : worksheet.children("conditionalFormatting")) {
        for (pugi::xml_node rule : cf.children("cfRule")) {
            if (std::strcmp(rule.attribute("type").as_string(), "colorScale") != 0)
                continue;
            ColorScale scale;
            pugi::xml_node colours = rule.child("colorScale");
            std::vector<pugi::xml_node> stops, rgbs;
            for (pugi::xml_node v : colours.children("cfvo"))
                stops.push_back(v);
            for (pugi::xml_node c : colours.children("color"))
                rgbs.push_back(c);
            // The stops and colours are paired by position, so both lists must have the same
            // length, of two or three.
            if ((stops.size() != 2 && stops.size() != 3) || rgbs.size() != stops.size())
                Fail("a colour scale in \"" + part + "\" is malformed.");
            for (std::size_t k = 0; k < stops.size(); ++k) {
                ColorScale::Point point;
                const std::string type = stops[k].attribute("type").as_string();
                if (type == "min")
                    point.type = ColorScale::Stop::lowest;
                else if (type == "max")
                    point.type = ColorScale::Stop::highest;
                else if (type == "num")
                    point.type = ColorScale::Stop::number;
                else if (type == "percent")
                    point.type = ColorScale::Stop::percent;
                else if (type == "percentile")
                    point.type = ColorScale::Stop::percentile;
                else
                    Fail("a colour scale in \"", part, "\" has a stop of the type \"", type, "\".");
                // Minimum and maximum stops take their value from the data, so only the other
                // types need a number.
                if (point.type != ColorScale::Stop::lowest &&
                    point.type != ColorScale::Stop::highest) {
                    const auto value = ParseNumber(stops[k].attribute("val").as_string());
                    if (!value)
                        Fail("a colour scale in \"" + part + "\" has a malformed stop value.");
                    point.value = *value;
                }
                // "FFRRGGBB": the alpha byte is dropped.
                point.rgb = std::uint32_t(
                    std::strtoul(rgbs[k].attribute("rgb").as_string(), nullptr, 16) & 0xFFFFFF);
                scale.points.push_back(point);
            }
            // sqref lists ranges separated by spaces. Example: "A1:B5 D2" places the scale once
            // over A1..B5 and once over the single cell D2. Repeated spaces give empty pieces,
            // which are skipped.
            std::string ranges = cf.attribute("sqref").as_string();
            std::size_t start = 0;
            while (start < ranges.size()) {
                std::size_t end = ranges.find(' ', start);
                if (end == std::string::npos)
                    end = ranges.size();
                const std::string range = ranges.substr(start, end - start);
                start = end + 1;
                if (range.empty())
                    continue;
                const std::size_t colon = range.find(':');
                ColorScale placed = scale;
                // A range without a colon parses the same address for both corners, so a single
                // cell is a one-cell range.
                if (!ParseCellAddress(range.substr(0, colon), placed.row1, placed.column1) ||
                    !ParseCellAddress(colon == std::string::npos ? range.substr(0, colon)
                                                                 : range.substr(colon + 1),
                                      placed.row2, placed.column2))
                    Fail("the colour scale range \"", range, "\" in \"", part, "\" is malformed.");
                if (sheet.ColorScales().size() >= kMaxColorScales)
                    Fail("the sheet \"" + sheet.Name() + "\" has more than " +
                         std::to_string(kMaxColorScales) + " colour scales.");
                sheet.ColorScales().push_back(placed);
            }
        }
    }
}

// Scans the custom document properties. A property named as the add-in marker only sets the
// result. A chart record is parsed as bounded JSON into a ChartSpec and attached to the worksheet
// its "sheet" index names. The sheets must already be read, because that index counts the book's
// loaded worksheets.
bool Reader::ReadCustomProperties(Workbook& book) {
    const std::string part = "docProps/custom.xml";
    bool isAddIn = false;
    if (!Has(part))
        return isAddIn;
    pugi::xml_document doc = Parse(part);
    for (pugi::xml_node p : doc.child("Properties").children("property")) {
        const std::string name = p.attribute("name").as_string();
        const std::string text = p.first_child().text().as_string();
        // The writer keeps each record within the 255 characters a custom
        // property may hold; anything longer was not written here.
        if (name.rfind("TrovChart.", 0) == 0 && text.size() > kMaxChartRecordBytes)
            Fail("the chart record " + name + " is longer than " +
                 std::to_string(kMaxChartRecordBytes) + " bytes.");
        if (name == "TrovAddIn") {
            isAddIn = true;
            continue;
        }
        if (name.rfind("TrovChart.", 0) != 0)
            continue;
        // The JSON, the macro check and the sheet check can all throw, and any of their exceptions
        // becomes one refusal naming the record.
        try {
            nlohmann::json record = AfxParseBoundedJson<nlohmann::json>(text);
            ChartSpec spec{record.at("macro").get<std::string>(), record.at("args")};
            const std::size_t sheet = record.at("sheet").get<std::size_t>();
            CheckMacroCall(spec.macro, spec.args);
            if (sheet >= book.Sheets().size())
                throw SheetError("no such sheet");
            book.Sheets()[sheet]->Charts().push_back(std::move(spec));
        } catch (const std::exception& e) {
            Fail("the chart record " + name + " is malformed (" + e.what() + ").");
        }
    }
    return isAddIn;
}

// Drives the reading in a fixed order: archive, package relationships, workbook part, styles and
// strings, sheets, active tab, custom properties, and last the inventory of parts nothing read.
std::unique_ptr<Workbook> Reader::Read() {
    OpenArchive();
    // The package's start: the relationship to the workbook part.
    std::string workbookPart = "xl/workbook.xml";
    if (Has("_rels/.rels")) {
        pugi::xml_document rels = Parse("_rels/.rels");
        for (pugi::xml_node r : rels.child("Relationships").children("Relationship")) {
            const std::string type = r.attribute("Type").as_string();
            // A suffix match on the Type, so any namespace ending in "/officeDocument" qualifies.
            // When several match, the last one wins.
            if (type.size() >= 15 && type.compare(type.size() - 15, 15, "/officeDocument") == 0)
                workbookPart = Resolve("", r.attribute("Target").as_string());
        }
    }
    if (!Has(workbookPart))
        Fail("it has no workbook part (\"" + workbookPart + "\").");
    // The content-types entry is never parsed, but it is marked used so it is not listed as
    // unsupported.
    m_used.insert("[Content_Types].xml");
    pugi::xml_document wb = Parse(workbookPart);
    std::map<std::string, std::string> types;
    std::map<std::string, std::string> rawTargets;
    // The raw targets are kept so the sheet loop can test each path as written, before resolution.
    const auto targets = Relationships(workbookPart, &types, &rawTargets);
    // Both must come before the sheet loop: ReadSheet copies styles from m_xfs and looks up
    // strings in m_strings.
    ReadStyles();
    ReadSharedStrings();

    auto book = std::make_unique<Workbook>(m_path);
    book->hasFile = true;
    book->openedFrom = m_path;
    pugi::xml_node sheets = wb.child("workbook").child("sheets");
    // Names compared as SheetNameProblem does (ASCII letters folded), in a
    // set: a pairwise check is quadratic in the count of sheets.
    std::unordered_set<std::string> names;
    std::set<std::string> sheetParts;
    for (pugi::xml_node s : sheets.children("sheet")) {
        const std::string name = s.attribute("name").as_string();
        if (!IsUtf8(name))
            Fail("a sheet name is not UTF-8 text.");
        const std::string problem = SheetNameProblem(name, {});
        if (!problem.empty())
            Fail(problem);
        // Folds ASCII capitals only. Example: "Data" and "DATA" collide, while names differing
        // only in non-ASCII letters do not.
        std::string folded = name;
        for (char& ch : folded)
            ch = (ch >= 'A' && ch <= 'Z') ? char(ch - 'A' + 'a') : ch;
        if (!names.insert(folded).second)
            Fail("The sheet name \"" + name +
                 "\" is already taken by another sheet of the workbook.");
        // The sheet's part is found through its relationship Id in the workbook part's
        // relationships.
        const std::string id = s.attribute("r:id").as_string();
        auto target = targets.find(id);
        if (target == targets.end())
            Fail("the sheet \"" + name + "\" has no part.");
        // Each sheet has a part of its own: the count of sheets is bounded
        // by the entries of the archive, and no part is read twice.
        if (!sheetParts.insert(target->second).second)
            Fail("the sheets \"" + name + "\" and another share the part \"" + target->second +
                 "\".");
        if (rawTargets[id].find("..") != std::string::npos)
            Fail("the path \"" + rawTargets[id] + "\" of the sheet \"" + name +
                 "\" steps out of the workbook's folder (\"..\").");
        // A sheet whose relationship is not a worksheet, such as a chart sheet, is not loaded and
        // is only noted. Its name still counts against duplicates.
        if (types[id].find("/worksheet") == std::string::npos) {
            m_notes.push_back(target->second + " (a sheet that is not a worksheet)");
            continue;
        }
        // The sheet is added to the book only after ReadSheet succeeds, so an index in the book
        // counts loaded worksheets only.
        auto sheet = std::make_shared<Sheet>(name);
        ReadSheet(*sheet, target->second);
        book->Sheets().push_back(sheet);
        // Drawings of the sheet: the charts come back from their records.
        std::map<std::string, std::string> sheetTypes;
        // Drawings and their charts are not parsed; they are only marked used. The charts are
        // rebuilt from the custom-property records instead.
        for (const auto& [rid, part] : Relationships(target->second, &sheetTypes)) {
            if (sheetTypes[rid].find("/drawing") == std::string::npos || !Has(part))
                continue;
            m_used.insert(part);
            for (const auto& [cid, chart] : Relationships(part, nullptr))
                m_used.insert(chart);
        }
    }
    if (book->Sheets().empty())
        Fail("it has no worksheet.");
    if (auto active = wb.child("workbook").child("bookViews").child("workbookView")) {
        // A missing or out-of-range tab index leaves the book's default active sheet.
        const std::size_t i = active.attribute("activeTab").as_uint();
        if (i < book->Sheets().size())
            book->Activate(book->Sheets()[i].get());
    }
    // Only for an add-in: the text cells of the sheet "Macros" in column 1, below the header row,
    // become the book's macro list.
    if (ReadCustomProperties(*book)) {
        // An add-in: its sheet "Macros" declares the macros it offers.
        for (const auto& s : book->Sheets())
            if (s->Name() == "Macros")
                for (const auto& [key, cell] : s->Cells())
                    if (Sheet::ColumnOf(key) == 1 && Sheet::RowOf(key) > 1 &&
                        cell.kind == Cell::Kind::text)
                        book->macros.push_back(cell.text);
    }

    // Compares the chart parts in the archive with the records that ChartIsDrawn accepts; a
    // mismatch is reported as an unsupported part.
    std::size_t charts = 0, chartParts = 0;
    for (const auto& s : book->Sheets())
        charts +=
            std::size_t(std::count_if(s->Charts().begin(), s->Charts().end(),
                                      [&](const ChartSpec& c) { return ChartIsDrawn(*s, c); }));
    for (const auto& [name, index] : m_entries)
        if (name.rfind("xl/charts/chart", 0) == 0)
            ++chartParts;
    for (const auto& [name, index] : m_entries) {
        // Entries already read and folder entries, whose names end in "/", are not reported.
        if (m_used.count(name) || name.back() == '/')
            continue;
        // Package bookkeeping that every writer adds and saving writes anew.
        const bool known = name.rfind("docProps/", 0) == 0 || name.rfind("xl/theme/", 0) == 0 ||
                           name == "xl/calcChain.xml";
        if (!known)
            book->unsupportedParts.push_back(name);
    }
    if (chartParts != charts)
        book->unsupportedParts.push_back(std::to_string(chartParts) + " chart(s) in the file, " +
                                         std::to_string(charts) + " drawn by the add-in");
    // Notes from the sheets, about shared formulas and sheets that are not worksheets, follow the
    // unread parts in the list.
    for (const std::string& note : m_notes)
        book->unsupportedParts.push_back(note);
    return book;
}

} // namespace

// The Reader, and with it the open archive, is released when this returns; the Workbook keeps no
// link to it.
std::unique_ptr<Workbook> OpenXlsx(const std::string& path) {
    Reader reader(path);
    return reader.Read();
}

} // namespace sheet
