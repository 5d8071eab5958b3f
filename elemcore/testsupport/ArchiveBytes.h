#pragma once
// The archive form spelled out by hand, and objects stored and loaded
// through memory files. A test states the exact bytes a class writes, or the
// hostile bytes it must refuse, instead of trusting the writer to check the
// reader.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "elemcore/testsupport/BitExact.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/CObject.h"

namespace testsupport {

using ByteVector = std::vector<BYTE>;

/// Builds archive bytes in the archive's own widths and byte order (little
/// endian, whatever the machine). Every call appends and returns the builder.
class ArchiveBytes {
public:
    ArchiveBytes& U8(BYTE v) {
        m_bytes.push_back(v);
        return *this;
    }
    ArchiveBytes& U16(WORD v) { return Le(v, 2); }
    ArchiveBytes& I32(std::int32_t v) { return Le(static_cast<std::uint32_t>(v), 4); }
    ArchiveBytes& I64(std::int64_t v) { return Le(static_cast<std::uint64_t>(v), 8); }
    ArchiveBytes& F64(double v) { return Le(Bits(v), 8); }
    /// A string below 255 bytes: one length byte, then the bytes as given
    /// (no code page conversion, so a test can write bytes that are not text).
    ArchiveBytes& Str(std::string_view s) {
        U8(BYTE(s.size()));
        return Ascii(s);
    }
    /// A new-class tag: 0xFFFF, the schema WORD, the name length WORD, the name.
    ArchiveBytes& NewClass(WORD schema, std::string_view name) {
        U16(0xFFFF).U16(schema).U16(WORD(name.size()));
        return Ascii(name);
    }
    /// An element's fields after its class tag: the level marker, name, id,
    /// child count and the two flags. The children, if any, follow.
    ArchiveBytes& Element(std::string_view name, int id, int childCount, int canEdit = 0,
                          int canDelete = 0) {
        return U8(0x65).Str(name).I32(id).I32(childCount).I32(canEdit).I32(canDelete);
    }
    /// The portions every band function starts with after its class tag: the
    /// element (no children), the table data (not changeable, no attributes),
    /// the band count and the band frequencies.
    ArchiveBytes& FuncHead(std::string_view name, int id, std::initializer_list<double> bands) {
        Element(name, id, 0);
        U8(0x65).I32(0).U8(0).I32(0);
        U8(0x65).I32(int(bands.size()));
        for (double f : bands)
            F64(f);
        return *this;
    }
    ArchiveBytes& Raw(std::initializer_list<BYTE> bytes) {
        m_bytes.insert(m_bytes.end(), bytes);
        return *this;
    }
    ArchiveBytes& Append(const ByteVector& bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    /// `n` zero bytes, so that a count check does not fail before the case
    /// under test is reached.
    ArchiveBytes& Pad(int n) {
        m_bytes.insert(m_bytes.end(), std::size_t(n), BYTE(0));
        return *this;
    }
    const ByteVector& get() const { return m_bytes; }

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
    ByteVector m_bytes;
};

/// `object` written as an object reference (class tag first), as a file holds it.
inline ByteVector StoreObject(const CObject* object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    ar.WriteObject(object);
    ar.Close();
    return file.GetBytes();
}

/// `object` written by its own Serialize, without a class tag: the fields
/// an owner writes for an embedded member.
template <class T> ByteVector StoreFields(T& object) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    object.Serialize(ar);
    ar.Close();
    return file.GetBytes();
}

/// Whether bytes a load leaves unread fail the test.
enum class UnreadBytes {
    fail,  ///< a load that stops early has misread its fields
    allow, ///< for damaged input, where only "no crash, no leak" is asked
};

/// Reads one object reference that must be a `T` (or derived); the caller
/// owns the result, which is null for a null reference. Throws what loading
/// throws, after the archive is aborted.
template <class T>
std::unique_ptr<T> LoadObject(const ByteVector& bytes, UnreadBytes unread = UnreadBytes::fail) {
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<T> object;
    try {
        object.reset(static_cast<T*>(ar.ReadObject(T::GetThisClass())));
    } catch (...) {
        ar.Abort();
        throw;
    }
    if (unread == UnreadBytes::fail) {
        EXPECT_EQ(ar.GetBytesLeft(), 0u) << "loading left bytes unread";
    }
    ar.Close();
    return object;
}

/// Reads into `object` with its own Serialize, the counterpart of
/// StoreFields. Throws as Serialize does; fails the test when bytes are left.
template <class T> void LoadFields(T& object, const ByteVector& bytes) {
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

/// What `copy` writes to a storing archive, as text: the clipboard carries
/// the table's text form through an archive.
template <class F> std::string ClipboardText(F copy) {
    CMemFile file;
    CArchive ar(&file, CArchive::store);
    copy(ar);
    ar.Close();
    const ByteVector bytes = file.GetBytes();
    return std::string(bytes.begin(), bytes.end());
}

/// Runs `paste` on a loading archive that reads `text`.
template <class F> void PasteText(const std::string& text, F paste) {
    CMemFile file(reinterpret_cast<const BYTE*>(text.data()), text.size());
    CArchive ar(&file, CArchive::load);
    paste(ar);
    ar.Close();
}

} // namespace testsupport
