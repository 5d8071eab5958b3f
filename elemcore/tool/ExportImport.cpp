// The export and import commands of elemcore-tool.
#include "elemcore/tool/ExportImport.h"

#include <ostream>

#include "elemcore/tool/ElemcoreTool.h"
#include "elemcore/tool/TextForm.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/CFile.h"

namespace elemcore_tool {

// Arguments are taken in order. The first "-o" that has an argument after it takes that argument
// as OUT. Any other argument, including a second or trailing "-o", counts as a file. So "export -o
// a -o b" gives the files "-o" and "b", which is bad usage.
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
    // Exactly one archive must remain. The -1 leaves the usage message to the caller.
    if (files.size() != 1)
        return -1;

    std::string error;
    std::unique_ptr<CObject> object = LoadArchiveFile(files[0], error);
    // The error is checked before the object: a failed load also gives null, so a null object with
    // an empty error means the file holds a null reference.
    if (!error.empty())
        return fail(error);
    if (!object)
        return fail("cannot export " + text::Escaped(files[0]) + ": the file holds no object");
    std::string text;
    if (!ExportText(*object, text, error))
        return fail("cannot export " + text::Escaped(files[0]) + ": " + error);
    // With OUT the text goes through SaveFile, so OUT keeps its old bytes when any step fails.
    if (!output.empty()) {
        const bool saved = SaveFile(
            output, [&text](CFile& file) { file.Write(text.data(), UINT(text.size())); }, error);
        return saved ? 0 : fail(error);
    }
    out << text;
    // The flush comes before the stream state is tested, so a write that fails on a pipe or a full
    // disk turns into status 1.
    out.flush();
    return out ? 0 : fail("cannot write the standard output");
}

int RunImport(const std::vector<std::string_view>& args, std::ostream&, std::ostream& err) {
    if (args.size() != 3)
        return -1;
    const std::string input(args[1]);
    const std::string output(args[2]);
    std::string error;
    ImportedObject imported = ImportTextFile(input, error);
    if (!imported.object) {
        // A file that cannot be read is named in the reader's sentence
        // already; a fault inside it is named by its line.
        if (imported.unreadable)
            err << "elemcore-tool: " << error << '\n';
        else
            err << "elemcore-tool: cannot import " << text::Escaped(input) << ": " << error << '\n';
        return 1;
    }
    // `imported` lives until the return, so the tables a lone vector or matrix function borrows
    // stay alive while it is stored.
    if (!StoreArchiveFile(imported.object.get(), output, error)) {
        err << "elemcore-tool: " << error << '\n';
        return 1;
    }
    return 0;
}

} // namespace elemcore_tool
