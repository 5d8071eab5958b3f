// libFuzzer entry for the CSV folder: the input, cut at form feeds, becomes
// experiments.csv, energies.csv and velocity.csv beside a fixed project.json;
// the import either reads it or ends in ProjectError.
#include <cstdint>
#include <string>

#include "servers/host/CsvExchange.h"
#include "servers/host/tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The lambda runs on the first call only, so project.json is written once per process and
    // every later input reuses it from the shared folder.
    static const bool ready = [] {
        fuzzing::Put("project.json",
                     R"({"format": "vibrix-project", "version": 1,
                         "bands": {"type": "octave", "start": 125, "end": 4000},
                         "subsystems": [{"name": "Panel1", "kind": "structure", "mass": 6},
                                        {"name": "Cabin", "kind": "cavity", "volume": 3.2}],
                         "junctions": [["Panel1", "Cabin"]], "targets": ["Cabin"],
                         "mainTarget": "Cabin", "inputs": {"front": ["Panel1"], "rear": [],
                         "center": [], "sensor": ["Panel1"]}})");
        return true;
    }();
    (void)ready;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const char* names[3] = {"experiments.csv", "energies.csv", "velocity.csv"};
    std::size_t from = 0;
    for (int i = 0; i < 3; ++i) {
        // Only the first two pieces end at a form feed, and the third takes the rest: "a\fb\fc\fd"
        // gives "a", "b" and "c\fd".
        const std::size_t cut = i < 2 ? input.find('\f', from) : std::string::npos;
        // With fewer form feeds, from stays at input.size(), so "abc" writes "abc" and then two
        // empty files.
        fuzzing::Put(names[i],
                     input.substr(std::min(from, input.size()),
                                  cut == std::string::npos ? std::string::npos : cut - from));
        from = cut == std::string::npos ? input.size() : cut + 1;
    }
    try {
        // A ProjectError counts as a handled outcome; any other exception reaches the fuzzer.
        vibrix::ImportCsv(fuzzing::Folder().string());
    } catch (const vibrix::ProjectError&) {
    }
    return 0;
}
