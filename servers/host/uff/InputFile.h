#pragma once
// Reading a file named by the user, line by line or byte by byte, with every
// size bounded. Part of the UFF library so that it stands alone; the CSV
// reader of the host uses it too.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vibrix {

/// A file that could not be read, with one line naming the file and the
/// reason ("data/floor.uff: not a regular file").
class InputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class InputFile {
public:
    /// Opens `path` for reading. Only a regular file is taken: a FIFO, a
    /// device, a socket or a folder is refused at once (it would block or
    /// never end), without reading from it. Throws InputError.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    /// The next line without its line feed (and a carriage return before
    /// it); false at the end of the file. A line longer than `limit` bytes
    /// throws InputError naming the line.
    bool ReadLine(std::string& line, std::size_t limit);
    /// Exactly `count` bytes into `out`; throws InputError when the file
    /// ends first.
    void ReadBytes(void* out, std::size_t count);
    /// Skips `count` bytes; throws InputError when the file ends first.
    void SkipBytes(std::uint64_t count);

    const std::string& Path() const { return m_path; }
    /// Number of the line ReadLine gave last, from 1.
    long LineNumber() const { return m_line; }
    std::uint64_t Size() const { return m_size; }

private:
    bool Fill();

    std::string m_path;
    int m_fd = -1;
    std::uint64_t m_size = 0;
    char m_buffer[1 << 16];
    std::size_t m_begin = 0, m_end = 0;
    bool m_eof = false;
    long m_line = 0;
};

} // namespace vibrix
