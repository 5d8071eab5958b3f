// libFuzzer entry for the text import: any bytes must either import or give
// one line of error without control characters (raw input is quoted
// escaped). What imports must store and load again, and its export must
// neither crash nor, when it succeeds, give a text that imports to other
// bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "elemcore/tool/ExportImport.h"
#include "elemcore/tool/TextForm.h"
#include "platform/ui/UiServices.h"

namespace {

// A file in memory that the import opens by name.
class MemoryFile {
public:
    MemoryFile() : m_fd(::memfd_create("fuzz-import", 0)) {
        if (m_fd < 0)
            std::abort();
        m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~MemoryFile() { ::close(m_fd); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& Fill(const std::uint8_t* data, std::size_t size) {
        if (::ftruncate(m_fd, 0) != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
            std::abort();
        for (std::size_t done = 0; done < size;) {
            const ssize_t n = ::write(m_fd, data + done, size - done);
            if (n <= 0)
                std::abort();
            done += std::size_t(n);
        }
        return m_path;
    }

private:
    int m_fd;
    std::string m_path;
};

bool IsOneCleanLine(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return !text.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CRecordingUserInterface ui;
    static CUserInterfaceScope scope(ui);
    static MemoryFile input;
    static MemoryFile again;
    ui.m_messages.clear();

    std::string error;
    elemcore_tool::ImportedObject imported =
        elemcore_tool::ImportTextFile(input.Fill(data, size), error);
    if (!imported.object) {
        if (!IsOneCleanLine(error))
            std::abort();
        return 0;
    }
    const std::vector<BYTE> bytes = elemcore_tool::text::StoreBytes(imported.object.get());
    elemcore_tool::text::LoadBytes(bytes);

    std::string text;
    if (!elemcore_tool::ExportText(*imported.object, text, error)) {
        if (!IsOneCleanLine(error))
            std::abort();
        return 0;
    }
    elemcore_tool::ImportedObject back = elemcore_tool::ImportTextFile(
        again.Fill(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), error);
    if (!back.object || elemcore_tool::text::StoreBytes(back.object.get()) != bytes)
        std::abort();
    return 0;
}
