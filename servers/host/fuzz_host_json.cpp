// libFuzzer entry for the host's JSON form: any text must either become a
// project or end in ProjectError. What is read must build a tree that reads
// back, and write JSON that reads back to the same JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "elemcore/tree/CMElement.h"
#include "servers/host/VibrixProject.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    vibrix::Project project;
    try {
        project = vibrix::ReadJson(text);
    } catch (const vibrix::ProjectError&) {
        return 0;
    }
    const std::string first = vibrix::WriteJson(vibrix::ReadTree(*vibrix::BuildTree(project)));
    if (vibrix::WriteJson(vibrix::ReadJson(first)) != first)
        std::abort();
    return 0;
}
