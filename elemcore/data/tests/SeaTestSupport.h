#pragma once
// Helpers of the SEA function tests: archive bytes spelled out by hand,
// store and load through memory files, and text files for the text form.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/CObject.h"

namespace sea_test {

using ByteVector = std::vector<BYTE>;

class Bytes {
public:
    Bytes& U8(BYTE v) {
        m_bytes.push_back(v);
        return *this;
    }
    Bytes& U16(WORD v) { return U8(BYTE(v & 0xFF)).U8(BYTE(v >> 8)); }
    Bytes& I32(std::int32_t v) {
        const auto u = static_cast<std::uint32_t>(v);
        return U16(WORD(u & 0xFFFF)).U16(WORD(u >> 16));
    }
    Bytes& F64(double v) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i)
            U8(BYTE(bits >> (8 * i)));
        return *this;
    }
    /// A string below 255 bytes: one length byte, then the bytes.
    Bytes& Str(std::string_view s) {
        U8(BYTE(s.size()));
        for (char c : s)
            U8(BYTE(c));
        return *this;
    }
    Bytes& NewClass(WORD schema, std::string_view name) {
        U16(0xFFFF).U16(schema).U16(WORD(name.size()));
        for (char c : name)
            U8(BYTE(c));
        return *this;
    }
    Bytes& Append(const ByteVector& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const ByteVector& get() const { return m_bytes; }

private:
    ByteVector m_bytes;
};

/// Writes `object` with its own Serialize (no class tag).
template <class T> ByteVector StoreFields(T& object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    object.Serialize(ar);
    ar.Close();
    return file.GetBytes();
}

inline ByteVector StoreObject(const CObject* object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(object);
    ar.Close();
    return file.GetBytes();
}

/// Reads one object reference that must be a `T`; the caller owns it.
/// Throws what loading throws; fails the test when bytes are left over.
template <class T> std::unique_ptr<T> LoadObject(const ByteVector& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<T> object;
    try {
        object.reset(static_cast<T*>(ar.ReadObject(T::GetThisClass())));
    } catch (...) {
        ar.Abort();
        throw;
    }
    EXPECT_EQ(ar.GetBytesLeft(), 0u) << "loading left bytes unread";
    ar.Close();
    return object;
}

inline std::uint64_t Bits(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

/// A file in the test's temporary folder, removed when the object goes.
class TempFile {
public:
    TempFile() {
        std::string pattern = ::testing::TempDir() + "sea-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        EXPECT_GE(fd, 0) << "cannot create a temporary file";
        if (fd >= 0)
            ::close(fd);
        m_path = pattern;
    }
    ~TempFile() { ::unlink(m_path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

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

/// What `Export` of `object` writes, and its result in `result`.
template <class T> std::string ExportText(T& object, int* result = nullptr) {
    TempFile temp;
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

/// `Import` of `object` from a file holding `text`.
template <class T> int ImportText(T& object, const std::string& text) {
    TempFile temp;
    temp.Write(text);
    CStdioFile file(temp.Path().c_str(), CFile::modeRead | CFile::typeText);
    return object.Import(file);
}

} // namespace sea_test
