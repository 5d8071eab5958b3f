// libFuzzer entry for the UFF map: the input is map.json beside two small
// universal files; the import either reads it or ends in ProjectError.
#include <complex>
#include <cstdint>
#include <string>

#include "servers/host/UffImport.h"
#include "servers/host/tests/fuzz/FuzzFolder.h"
#include "servers/testsupport/UffWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        std::string text;
        for (int ref : {1, 2})
            for (int resp : {1, 2, 3}) {
                testsupport::UffFunction f;
                f.referenceNode = ref;
                f.responseNode = resp;
                f.start = 80.0;
                f.step = 10.0;
                for (int i = 0; i < 20; ++i)
                    f.y.emplace_back(ref == resp ? 1e-3 : 1e-4, 1e-5 * i);
                text += ref == 1 ? testsupport::UffAscii(f) : testsupport::UffBinary(f);
            }
        fuzzing::Put("a.uff", text);
        return true;
    }();
    (void)ready;
    fuzzing::Put("map.json", std::string(reinterpret_cast<const char*>(data), size));
    try {
        vibrix::ImportUff((fuzzing::Folder() / "map.json").string());
    } catch (const vibrix::ProjectError&) {
    }
    return 0;
}
