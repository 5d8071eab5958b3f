#pragma once
// Helpers of the data set tests: text files in a temporary folder for the
// text form, and bit-exact comparison of doubles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/core/CFile.h"

inline std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

/// A file in the test's temporary folder, removed when the object goes.
class TempTextFile {
public:
    TempTextFile() {
        std::string pattern = ::testing::TempDir() + "dataset-XXXXXX";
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

    void Write(const std::string& text) const {
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    std::string Read() const {
        std::ifstream in(m_path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::string m_path;
};

/// Runs `exporter` on a text file opened for writing and returns what it wrote.
template <class F> std::string ExportText(F exporter, int* result = nullptr) {
    TempTextFile temp;
    {
        CStdioFile file(temp.Path().c_str(),
                        CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        const int r = exporter(file);
        if (result)
            *result = r;
        file.Close();
    }
    return temp.Read();
}

/// Runs `importer` on a text file holding `text` and returns its result.
template <class F> int ImportText(const std::string& text, F importer) {
    TempTextFile temp;
    temp.Write(text);
    CStdioFile file(temp.Path().c_str(), CFile::modeRead | CFile::typeText);
    return importer(file);
}
