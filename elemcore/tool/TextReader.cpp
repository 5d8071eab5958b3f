// The import of the tool's text form: the line file, the reader of the form's
// own lines and of the library forms of vector and matrix functions, and
// ImportTextFile.
#include "elemcore/tool/TextReader.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "elemcore/data/CQoCavity2Func.h"
#include "elemcore/data/CQoCavityFunc.h"
#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoData.h"
#include "elemcore/data/CQoDlfFunc.h"
#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoPowerFunc.h"
#include "elemcore/data/CQoUnfixMatFunc.h"
#include "elemcore/data/CQoUnfixVecFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/tool/ExportImport.h"
#include "elemcore/tool/TextForm.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/CTime.h"

namespace elemcore_tool {

namespace text {

// Closes the stream only if OpenForReading succeeded and nothing closed it since.
TextLineFile::~TextLineFile() {
    if (m_in)
        std::fclose(m_in);
}

// The file is opened in binary mode, so a "\r\n" arrives as two bytes and ReadString strips the CR
// itself.
bool TextLineFile::OpenForReading(const std::string& path) {
    m_in = std::fopen(path.c_str(), "rb");
    // A folder opens like a file and fails only at the first read, which
    // would be reported as a fault of line 0.
    struct stat st {};
    // EISDIR is set so that ImportTextFile's strerror(errno) names the real cause. If fstat itself
    // fails, the file stays open and reading proceeds.
    if (m_in && ::fstat(::fileno(m_in), &st) == 0 && S_ISDIR(st.st_mode)) {
        std::fclose(m_in);
        m_in = nullptr;
        errno = EISDIR;
    }
    return m_in != nullptr;
}

// A line given back by Unread is replayed first, with the same number and record entry it had
// before. Otherwise bytes are read up to '\n'. A last line without a line end still counts. FALSE
// comes only when not a single byte was read.
BOOL TextLineFile::ReadString(CString& line) {
    if (m_again) {
        m_again = false;
        ++m_line;
        line = CString(m_last);
        if (m_record)
            m_record->emplace_back(m_line, m_last);
        return TRUE;
    }
    if (!m_in)
        AfxThrowFileException(CFileException::invalidFile, EBADF);
    std::string text;
    bool any = false;
    bool ended = false;
    int c;
    while ((c = getc_unlocked(m_in)) != EOF) {
        any = true;
        if (c == '\n') {
            ended = true;
            break;
        }
        // The check comes before the append, so a line of exactly kMaxLineBytes bytes passes. The
        // line number is m_line + 1 because the line has not been counted yet.
        if (text.size() == kMaxLineBytes)
            throw LineError(m_line + 1, "the line is longer than the limit of " +
                                            std::to_string(kMaxLineBytes) + " bytes");
        text += char(c);
    }
    // getc gives EOF both at the end and on a read error; ferror tells the two apart and turns an
    // error into a CFileException.
    if (std::ferror(m_in))
        AfxThrowFileException(CFileException::OsErrorToCause(errno), errno);
    // This tells Unread whether there is a line to give back; after a FALSE return there is none.
    m_lastRead = any;
    if (!any) {
        line.Empty();
        return FALSE;
    }
    ++m_line;
    // Only one CR directly before the '\n' is stripped. "a\r\r\n" keeps "a\r", and a CR ending the
    // file's last line stays; both are then refused below.
    if (ended && !text.empty() && text.back() == '\r')
        text.pop_back();
    if (text.find('\0') != std::string::npos)
        throw LineError(m_line, "the line holds a NUL byte");
    if (text.find('\r') != std::string::npos)
        throw LineError(m_line, "the line holds a carriage return");
    if (m_record)
        m_record->emplace_back(m_line, text);
    m_last = text;
    line = CString(std::move(text));
    return TRUE;
}

// Gives back one line only: a second Unread before the next read does nothing. The line count and
// the record are stepped back, so the replay is numbered and recorded exactly once.
void TextLineFile::Unread() {
    if (!m_lastRead || m_again)
        return;
    m_again = true;
    --m_line;
    if (m_record && !m_record->empty())
        m_record->pop_back();
}

} // namespace text

namespace {

using namespace text;

// The positions of the names of a table, first occurrence wins, as the
// library's own lookup has it.
class NameIndex {
public:
    // All names are copied before any view is taken. Growing m_names could move short strings and
    // break views taken earlier, so the positions wait for the second loop. The emplace in that
    // loop keeps the first position of a repeated name.
    explicit NameIndex(const CQoSubsystemTable* table) {
        if (!table)
            return;
        m_positions.reserve(std::size_t(table->GetCount()));
        for (int i = 0; i < table->GetCount(); ++i) {
            m_names.push_back(table->At(i).str());
        }
        for (std::size_t i = 0; i < m_names.size(); ++i)
            m_positions.emplace(m_names[i], int(i));
    }
    /// -1 when absent.
    int Find(std::string_view name) const {
        const auto it = m_positions.find(name);
        return it == m_positions.end() ? -1 : it->second;
    }

private:
    std::vector<std::string> m_names;
    std::unordered_map<std::string_view, int> m_positions;
};

// The first name of `names` that appears before, as (position, earlier position).
std::optional<std::pair<std::size_t, std::size_t>>
FindRepeat(const std::vector<std::string_view>& names) {
    // Gives the later position first. For example, {"a", "b", "a"} gives (2, 0).
    std::unordered_map<std::string_view, std::size_t> seen;
    seen.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto [it, first] = seen.emplace(names[i], i);
        if (!first)
            return std::make_pair(i, it->second);
    }
    return std::nullopt;
}

// A sign and digits: a whole number, whether or not it fits.
bool IsWholeNumber(std::string_view text) {
    // This only tells "out of range" apart from "not a number" in messages; the value itself is
    // never read here.
    if (!text.empty() && (text.front() == '+' || text.front() == '-'))
        text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "key=value" with a value that fits an int; `why` says what is wrong.
bool ParseIntPiece(std::string_view piece, std::string_view& key, int& value, std::string& why) {
    // The text is split at the first '=': "a=b=1" gives key "a" and the number "b=1", which is
    // malformed. "=5" gives an empty key, which the callers report as unknown.
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
        why = Quoted(piece) + " needs a key, \"=\" and a whole number";
        return false;
    }
    key = piece.substr(0, equals);
    const std::string_view number = piece.substr(equals + 1);
    if (ParseInt(number, value))
        return true;
    if (IsWholeNumber(number))
        why = Quoted(piece) + " is out of range (" + std::to_string(INT_MIN) + " to " +
              std::to_string(INT_MAX) + ")";
    else
        why = Quoted(piece) + " needs a key, \"=\" and a whole number";
    return false;
}

// Builds the object from one TextLineFile into the caller's ImportedObject. Every step returns
// false with m_error set, and callers return at once, so the first fault found is the one
// reported. LineError and library exceptions are not caught here; ImportTextFile catches them.
class Reader {
public:
    Reader(TextLineFile& file, ImportedObject& result) : m_file(file), m_result(result) {}

    /// False with Error() set on failure.
    bool Read();
    const std::string& Error() const { return m_error; }

private:
    // An empty optional means the line was not given, as against given with nothing on it. Absent
    // BANDS takes the data set's frequencies. The permission numbers default to 0 and are always
    // applied.
    struct FunctionSpec {
        const Kind* kind = nullptr;
        std::optional<int> id;
        int canEditName = 0;
        int canDelete = 0;
        int canChangeValues = 0;
        std::optional<std::vector<double>> bands;
        std::optional<std::vector<double>> values;
        int valuesLine = 0;
        std::optional<std::vector<CString>> subsystems;
        std::optional<std::vector<CString>> rows;
        std::optional<std::vector<CString>> cols;
        bool colsAreRows = false;
        std::vector<CString> cavities;
        std::vector<BYTE> attributes;
    };

    // Uses the number of the line just read, which is the line at fault.
    bool Fail(const std::string& what) { return FailAt(m_file.Line(), what); }
    bool FailAt(int line, const std::string& what) {
        m_error = "line " + std::to_string(line) + ": " + what;
        return false;
    }
    // At the end of the file, the message names the line after the last one read, where the
    // expected line would have been.
    bool NextLine(CString& line, const char* expected) {
        if (m_file.ReadString(line))
            return true;
        m_error = "line " + std::to_string(m_file.Line() + 1) + ": the file ends where " +
                  expected + " was expected";
        return false;
    }
    bool ReadData(const std::vector<std::string_view>& pieces);
    bool ReadFunction(const std::vector<std::string_view>& pieces, CQoData* data,
                      std::unique_ptr<CQoFuncElement>& function);
    bool ReadFunctionLines(FunctionSpec& spec, bool inDataSet);
    bool ReadAttributesLine(std::vector<BYTE>& bytes);
    bool ReadEnd();
    bool ImportLibraryForm(CQoFuncElement& function);
    bool ImportCells(CQoFuncElement& function);
    bool CheckElementLine(int number, std::string_view line);
    bool CheckNoRepeat(const std::vector<CString>& names, const char* where);
    CQoFuncElement* Create(const FunctionSpec& spec, CQoData* data);

    TextLineFile& m_file;
    ImportedObject& m_result;
    std::string m_error;
};

std::unique_ptr<CQoSubsystemTable> MakeTable(const std::vector<CString>& names) {
    auto table = std::make_unique<CQoSubsystemTable>();
    for (const CString& name : names)
        table->Add(name);
    return table;
}

bool Reader::Read() {
    CString line;
    if (!NextLine(line, "the line \"ELEMCORE-TEXT<tab>1\""))
        return false;
    if (line != kHeader)
        return Fail("the file does not begin with the line \"ELEMCORE-TEXT<tab>1\"");
    if (!NextLine(line, "a DATA or FUNCTION line"))
        return false;
    // SplitTabs always gives at least one piece, so pieces[0] exists even for an empty line.
    const std::vector<std::string_view> pieces = SplitTabs(line.view());
    if (pieces[0] == "DATA")
        return ReadData(pieces) && ReadEnd();
    if (pieces[0] == "FUNCTION") {
        std::unique_ptr<CQoFuncElement> function;
        if (!ReadFunction(pieces, nullptr, function))
            return false;
        m_result.object = std::move(function);
        return ReadEnd();
    }
    return Fail("a DATA or FUNCTION line was expected");
}

// Only the exact line "END" closes the object; "END\t" or " END" is refused. After it, empty lines
// may follow, and any further line is still read through ReadString, so a NUL or an over-long line
// there still fails.
bool Reader::ReadEnd() {
    CString line;
    if (!NextLine(line, "the line END"))
        return false;
    if (line != "END")
        return Fail("the line END was expected, not " + Quoted(line.view()));
    while (m_file.ReadString(line))
        if (!line.IsEmpty())
            return Fail("nothing but empty lines may follow END");
    return true;
}

// The line is optional: any other line is given back for the next reader. 11 is the length of
// "ATTRIBUTES\t". An empty hex field is refused because empty bytes mean "no attributes", and the
// writer then leaves the line out.
bool Reader::ReadAttributesLine(std::vector<BYTE>& bytes) {
    CString line;
    if (!NextLine(line, "the object's text"))
        return false;
    if (!line.view().starts_with("ATTRIBUTES\t")) {
        m_file.Unread();
        return true;
    }
    if (!Unhex(line.view().substr(11), bytes) || bytes.empty())
        return Fail("ATTRIBUTES must be followed by a tab and an even number of hex digits");
    return true;
}

// A list of names that functions look up by name: the second of two equal
// names could never be found, and export refuses such a list.
bool Reader::CheckNoRepeat(const std::vector<CString>& names, const char* where) {
    std::vector<std::string_view> views;
    views.reserve(names.size());
    for (const CString& name : names)
        views.push_back(name.view());
    if (const auto repeat = FindRepeat(views))
        return Fail("the subsystem name " + Quoted(views[repeat->first]) + " appears twice in " +
                    where);
    return true;
}

// Keys are applied in the order given, so a key that appears twice is simply set twice.
bool Reader::ReadData(const std::vector<std::string_view>& pieces) {
    if (pieces.size() < 2 || pieces[1] != "CQoData")
        return Fail("the DATA line must name the class CQoData");
    auto data = std::make_unique<CQoData>();
    for (std::size_t i = 2; i < pieces.size(); ++i) {
        const std::string_view piece = pieces[i];
        // "created=" is parsed as long long so that values past INT_MAX, up to 4294967295, can be
        // read.
        if (piece.starts_with("created=")) {
            long long seconds = 0;
            if (!ParseInt(piece.substr(8), seconds))
                return Fail("created= needs a whole number of seconds");
            // The archive stores the time as 32 unsigned bits; refusing here
            // keeps an import from giving an object that cannot be saved.
            if (seconds < 0 || seconds > 0xFFFFFFFFll)
                return Fail("created=" + std::to_string(seconds) +
                            " is outside 0 to 4294967295 seconds since 1970");
            data->SetCreationTime(CTime(seconds));
            continue;
        }
        std::string_view key;
        int number = 0;
        std::string why;
        if (!ParseIntPiece(piece, key, number, why))
            return Fail("the DATA line's " + why);
        if (key == "id")
            data->SetID(number);
        else if (key == "canEditName")
            data->CanEditName(number);
        else if (key == "canDelete")
            data->CanDelete(number);
        else if (key == "merge")
            data->SetMergeOrder(number);
        else if (key == "serial")
            data->SetSerialNumber(number);
        else
            return Fail("unknown key " + Quoted(key) + " on the DATA line");
    }
    std::vector<BYTE> attributes;
    if (!ReadAttributesLine(attributes))
        return false;
    // The attributes line comes before the library's data-set text, so it is decoded before Import
    // reads on.
    try {
        LoadAttributes(*data, attributes);
    } catch (const std::exception& e) {
        return Fail("the attributes do not decode: " + Describe(e));
    }

    {
        // A collector scoped to this Import alone, so Count and Last reflect only what this call
        // showed.
        CollectedMessages messages;
        if (!data->Import(m_file))
            return Fail(messages.Count() ? messages.Last()
                                         : "the data set's text could not be read");
    }
    // The names ended with the empty line just read, one name a line.
    // (The const At() gives a copy; the views need the table's own names.)
    if (CQoSubsystemTable* names = data->GetSubsystemTable()) {
        std::vector<std::string_view> views;
        views.reserve(std::size_t(names->GetCount()));
        for (int i = 0; i < names->GetCount(); ++i)
            views.push_back(names->At(i).view());
        const int first = m_file.Line() - names->GetCount();
        if (const auto repeat = FindRepeat(views))
            return FailAt(first + int(repeat->first),
                          "the subsystem name " + Quoted(views[repeat->first]) +
                              " appears twice (first on line " +
                              std::to_string(first + int(repeat->second)) + ")");
    }

    CString line;
    while (true) {
        // Child functions follow as long as lines begin with FUNCTION. The first other line is
        // given back for ReadEnd.
        if (!NextLine(line, "a FUNCTION line or END"))
            return false;
        const std::vector<std::string_view> next = SplitTabs(line.view());
        if (next[0] != "FUNCTION") {
            m_file.Unread();
            break;
        }
        std::unique_ptr<CQoFuncElement> function;
        if (!ReadFunction(next, data.get(), function))
            return false;
        // The data set takes the released function, which no longer belongs to the unique_ptr.
        data->AddChild(function.release());
    }
    m_result.object = std::move(data);
    return true;
}

// Reads keyword lines until a line that begins with "[". That line, the function's name line, is
// given back, so the library form or ImportCells reads it. Any line that is neither a keyword nor
// "[..." ends the import with an error.
bool Reader::ReadFunctionLines(FunctionSpec& spec, bool inDataSet) {
    const Kind& kind = *spec.kind;
    CString line;
    while (true) {
        if (!NextLine(line, "the function's text"))
            return false;
        if (line.view().starts_with("[")) {
            m_file.Unread();
            return true;
        }
        std::vector<std::string_view> pieces = SplitTabs(line.view());
        const std::string keyword(pieces[0]);
        pieces.erase(pieces.begin());
        auto numbers = [&](std::optional<std::vector<double>>& out) {
            if (out)
                return Fail(keyword + " appears twice");
            out.emplace();
            out->reserve(pieces.size());
            for (std::string_view piece : pieces) {
                double value = 0.0;
                if (!ParseNumber(piece, value))
                    return Fail(keyword + " holds " + Quoted(piece) + ", which is not a number");
                out->push_back(value);
            }
            return true;
        };
        // `allowed` is false for a list the kind has no use for, or one it would take from the
        // data set instead.
        auto names = [&](std::optional<std::vector<CString>>& out, bool allowed) {
            if (!allowed)
                return Fail(keyword + " does not belong to a " + kind.cls->m_lpszClassName +
                            (inDataSet ? " in a data set" : ""));
            if (out)
                return Fail(keyword + " appears twice");
            out.emplace();
            out->reserve(pieces.size());
            for (std::string_view piece : pieces)
                out->push_back(CString(piece));
            return CheckNoRepeat(*out, ("the " + keyword + " line").c_str());
        };
        // Inside a data set, a function that borrows gets the data set's table whatever the text
        // says, so its own name lines are refused. Outside a data set, its names become a table
        // kept in ImportedObject::tables.
        const bool ownNames = kind.ownsTables || !inDataSet;
        bool ok = true;
        if (keyword == "BANDS") {
            ok = numbers(spec.bands);
        } else if (keyword == "VALUES") {
            // The line is kept before the checks, because the count of values can only be compared
            // with the bands in ReadFunction, once BANDS is known.
            spec.valuesLine = m_file.Line();
            ok =
                kind.values
                    ? numbers(spec.values)
                    : Fail("VALUES does not belong to a " + std::string(kind.cls->m_lpszClassName));
        } else if (keyword == "SUBSYSTEMS") {
            ok = names(spec.subsystems, kind.tables == Tables::vector && ownNames);
        } else if (keyword == "ROWS") {
            ok = names(spec.rows, kind.tables == Tables::matrix && ownNames);
        } else if (keyword == "COLUMNS") {
            // COLUMNS after COLUMNS=ROWS is refused by `allowed`, since the columns are already
            // given by the rows.
            ok = names(spec.cols, kind.tables == Tables::matrix && ownNames && !spec.colsAreRows);
        } else if (keyword == "COLUMNS=ROWS" && pieces.empty()) {
            // Only CQoUnfixMatFunc both owns its tables and is a matrix. "COLUMNS=ROWS" followed
            // by a tab and anything more falls through to the unknown-line error.
            if (!kind.ownsTables || kind.tables != Tables::matrix || spec.cols)
                return Fail("COLUMNS=ROWS belongs only once to a CQoUnfixMatFunc without COLUMNS");
            spec.colsAreRows = true;
        } else if (keyword == "CAVITY") {
            // The number of names must equal the kind's count exactly, so a kind without cavities
            // refuses the line.
            if (kind.cavities == 0 || int(pieces.size()) != kind.cavities)
                return Fail("CAVITY needs " + std::to_string(kind.cavities) + " names for a " +
                            kind.cls->m_lpszClassName);
            for (std::string_view piece : pieces)
                spec.cavities.push_back(CString(piece));
        } else if (keyword == "ATTRIBUTES") {
            // The line is given back and read again by ReadAttributesLine, so the data set and the
            // function decode ATTRIBUTES in one place.
            if (!spec.attributes.empty())
                return Fail("ATTRIBUTES appears twice");
            // Without a tab the line would be given back unread and read
            // here again for ever.
            if (pieces.empty())
                return Fail(
                    "ATTRIBUTES must be followed by a tab and an even number of hex digits");
            m_file.Unread();
            if (!ReadAttributesLine(spec.attributes))
                return false;
        } else {
            return Fail("unknown line " + Quoted(line.view()) +
                        "; the function's text begins with \"[name]\"");
        }
        if (!ok)
            return false;
    }
}

// Precondition: spec.bands is set, which ReadFunction ensures. Each function is made with an empty
// name and -1; the name and any id come later from the imported name line and from SetID.
CQoFuncElement* Reader::Create(const FunctionSpec& spec, CQoData* data) {
    const unsigned bands = unsigned(spec.bands->size());
    const CRuntimeClass* cls = spec.kind->cls;
    // A new table for a kind that owns its tables; it is handed over with the constructor call.
    auto owned = [](const std::optional<std::vector<CString>>& names) -> CQoSubsystemTable* {
        return names ? MakeTable(*names).release() : nullptr;
    };
    // A borrowed table: the data set's, or one the imported object keeps.
    auto borrowed = [&](const std::optional<std::vector<CString>>& names) -> CQoSubsystemTable* {
        // Inside a data set, the data set's table is used, whatever names were given.
        if (data)
            return data->GetSubsystemTable();
        if (!names)
            return nullptr;
        m_result.tables.push_back(MakeTable(*names));
        return m_result.tables.back().get();
    };
    const CString cavity0 = spec.cavities.size() > 0 ? spec.cavities[0] : CString();
    const CString cavity1 = spec.cavities.size() > 1 ? spec.cavities[1] : CString();

    if (cls == RUNTIME_CLASS(CQoFuncElement))
        return new CQoFuncElement("", bands, data, -1);
    if (cls == RUNTIME_CLASS(CQoFunc))
        return new CQoFunc("", bands, data, -1);
    if (cls == RUNTIME_CLASS(CQoDlfFunc))
        return new CQoDlfFunc("", "", bands, data, -1);
    if (cls == RUNTIME_CLASS(CQoPowerFunc))
        return new CQoPowerFunc("", "", bands, data, -1);
    if (cls == RUNTIME_CLASS(CQoClfFunc))
        return new CQoClfFunc("", "", "", bands, data, -1);
    if (cls == RUNTIME_CLASS(CQoVecFunc))
        return new CQoVecFunc("", borrowed(spec.subsystems), bands, data, -1);
    if (cls == RUNTIME_CLASS(CQoUnfixVecFunc))
        return new CQoUnfixVecFunc("", owned(spec.subsystems), bands, data, -1);
    if (cls == RUNTIME_CLASS(CQoCavityFunc))
        return new CQoCavityFunc("", cavity0, owned(spec.subsystems), bands, data, -1);
    if (cls == RUNTIME_CLASS(CQoCavity2Func))
        return new CQoCavity2Func("", cavity0, cavity1, owned(spec.subsystems), bands, data, -1);
    if (cls == RUNTIME_CLASS(CQoMatFunc)) {
        // The rows are taken in a statement of their own so that the two borrowed() calls, and
        // their pushes to m_result.tables, run in a fixed order. As two arguments of one call,
        // their order would be unspecified.
        CQoSubsystemTable* rows = borrowed(spec.rows);
        return new CQoMatFunc("", borrowed(spec.cols), rows, bands, data, -1);
    }
    // CQoUnfixMatFunc
    CQoSubsystemTable* rows = owned(spec.rows);
    // With COLUMNS=ROWS, one table serves as both the rows and the columns.
    CQoSubsystemTable* cols = spec.colsAreRows ? rows : owned(spec.cols);
    return new CQoUnfixMatFunc("", cols, rows, bands, data, -1);
}

// The library keeps an id after the name only when it is above 0 and fits an
// int, and drops anything else there without a word.
bool Reader::CheckElementLine(int number, std::string_view line) {
    // The text after the last "]" is checked. For example, "[a]\t12" passes. "[a]\t3000000000" is
    // out of range, and "[a]\tx" is refused. The check is on the recorded text because the
    // library's own reading loses these cases.
    const std::size_t close = line.rfind(']');
    if (close == std::string_view::npos)
        return true; // the library has refused it already
    std::string_view rest = line.substr(close + 1);
    while (!rest.empty() && (rest.front() == '\t' || rest.front() == ' '))
        rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == '\t' || rest.back() == ' '))
        rest.remove_suffix(1);
    if (rest.empty())
        return true;
    int id = 0;
    if (ParseInt(rest, id))
        return true;
    if (IsWholeNumber(rest))
        return FailAt(number, "the id " + Quoted(rest) + " after the name is out of range (" +
                                  std::to_string(INT_MIN) + " to " + std::to_string(INT_MAX) + ")");
    return FailAt(number,
                  "the name's \"]\" may be followed only by a tab and a whole number, not " +
                      Quoted(rest));
}

// The library forms of the kinds without cell lines; the lines are checked
// afterwards for what the library would pass over.
bool Reader::ImportLibraryForm(CQoFuncElement& function) {
    // The lines the library reads are recorded. The record pointer is reset on every way out,
    // including an exception, because `lines` is local and the file would otherwise keep a
    // dangling pointer.
    std::vector<std::pair<int, std::string>> lines;
    m_file.Record(&lines);
    int imported = 0;
    CollectedMessages messages;
    try {
        imported = function.Import(m_file);
    } catch (...) {
        m_file.Record(nullptr);
        throw;
    }
    m_file.Record(nullptr);
    if (!imported)
        return Fail(messages.Count() ? messages.Last()
                                     : "the function's text is missing or malformed");
    // The first recorded line is the name line the library has just accepted.
    if (lines.empty() || !CheckElementLine(lines[0].first, lines[0].second))
        return false;
    std::size_t names = 0;
    if (DYNAMIC_DOWNCAST(CQoClfFunc, &function))
        names = 2;
    else if (DYNAMIC_DOWNCAST(CQoDlfFunc, &function) || DYNAMIC_DOWNCAST(CQoPowerFunc, &function))
        names = 1;
    // Only CQoClfFunc (2 names) and CQoDlfFunc or CQoPowerFunc (1 name) have lines of names and
    // values; for other kinds the loop does not run. Example: a CQoDlfFunc with 3 bands and the
    // line "x\t1\t2" counts 3 pieces against the 4 needed and reports "1 name and 3 values, ...
    // not 2". std::min keeps the count from wrapping when there are fewer pieces than names.
    for (std::size_t i = 1; names > 0 && i < lines.size(); ++i) {
        const std::size_t count = SplitTabs(lines[i].second).size();
        if (count != names + function.GetDataCount())
            return FailAt(lines[i].first, "the line needs " + std::to_string(names) +
                                              (names == 1 ? " name" : " names") + " and " +
                                              std::to_string(function.GetDataCount()) +
                                              " values, one per band, not " +
                                              std::to_string(count - std::min(count, names)));
    }
    return true;
}

// The library form of a vector or matrix function, read here rather than by
// the library, which looks every name up one by one and fills a short line
// with zeros: a line per cell, its names and one value per band, up to an
// empty line.
bool Reader::ImportCells(CQoFuncElement& function) {
    auto* vector = DYNAMIC_DOWNCAST(CQoVecFunc, &function);
    auto* matrix = DYNAMIC_DOWNCAST(CQoMatFunc, &function);
    std::vector<std::pair<int, std::string>> element;
    m_file.Record(&element);
    int read = 0;
    {
        CollectedMessages messages;
        try {
            // The qualified call skips the derived class's Import and runs only the base
            // element's, which reads the name line. The cells that follow are then read by the
            // loop below.
            read = function.CQoFuncElement::Import(m_file);
        } catch (...) {
            m_file.Record(nullptr);
            throw;
        }
        m_file.Record(nullptr);
        if (!read)
            return Fail(messages.Count() ? messages.Last()
                                         : "the function's text is missing or malformed");
    }
    if (element.empty() || !CheckElementLine(element[0].first, element[0].second))
        return false;

    const std::size_t names = matrix ? 2 : 1;
    const unsigned bands = function.GetDataCount();
    // For a matrix, the first name is the column and the second the row. A vector has no second
    // table, and secondCount is 1, so its b is always 0.
    const NameIndex first(matrix ? matrix->GetColSubsystemTable() : vector->GetSubsystemTable());
    const NameIndex second(matrix ? matrix->GetRowSubsystemTable() : nullptr);
    const unsigned firstCount =
        matrix ? matrix->GetColSubsystemCount() : vector->GetSubsystemCount();
    const unsigned secondCount = matrix ? matrix->GetRowSubsystemCount() : 1;
    std::unordered_map<std::size_t, int> cellLines;
    std::vector<double> values(bands);
    CString line;
    while (true) {
        if (!NextLine(line, "a line of values or the empty line that ends the function"))
            return false;
        if (line.IsEmpty())
            return true;
        const std::vector<std::string_view> pieces = SplitTabs(line.view());
        if (pieces.size() != names + bands)
            return Fail("the line needs " + std::to_string(names) +
                        (names == 1 ? " subsystem name" : " subsystem names") + " and " +
                        std::to_string(bands) + " values, one per band, not " +
                        std::to_string(pieces.size() - std::min(pieces.size(), names)));
        const int a = first.Find(pieces[0]);
        // A name found in the table at or past the function's own count is refused too. With a
        // data set's table, the table can hold more names than the function's count.
        if (a < 0 || unsigned(a) >= firstCount)
            return Fail("the function has no " + std::string(matrix ? "column " : "") +
                        "subsystem named " + Quoted(pieces[0]));
        const int b = matrix ? second.Find(pieces[1]) : 0;
        if (b < 0 || unsigned(b) >= secondCount)
            return Fail("the function has no row subsystem named " + Quoted(pieces[1]));
        // a * secondCount + b numbers each cell once. For example, with 3 rows, a = 1 and b = 2
        // give key 5. The stored line number names the first occurrence in the error.
        const auto [it, fresh] =
            cellLines.emplace(std::size_t(a) * secondCount + std::size_t(b), m_file.Line());
        if (!fresh)
            return Fail("the values of this cell were given on line " + std::to_string(it->second) +
                        " already");
        // All values are parsed before any is stored, so a bad value leaves the cell as it was.
        for (unsigned k = 0; k < bands; ++k) {
            const std::string piece(pieces[names + k]);
            if (!CQoFuncElement::ParseDecimal(piece.c_str(), values[k], TRUE))
                return Fail(Quoted(piece) + " is not a number");
        }
        for (unsigned k = 0; k < bands; ++k) {
            // The matrix cell is addressed as (band, row, column).
            if (matrix)
                matrix->DataValue(k, unsigned(b), unsigned(a)) = values[k];
            else
                vector->DataValue(k, unsigned(a)) = values[k];
        }
    }
}

// The steps run in this order: the key=value pieces, the keyword lines, the default bands, Create,
// bands and VALUES, attributes, then the library or cell text. The id and flags come last, so an
// id= key overrides an id on the name line. The flags are set even when absent, which gives 0.
bool Reader::ReadFunction(const std::vector<std::string_view>& pieces, CQoData* data,
                          std::unique_ptr<CQoFuncElement>& function) {
    FunctionSpec spec;
    if (pieces.size() < 2 || !(spec.kind = FindKind(pieces[1])))
        return Fail("the FUNCTION line must name a function class the text form knows "
                    "(CQoFunc, CQoVecFunc, CQoMatFunc, CQoClfFunc, ...)");
    for (std::size_t i = 2; i < pieces.size(); ++i) {
        std::string_view key;
        int number = 0;
        std::string why;
        if (!ParseIntPiece(pieces[i], key, number, why))
            return Fail("the FUNCTION line's " + why);
        if (key == "id")
            spec.id = number;
        else if (key == "canEditName")
            spec.canEditName = number;
        else if (key == "canDelete")
            spec.canDelete = number;
        else if (key == "canChangeValues")
            spec.canChangeValues = number;
        else
            return Fail("unknown key " + Quoted(key) + " on the FUNCTION line");
    }
    if (!ReadFunctionLines(spec, data != nullptr))
        return false;
    // Without BANDS, the data set's frequencies are used; outside a data set, the function gets
    // zero bands.
    if (!spec.bands) {
        spec.bands.emplace();
        for (int i = 0; data && i < data->GetFreqCount(); ++i)
            spec.bands->push_back(data->GetFreq(unsigned(i)));
    }
    if (spec.kind->values && spec.values && spec.values->size() != spec.bands->size())
        return FailAt(spec.valuesLine, "VALUES needs one number per band (" +
                                           std::to_string(spec.bands->size()) + ")");

    function.reset(Create(spec, data));
    for (unsigned i = 0; i < spec.bands->size(); ++i)
        function->DataIndex(i) = (*spec.bands)[i];
    // spec.values is set only for a kind with `values`, and only CQoFunc has that, so the cast
    // matches what Create made.
    if (spec.values)
        for (unsigned i = 0; i < spec.values->size(); ++i)
            static_cast<CQoFunc&>(*function).DataValue(i) = (*spec.values)[i];
    try {
        LoadAttributes(*function, spec.attributes);
    } catch (const std::exception& e) {
        return Fail("the attributes do not decode: " + Describe(e));
    }
    const bool cells = spec.kind->tables != Tables::none;
    if (!(cells ? ImportCells(*function) : ImportLibraryForm(*function)))
        return false;
    if (spec.id)
        function->SetID(*spec.id);
    function->CanEditName(spec.canEditName);
    function->CanDelete(spec.canDelete);
    function->CanChangeCalues(spec.canChangeValues);
    return true;
}

} // namespace

// fopen, or the EISDIR set for a folder, leaves errno for the message. `quiet` keeps the library's
// messages from the user for the whole read.
ImportedObject ImportTextFile(const std::string& path, std::string& error) {
    error.clear();
    ImportedObject result;
    TextLineFile file;
    if (!file.OpenForReading(path)) {
        error = "cannot read " + Escaped(path) + ": " + std::strerror(errno);
        result.unreadable = true;
        return result;
    }
    CollectedMessages quiet;
    Reader reader(file, result);
    bool ok = false;
    try {
        ok = reader.Read();
    } catch (const LineError& e) {
        // A LineError carries its own number, because an over-long line is reported before it is
        // counted. Other exceptions are placed at the last line read, and their text is escaped.
        error = "line " + std::to_string(e.Line()) + ": " + e.what();
    } catch (const std::exception& e) {
        error = "line " + std::to_string(file.Line()) + ": " + Escaped(Describe(e));
    }
    if (!ok) {
        if (error.empty())
            error = reader.Error();
        // On failure, the object is dropped before the tables it may borrow.
        result.object.reset();
        result.tables.clear();
    }
    return result;
}

} // namespace elemcore_tool
