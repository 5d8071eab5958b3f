#pragma once
// Helpers of the function tests: subsystem tables, a byte builder for the
// archive form, store/load through memory files, text files in a temporary
// folder and bit-exact comparison of doubles.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/CObject.h"

namespace functest {

/// A new table holding `names`; the caller owns it.
inline CQoSubsystemTable* NewTable(std::initializer_list<const char*> names) {
    auto* table = new CQoSubsystemTable;
    for (const char* name : names)
        table->Add(name);
    return table;
}

inline std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

/// Spells the archive form out by hand.
class Bytes {
public:
    Bytes& U8(BYTE v) {
        m_bytes.push_back(v);
        return *this;
    }
    Bytes& U16(WORD v) { return U8(BYTE(v & 0xFF)).U8(BYTE(v >> 8)); }
    Bytes& I32(std::int32_t v) { return Le(static_cast<std::uint32_t>(v), 4); }
    Bytes& F64(double v) { return Le(Bits(v), 8); }
    /// A string below 255 bytes: one length byte, then the bytes.
    Bytes& Str(std::string_view s) {
        U8(BYTE(s.size()));
        for (char c : s)
            U8(BYTE(c));
        return *this;
    }
    /// A new-class tag: 0xFFFF, the schema WORD, the name length WORD, the name.
    Bytes& NewClass(WORD schema, std::string_view name) {
        U16(0xFFFF).U16(schema).U16(WORD(name.size()));
        for (char c : name)
            U8(BYTE(c));
        return *this;
    }
    /// The portions every function starts with: element (no children),
    /// table data (not changeable, no attributes), band count and frequencies.
    Bytes& FuncHead(std::string_view name, int id, std::initializer_list<double> bands) {
        U8(0x65).Str(name).I32(id).I32(0).I32(0).I32(0);
        U8(0x65).I32(0).U8(0).I32(0);
        U8(0x65).I32(int(bands.size()));
        for (double f : bands)
            F64(f);
        return *this;
    }
    const std::vector<BYTE>& get() const { return m_bytes; }

private:
    Bytes& Le(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i)
            U8(BYTE(v >> (8 * i)));
        return *this;
    }
    std::vector<BYTE> m_bytes;
};

inline std::vector<BYTE> StoreObject(const CObject* object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(object);
    ar.Close();
    return file.GetBytes();
}

/// Reads one object of class `T` (or derived); the caller owns it. Fails the
/// test when bytes are left unread. Throws what loading throws.
template <class T> std::unique_ptr<T> LoadObject(const std::vector<BYTE>& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<T> object(static_cast<T*>(ar.ReadObject(T::GetThisClass())));
    EXPECT_EQ(ar.GetBytesLeft(), 0u) << "loading left bytes unread";
    ar.Close();
    return object;
}

/// What a clipboard operation writes, as text.
template <class F> std::string ClipboardText(F copy) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    copy(ar);
    ar.Close();
    const std::vector<BYTE> bytes = file.GetBytes();
    return std::string(bytes.begin(), bytes.end());
}

/// Runs `paste` on an archive that reads `text`.
template <class F> void PasteText(const std::string& text, F paste) {
    CMemFile file(reinterpret_cast<const BYTE*>(text.data()), text.size());
    CArchive ar(&file, CArchive::load);
    paste(ar);
    ar.Close();
}

/// A file in the test's temporary folder, removed when the object goes.
class TempTextFile {
public:
    TempTextFile() {
        std::string pattern = ::testing::TempDir() + "funcs-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        EXPECT_GE(fd, 0) << "cannot create a temporary file";
        if (fd >= 0)
            ::close(fd);
        m_path = pattern;
    }
    ~TempTextFile() { ::unlink(m_path.c_str()); }
    TempTextFile(const TempTextFile&) = delete;
    TempTextFile& operator=(const TempTextFile&) = delete;

    const char* Path() const { return m_path.c_str(); }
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

/// Runs `exporter` on a text file and returns what it wrote; its result goes
/// to `result`.
template <class F> std::string ExportText(F exporter, int& result) {
    TempTextFile temp;
    {
        CStdioFile file(temp.Path(), CFile::modeCreate | CFile::modeWrite | CFile::typeText);
        result = exporter(file);
        file.Close();
    }
    return temp.Read();
}

/// Runs `importer` on a text file holding `text` and returns its result.
template <class F> int ImportText(const std::string& text, F importer) {
    TempTextFile temp;
    temp.Write(text);
    CStdioFile file(temp.Path(), CFile::modeRead | CFile::typeText);
    return importer(file);
}

} // namespace functest
