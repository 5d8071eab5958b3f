#pragma once
// Text files for the tests of the text forms: the classes export to and
// import from a CStdioFile, so a test goes through a real file in the
// test's temporary folder and compares what is in it byte for byte.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/core/CFile.h"

namespace testsupport {

/// The bytes of the file at `path`; empty when it cannot be read.
inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// Replaces the file at `path` with exactly `text` (no line-end translation).
inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

/// A new empty file in the test's temporary folder, removed when the object
/// goes. A file that cannot be made fails the test.
class TempTextFile {
public:
    TempTextFile() {
        std::string pattern = ::testing::TempDir() + "elemcore-text-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        EXPECT_GE(fd, 0) << "cannot create a temporary file";
        if (fd >= 0)
            ::close(fd);
        m_path = pattern;
    }
    ~TempTextFile() { ::unlink(m_path.c_str()); }
    TempTextFile(const TempTextFile&) = delete;
    TempTextFile& operator=(const TempTextFile&) = delete;

    const std::string& Path() const { return m_path; }
    void Write(const std::string& text) const { WriteText(m_path, text); }
    std::string Read() const { return ReadText(m_path); }

private:
    std::string m_path;
};

/// What `object.Export` writes to a text file; its result goes to `result`
/// when one is given. The file is closed before it is read, so buffered text
/// counts.
template <class T> std::string ExportText(T& object, int* result = nullptr) {
    TempTextFile temp;
    {
        CStdioFile file(temp.Path().c_str(),
                        CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        const int r = object.Export(file);
        if (result)
            *result = r;
        file.Close();
    }
    return temp.Read();
}

/// The result of `object.Import` from a text file holding `text`.
template <class T> int ImportText(T& object, const std::string& text) {
    TempTextFile temp;
    temp.Write(text);
    CStdioFile file(temp.Path().c_str(), CFile::modeRead | CFile::typeText);
    return object.Import(file);
}

} // namespace testsupport
