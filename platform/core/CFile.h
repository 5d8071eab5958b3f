#pragma once
#include <cstdio>
#include <vector>

#include "platform/Export.h"
#include "platform/core/CObject.h"
#include "platform/core/CString.h"
#include "platform/core/Exceptions.h"

/// A binary file on disk. The handle is closed by the destructor.
///
/// Errors throw CFileException, except `Open`, which returns FALSE and fills
/// the optional exception object instead (as the framework did).
class PLATFORM_API CFile : public CObject {
public:
    enum OpenFlags : UINT {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyNone = 0x0040,
        shareDenyWrite = 0x0020,
        shareExclusive = 0x0010,
        modeNoTruncate = 0x2000,
        modeCreate = 0x1000,
        typeText = 0x4000,
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile();
    CFile(const char* fileName, UINT openFlags); ///< throws CFileException on failure
    ~CFile() override;
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    virtual BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr);
    virtual void Close();
    /// Closes without throwing; used on error paths.
    virtual void Abort();
    virtual UINT Read(void* buffer, UINT count);
    virtual void Write(const void* buffer, UINT count);
    virtual ULONGLONG Seek(LONGLONG offset, UINT from);
    ULONGLONG SeekToBegin() { return Seek(0, begin); }
    ULONGLONG SeekToEnd() { return Seek(0, end); }
    virtual ULONGLONG GetPosition() const;
    virtual ULONGLONG GetLength() const;
    virtual void SetLength(ULONGLONG newLength);
    virtual void Flush();
    /// TRUE while a file is open.
    virtual BOOL IsOpen() const { return m_fd >= 0; }
    CString GetFilePath() const { return m_strFileName; }

    static void Remove(const char* fileName);
    // No Rename: files are replaced only through AfxSaveFileSafely
    // (SafeSave.h), which makes the new content durable first.

protected:
    int m_fd = -1;
    CString m_strFileName;
};

/// A growable file in memory. Reads past the end return fewer bytes; writes
/// grow the buffer in steps of `growBytes`.
class PLATFORM_API CMemFile : public CFile {
public:
    explicit CMemFile(UINT growBytes = 1024);
    /// A read-only view of caller-owned bytes (no copy is made).
    CMemFile(const BYTE* data, std::size_t size);
    ~CMemFile() override;
    CMemFile(const CMemFile&) = delete;
    CMemFile& operator=(const CMemFile&) = delete;

    BOOL Open(const char*, UINT, CFileException* = nullptr) override { return FALSE; }
    void Close() override;
    void Abort() override { Close(); }
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override { return m_position; }
    ULONGLONG GetLength() const override { return m_size; }
    void SetLength(ULONGLONG newLength) override;
    void Flush() override {}
    BOOL IsOpen() const override { return TRUE; }

    /// The bytes written so far (valid until the next write).
    const BYTE* GetData() const { return m_readOnly ? m_external : m_buffer; }
    std::vector<BYTE> GetBytes() const { return {GetData(), GetData() + m_size}; }

private:
    void Grow(std::size_t needed);
    BYTE* m_buffer = nullptr; ///< malloc'd; grown with realloc, never zero-filled ahead
    std::size_t m_capacity = 0;
    const BYTE* m_external = nullptr;
    bool m_readOnly = false;
    std::size_t m_size = 0;
    std::size_t m_position = 0;
    UINT m_growBytes;
};

/// The memory file of the shared-memory kind the deep copies use; the
/// allocation flags of the original are accepted and have no effect here.
class PLATFORM_API CSharedFile : public CMemFile {
public:
    explicit CSharedFile(UINT allocFlags = 0, UINT growBytes = 4096) : CMemFile(growBytes) {}
};

/// A text file. Lines end in "\n" when written; reading accepts "\n" and "\r\n".
class PLATFORM_API CStdioFile : public CFile {
public:
    CStdioFile() = default;
    CStdioFile(const char* fileName, UINT openFlags);
    ~CStdioFile() override;

    BOOL Open(const char* fileName, UINT openFlags, CFileException* error = nullptr) override;
    void Close() override;
    void Abort() override;
    UINT Read(void* buffer, UINT count) override;
    void Write(const void* buffer, UINT count) override;
    ULONGLONG Seek(LONGLONG offset, UINT from) override;
    ULONGLONG GetPosition() const override;
    ULONGLONG GetLength() const override;
    void Flush() override;
    BOOL IsOpen() const override { return m_stream != nullptr; }

    /// Reads one line without its line end; FALSE at end of file with nothing read.
    virtual BOOL ReadString(CString& line);
    /// Writes the text as it is (the caller supplies "\n").
    virtual void WriteString(const char* text);

private:
    std::FILE* m_stream = nullptr;
};
