/*
 * Builds each exception's message text when it is constructed and provides the throw helpers.
 * Archive and file exceptions start from a fixed phrase chosen by their cause and append the
 * detail, file name or errno text; OLE exceptions without a given message fall back to a phrase or
 * the status in hex. GetErrorMessage and what() both read the one stored message.
 */
#include "platform/core/Exceptions.h"

#include <cerrno>
#include <cstring>

namespace {

const char* ArchiveCauseText(int cause) {
    switch (cause) {
    case CArchiveException::none:
        return "archive: no error";
    case CArchiveException::genericException:
        return "archive: error";
    case CArchiveException::readOnly:
        return "archive: cannot write to an archive opened for loading";
    case CArchiveException::endOfFile:
        return "archive: unexpected end of data";
    case CArchiveException::writeOnly:
        return "archive: cannot read from an archive opened for storing";
    case CArchiveException::badIndex:
        return "archive: bad object reference";
    case CArchiveException::badClass:
        return "archive: unknown or unexpected class";
    case CArchiveException::badSchema:
        return "archive: unsupported schema number";
    case CArchiveException::bufferFull:
        return "archive: buffer full";
    case CArchiveException::badString:
        return "archive: invalid string data";
    // Causes outside the enum still get a message.
    default:
        return "archive: error";
    }
}

const char* FileCauseText(int cause) {
    switch (cause) {
    case CFileException::none:
        return "file: no error";
    case CFileException::fileNotFound:
        return "file: not found";
    case CFileException::badPath:
        return "file: bad path";
    case CFileException::tooManyOpenFiles:
        return "file: too many open files";
    case CFileException::accessDenied:
        return "file: access denied";
    case CFileException::invalidFile:
        return "file: invalid file";
    case CFileException::removeCurrentDir:
        return "file: cannot remove the current folder";
    case CFileException::directoryFull:
        return "file: folder full";
    case CFileException::badSeek:
        return "file: bad seek";
    case CFileException::hardIO:
        return "file: input/output error";
    case CFileException::sharingViolation:
        return "file: sharing violation";
    case CFileException::lockViolation:
        return "file: lock violation";
    case CFileException::diskFull:
        return "file: disk full";
    case CFileException::endOfFile:
        return "file: unexpected end of file";
    default:
        return "file: error";
    }
}

} // namespace

CException::~CException() = default;

// FALSE when the message is empty, as for CUserException, whose text is never set.
BOOL CException::GetErrorMessage(CString& message) const {
    message = m_message;
    return !m_message.IsEmpty();
}

CArchiveException::CArchiveException(Cause cause, CString detail)
    : CException(CString(ArchiveCauseText(cause))), m_cause(cause) {
    // The detail goes in parentheses, as in "archive: error (time -5 outside 1970..2106)" from
    // CTime's range check.
    if (!detail.IsEmpty()) {
        m_message += " (";
        m_message += detail;
        m_message += ")";
    }
}

CArchiveException::~CArchiveException() = default;

CFileException::CFileException(Cause cause, long osError, CString fileName)
    : CException(CString(FileCauseText(cause))), m_cause(cause), m_lOsError(osError),
      m_strFileName(std::move(fileName)) {
    if (!m_strFileName.IsEmpty()) {
        m_message += ": ";
        m_message += m_strFileName;
    }
    // The default osError of -1, and 0, add no system text; with ENOENT and file a.txt the message
    // reads "file: not found: a.txt (" followed by strerror's text and ")".
    if (osError > 0) {
        m_message += " (";
        m_message += std::strerror(int(osError));
        m_message += ")";
    }
}

CFileException::~CFileException() = default;

// Maps errno to the nearest cause; any value not listed gives genericException.
CFileException::Cause CFileException::OsErrorToCause(int error) {
    switch (error) {
    case 0:
        return none;
    case ENOENT:
        return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR:
        return badPath;
    case EMFILE:
    case ENFILE:
        return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
        return accessDenied;
    case EBADF:
        return invalidFile;
    case EBUSY:
        return sharingViolation;
    case ESPIPE:
    case EINVAL:
        return badSeek;
    case EIO:
        return hardIO;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return diskFull;
    default:
        return genericException;
    }
}

// CUserException carries no text, so what() gives an empty string.
CUserException::CUserException() = default;
CUserException::~CUserException() = default;

// Out of memory carries fixed text and no cause.
CMemoryException::CMemoryException() : CException(CString("out of memory")) {}
CMemoryException::~CMemoryException() = default;

namespace {

// The statuses a user meets when a server process misbehaves get words of
// their own; the rest are shown by number.
const char* DescribeOleStatus(unsigned long sc) {
    switch (sc) {
    case 0x80010007ul:
        return "the automation server has gone (RPC_E_SERVER_DIED)";
    case 0x80010108ul:
        return "the automation server is disconnected (RPC_E_DISCONNECTED)";
    case 0x8001011Ful:
        return "the automation server did not answer in time (RPC_E_TIMEOUT)";
    case 0x80010105ul:
        return "the automation server failed (RPC_E_SERVERFAULT)";
    default:
        return nullptr;
    }
}

} // namespace

COleException::COleException(long sc, CString message) : CException(std::move(message)), m_sc(sc) {
    // A message given by the caller is kept as it is; the status is described only when none is
    // given.
    if (!m_message.IsEmpty())
        return;
    // Masking keeps the low 32 bits where long is wider, so sc = -1 prints as 0xFFFFFFFF rather
    // than sixteen digits.
    unsigned long status = static_cast<unsigned long>(sc) & 0xFFFFFFFFul;
    if (const char* text = DescribeOleStatus(status))
        m_message = text;
    else
        m_message.Format("automation error 0x%08lX", status);
}

COleException::~COleException() = default;

// The description serves both as the message and as m_strDescription; source and help file start
// empty and m_scError starts at 0.
COleDispatchException::COleDispatchException(CString description, UINT helpContext, WORD code)
    : CException(description), m_wCode(code), m_strDescription(std::move(description)),
      m_dwHelpContext(helpContext), m_scError(0) {}

COleDispatchException::~COleDispatchException() = default;

void AfxThrowArchiveException(int cause, const char* fileName) {
    CArchiveException e(static_cast<CArchiveException::Cause>(cause));
    // The file name is only stored in m_strFileName; the message, built by the constructor, does
    // not include it.
    if (fileName)
        e.m_strFileName = fileName;
    throw e;
}

void AfxThrowFileException(int cause, long osError, const char* fileName) {
    throw CFileException(static_cast<CFileException::Cause>(cause), osError, CString(fileName));
}

void AfxThrowUserException() {
    throw CUserException();
}

void AfxThrowMemoryException() {
    throw CMemoryException();
}

void AfxThrowOleException(long sc) {
    throw COleException(sc);
}

void AfxThrowOleDispatchException(WORD code, const char* description, UINT helpId) {
    throw COleDispatchException(CString(description), helpId, code);
}
