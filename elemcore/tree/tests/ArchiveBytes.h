#pragma once
// Helpers of the archive tests: a byte builder that spells the archive form
// out by hand, and store/load through memory files.
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/CObject.h"

class Bytes {
public:
    Bytes& U8(BYTE v) {
        m_bytes.push_back(v);
        return *this;
    }
    Bytes& U16(WORD v) { return U8(BYTE(v & 0xFF)).U8(BYTE(v >> 8)); }
    Bytes& I32(std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        return U16(WORD(u & 0xFFFF)).U16(WORD(u >> 16));
    }
    /// A string below 255 bytes: one length byte, then the bytes as given.
    Bytes& Str(std::string_view s) {
        U8(BYTE(s.size()));
        for (char c : s)
            U8(BYTE(c));
        return *this;
    }
    /// `n` zero bytes, so that a count check does not fail before the case under test.
    Bytes& Pad(int n) {
        m_bytes.insert(m_bytes.end(), std::size_t(n), BYTE(0));
        return *this;
    }
    Bytes& Raw(std::initializer_list<BYTE> bytes) {
        m_bytes.insert(m_bytes.end(), bytes);
        return *this;
    }
    /// A new-class tag: 0xFFFF, the schema WORD, the name length WORD, the name.
    Bytes& NewClass(WORD schema, std::string_view name) {
        U16(0xFFFF).U16(schema).U16(WORD(name.size()));
        for (char c : name)
            U8(BYTE(c));
        return *this;
    }
    /// The element fields after the class tag, with the level marker.
    Bytes& Element(std::string_view name, int id, int childCount, int canEdit = 0,
                   int canDelete = 0) {
        return U8(0x65).Str(name).I32(id).I32(childCount).I32(canEdit).I32(canDelete);
    }
    const std::vector<BYTE>& get() const { return m_bytes; }

private:
    std::vector<BYTE> m_bytes;
};

inline std::vector<BYTE> StoreObject(const CObject* object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(object);
    ar.Close();
    return file.GetBytes();
}

/// Reads one object reference of `cls` (or derived); the caller owns it.
template <class T> std::unique_ptr<T> LoadObject(const std::vector<BYTE>& bytes) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    CObject* object = ar.ReadObject(T::GetThisClass());
    ar.Close();
    return std::unique_ptr<T>(static_cast<T*>(object));
}
