// libFuzzer entry for the archive loader: any bytes must either load or end
// in CArchiveException. What loads must store, reload and store again to the
// same bytes, and must dump without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include "elemcore/tool/Dump.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/ui/UiServices.h"

namespace {

std::vector<BYTE> Store(const CObject* object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(object);
    ar.Close();
    return file.GetBytes();
}

std::unique_ptr<CObject> Load(const BYTE* data, std::size_t size) {
    CMemFile file(data, size);
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CObject> object(ar.ReadObject(nullptr));
    ar.Close();
    return object;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static CRecordingUserInterface ui;
    static CUserInterfaceScope scope(ui);
    ui.m_messages.clear();

    std::unique_ptr<CObject> object;
    try {
        object = Load(data, size);
    } catch (const CArchiveException&) {
        return 0;
    }

    const std::vector<BYTE> first = Store(object.get());
    std::unique_ptr<CObject> again = Load(first.data(), first.size());
    if (Store(again.get()) != first)
        std::abort();

    std::ostringstream out;
    elemcore_tool::DumpJson(object.get(), out);
    elemcore_tool::DumpSummary(object.get(), out);
    return 0;
}
