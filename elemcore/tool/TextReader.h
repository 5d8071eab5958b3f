#pragma once
// The lines of a text file as the tool's import reads them.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/CFile.h"

namespace elemcore_tool::text {

/// A line that the import refuses before anyone parses it; `line` is its
/// number from 1.
class LineError : public std::runtime_error {
public:
    LineError(int line, const std::string& what) : std::runtime_error(what), m_line(line) {}
    int Line() const { return m_line; }

private:
    int m_line;
};

/// A text file read line by line, for the library's Import functions and the
/// tool's own reader alike. ReadString throws LineError for a line longer
/// than kMaxLineBytes (so that a file without line ends, /dev/zero say, ends
/// the import instead of filling the memory), and for a line holding a NUL
/// byte or a carriage return other than the one before its line feed (the
/// data core would cut a name at the first or keep the second in it). Works
/// on pipes: the last line can be read again without seeking.
class TextLineFile : public CStdioFile {
public:
    TextLineFile() = default;
    ~TextLineFile() override;
    TextLineFile(const TextLineFile&) = delete;
    TextLineFile& operator=(const TextLineFile&) = delete;

    /// False, with errno set, when the file cannot be opened for reading.
    bool OpenForReading(const std::string& path);
    BOOL IsOpen() const override { return m_in != nullptr; }
    BOOL ReadString(CString& line) override;

    /// The last line read is read again by the next ReadString.
    void Unread();
    /// The number of the last line read (0 before the first).
    int Line() const { return m_line; }
    /// While set, every line read is also appended to `lines` with its
    /// number; null stops it.
    void Record(std::vector<std::pair<int, std::string>>* lines) { m_record = lines; }

private:
    std::FILE* m_in = nullptr;
    int m_line = 0;
    std::string m_last;
    bool m_lastRead = false;
    bool m_again = false;
    std::vector<std::pair<int, std::string>>* m_record = nullptr;
};

} // namespace elemcore_tool::text
