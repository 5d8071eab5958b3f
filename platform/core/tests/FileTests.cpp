/*
 * Tests the file classes on temporary files and in memory. CStdioFile reads lines ending in LF or
 * CRLF and writes text unchanged; CFile reports a missing file both through Open and by an
 * exception, and seeks, reads, truncates and removes; CMemFile grows on write and can view caller
 * bytes read-only. WriteRaw puts exact bytes on disk through stdio, so each case controls its
 * input.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/core/CFile.h"

namespace {

// CTest runs the cases of one program side by side: each process gets names
// of its own.
std::string TempPath(const char* name) {
    return ::testing::TempDir() + std::to_string(::getpid()) + "-" + name;
}

void WriteRaw(const std::string& path, const std::string& bytes) {
    // Binary mode, so the bytes reach the disk without line-end changes; the ASSERT leaves only
    // this helper, not the test.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace

TEST(AStdioFile, ReadsLinesEndingInCrLfOrLf) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"mixed ends", "one\r\ntwo\nthree", {"one", "two", "three"}},
        {"final end", "a\n", {"a"}},
        {"empty lines", "\n\r\n", {"", ""}},
        {"lone CR stays", "a\rb\n", {"a\rb"}},
        {"empty file", "", {}},
        {"UTF-8 text", "\xE6\x9D\xBF\r\n", {"\xE6\x9D\xBF"}},
    };
    std::string path = TempPath("stdio_lines.txt");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same path is rewritten for each case before a new CStdioFile opens it.
        WriteRaw(path, c.bytes);
        CStdioFile file(path.c_str(), CFile::modeRead | CFile::typeText);
        std::vector<std::string> lines;
        CString line;
        while (file.ReadString(line))
            lines.push_back(line.str());
        EXPECT_EQ(lines, c.lines);
        // Once ReadString returns false, the line is left empty.
        EXPECT_TRUE(line.IsEmpty());
    }
    CFile::Remove(path.c_str());
}

TEST(AStdioFile, WritesTextAsItIs) {
    std::string path = TempPath("stdio_write.txt");
    {
        CStdioFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        file.WriteString("a\n");
        file.WriteString("b\n");
        // Text mode adds no CR, so two 2-byte strings give a length of 4.
        EXPECT_EQ(file.GetLength(), 4u);
    }
    CStdioFile in(path.c_str(), CFile::modeRead);
    char buf[8] = {};
    EXPECT_EQ(in.Read(buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "a\nb\n");
    in.Close();
    CFile::Remove(path.c_str());
}

TEST(AFile, ReportsAMissingFileThroughOpenAndTheConstructor) {
    std::string path = TempPath("no_such_dir/none.bin");
    CFile file;
    CFileException error;
    // Open returns false, fills the caller's error and leaves the file closed; the constructor
    // throws the same cause with the file name in the message.
    EXPECT_FALSE(file.Open(path.c_str(), CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_FALSE(file.IsOpen());
    try {
        CFile f2(path.c_str(), CFile::modeRead);
        FAIL();
    } catch (const CFileException& e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
        EXPECT_NE(std::string(e.what()).find("none.bin"), std::string::npos);
    }
}

TEST(AFile, ReadsWritesSeeksAndTruncates) {
    std::string path = TempPath("file_rw.bin");
    CFile file(path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    file.Write("abcdef", 6);
    EXPECT_EQ(file.GetLength(), 6u);
    EXPECT_EQ(file.Seek(2, CFile::begin), 2u);
    char buf[8] = {};
    // From position 2 in a six-byte file only 4 of the 8 requested bytes come back.
    EXPECT_EQ(file.Read(buf, 8), 4u);
    EXPECT_STREQ(buf, "cdef");
    file.SetLength(3);
    EXPECT_EQ(file.GetLength(), 3u);
    EXPECT_EQ(file.SeekToEnd(), 3u);
    file.Close();
    // Without modeNoTruncate, creating empties the file.
    CFile again(path.c_str(), CFile::modeCreate | CFile::modeWrite | CFile::modeNoTruncate);
    EXPECT_EQ(again.GetLength(), 3u);
    again.Close();
    CFile::Remove(path.c_str());
    // The file is already gone, so a second Remove throws.
    EXPECT_THROW(CFile::Remove(path.c_str()), CFileException);
}

TEST(AMemFile, GrowsOnWriteAndReadsShortAtTheEnd) {
    CMemFile file(16);
    std::string data(100, 'x');
    file.Write(data.data(), UINT(data.size()));
    EXPECT_EQ(file.GetLength(), 100u);
    // Ten before the end of 100 bytes is position 90, so the first read returns 10 and the next 0.
    file.Seek(-10, CFile::end);
    char buf[32];
    EXPECT_EQ(file.Read(buf, 32), 10u);
    EXPECT_EQ(file.Read(buf, 32), 0u);
    // A write past the end fills the gap with zeros.
    file.Seek(105, CFile::begin);
    file.Write("y", 1);
    EXPECT_EQ(file.GetLength(), 106u);
    std::vector<BYTE> bytes = file.GetBytes();
    EXPECT_EQ(bytes[100], 0);
    EXPECT_EQ(bytes[105], 'y');
    // A position before the start throws.
    EXPECT_THROW(file.Seek(-1, CFile::begin), CFileException);
    file.SetLength(2);
    EXPECT_EQ(file.GetLength(), 2u);
}

TEST(AMemFile, ViewsCallerBytesReadOnly) {
    const BYTE data[] = {1, 2, 3};
    CMemFile file(data, sizeof data);
    BYTE buf[4] = {};
    EXPECT_EQ(file.Read(buf, 4), 3u);
    EXPECT_EQ(buf[2], 3);
    // GetData returns the caller's own pointer, showing the file views the bytes rather than
    // copying them, and a write to the view throws.
    EXPECT_EQ(file.GetData(), data);
    EXPECT_THROW(file.Write(buf, 1), CFileException);
}
