#include "elemcore/tool/ExportImport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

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
#include "elemcore/tool/ElemcoreTool.h"
#include "elemcore/tool/TempFile.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "elemcore/values/IQoStdDataAccessor.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/CTime.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/UiServices.h"

namespace elemcore_tool {

namespace {

constexpr const char* kHeader = "ELEMCORE-TEXT\t1";

// --- the kinds of function the form knows -------------------------------------

enum class Tables { none, vector, matrix };

struct Kind {
    const CRuntimeClass* cls;
    Tables tables;
    bool ownsTables; ///< the function owns its tables (else it borrows the data set's)
    int cavities;    ///< cavity names the kind carries
    bool values;     ///< the values are not part of the kind's own text
};

const Kind kKinds[] = {
    {RUNTIME_CLASS(CQoFuncElement), Tables::none, false, 0, false},
    {RUNTIME_CLASS(CQoFunc), Tables::none, false, 0, true},
    {RUNTIME_CLASS(CQoDlfFunc), Tables::none, false, 0, false},
    {RUNTIME_CLASS(CQoPowerFunc), Tables::none, false, 0, false},
    {RUNTIME_CLASS(CQoClfFunc), Tables::none, false, 0, false},
    {RUNTIME_CLASS(CQoVecFunc), Tables::vector, false, 0, false},
    {RUNTIME_CLASS(CQoUnfixVecFunc), Tables::vector, true, 0, false},
    {RUNTIME_CLASS(CQoCavityFunc), Tables::vector, true, 1, false},
    {RUNTIME_CLASS(CQoCavity2Func), Tables::vector, true, 2, false},
    {RUNTIME_CLASS(CQoMatFunc), Tables::matrix, false, 0, false},
    {RUNTIME_CLASS(CQoUnfixMatFunc), Tables::matrix, true, 0, false},
};

// Only the exact classes: a derived class may hold more than the form keeps.
const Kind* FindKind(const CRuntimeClass* cls) {
    for (const Kind& kind : kKinds)
        if (kind.cls == cls)
            return &kind;
    return nullptr;
}

const Kind* FindKind(std::string_view name) {
    for (const Kind& kind : kKinds)
        if (name == kind.cls->m_lpszClassName)
            return &kind;
    return nullptr;
}

// --- small helpers ----------------------------------------------------------------

// The shortest decimal that reads back as the same double.
std::string FormatNumber(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool ParseNumber(std::string_view text, double& value) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

template <class Int> bool ParseInt(std::string_view text, Int& value) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t tab = line.find('\t');
        pieces.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos)
            return pieces;
        line.remove_prefix(tab + 1);
    }
}

std::string Hex(const std::vector<BYTE>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (BYTE b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

bool Unhex(std::string_view text, std::vector<BYTE>& bytes) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = nibble(text[i]);
        const int low = nibble(text[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back(BYTE(high << 4 | low));
    }
    return true;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool HasTabOrLineBreak(std::string_view text) {
    return text.find_first_of("\t\r\n") != std::string_view::npos;
}

std::string Quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string Describe(const std::exception& e) {
    std::string text = e.what();
    return text.empty() ? "unknown error" : text;
}

// A message of the library as one line.
std::string OneLine(const CString& text) {
    std::string line = text.str();
    for (char& c : line)
        if (c == '\n' || c == '\r')
            c = ' ';
    return line;
}

// Keeps the library's message boxes from the user and remembers them.
class CollectedMessages {
public:
    CollectedMessages() : m_scope(m_ui) {}
    std::string Last() const {
        return m_ui.m_messages.empty() ? std::string() : OneLine(m_ui.m_messages.back().text);
    }
    std::size_t Count() const { return m_ui.m_messages.size(); }

private:
    CRecordingUserInterface m_ui;
    CUserInterfaceScope m_scope;
};

std::vector<BYTE> StoreBytes(const CObject* object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(object);
    ar.Close();
    return file.GetBytes();
}

std::unique_ptr<CObject> LoadBytes(const std::vector<BYTE>& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CObject> object(ar.ReadObject(nullptr));
    ar.Close();
    return object;
}

std::vector<BYTE> AttributeBytes(const CObject& object) {
    const auto* accessor = dynamic_cast<const IQoStdDataAccessor*>(&object);
    if (!accessor || accessor->GetQoStdDataList().GetSize() == 0)
        return {};
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    // The list's Serialize does not change it when storing.
    const_cast<CQoStdDataList&>(accessor->GetQoStdDataList()).Serialize(ar);
    ar.Close();
    return file.GetBytes();
}

void LoadAttributes(CObject& object, const std::vector<BYTE>& bytes) {
    auto* accessor = dynamic_cast<IQoStdDataAccessor*>(&object);
    if (!accessor || bytes.empty())
        return;
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    accessor->GetQoStdDataList().Serialize(ar);
    if (ar.GetBytesLeft() != 0)
        AfxThrowArchiveException(CArchiveException::genericException);
    ar.Close();
}

// A text file that counts the lines read and can step back one line.
class CountingFile : public CStdioFile {
public:
    BOOL ReadString(CString& line) override {
        m_lastStart = GetPosition();
        const BOOL read = CStdioFile::ReadString(line);
        if (read)
            ++m_line;
        return read;
    }
    void Unread() {
        Seek(LONGLONG(m_lastStart), begin);
        --m_line;
    }
    int Line() const { return m_line; }

private:
    ULONGLONG m_lastStart = 0;
    int m_line = 0;
};

// A new empty file beside `target` (or in the temporary folder when empty).
std::optional<std::string> MakeTempFile(const std::string& target, std::string& error) {
    namespace fs = std::filesystem;
    fs::path folder;
    std::string stem = "elemcore-text";
    if (target.empty()) {
        std::error_code ec;
        folder = fs::temp_directory_path(ec);
        if (ec)
            folder = "/tmp";
    } else {
        folder = fs::path(target).parent_path();
        stem = "." + fs::path(target).filename().string();
        if (folder.empty())
            folder = ".";
    }
    std::string pattern = (folder / (stem + ".XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error =
            "cannot create a temporary file in " + folder.string() + ": " + std::strerror(errno);
        return std::nullopt;
    }
    ::close(fd);
    return pattern;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// --- writing ------------------------------------------------------------------------

class Writer {
public:
    explicit Writer(CStdioFile& file) : m_file(file) {}

    bool Object(CObject& object, std::string& error);

private:
    void Line(const std::string& text) { m_file.WriteString((text + "\n").c_str()); }
    bool Function(CQoFuncElement& function, const CQoData* data, std::string& error);
    bool Attributes(const CObject& object);
    static bool CheckNames(const CQoSubsystemTable* table, const std::string& where,
                           std::string& error);
    static std::string NamesLine(const char* keyword, const CQoSubsystemTable& table);
    static CQoSubsystemTable* PositionNames(unsigned count,
                                            std::vector<std::unique_ptr<CQoSubsystemTable>>& keep);

    CStdioFile& m_file;
    std::vector<std::unique_ptr<CQoSubsystemTable>> m_positionTables;
};

bool Writer::CheckNames(const CQoSubsystemTable* table, const std::string& where,
                        std::string& error) {
    if (!table)
        return true;
    std::set<std::string> seen;
    for (int i = 0; i < table->GetCount(); ++i) {
        const std::string name = table->At(i).str();
        if (HasTabOrLineBreak(name)) {
            error = "the subsystem name " + Quoted(name) + " of " + where +
                    " holds a tab or a line break";
            return false;
        }
        if (!seen.insert(name).second) {
            error = "the subsystem name " + Quoted(name) + " appears twice in " + where;
            return false;
        }
    }
    return true;
}

std::string Writer::NamesLine(const char* keyword, const CQoSubsystemTable& table) {
    std::string line = keyword;
    for (int i = 0; i < table.GetCount(); ++i)
        line += "\t" + table.At(i).str();
    return line;
}

// A function on its own keeps no subsystem names in its archive; its text
// names the subsystems by position from 1.
CQoSubsystemTable* Writer::PositionNames(unsigned count,
                                         std::vector<std::unique_ptr<CQoSubsystemTable>>& keep) {
    auto table = std::make_unique<CQoSubsystemTable>();
    for (unsigned i = 1; i <= count; ++i)
        table->Add(std::to_string(i).c_str());
    keep.push_back(std::move(table));
    return keep.back().get();
}

bool Writer::Attributes(const CObject& object) {
    const std::vector<BYTE> bytes = AttributeBytes(object);
    if (!bytes.empty())
        Line("ATTRIBUTES\t" + Hex(bytes));
    return true;
}

bool Writer::Object(CObject& object, std::string& error) {
    Line(kHeader);
    if (auto* data = DYNAMIC_DOWNCAST(CQoData, &object)) {
        if (data->GetRuntimeClass() != RUNTIME_CLASS(CQoData)) {
            error = std::string("objects of class ") + data->GetRuntimeClass()->m_lpszClassName +
                    " have no text form";
            return false;
        }
        for (CMElement* child : data->GetChildren()) {
            if (!child || !FindKind(child->GetRuntimeClass())) {
                error = "the child " + Quoted(child ? child->GetName().view() : "") + " of class " +
                        (child ? child->GetRuntimeClass()->m_lpszClassName : "?") +
                        " has no text form";
                return false;
            }
        }
        std::ostringstream line;
        line << "DATA\tCQoData\tid=" << data->GetID() << "\tcanEditName=" << data->CanEditName()
             << "\tcanDelete=" << data->CanDelete() << "\tmerge=" << data->GetMergeOrder()
             << "\tserial=" << data->GetSerialNumber()
             << "\tcreated=" << data->GetCreationTime().GetTime();
        Line(line.str());
        Attributes(*data);
        CollectedMessages messages;
        if (!data->Export(m_file)) {
            error = messages.Count() ? messages.Last() : "the data set could not be written";
            return false;
        }
        for (CMElement* child : data->GetChildren())
            if (!Function(*static_cast<CQoFuncElement*>(child), data, error))
                return false;
    } else if (FindKind(object.GetRuntimeClass())) {
        if (!Function(static_cast<CQoFuncElement&>(object), nullptr, error))
            return false;
    } else {
        error = std::string("objects of class ") + object.GetRuntimeClass()->m_lpszClassName +
                " have no text form";
        return false;
    }
    Line("END");
    return true;
}

bool Writer::Function(CQoFuncElement& function, const CQoData* data, std::string& error) {
    const Kind& kind = *FindKind(function.GetRuntimeClass());
    const std::string what = "the function " + Quoted(function.GetName().view());
    if (function.GetChildCount() > 0) {
        error = what + " has children, which the text form cannot hold";
        return false;
    }
    if (HasLineBreak(function.GetName().view())) {
        error = what + " has a line break in its name";
        return false;
    }

    std::ostringstream head;
    head << "FUNCTION\t" << kind.cls->m_lpszClassName << "\tid=" << function.GetID()
         << "\tcanEditName=" << function.CanEditName() << "\tcanDelete=" << function.CanDelete()
         << "\tcanChangeValues=" << function.CanChangeValues();
    Line(head.str());

    std::string bands = "BANDS";
    for (unsigned i = 0; i < function.GetDataCount(); ++i)
        bands += "\t" + FormatNumber(function.DataIndex(i));
    Line(bands);
    if (kind.values) {
        const auto& spectrum = static_cast<const CQoFunc&>(function);
        std::string values = "VALUES";
        for (unsigned i = 0; i < function.GetDataCount(); ++i)
            values += "\t" + FormatNumber(spectrum.DataValue(i));
        Line(values);
    }

    if (kind.tables == Tables::vector) {
        auto& vector = static_cast<CQoVecFunc&>(function);
        CQoSubsystemTable* table = vector.GetSubsystemTable();
        if (!data && !kind.ownsTables && !table && vector.GetSubsystemCount() > 0) {
            table = PositionNames(vector.GetSubsystemCount(), m_positionTables);
            vector.SetSubsystemTable(table);
        }
        if (!CheckNames(table, what, error))
            return false;
        if (table && (kind.ownsTables || !data))
            Line(NamesLine("SUBSYSTEMS", *table));
    } else if (kind.tables == Tables::matrix) {
        auto& matrix = static_cast<CQoMatFunc&>(function);
        CQoSubsystemTable* rows = matrix.GetRowSubsystemTable();
        CQoSubsystemTable* cols = matrix.GetColSubsystemTable();
        if (!data && !kind.ownsTables) {
            if (!rows && matrix.GetRowSubsystemCount() > 0) {
                rows = PositionNames(matrix.GetRowSubsystemCount(), m_positionTables);
                matrix.SetRowSubsystemTable(rows);
            }
            if (!cols && matrix.GetColSubsystemCount() > 0) {
                cols = PositionNames(matrix.GetColSubsystemCount(), m_positionTables);
                matrix.SetColSubsystemTable(cols);
            }
        }
        if (!CheckNames(rows, what + " (rows)", error) ||
            !CheckNames(cols, what + " (columns)", error))
            return false;
        if (kind.ownsTables || !data) {
            if (rows)
                Line(NamesLine("ROWS", *rows));
            if (cols && cols == rows && kind.ownsTables)
                Line("COLUMNS=ROWS");
            else if (cols)
                Line(NamesLine("COLUMNS", *cols));
        }
    }

    if (kind.cavities > 0) {
        std::string line = "CAVITY";
        for (int k = 0; k < kind.cavities; ++k) {
            const CString name = kind.cavities == 1
                                     ? static_cast<const CQoCavityFunc&>(function).Cavity()
                                     : static_cast<const CQoCavity2Func&>(function).Cavity(k);
            if (HasTabOrLineBreak(name.view())) {
                error = what + " has a tab or a line break in a cavity name";
                return false;
            }
            line += "\t" + name.str();
        }
        Line(line);
    }
    if (const auto* clf = DYNAMIC_DOWNCAST(CQoClfFunc, &function)) {
        for (unsigned k = 0; k < 2; ++k)
            if (HasTabOrLineBreak(clf->GetSubsystem(k).view())) {
                error = what + " has a tab or a line break in a subsystem name";
                return false;
            }
    }
    Attributes(function);

    CollectedMessages messages;
    if (!function.Export(m_file)) {
        error = what + " could not be written" + (messages.Count() ? ": " + messages.Last() : "");
        return false;
    }
    return true;
}

// --- reading ------------------------------------------------------------------------

class Reader {
public:
    Reader(CountingFile& file, ImportedObject& result) : m_file(file), m_result(result) {}

    /// False with `m_error` set on failure.
    bool Read();
    const std::string& Error() const { return m_error; }

private:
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

    bool Fail(const std::string& what) { return FailAt(m_file.Line(), what); }
    bool FailAt(int line, const std::string& what) {
        m_error = "line " + std::to_string(line) + ": " + what;
        return false;
    }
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
    CQoFuncElement* Create(const FunctionSpec& spec, CQoData* data);

    CountingFile& m_file;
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

bool Reader::ReadData(const std::vector<std::string_view>& pieces) {
    if (pieces.size() < 2 || pieces[1] != "CQoData")
        return Fail("the DATA line must name the class CQoData");
    auto data = std::make_unique<CQoData>();
    for (std::size_t i = 2; i < pieces.size(); ++i) {
        const std::string_view piece = pieces[i];
        const std::size_t equals = piece.find('=');
        const std::string_view key = piece.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : piece.substr(equals + 1);
        int number = 0;
        long long seconds = 0;
        const bool isInt = ParseInt(value, number);
        if (key == "created") {
            if (!ParseInt(value, seconds))
                return Fail("created= needs a whole number of seconds");
            data->SetCreationTime(CTime(seconds));
            continue;
        }
        if (!isInt)
            return Fail("the DATA line's " + std::string(piece) +
                        " needs a key, \"=\" and a whole number");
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
    try {
        LoadAttributes(*data, attributes);
    } catch (const std::exception& e) {
        return Fail("the attributes do not decode: " + Describe(e));
    }

    {
        CollectedMessages messages;
        if (!data->Import(m_file))
            return Fail(messages.Count() ? messages.Last()
                                         : "the data set's text could not be read");
    }

    CString line;
    while (true) {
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
        data->AddChild(function.release());
    }
    m_result.object = std::move(data);
    return true;
}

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
            for (std::string_view piece : pieces) {
                double value = 0.0;
                if (!ParseNumber(piece, value))
                    return Fail(keyword + " holds " + Quoted(piece) + ", which is not a number");
                out->push_back(value);
            }
            return true;
        };
        auto names = [&](std::optional<std::vector<CString>>& out, bool allowed) {
            if (!allowed)
                return Fail(keyword + " does not belong to a " + kind.cls->m_lpszClassName +
                            (inDataSet ? " in a data set" : ""));
            if (out)
                return Fail(keyword + " appears twice");
            out.emplace();
            for (std::string_view piece : pieces)
                out->push_back(CString(piece));
            return true;
        };
        const bool ownNames = kind.ownsTables || !inDataSet;
        bool ok = true;
        if (keyword == "BANDS") {
            ok = numbers(spec.bands);
        } else if (keyword == "VALUES") {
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
            ok = names(spec.cols, kind.tables == Tables::matrix && ownNames && !spec.colsAreRows);
        } else if (keyword == "COLUMNS=ROWS" && pieces.empty()) {
            if (!kind.ownsTables || kind.tables != Tables::matrix || spec.cols)
                return Fail("COLUMNS=ROWS belongs only once to a CQoUnfixMatFunc without COLUMNS");
            spec.colsAreRows = true;
        } else if (keyword == "CAVITY") {
            if (kind.cavities == 0 || int(pieces.size()) != kind.cavities)
                return Fail("CAVITY needs " + std::to_string(kind.cavities) + " names for a " +
                            kind.cls->m_lpszClassName);
            for (std::string_view piece : pieces)
                spec.cavities.push_back(CString(piece));
        } else if (keyword == "ATTRIBUTES") {
            if (!spec.attributes.empty())
                return Fail("ATTRIBUTES appears twice");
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

CQoFuncElement* Reader::Create(const FunctionSpec& spec, CQoData* data) {
    const unsigned bands = unsigned(spec.bands->size());
    const CRuntimeClass* cls = spec.kind->cls;
    auto owned = [](const std::optional<std::vector<CString>>& names) -> CQoSubsystemTable* {
        return names ? MakeTable(*names).release() : nullptr;
    };
    // A borrowed table: the data set's, or one the imported object keeps.
    auto borrowed = [&](const std::optional<std::vector<CString>>& names) -> CQoSubsystemTable* {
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
        CQoSubsystemTable* rows = borrowed(spec.rows);
        return new CQoMatFunc("", borrowed(spec.cols), rows, bands, data, -1);
    }
    // CQoUnfixMatFunc
    CQoSubsystemTable* rows = owned(spec.rows);
    CQoSubsystemTable* cols = spec.colsAreRows ? rows : owned(spec.cols);
    return new CQoUnfixMatFunc("", cols, rows, bands, data, -1);
}

bool Reader::ReadFunction(const std::vector<std::string_view>& pieces, CQoData* data,
                          std::unique_ptr<CQoFuncElement>& function) {
    FunctionSpec spec;
    if (pieces.size() < 2 || !(spec.kind = FindKind(pieces[1])))
        return Fail("the FUNCTION line must name a function class the text form knows "
                    "(CQoFunc, CQoVecFunc, CQoMatFunc, CQoClfFunc, ...)");
    for (std::size_t i = 2; i < pieces.size(); ++i) {
        const std::string_view piece = pieces[i];
        const std::size_t equals = piece.find('=');
        const std::string_view key = piece.substr(0, equals);
        int number = 0;
        if (equals == std::string_view::npos || !ParseInt(piece.substr(equals + 1), number))
            return Fail("the FUNCTION line's " + std::string(piece) +
                        " needs a key, \"=\" and a whole number");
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
    if (spec.values)
        for (unsigned i = 0; i < spec.values->size(); ++i)
            static_cast<CQoFunc&>(*function).DataValue(i) = (*spec.values)[i];
    try {
        LoadAttributes(*function, spec.attributes);
    } catch (const std::exception& e) {
        return Fail("the attributes do not decode: " + Describe(e));
    }
    {
        CollectedMessages messages;
        if (!function->Import(m_file))
            return Fail(messages.Count() ? messages.Last()
                                         : "the function's text is missing or malformed");
    }
    if (spec.id)
        function->SetID(*spec.id);
    function->CanEditName(spec.canEditName);
    function->CanDelete(spec.canDelete);
    function->CanChangeCalues(spec.canChangeValues);
    return true;
}

// --- writing files ----------------------------------------------------------------

mode_t TargetMode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteTextFile(const std::string& text, const std::string& path, std::string& error) {
    const std::optional<std::string> tempName = MakeTempFile(path, error);
    if (!tempName)
        return false;
    CToolTempFile temp(*tempName);
    {
        std::ofstream out(temp.Path(), std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            error = "cannot write " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (::chmod(temp.Path().c_str(), TargetMode(path)) != 0 ||
        std::rename(temp.Path().c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return false;
    }
    temp.Release();
    return true;
}

// The first child of two data sets whose archive forms differ, for the message
// of an export that would not come back exactly.
std::string FirstDifference(const CObject& original, const CObject& copy) {
    const auto* a = DYNAMIC_DOWNCAST(CMElement, const_cast<CObject*>(&original));
    const auto* b = DYNAMIC_DOWNCAST(CMElement, const_cast<CObject*>(&copy));
    if (!a || !b || a->GetChildCount() != b->GetChildCount())
        return {};
    for (int i = 0; i < a->GetChildCount(); ++i) {
        if (StoreBytes(a->GetChild(i)) != StoreBytes(b->GetChild(i)))
            return " (first in the function " + Quoted(a->GetChild(i)->GetName().view()) + ")";
    }
    return {};
}

} // namespace

bool ExportText(const CObject& object, std::string& text, std::string& error) {
    text.clear();
    error.clear();
    std::vector<BYTE> original;
    std::unique_ptr<CObject> copy;
    try {
        // The writer may give a function on its own names to write; it works
        // on a copy so that the caller's object stays as it is.
        CollectedMessages quiet;
        original = StoreBytes(&object);
        copy = LoadBytes(original);
    } catch (const std::exception& e) {
        error = "cannot copy the object: " + Describe(e);
        return false;
    }

    const std::optional<std::string> tempName = MakeTempFile("", error);
    if (!tempName)
        return false;
    CToolTempFile temp(*tempName);
    try {
        CStdioFile file(temp.Path().c_str(),
                        CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        Writer writer(file);
        if (!writer.Object(*copy, error))
            return false;
        file.Close();
    } catch (const std::exception& e) {
        error = "cannot write the text: " + Describe(e);
        return false;
    }

    // The text must bring back what it was written from.
    std::string readError;
    ImportedObject back = ImportTextFile(temp.Path(), readError);
    if (!back.object) {
        error = "the text form cannot hold this object: reading it back fails at " + readError;
        return false;
    }
    if (StoreBytes(back.object.get()) != original) {
        error =
            "the text form cannot hold this object exactly" + FirstDifference(*copy, *back.object);
        return false;
    }
    text = ReadWholeFile(temp.Path());
    return true;
}

ImportedObject ImportTextFile(const std::string& path, std::string& error) {
    error.clear();
    ImportedObject result;
    CountingFile file;
    CFileException openError;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::typeText, &openError)) {
        error = "cannot open " + path + ": " + Describe(openError) + " (" +
                std::strerror(int(openError.m_lOsError)) + ")";
        return result;
    }
    CollectedMessages quiet;
    Reader reader(file, result);
    bool ok = false;
    try {
        ok = reader.Read();
    } catch (const std::exception& e) {
        error = "line " + std::to_string(file.Line()) + ": " + Describe(e);
    }
    if (!ok) {
        if (error.empty())
            error = reader.Error();
        result.object.reset();
        result.tables.clear();
    }
    return result;
}

int RunExport(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err) {
    std::string output;
    std::vector<std::string> files;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size() && output.empty())
            output = std::string(args[++i]);
        else
            files.emplace_back(args[i]);
    }
    auto fail = [&err](const std::string& error) {
        err << "elemcore-tool: " << error << '\n';
        return 1;
    };
    if (files.size() != 1)
        return -1;

    std::string error;
    std::unique_ptr<CObject> object = LoadArchiveFile(files[0], error);
    if (!error.empty())
        return fail(error);
    if (!object)
        return fail(files[0] + " holds no object");
    std::string text;
    if (!ExportText(*object, text, error))
        return fail("cannot export " + files[0] + ": " + error);
    if (!output.empty())
        return WriteTextFile(text, output, error) ? 0 : fail(error);
    out << text;
    out.flush();
    return out ? 0 : fail("cannot write the output");
}

int RunImport(const std::vector<std::string_view>& args, std::ostream&, std::ostream& err) {
    if (args.size() != 3)
        return -1;
    const std::string input(args[1]);
    const std::string output(args[2]);
    std::string error;
    ImportedObject imported = ImportTextFile(input, error);
    if (!imported.object) {
        err << "elemcore-tool: cannot import " << input << ": " << error << '\n';
        return 1;
    }
    if (!StoreArchiveFile(imported.object.get(), output, error)) {
        err << "elemcore-tool: " << error << '\n';
        return 1;
    }
    return 0;
}

} // namespace elemcore_tool
