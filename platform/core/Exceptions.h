#pragma once
#include <exception>

#include "platform/Export.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

/// Error policy of the platform: failures are thrown by value as one of the
/// classes below and caught by const reference. `what()` and
/// `GetErrorMessage` give the same text, in the user's language where the
/// text is for the user.
class PLATFORM_API CException : public std::exception {
public:
    CException() = default;
    explicit CException(CString message) : m_message(std::move(message)) {}
    ~CException() override;
    const char* what() const noexcept override { return m_message.GetString(); }
    virtual BOOL GetErrorMessage(CString& message) const;

protected:
    CString m_message;
};

/// A failure of an archive: the cause says which, the text says where.
class PLATFORM_API CArchiveException : public CException {
public:
    enum Cause {
        none,
        genericException,
        readOnly,
        endOfFile, ///< truncated data, or a length or count beyond the bytes left
        writeOnly,
        badIndex,  ///< a back-reference to no object, or to one of the wrong kind
        badClass,  ///< an unknown class name, or a class the caller did not ask for
        badSchema, ///< a schema number a non-versionable class cannot read
        bufferFull,
        badString, ///< string bytes that do not decode in the archive's code page
    };
    explicit CArchiveException(Cause cause, CString detail = {});
    ~CArchiveException() override;
    Cause m_cause;
    CString m_strFileName;
};

/// A failure of a file operation; `m_lOsError` holds errno.
class PLATFORM_API CFileException : public CException {
public:
    enum Cause {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };
    CFileException(Cause cause = none, long osError = -1, CString fileName = {});
    ~CFileException() override;
    /// The cause that matches an errno value.
    static Cause OsErrorToCause(int error);
    Cause m_cause;
    long m_lOsError;
    CString m_strFileName;
};

/// Ends the current command without a further message: the user has already
/// been told (or chose to stop).
class PLATFORM_API CUserException : public CException {
public:
    CUserException();
    ~CUserException() override;
};

/// Allocation failure reported by the framework's own containers.
class PLATFORM_API CMemoryException : public CException {
public:
    CMemoryException();
    ~CMemoryException() override;
};

/// An automation failure carrying a status code (an HRESULT).
class PLATFORM_API COleException : public CException {
public:
    explicit COleException(long sc, CString message = {});
    ~COleException() override;
    long m_sc;
};

/// An exception raised by an automation member: code, description, source
/// and help context travel to the caller unchanged.
class PLATFORM_API COleDispatchException : public CException {
public:
    COleDispatchException(CString description, UINT helpContext = 0, WORD code = 0);
    ~COleDispatchException() override;
    WORD m_wCode;
    CString m_strDescription;
    CString m_strSource;
    CString m_strHelpFile;
    DWORD m_dwHelpContext;
    long m_scError; ///< status code when m_wCode is 0
};

[[noreturn]] PLATFORM_API void AfxThrowArchiveException(int cause, const char* fileName = nullptr);
[[noreturn]] PLATFORM_API void AfxThrowFileException(int cause, long osError = -1,
                                                     const char* fileName = nullptr);
[[noreturn]] PLATFORM_API void AfxThrowUserException();
[[noreturn]] PLATFORM_API void AfxThrowMemoryException();
[[noreturn]] PLATFORM_API void AfxThrowOleException(long sc);
[[noreturn]] PLATFORM_API void AfxThrowOleDispatchException(WORD code, const char* description,
                                                            UINT helpId = 0);
