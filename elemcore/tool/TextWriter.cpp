// The export of the tool's text form: the writer of a data set or a function,
// and ExportText, which checks the text by reading it back.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "elemcore/data/CQoCavity2Func.h"
#include "elemcore/data/CQoCavityFunc.h"
#include "elemcore/data/CQoClfFunc.h"
#include "elemcore/data/CQoData.h"
#include "elemcore/data/CQoFunc.h"
#include "elemcore/data/CQoMatFunc.h"
#include "elemcore/data/CQoVecFunc.h"
#include "elemcore/tool/ExportImport.h"
#include "elemcore/tool/TextForm.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/CFile.h"
#include "platform/core/CTime.h"

namespace elemcore_tool {

namespace {

using namespace text;

// True when the text holds a carriage return or a line feed, either of which would end a line of
// the text form early; function names are checked only for these.
bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Subsystem and cavity names go into tab-separated lines, so a tab in one would also split a field
// and is refused along with line breaks.
bool HasTabOrLineBreak(std::string_view text) {
    return text.find_first_of("\t\r\n") != std::string_view::npos;
}

// A file of the temporary folder that the library's Export can write to and
// the reader read back; removed with the object.
class ScratchFile {
public:
    // The destructor removes the file only once Create has succeeded; a failed Create leaves
    // m_path empty, so nothing is unlinked.
    ScratchFile() = default;
    ~ScratchFile() {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Falls back to /tmp when the temporary folder cannot be found; on failure, error names the
    // folder and the errno text, and m_path stays empty.
    bool Create(std::string& error) {
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
        if (ec)
            folder = "/tmp";
        std::string pattern = (folder / "elemcore-text.XXXXXX").string();
        // mkstemp creates the file exclusively and rewrites the six Xs inside pattern itself, so
        // pattern becomes the path; the descriptor is closed because the writer and reader reopen
        // the file by path.
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) {
            error = "cannot create a temporary file in " + Escaped(folder.string()) + ": " +
                    std::strerror(errno);
            return false;
        }
        ::close(fd);
        m_path = pattern;
        return true;
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// Binary mode returns the bytes exactly as the writer left them, with no line-end translation.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes one object as lines of the text form, through Object only; m_positionTables owns the
// numbered name tables that PositionNames lends to functions as raw pointers, so they last as long
// as the writer.
class Writer {
public:
    explicit Writer(CStdioFile& file) : m_file(file) {}

    bool Object(CObject& object, std::string& error);

private:
    // Every line gets a single line feed; callers pass text without one.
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

// A null table passes; otherwise every name must be free of tabs and line breaks and must occur
// once, so the names A, B, A fail at index 2 with "appears twice in" where.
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

// The keyword followed by each name after a tab, so SUBSYSTEMS with names A and B gives
// "SUBSYSTEMS\tA\tB"; an empty table gives the bare keyword.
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
    // A count of 3 gives the names "1", "2", "3"; keep takes ownership, and the returned pointer
    // stays valid while keep holds the table, since moving a unique_ptr in the vector does not
    // move the table.
    auto table = std::make_unique<CQoSubsystemTable>();
    for (unsigned i = 1; i <= count; ++i)
        table->Add(std::to_string(i).c_str());
    keep.push_back(std::move(table));
    return keep.back().get();
}

// An object without attribute bytes gets no ATTRIBUTES line; the result is always true.
bool Writer::Attributes(const CObject& object) {
    const std::vector<BYTE> bytes = AttributeBytes(object);
    if (!bytes.empty())
        Line("ATTRIBUTES\t" + Hex(bytes));
    return true;
}

// The header comes first and END last; a data set writes its DATA line, attributes and its own
// Export output before one FUNCTION block per child, while a lone function writes just its block.
// On false the file is left partly written.
bool Writer::Object(CObject& object, std::string& error) {
    Line(kHeader);
    // Only the exact class CQoData is accepted; a subclass is refused by the check below.
    if (auto* data = DYNAMIC_DOWNCAST(CQoData, &object)) {
        if (data->GetRuntimeClass() != RUNTIME_CLASS(CQoData)) {
            error = std::string("objects of class ") + data->GetRuntimeClass()->m_lpszClassName +
                    " have no text form";
            return false;
        }
        for (CMElement* child : data->GetChildren()) {
            // Every child is checked before anything past the header is written, so an unsupported
            // child fails early; a null child is reported with an empty name and class "?".
            if (!child || !FindKind(child->GetRuntimeClass())) {
                error = "the child " + Quoted(child ? child->GetName().view() : "") + " of class " +
                        (child ? child->GetRuntimeClass()->m_lpszClassName : "?") +
                        " has no text form";
                return false;
            }
        }
        std::ostringstream line;
        // The flags are streamed as 0 or 1, since the stream has no boolalpha.
        line << "DATA\tCQoData\tid=" << data->GetID() << "\tcanEditName=" << data->CanEditName()
             << "\tcanDelete=" << data->CanDelete() << "\tmerge=" << data->GetMergeOrder()
             << "\tserial=" << data->GetSerialNumber()
             << "\tcreated=" << data->GetCreationTime().GetTime();
        Line(line.str());
        Attributes(*data);
        CollectedMessages messages;
        // When Export fails, the last collected message becomes the error, or a general one if
        // none was collected.
        if (!data->Export(m_file)) {
            error = messages.Count() ? messages.Last() : "the data set could not be written";
            return false;
        }
        // Each child passed the FindKind check above, which is what this cast relies on; passing
        // data tells Function the names belong to the data set.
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
    // Relies on the caller having found a kind for this class; both calls in Object do so first.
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

    // BANDS, and VALUES for kinds with values, each hold GetDataCount fields, so two points give
    // "BANDS\tx\ty".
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
        // A lone function whose kind shares tables but has none gets numbered names set on it, so
        // its text can name the subsystems; this changes the function, which is why ExportText
        // writes a copy.
        if (!data && !kind.ownsTables && !table && vector.GetSubsystemCount() > 0) {
            table = PositionNames(vector.GetSubsystemCount(), m_positionTables);
            vector.SetSubsystemTable(table);
        }
        if (!CheckNames(table, what, error))
            return false;
        // Names are written when the kind owns its tables or the function stands alone; inside a
        // data set, shared names get no line here.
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
        // COLUMNS=ROWS is written only when both pointers are the same table and the kind owns it;
        // a lone function sharing one table for both still gets a full COLUMNS line.
        if (kind.ownsTables || !data) {
            if (rows)
                Line(NamesLine("ROWS", *rows));
            if (cols && cols == rows && kind.ownsTables)
                Line("COLUMNS=ROWS");
            else if (cols)
                Line(NamesLine("COLUMNS", *cols));
        }
    }

    // A kind with one cavity reads it from CQoCavityFunc, otherwise each index k from
    // CQoCavity2Func; two cavities give "CAVITY\tfirst\tsecond".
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
    // The two subsystem names of a CLF function, k 0 and 1, are only checked here, not written on
    // a line of their own.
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

// The first child of two data sets whose archive forms differ, for the message
// of an export that would not come back exactly.
std::string FirstDifference(const CObject& original, const CObject& copy) {
    // Returns an empty string when either object is not an element or the child counts differ, and
    // also when every child's archive bytes match, leaving the message general.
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

// On success text holds the file content that was read back and found equal; on any failure text
// stays empty and error says why. The scratch file is removed on every return.
bool ExportText(const CObject& object, std::string& text, std::string& error) {
    text.clear();
    error.clear();
    std::vector<BYTE> original;
    std::unique_ptr<CObject> copy;
    try {
        // The writer may give a function on its own names to write; it works
        // on a copy so that the caller's object stays as it is.
        CollectedMessages quiet;
        // original is taken from the caller's object before the writer can change the copy, and
        // the read-back is compared with it rather than with the copy.
        original = StoreBytes(&object);
        copy = LoadBytes(original);
    } catch (const std::exception& e) {
        error = "cannot copy the object: " + Describe(e);
        return false;
    }

    ScratchFile temp;
    if (!temp.Create(error))
        return false;
    try {
        CStdioFile file(temp.Path().c_str(),
                        CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        Writer writer(file);
        if (!writer.Object(*copy, error))
            return false;
        // The file is closed before ImportTextFile opens the same path, so the whole text is there
        // to be read.
        file.Close();
    } catch (const std::exception& e) {
        error = "cannot write the text: " + Describe(e);
        return false;
    }

    // The text must bring back what it was written from.
    std::string readError;
    // readError carries the place where reading failed and is appended to the message below.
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
    // The text is taken from the file only after the round trip matched, so the caller gets the
    // exact bytes that were verified.
    text = ReadWholeFile(temp.Path());
    return true;
}

} // namespace elemcore_tool
