#pragma once
// Archive helpers of the attribute tests: a builder that spells the archive
// form out by hand, and store/load through memory files that also check that
// loading consumed every byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "elemcore/values/CQoStdData.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/CObject.h"

class ArchiveBytes {
public:
    ArchiveBytes& U8(BYTE v) {
        m_bytes.push_back(v);
        return *this;
    }
    ArchiveBytes& U16(WORD v) { return U8(BYTE(v & 0xFF)).U8(BYTE(v >> 8)); }
    ArchiveBytes& I32(std::int32_t v) { return Le(static_cast<std::uint32_t>(v), 4); }
    ArchiveBytes& I64(std::int64_t v) { return Le(static_cast<std::uint64_t>(v), 8); }
    ArchiveBytes& F64(double v) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        return Le(bits, 8);
    }
    /// A string below 255 bytes: one length byte, then the bytes as given.
    ArchiveBytes& Str(std::string_view s) {
        U8(BYTE(s.size()));
        return Ascii(s);
    }
    /// A new-class tag: 0xFFFF, the schema WORD, the name length WORD, the name.
    ArchiveBytes& NewClass(WORD schema, std::string_view name) {
        U16(0xFFFF).U16(schema).U16(WORD(name.size()));
        return Ascii(name);
    }
    ArchiveBytes& Append(const std::vector<BYTE>& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const std::vector<BYTE>& get() const { return m_bytes; }

private:
    ArchiveBytes& Le(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i)
            U8(BYTE(v >> (8 * i)));
        return *this;
    }
    ArchiveBytes& Ascii(std::string_view s) {
        for (char c : s)
            U8(BYTE(c));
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

/// Reads one object reference that must be a `T`; the caller owns the
/// result. Fails the test when bytes are left over.
template <class T> std::unique_ptr<T> LoadObject(const std::vector<BYTE>& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<T> object(static_cast<T*>(ar.ReadObject(T::GetThisClass())));
    EXPECT_EQ(ar.GetBytesLeft(), 0u) << "loading left bytes unread";
    ar.Close();
    return object;
}

/// Writes `object` with its own Serialize (no class tag).
template <class T> std::vector<BYTE> StoreFields(T& object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    object.Serialize(ar);
    ar.Close();
    return file.GetBytes();
}

/// Reads into `object` with its own Serialize; throws as Serialize does.
template <class T> void LoadFields(T& object, const std::vector<BYTE>& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    try {
        object.Serialize(ar);
    } catch (...) {
        ar.Abort();
        throw;
    }
    EXPECT_EQ(ar.GetBytesLeft(), 0u) << "loading left bytes unread";
    ar.Close();
}

/// An attribute that counts its live instances, so that tests see whether
/// a failed load freed everything it had read. Each test program that uses
/// it has IMPLEMENT_SERIAL(CCountedStdData, CQoStdData, VERSIONABLE_SCHEMA | 0)
/// in one of its files.
class CCountedStdData : public CQoStdData {
    DECLARE_SERIAL(CCountedStdData)
public:
    explicit CCountedStdData(int id = 0) : CQoStdData(id) { ++s_live; }
    ~CCountedStdData() override { --s_live; }
    int IsSerializable() const override { return TRUE; }
    static inline int s_live = 0;
};
