#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/Export.h"
#include "platform/core/CObject.h"
#include "platform/core/CString.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Types.h"

class CFile;

/// The binary object stream every persistent class is written in.
///
/// Encoding (little-endian, no padding):
/// - widths are the archive's, not the machine's: char/BYTE/bool 1 byte,
///   short/WORD 2, int/UINT/long/unsigned long/float 4 (a `long` outside the
///   32-bit range cannot be stored and throws), long long and double 8;
/// - a string is a length prefix (one byte below 0xFF; else 0xFF and a WORD
///   below 0xFFFE; else 0xFF, WORD 0xFFFF and a DWORD) and its code page 932
///   bytes. Text without an exact code page 932 form is written in the Unicode
///   form instead: 0xFF, WORD 0xFFFE, the length in UTF-16 units with the same
///   prefix rules, then UTF-16LE. Loading accepts both and gives UTF-8;
/// - a count is a WORD below 0xFFFF, else WORD 0xFFFF and a DWORD;
/// - object references use one numbering for classes and objects from 1:
///   0x0000 null, a WORD index below 0x7FFF (else 0x7FFF and a DWORD) for an
///   earlier object, 0xFFFF + schema WORD + name length WORD + ASCII name for a
///   new class, 0x8000|class index (else 0x7FFF and 0x80000000|index) for a
///   known class; the object's own data follows a class tag.
///
/// Loading treats the bytes as hostile: truncation, a length or count beyond
/// the bytes left, an unknown or unexpected class, a bad back-reference and
/// undecodable text all throw CArchiveException; an object whose data fails to
/// load is deleted before the exception leaves `ReadObject`. After an
/// exception the archive is unusable; `Abort` or the destructor cleans it up.
///
/// The archive does not own its file. The destructor flushes a storing
/// archive unless `Abort` was called.
class PLATFORM_API CArchive {
public:
    enum Mode { store = 0, load = 1, bNoFlushOnDelete = 2 };

    /// `file` must not be null and must outlive the archive. The archive
    /// keeps its own buffer of `bufferSize` bytes (at least 64); `buffer` is
    /// accepted for the callers' sake and not used.
    CArchive(CFile* file, UINT mode, int bufferSize = 4096, void* buffer = nullptr);
    ~CArchive();
    CArchive(const CArchive&) = delete;
    CArchive& operator=(const CArchive&) = delete;

    BOOL IsLoading() const { return m_loading; }
    BOOL IsStoring() const { return !m_loading; }
    CFile* GetFile() const { return m_file; }
    /// Writes buffered bytes to the file (storing) and detaches from it.
    void Close();
    /// Detaches without writing anything more; never throws.
    void Abort();
    void Flush();

    /// Schema number recorded for the object being loaded (flag removed), or
    /// (UINT)-1 outside a load. It stays readable by every level of the
    /// object's Serialize and is restored when a nested object finishes.
    UINT GetObjectSchema() const { return m_nObjectSchema; }
    void SetObjectSchema(UINT schema) { m_nObjectSchema = schema; }

    /// Bytes that remain to be read (buffered and in the file).
    ULONGLONG GetBytesLeft() const;
    /// Throws CArchiveException(endOfFile) unless at least `bytes` remain to be
    /// read. Loaders call it before allocating for a stored count.
    void EnsureAvailable(ULONGLONG bytes) const;

    UINT Read(void* buffer, UINT count); ///< returns the bytes read, fewer at the end
    void Write(const void* buffer, UINT count);
    /// Reads exactly `count` bytes or throws endOfFile.
    void ReadExact(void* buffer, UINT count);

    /// Writes the bytes of `text` as they are (no length, no conversion).
    void WriteString(const char* text);
    /// Reads up to the next "\n" (accepting "\r\n"); FALSE at the end.
    BOOL ReadString(CString& line);

    void WriteCount(DWORD count);
    DWORD ReadCount();

    void WriteObject(const CObject* object);
    /// Reads one object reference. `requiredClass` (may be null) must be the
    /// object's class or a base of it. The caller owns a newly created object;
    /// a back-reference returns the object read earlier.
    CObject* ReadObject(const CRuntimeClass* requiredClass);
    /// As ReadObject, but a back-reference is an error (badIndex): for owning
    /// links, where an object read twice would be owned twice.
    CObject* ReadOwnedObject(const CRuntimeClass* requiredClass);

    void WriteClass(const CRuntimeClass* cls);
    const CRuntimeClass* ReadClass(const CRuntimeClass* requiredClass = nullptr,
                                   UINT* schema = nullptr, DWORD* objectTag = nullptr);

    // Numbers: inline fast paths through the buffer.
    CArchive& operator<<(bool v) { return Put<BYTE>(v ? 1 : 0); }
    CArchive& operator<<(char v) { return Put<char>(v); }
    CArchive& operator<<(signed char v) { return Put<signed char>(v); }
    CArchive& operator<<(unsigned char v) { return Put<unsigned char>(v); }
    CArchive& operator<<(short v) { return Put<std::int16_t>(v); }
    CArchive& operator<<(unsigned short v) { return Put<std::uint16_t>(v); }
    CArchive& operator<<(int v) { return Put<std::int32_t>(v); }
    CArchive& operator<<(unsigned int v) { return Put<std::uint32_t>(v); }
    /// Throws CArchiveException(genericException) outside the 32-bit range.
    CArchive& operator<<(long v) {
        if (v < INT32_MIN || v > INT32_MAX)
            ThrowLongRange();
        return Put<std::int32_t>(static_cast<std::int32_t>(v));
    }
    CArchive& operator<<(unsigned long v) {
        if (v > UINT32_MAX)
            ThrowLongRange();
        return Put<std::uint32_t>(static_cast<std::uint32_t>(v));
    }
    CArchive& operator<<(long long v) { return Put<std::int64_t>(v); }
    CArchive& operator<<(unsigned long long v) { return Put<std::uint64_t>(v); }
    CArchive& operator<<(float v) { return Put<float>(v); }
    CArchive& operator<<(double v) { return Put<double>(v); }
    CArchive& operator<<(const CString& v);
    /// Stores the text as a string (without this, a literal would convert to
    /// bool and be written as one byte). Null stores "".
    CArchive& operator<<(const char* v) { return *this << CString(v); }
    CArchive& operator<<(const CObject* v) {
        WriteObject(v);
        return *this;
    }

    CArchive& operator>>(bool& v) {
        v = Get<BYTE>() != 0;
        return *this;
    }
    CArchive& operator>>(char& v) { return GetInto(v); }
    CArchive& operator>>(signed char& v) { return GetInto(v); }
    CArchive& operator>>(unsigned char& v) { return GetInto(v); }
    CArchive& operator>>(short& v) { return GetInto(v); }
    CArchive& operator>>(unsigned short& v) { return GetInto(v); }
    CArchive& operator>>(int& v) { return GetInto(v); }
    CArchive& operator>>(unsigned int& v) { return GetInto(v); }
    CArchive& operator>>(long& v) {
        v = Get<std::int32_t>();
        return *this;
    }
    CArchive& operator>>(unsigned long& v) {
        v = Get<std::uint32_t>();
        return *this;
    }
    CArchive& operator>>(long long& v) { return GetInto(v); }
    CArchive& operator>>(unsigned long long& v) { return GetInto(v); }
    CArchive& operator>>(float& v) { return GetInto(v); }
    CArchive& operator>>(double& v) { return GetInto(v); }
    CArchive& operator>>(CString& v);
    CArchive& operator>>(CObject*& v) {
        v = ReadObject(nullptr);
        return *this;
    }

    /// Deepest nesting of objects `ReadObject` accepts (a hostile file could
    /// otherwise exhaust the stack) and `WriteObject` writes; deeper data
    /// throws genericException ("objects nested too deeply").
    static constexpr int kMaxObjectDepth = 4000;

private:
    static_assert(std::endian::native == std::endian::little,
                  "the archive copies numbers as they are in memory");

    template <class T> CArchive& Put(T v) {
        if (m_bufPos + sizeof(T) <= m_writeEnd) {
            std::memcpy(m_buffer.data() + m_bufPos, &v, sizeof(T));
            m_bufPos += sizeof(T);
        } else {
            Write(&v, sizeof(T));
        }
        return *this;
    }
    template <class T> T Get() {
        T v;
        if (m_bufPos + sizeof(T) <= m_bufEnd) {
            std::memcpy(&v, m_buffer.data() + m_bufPos, sizeof(T));
            m_bufPos += sizeof(T);
        } else {
            ReadExact(&v, sizeof(T));
        }
        return v;
    }
    template <class T> CArchive& GetInto(T& v) {
        v = Get<T>();
        return *this;
    }
    [[noreturn]] static void ThrowLongRange();
    void CheckOpen() const;
    void WriteIndexTag(DWORD index, DWORD flag);
    DWORD AddLoadEntry(const CRuntimeClass* cls, CObject* object, UINT schema, bool isClass);
    CString DecodeCp932(const char* bytes, std::size_t length);
    DWORD ReadStringLength(bool& unicode);

    CObject* ReadObjectImpl(const CRuntimeClass* requiredClass, bool requireNew);
    /// Makes at least `needed` bytes available in the buffer when the file has
    /// them (needed <= buffer size); returns the bytes now available.
    std::size_t FillBuffer(std::size_t needed);
    void StoreString(const CString& text);
    void StoreLength(DWORD length, bool unicode);
    CString LoadString();

    CFile* m_file;
    bool m_loading;
    bool m_aborted = false;
    UINT m_nObjectSchema = static_cast<UINT>(-1);
    std::vector<BYTE> m_buffer;
    std::size_t m_bufPos = 0;   ///< next byte to read or write
    std::size_t m_bufEnd = 0;   ///< end of valid bytes when loading (0 when storing)
    std::size_t m_writeEnd = 0; ///< end of room when storing (0 when loading)
    bool m_noFlushOnDelete = false;
    int m_depth = 0; ///< objects being loaded or stored, one inside another

    /// Storing: what has been written (classes and objects) and its number.
    /// Open addressing on the pointer: one probe per lookup in practice and no
    /// allocation per entry, which a node-based map would pay per object.
    class PtrMap {
    public:
        /// The number of `key`, or 0 when absent.
        DWORD Find(const void* key) const;
        void Insert(const void* key, DWORD value);
        void Clear();

    private:
        struct Slot {
            const void* key = nullptr;
            DWORD value = 0;
        };
        std::vector<Slot> m_slots;
        std::size_t m_count = 0;
    };
    PtrMap m_storeMap;
    // Loading: entry n-1 is class or object number n.
    struct LoadEntry {
        enum Kind : BYTE { classEntry, objectEntry, deadEntry };
        const void* ptr = nullptr; ///< the CRuntimeClass or the CObject
        UINT schema = 0;           ///< schema read with the class (flag removed)
        Kind kind = deadEntry;
        const CRuntimeClass* cls() const { return static_cast<const CRuntimeClass*>(ptr); }
        CObject* object() const { return static_cast<CObject*>(const_cast<void*>(ptr)); }
    };
    std::vector<LoadEntry> m_loadArray;
    DWORD m_nMapCount = 0;
};
