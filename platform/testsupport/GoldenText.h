#pragma once
// Comparing a text a test produced with a golden file kept beside the test.
// With TROV_UPDATE_GOLDEN=1 in the environment the file is written instead
// (to capture a recording once, from code known to be right) and the
// comparison passes; review the change before committing it.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

/// The golden file's text, or "" when it cannot be read.
inline std::string ReadGolden(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The golden text to compare `actual` with: the file's, or `actual` itself
/// after writing it when the update is asked for.
inline std::string GoldenFor(const std::string& path, const std::string& actual) {
    const char* update = std::getenv("TROV_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << actual;
        return actual;
    }
    return ReadGolden(path);
}

} // namespace testsupport
