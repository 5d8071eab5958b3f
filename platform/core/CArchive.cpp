/*
 * Implements the buffered binary archive declared in CArchive.h. A single byte buffer serves
 * either loading or storing, fixed at construction, and the cursors m_bufPos, m_bufEnd and
 * m_writeEnd track how full it is. The header's inline Put and Get fall back to Write and
 * ReadExact here when the buffer runs short, and counts, strings and object graphs are encoded on
 * top of those. Storing numbers each class and object in a pointer hash map the first time it is
 * written, and loading rebuilds the same numbering in m_loadArray so that back-references resolve.
 * Close flushes and detaches; Abort only detaches; both drop the numbering.
 */
#include "platform/core/CArchive.h"

#include <algorithm>
#include <limits>
#include <new>
#include <string>

#include "platform/core/CFile.h"
#include "platform/core/CodePage.h"

namespace {

constexpr WORD kNullTag = 0x0000;
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTag = 0x8000;
// In the DWORD form of a tag, kBigClassTag plays the part that kClassTag plays in the WORD form
// (0x8000 shifted up by 16 bits).
constexpr WORD kBigObjectTag = 0x7FFF;
constexpr DWORD kBigClassTag = 0x80000000u;
/// Most classes plus objects one archive may number.
constexpr DWORD kMaxMapCount = 0x3FFFFFFEu;
/// Longest class name accepted on load.
constexpr WORD kMaxClassNameLength = 255;
// The buffer is never smaller than this: a requested bufferSize of 10 gives 64 bytes.
constexpr std::size_t kMinBufferSize = 64;

// Every error leaves through this function as a CArchiveException, so callers need no return
// statement after it.
[[noreturn]] void Fail(CArchiveException::Cause cause, CString detail = {}) {
    throw CArchiveException(cause, std::move(detail));
}

// Gives "?" for a null class or a null name, so error messages can always be built.
CString ClassName(const CRuntimeClass* cls) {
    return CString(cls && cls->m_lpszClassName ? cls->m_lpszClassName : "?");
}

} // namespace

// A bufferSize of zero or below means 4096. Storing sets m_writeEnd to the buffer size so that Put
// has room. Loading leaves it at 0, so any Put goes through Write and throws readOnly. In the same
// way, a storing archive's m_bufEnd of 0 sends every Get to Read, which throws writeOnly.
CArchive::CArchive(CFile* file, UINT mode, int bufferSize, void* /*buffer*/)
    : m_file(file), m_loading((mode & load) != 0),
      m_buffer(
          std::max<std::size_t>(bufferSize > 0 ? std::size_t(bufferSize) : 4096, kMinBufferSize)) {
    m_noFlushOnDelete = (mode & bNoFlushOnDelete) != 0;
    // Numbering starts at 1 because 0 is both the null tag and the "absent" answer of
    // PtrMap::Find.
    m_nMapCount = 1;
    if (!m_file)
        Fail(CArchiveException::genericException, "no file");
    if (!m_loading)
        m_writeEnd = m_buffer.size();
}

// The flush happens through Close, and only when the archive is still attached, was not aborted
// and was not opened with bNoFlushOnDelete.
CArchive::~CArchive() {
    if (m_file && !m_aborted && !m_noFlushOnDelete) {
        try {
            Close();
        } catch (...) {
            // A destructor never throws; call Close to see the error.
        }
    }
}

void CArchive::CheckOpen() const {
    if (!m_file)
        Fail(CArchiveException::genericException, "the archive is closed");
}

void CArchive::ThrowLongRange() {
    Fail(CArchiveException::genericException, "a long value outside the 32-bit range");
}

// Flushes before detaching, so a storing archive's last bytes reach the file. A second Close
// returns at once.
void CArchive::Close() {
    if (!m_file)
        return;
    Flush();
    m_file = nullptr;
    m_bufPos = m_bufEnd = m_writeEnd = 0;
    m_storeMap.Clear();
    m_loadArray.clear();
}

// Unlike Close, nothing buffered is written, and a loading archive's file stays where the
// read-ahead left it.
void CArchive::Abort() {
    m_aborted = true;
    m_file = nullptr;
    m_bufPos = m_bufEnd = m_writeEnd = 0;
    m_storeMap.Clear();
    m_loadArray.clear();
}

// While loading, the file may be ahead of the archive by the read-ahead bytes. While storing,
// m_bufPos bytes are pending.
void CArchive::Flush() {
    if (!m_file)
        return;
    if (m_loading) {
        // Give back the bytes read ahead so that the file stands right after
        // what the archive consumed.
        std::size_t unread = m_bufEnd - m_bufPos;
        m_bufPos = m_bufEnd = 0;
        if (unread)
            m_file->Seek(-static_cast<LONGLONG>(unread), CFile::current);
    } else if (m_bufPos) {
        std::size_t n = m_bufPos;
        m_bufPos = 0;
        m_file->Write(m_buffer.data(), UINT(n));
    }
}

// Example: 10 bytes buffered, file length 100 and position 60 give 10 + 40 = 50.
ULONGLONG CArchive::GetBytesLeft() const {
    if (!m_loading || !m_file)
        return 0;
    ULONGLONG buffered = m_bufEnd - m_bufPos;
    ULONGLONG length = m_file->GetLength();
    ULONGLONG position = m_file->GetPosition();
    return buffered + (length > position ? length - position : 0);
}

// The buffered bytes are checked first, so the file is queried only when the buffer cannot cover
// the request.
void CArchive::EnsureAvailable(ULONGLONG bytes) const {
    if (bytes <= m_bufEnd - m_bufPos)
        return;
    if (!m_loading)
        Fail(CArchiveException::writeOnly);
    CheckOpen();
    ULONGLONG left = GetBytesLeft();
    if (bytes > left) {
        CString detail;
        detail.Format("%llu bytes needed, %llu left", bytes, left);
        Fail(CArchiveException::endOfFile, detail);
    }
}

// Unread bytes move to the front of the buffer first, so the whole free room behind them can be
// filled. At the end of the file the result may be smaller than `needed`.
std::size_t CArchive::FillBuffer(std::size_t needed) {
    std::size_t avail = m_bufEnd - m_bufPos;
    if (avail >= needed)
        return avail;
    if (m_bufPos) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_bufPos, avail);
        m_bufPos = 0;
        m_bufEnd = avail;
    }
    while (m_bufEnd < needed) {
        // Each read asks for all the remaining room, so it may read ahead past `needed`.
        UINT got = m_file->Read(m_buffer.data() + m_bufEnd, UINT(m_buffer.size() - m_bufEnd));
        if (got == 0)
            break;
        m_bufEnd += got;
    }
    return m_bufEnd - m_bufPos;
}

// Takes one of three paths: straight from the buffer; a large remainder read directly into the
// caller's memory; or a small remainder served after a refill.
UINT CArchive::Read(void* buffer, UINT count) {
    if (!m_loading)
        Fail(CArchiveException::writeOnly);
    CheckOpen();
    auto* out = static_cast<BYTE*>(buffer);
    std::size_t avail = m_bufEnd - m_bufPos;
    if (count <= avail) {
        std::memcpy(out, m_buffer.data() + m_bufPos, count);
        m_bufPos += count;
        return count;
    }
    if (avail) {
        std::memcpy(out, m_buffer.data() + m_bufPos, avail);
    }
    // The buffer is empty once its leftovers have been copied out, so both later paths start from
    // position 0.
    m_bufPos = m_bufEnd = 0;
    std::size_t done = avail;
    std::size_t rest = count - done;
    if (rest >= m_buffer.size()) {
        // Large reads go straight to the caller's memory.
        while (rest) {
            UINT got = m_file->Read(out + done, UINT(rest));
            if (got == 0)
                break;
            done += got;
            rest -= got;
        }
        return UINT(done);
    }
    // min is needed because FillBuffer may read ahead more than `rest`, or find fewer bytes at the
    // end of the file.
    std::size_t n = std::min(FillBuffer(rest), rest);
    std::memcpy(out + done, m_buffer.data() + m_bufPos, n);
    m_bufPos += n;
    return UINT(done + n);
}

// A short Read happens only at the end of the file, and here it becomes endOfFile with both counts
// in the message.
void CArchive::ReadExact(void* buffer, UINT count) {
    UINT got = Read(buffer, count);
    if (got != count) {
        CString detail;
        detail.Format("%u bytes needed, %u left", count, got);
        Fail(CArchiveException::endOfFile, detail);
    }
}

// With a 64-byte buffer holding 60 bytes, writing 10 copies 4 bytes, flushes all 64, then buffers
// the other 6.
void CArchive::Write(const void* buffer, UINT count) {
    if (m_loading)
        Fail(CArchiveException::readOnly);
    CheckOpen();
    const auto* in = static_cast<const BYTE*>(buffer);
    std::size_t room = m_buffer.size() - m_bufPos;
    if (count <= room) {
        std::memcpy(m_buffer.data() + m_bufPos, in, count);
        m_bufPos += count;
        return;
    }
    // The buffer is filled to the brim before flushing, so the file receives the bytes in order.
    std::memcpy(m_buffer.data() + m_bufPos, in, room);
    m_bufPos += room;
    in += room;
    std::size_t rest = count - room;
    Flush();
    // A remainder at least as large as the buffer skips it and goes straight to the file.
    if (rest >= m_buffer.size()) {
        m_file->Write(in, UINT(rest));
        return;
    }
    std::memcpy(m_buffer.data(), in, rest);
    m_bufPos = rest;
}

// A null pointer writes nothing.
void CArchive::WriteString(const char* text) {
    if (text)
        Write(text, UINT(std::strlen(text)));
}

// Scans the buffered bytes for a newline and collects pieces across refills until it finds one or
// the file ends. One trailing '\r' is stripped.
BOOL CArchive::ReadString(CString& line) {
    if (!m_loading)
        Fail(CArchiveException::writeOnly);
    CheckOpen();
    std::string text;
    bool any = false;
    for (;;) {
        // FillBuffer(1) returns 0 only when the file has no byte left.
        if (m_bufPos == m_bufEnd && FillBuffer(1) == 0)
            break;
        any = true;
        const BYTE* start = m_buffer.data() + m_bufPos;
        std::size_t avail = m_bufEnd - m_bufPos;
        const void* nl = std::memchr(start, '\n', avail);
        if (nl) {
            std::size_t n = std::size_t(static_cast<const BYTE*>(nl) - start);
            text.append(reinterpret_cast<const char*>(start), n);
            m_bufPos += n + 1;
            if (!text.empty() && text.back() == '\r')
                text.pop_back();
            line = CString(std::move(text));
            return TRUE;
        }
        text.append(reinterpret_cast<const char*>(start), avail);
        m_bufPos = m_bufEnd;
    }
    line = CString(std::move(text));
    // FALSE only when not a single byte was left. A last line without a newline still gives TRUE,
    // and so does an empty line "\n".
    return any ? TRUE : FALSE;
}

// ---------------------------------------------------------------- counts

void CArchive::WriteCount(DWORD count) {
    // 0xFFFF itself takes the escaped form: 65535 is written as WORD 0xFFFF then DWORD 65535,
    // while 65534 fits in one WORD.
    if (count < 0xFFFF) {
        Put<WORD>(WORD(count));
    } else {
        Put<WORD>(0xFFFF);
        Put<DWORD>(count);
    }
}

DWORD CArchive::ReadCount() {
    WORD w = Get<WORD>();
    if (w != 0xFFFF)
        return w;
    return Get<DWORD>();
}

// ---------------------------------------------------------------- strings

void CArchive::StoreLength(DWORD length, bool unicode) {
    // The Unicode marker goes before the length prefix. A length of 0xFFFE needs the DWORD form,
    // because a WORD 0xFFFE would be read back as the Unicode marker. So 254 is one byte, 255 is
    // 0xFF plus a WORD, and 0xFFFE is 0xFF, WORD 0xFFFF, DWORD.
    if (unicode) {
        Put<BYTE>(0xFF);
        Put<WORD>(0xFFFE);
    }
    if (length < 0xFF) {
        Put<BYTE>(BYTE(length));
    } else if (length < 0xFFFE) {
        Put<BYTE>(0xFF);
        Put<WORD>(WORD(length));
    } else {
        Put<BYTE>(0xFF);
        Put<WORD>(0xFFFF);
        Put<DWORD>(length);
    }
}

void CArchive::StoreString(const CString& text) {
    const std::string& s = text.str();
    // ASCII bytes are the same in code page 932, so no conversion is needed.
    if (codepage::IsAscii(s)) {
        if (s.size() >= 0xFFFFFFFFull)
            Fail(CArchiveException::genericException, "string too long");
        StoreLength(DWORD(s.size()), false);
        Write(s.data(), UINT(s.size()));
        return;
    }
    std::string cp932;
    if (codepage::Utf8ToCp932(s, cp932)) {
        if (cp932.size() >= 0xFFFFFFFFull)
            Fail(CArchiveException::genericException, "string too long");
        StoreLength(DWORD(cp932.size()), false);
        Write(cp932.data(), UINT(cp932.size()));
        return;
    }
    // No exact code page 932 form: the Unicode form loses nothing.
    std::u16string utf16;
    codepage::Utf8ToUtf16Lenient(s, utf16);
    // The limit lies below the DWORD range because the byte count, units times 2, must fit the
    // UINT that Write takes.
    if (utf16.size() >= 0x7FFFFFFFull)
        Fail(CArchiveException::genericException, "string too long");
    StoreLength(DWORD(utf16.size()), true);
    Write(utf16.data(), UINT(utf16.size() * 2));
}

// After a Unicode marker the length is parsed again with the same prefix rules. A second marker
// there is refused rather than taken as a length.
DWORD CArchive::ReadStringLength(bool& unicode) {
    unicode = false;
    BYTE b = Get<BYTE>();
    if (b < 0xFF)
        return b;
    WORD w = Get<WORD>();
    if (w == 0xFFFE) {
        unicode = true;
        b = Get<BYTE>();
        if (b < 0xFF)
            return b;
        w = Get<WORD>();
        if (w == 0xFFFE)
            Fail(CArchiveException::badString, "repeated Unicode marker");
    }
    if (w < 0xFFFF)
        return w;
    return Get<DWORD>();
}

CString CArchive::DecodeCp932(const char* bytes, std::size_t length) {
    std::string_view in(bytes, length);
    // ASCII text is valid UTF-8 as it is, so only other bytes go through the conversion.
    if (codepage::IsAscii(in))
        return CString(in);
    std::string utf8;
    if (!codepage::Cp932ToUtf8(in, utf8))
        Fail(CArchiveException::badString, "bytes that are not code page 932");
    return CString(std::move(utf8));
}

CString CArchive::LoadString() {
    bool unicode;
    DWORD length = ReadStringLength(unicode);
    if (!unicode) {
        if (length == 0)
            return CString();
        // When the whole string is already buffered, it is decoded in place without a copy.
        if (m_bufPos + length <= m_bufEnd) {
            const char* p = reinterpret_cast<const char*>(m_buffer.data() + m_bufPos);
            m_bufPos += length;
            return DecodeCp932(p, length);
        }
        // Checked before the allocation, so a huge stated length in a short file throws instead of
        // allocating that many bytes.
        EnsureAvailable(length);
        std::string bytes(length, '\0');
        ReadExact(bytes.data(), length);
        return DecodeCp932(bytes.data(), bytes.size());
    }
    // Computed in 64 bits so that a DWORD length times 2 cannot wrap around.
    ULONGLONG byteCount = ULONGLONG(length) * 2;
    EnsureAvailable(byteCount);
    if (byteCount > 0xFFFFFFFFull)
        Fail(CArchiveException::endOfFile, "string too long");
    std::u16string utf16(length, u'\0');
    ReadExact(utf16.data(), UINT(byteCount));
    std::string utf8;
    if (!codepage::Utf16ToUtf8(utf16, utf8))
        Fail(CArchiveException::badString, "unpaired UTF-16 surrogate");
    return CString(std::move(utf8));
}

CArchive& CArchive::operator<<(const CString& v) {
    StoreString(v);
    return *this;
}

CArchive& CArchive::operator>>(CString& v) {
    v = LoadString();
    return *this;
}

// ---------------------------------------------------------------- objects

namespace {
// Pointers are aligned, so their low 3 bits carry little and are dropped before mixing. The mask
// picks a slot in a table whose size is a power of two.
inline std::size_t HashSlot(const void* key, std::size_t mask) {
    // Fibonacci hashing: the high bits of the product are the well-mixed ones.
    return std::size_t((reinterpret_cast<std::uintptr_t>(key) >> 3) * 0x9E3779B97F4A7C15ull >> 24) &
           mask;
}
} // namespace

// Linear probing ends at the key or at the first empty slot. This works because keys are never
// null and entries are never removed.
DWORD CArchive::PtrMap::Find(const void* key) const {
    if (m_slots.empty())
        return 0;
    std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = HashSlot(key, mask);; i = (i + 1) & mask) {
        const Slot& s = m_slots[i];
        if (s.key == key)
            return s.value;
        if (!s.key)
            return 0;
    }
}

void CArchive::PtrMap::Insert(const void* key, DWORD value) {
    // The table grows before it would become more than half full, so an empty slot always remains
    // and Find's loop ends. It starts at 64 slots and doubles, staying a power of two as the mask
    // needs. Reinserting rebuilds m_count.
    if ((m_count + 1) * 2 > m_slots.size()) {
        std::vector<Slot> old(std::max<std::size_t>(m_slots.size() * 2, 64));
        old.swap(m_slots);
        m_count = 0;
        for (const Slot& s : old)
            if (s.key)
                Insert(s.key, s.value);
    }
    std::size_t mask = m_slots.size() - 1;
    std::size_t i = HashSlot(key, mask);
    while (m_slots[i].key && m_slots[i].key != key)
        i = (i + 1) & mask;
    // A key that is already present keeps its slot and gets the new value without being counted
    // twice.
    if (!m_slots[i].key)
        ++m_count;
    m_slots[i] = Slot{key, value};
}

void CArchive::PtrMap::Clear() {
    // Swapping with an empty vector releases the memory, which clear() would keep.
    std::vector<Slot>().swap(m_slots);
    m_count = 0;
}

// flag >> 16 turns 0x80000000 into 0x8000. Class 5 gives WORD 0x8005 and object 5 gives 0x0005.
// Since the index stays below 0x7FFF, the WORD form never collides with 0x7FFF or 0xFFFF.
void CArchive::WriteIndexTag(DWORD index, DWORD flag) {
    if (index < kBigObjectTag) {
        Put<WORD>(WORD(index | (flag >> 16)));
    } else {
        Put<WORD>(kBigObjectTag);
        Put<DWORD>(index | flag);
    }
}

// A class already written becomes a back-reference. A new one writes its tag, its schema without
// the versionable flag, its name length and its name, and then takes the next number.
void CArchive::WriteClass(const CRuntimeClass* cls) {
    if (m_loading)
        Fail(CArchiveException::readOnly);
    if (!cls || !cls->IsSerializable())
        Fail(CArchiveException::badClass, ClassName(cls) + " is not serialisable");
    if (DWORD known = m_storeMap.Find(cls)) {
        WriteIndexTag(known, kBigClassTag);
        return;
    }
    std::size_t nameLength = std::strlen(cls->m_lpszClassName);
    if (nameLength == 0 || nameLength > kMaxClassNameLength)
        Fail(CArchiveException::badClass, "class name length");
    if (m_nMapCount >= kMaxMapCount)
        Fail(CArchiveException::badIndex, "too many objects");
    Put<WORD>(kNewClassTag);
    // Only the plain schema number is stored; the loader compares it against the class's own
    // schema with the flag removed.
    Put<WORD>(WORD(cls->m_wSchema & ~VERSIONABLE_SCHEMA));
    Put<WORD>(WORD(nameLength));
    Write(cls->m_lpszClassName, UINT(nameLength));
    m_storeMap.Insert(cls, m_nMapCount++);
}

void CArchive::WriteObject(const CObject* object) {
    if (m_loading)
        Fail(CArchiveException::readOnly);
    if (!object) {
        Put<WORD>(kNullTag);
        return;
    }
    if (DWORD known = m_storeMap.Find(object)) {
        WriteIndexTag(known, 0);
        return;
    }
    // The class is written and numbered before the object, so the object's number is always higher
    // than its class's.
    WriteClass(object->GetRuntimeClass());
    if (m_nMapCount >= kMaxMapCount)
        Fail(CArchiveException::badIndex, "too many objects");
    // What the loader would refuse is not written: the file could not be
    // read back, and the nesting would exhaust the stack here as well.
    if (m_depth >= kMaxObjectDepth)
        Fail(CArchiveException::genericException, "objects nested too deeply");
    // Entered before its data, so that the data may refer back to it.
    m_storeMap.Insert(object, m_nMapCount++);
    ++m_depth;
    // The depth is restored even when Serialize throws, and the exception then continues to the
    // caller.
    try {
        const_cast<CObject*>(object)->Serialize(*this);
    } catch (...) {
        --m_depth;
        throw;
    }
    --m_depth;
}

DWORD CArchive::AddLoadEntry(const CRuntimeClass* cls, CObject* object, UINT schema, bool isClass) {
    if (m_loadArray.size() >= kMaxMapCount)
        Fail(CArchiveException::badIndex, "too many objects");
    LoadEntry e;
    e.ptr = isClass ? static_cast<const void*>(cls) : static_cast<const void*>(object);
    e.schema = schema;
    e.kind = isClass ? LoadEntry::classEntry : LoadEntry::objectEntry;
    m_loadArray.push_back(e);
    // The number is the size after the push, so numbering starts at 1, as m_nMapCount does when
    // storing.
    return DWORD(m_loadArray.size()); // its number; the slot is number - 1
}

const CRuntimeClass* CArchive::ReadClass(const CRuntimeClass* requiredClass, UINT* schema,
                                         DWORD* objectTag) {
    if (!m_loading)
        Fail(CArchiveException::writeOnly);
    WORD tag = Get<WORD>();
    DWORD obTag;
    if (tag == kBigObjectTag)
        obTag = Get<DWORD>();
    else
        obTag = (DWORD(tag & kClassTag) << 16) | (tag & ~kClassTag);

    // Without the class flag the tag is an object reference; 0 stands for null.
    if (!(obTag & kBigClassTag)) {
        // An object reference (or null) where a class may stand.
        if (!objectTag)
            Fail(CArchiveException::badIndex, "an object reference where a class was expected");
        *objectTag = obTag;
        return nullptr;
    }

    const CRuntimeClass* cls;
    UINT storedSchema;
    if (tag == kNewClassTag) {
        storedSchema = Get<WORD>();
        WORD nameLength = Get<WORD>();
        if (nameLength == 0 || nameLength > kMaxClassNameLength) {
            CString detail;
            detail.Format("class name of %u bytes", unsigned(nameLength));
            Fail(CArchiveException::badClass, detail);
        }
        // 256 bytes are enough because the length has just been capped at 255, which leaves room
        // for the terminator.
        char name[kMaxClassNameLength + 1];
        ReadExact(name, nameLength);
        name[nameLength] = '\0';
        // An embedded NUL would make FromName see a shorter name than the one stored.
        if (std::memchr(name, '\0', nameLength))
            Fail(CArchiveException::badClass, "class name with a NUL byte");
        cls = CRuntimeClass::FromName(name);
        if (!cls || !cls->m_pfnCreateObject || !cls->IsSerializable())
            Fail(CArchiveException::badClass, CString(name));
        UINT current = cls->m_wSchema & ~VERSIONABLE_SCHEMA;
        // A different stored schema is accepted only for classes flagged as versionable; their
        // Serialize reads the stored schema to tell the versions apart.
        if (current != storedSchema && !(cls->m_wSchema & VERSIONABLE_SCHEMA)) {
            CString detail;
            detail.Format("%s: schema %u, expected %u", name, storedSchema, current);
            Fail(CArchiveException::badSchema, detail);
        }
        // The class takes a number even though no object has been created yet, keeping the
        // numbering in step with WriteClass.
        AddLoadEntry(cls, nullptr, storedSchema, true);
    } else {
        DWORD index = obTag & ~kBigClassTag;
        // A class back-reference must point at an earlier class entry. Index 0, an index past the
        // end, or an object or dead entry is refused.
        if (index == 0 || index > m_loadArray.size() ||
            m_loadArray[index - 1].kind != LoadEntry::classEntry) {
            CString detail;
            detail.Format("class index %u", index);
            Fail(CArchiveException::badIndex, detail);
        }
        cls = m_loadArray[index - 1].cls();
        storedSchema = m_loadArray[index - 1].schema;
    }

    if (requiredClass && !cls->IsDerivedFrom(requiredClass))
        Fail(CArchiveException::badClass,
             ClassName(cls) + " where " + ClassName(requiredClass) + " was expected");
    // The schema goes to the caller when asked for; otherwise it becomes the current object
    // schema.
    if (schema)
        *schema = storedSchema;
    else
        m_nObjectSchema = storedSchema;
    return cls;
}

CObject* CArchive::ReadObject(const CRuntimeClass* requiredClass) {
    return ReadObjectImpl(requiredClass, false);
}

CObject* CArchive::ReadOwnedObject(const CRuntimeClass* requiredClass) {
    return ReadObjectImpl(requiredClass, true);
}

CObject* CArchive::ReadObjectImpl(const CRuntimeClass* requiredClass, bool requireNew) {
    UINT schema = 0;
    DWORD obTag = 0;
    const CRuntimeClass* cls = ReadClass(requiredClass, &schema, &obTag);
    // A null class means ReadClass saw an object tag, either null (0) or a back-reference.
    if (!cls) {
        if (obTag == 0)
            return nullptr;
        if (requireNew)
            Fail(CArchiveException::badIndex, "a second reference to an owned object");
        // obTag is at least 1 here. An entry whose object failed to load is marked dead and fails
        // this kind check.
        if (obTag > m_loadArray.size() || m_loadArray[obTag - 1].kind != LoadEntry::objectEntry) {
            CString detail;
            detail.Format("object index %u", obTag);
            Fail(CArchiveException::badIndex, detail);
        }
        CObject* object = m_loadArray[obTag - 1].object();
        if (requiredClass && !object->IsKindOf(requiredClass))
            Fail(CArchiveException::badClass, ClassName(object->GetRuntimeClass()) + " where " +
                                                  ClassName(requiredClass) + " was expected");
        return object;
    }

    // Checked before anything is created, so an over-deep file costs no allocation.
    if (m_depth >= kMaxObjectDepth)
        Fail(CArchiveException::genericException, "objects nested too deeply");
    CObject* object = cls->CreateObject();
    if (!object)
        AfxThrowMemoryException();
    DWORD number;
    try {
        // The object is numbered before its data is read, so references inside that data back to
        // it resolve.
        number = AddLoadEntry(cls, object, schema, false);
    } catch (...) {
        delete object;
        throw;
    }
    // The outer object's schema is saved, so its Serialize sees its own schema again once this
    // nested object is done.
    UINT savedSchema = m_nObjectSchema;
    m_nObjectSchema = schema;
    ++m_depth;
    try {
        object->Serialize(*this);
    } catch (...) {
        --m_depth;
        m_nObjectSchema = savedSchema;
        // The entry is marked dead before the object is deleted, so no later lookup returns the
        // freed pointer.
        if (number <= m_loadArray.size()) {
            m_loadArray[number - 1].kind = LoadEntry::deadEntry;
            m_loadArray[number - 1].ptr = nullptr;
        }
        delete object;
        throw;
    }
    --m_depth;
    m_nObjectSchema = savedSchema;
    return object;
}
