#pragma once
// A folder of the fuzzing process for the files one input becomes.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzzing {

inline const std::filesystem::path& Folder() {
    static const std::filesystem::path dir = [] {
        char pattern[] = "/tmp/fuzz-host-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return dir;
}

inline void Put(const std::string& name, const std::string& text) {
    std::ofstream(Folder() / name, std::ios::binary | std::ios::trunc) << text;
}

} // namespace fuzzing
