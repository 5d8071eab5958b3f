/*
 * Implements the static helpers declared in CGfxUtil.h using POSIX calls and the platform's
 * string, archive and UI classes. The side functions first strip the wave sign with
 * RemoveWaveSign, then test or flip the side letter of the bare name, then append the same sign
 * again, so a sign never hides a side mark. File search lists a folder's entries once, sorted, and
 * reuses that list both for the files and for descending into subfolders. DuplicateObject stores
 * an object to a scratch file and loads it back, and it turns every failure into one message and a
 * user exception.
 */
#include "calcbase/numerics/CGfxUtil.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/CObject.h"
#include "platform/core/CStringList.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/UiServices.h"

namespace {

// Indexed by wave type, so the order must match the header's table and the numbers GetWaveType
// returns; RemoveWaveSign and GetWaveType test the same texts one by one.
const char* const kWaveSigns[] = {"-E", "-S", "-F", "-", "-XX", "-YY", "-T"};
constexpr int kWaveSignCount = static_cast<int>(sizeof(kWaveSigns) / sizeof(kWaveSigns[0]));

constexpr const char kInvalidFileNameCharacters[] = " \\/:*?\"<>|";

// A suffix longer than the text never matches, so the name "-" ends with "-" but not with "-E".
bool EndsWith(const CString& text, const char* suffix) {
    const std::string_view s = text.view();
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.substr(s.size() - n) == suffix;
}

constexpr int kLeft = 0;
constexpr int kRight = 1;
constexpr int kNoSide = 2;

// Expects a name already stripped of its wave sign: "PLATE-L-F" itself ends in "-F" and would read
// as kNoSide.
int SideOf(const CString& bareName) {
    if (EndsWith(bareName, "-L"))
        return kLeft;
    if (EndsWith(bareName, "-R"))
        return kRight;
    return kNoSide;
}

// Swaps the final side letter of a name that has a side mark.
void MirrorSide(CString& bareName) {
    // Only called after SideOf found "-L" or "-R", so the name has at least two characters and its
    // last one is L or R.
    const int last = bareName.GetLength() - 1;
    bareName.SetAt(last, bareName.GetAt(last) == 'L' ? 'R' : 'L');
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a folder counts as a folder here and is left out of the
    // file list.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A real folder, not a link to one: following links could walk in circles.
bool IsRealDirectory(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The entry names of a folder other than "." and "..", in byte order so that
// results do not depend on the file system's order.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// Avoids a doubled separator: "/tmp/" and "a" give "/tmp/a", and so do "/tmp" and "a".
std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// Writes the object with its class record and reads it back as a new one.
// The archives are aborted on failure: a storing archive flushes in its
// destructor, which must not run into a second exception while unwinding.
void WriteThenRead(CFile& file, const CObject* object, CObject*& copy) {
    {
        // The storing archive lives in its own block so that it is closed and flushed before the
        // file is rewound and a loading archive is opened on it.
        CArchive out(&file, CArchive::store);
        try {
            out.WriteObject(object);
            out.Close();
        } catch (...) {
            out.Abort();
            throw;
        }
    }
    // Writing left the position at the end; without the rewind the load would start past the data.
    file.SeekToBegin();
    CArchive in(&file, CArchive::load);
    try {
        copy = in.ReadObject(nullptr);
        in.Close();
    } catch (...) {
        in.Abort();
        throw;
    }
}

[[noreturn]] void FailDuplicate() {
    AfxMessageBox("Cannot create a unique filename.");
    AfxThrowUserException();
}

} // namespace

void CGfxUtil::AddWaveSign(CString& strName, int type) {
    // Out-of-range types are ignored instead of indexing past the table.
    if (type < 0 || type >= kWaveSignCount)
        return;
    strName += kWaveSigns[type];
}

CString CGfxUtil::RemoveWaveSign(CString& strName) {
    // "-" is tested first; it cannot shadow the longer signs because none of them ends in a dash.
    // Example: "PLATE-L-XX" keeps "PLATE-L" and returns "-XX".
    int length = 0;
    if (EndsWith(strName, "-"))
        length = 1;
    else if (EndsWith(strName, "-E") || EndsWith(strName, "-S") || EndsWith(strName, "-F") ||
             EndsWith(strName, "-T"))
        length = 2;
    else if (EndsWith(strName, "-XX") || EndsWith(strName, "-YY"))
        length = 3;
    if (length == 0)
        return CString();
    const int keep = strName.GetLength() - length;
    CString sign = strName.Mid(keep);
    strName = strName.Left(keep);
    return sign;
}

// Reads the sign straight from the end of the name; "PLATE-L", which has only a side mark, gives
// -1.
int CGfxUtil::GetWaveType(const CString& strName, BOOL bBeam) {
    if (EndsWith(strName, "-"))
        return bBeam ? 3 : 2;
    if (EndsWith(strName, "-E"))
        return 0;
    if (EndsWith(strName, "-S"))
        return 1;
    if (EndsWith(strName, "-F"))
        return 2;
    if (EndsWith(strName, "-T"))
        return 6;
    if (EndsWith(strName, "-XX"))
        return bBeam ? 4 : 2;
    if (EndsWith(strName, "-YY"))
        return bBeam ? 5 : 2;
    return -1;
}

int CGfxUtil::GetLeftRight(const CString& strName) {
    // Works on a copy so the caller's name stays intact; "PLATE-R-F" is stripped to "PLATE-R" and
    // reads as 1.
    CString bare = strName;
    RemoveWaveSign(bare);
    return SideOf(bare);
}

BOOL CGfxUtil::GetSymmetricSubsystem(CString& strName) {
    CString bare = strName;
    const CString sign = RemoveWaveSign(bare);
    if (SideOf(bare) == kNoSide)
        return FALSE;
    // Example: "PLATE-L-F" splits into "PLATE-L" and "-F", becomes "PLATE-R", and is rejoined as
    // "PLATE-R-F".
    MirrorSide(bare);
    bare += sign;
    strName = bare;
    return TRUE;
}

BOOL CGfxUtil::GetSymmetricSubsystem(CString& strA, CString& strB) {
    return GetSymmetricSubsystem(strA, strB, FALSE);
}

BOOL CGfxUtil::GetSymmetricSubsystem(CString& strA, CString& strB, BOOL bPair) {
    CString bareA = strA;
    CString bareB = strB;
    const CString signA = RemoveWaveSign(bareA);
    const CString signB = RemoveWaveSign(bareB);
    const int sideA = SideOf(bareA);
    const int sideB = SideOf(bareB);

    // Traced cases: "A-L-F" with "B-L-S" flips both; "A-L-F" with "B-R-F" flips neither unless
    // bPair is set; "A-L-F" with "C-E" flips only the first; two unmarked names return FALSE and
    // stay untouched.
    bool mirrorA = false;
    bool mirrorB = false;
    if (sideA != kNoSide && sideB != kNoSide) {
        // A left-right pair is already its own mirror image unless the
        // caller asks for the mirrored pair.
        if (sideA == sideB || bPair)
            mirrorA = mirrorB = true;
    } else {
        mirrorA = sideA != kNoSide;
        mirrorB = sideB != kNoSide;
    }
    if (!mirrorA && !mirrorB)
        return FALSE;
    if (mirrorA) {
        MirrorSide(bareA);
        bareA += signA;
        strA = bareA;
    }
    if (mirrorB) {
        MirrorSide(bareB);
        bareB += signB;
        strB = bareB;
    }
    return TRUE;
}

CString CGfxUtil::GetUnitByName(int unit) {
    static const char* const kUnits[] = {"g", "m/s^2", "N", "Pa", "m/s", "m"};
    if (unit < 0 || unit >= static_cast<int>(sizeof(kUnits) / sizeof(kUnits[0])))
        return CString();
    return CString(kUnits[unit]);
}

CString CGfxUtil::GetManipulatedFrequencyString(double frequency) {
    CString text;
    // Example: 12.3 prints as "12.300", the first zero is at point + 2, and "12.3" is kept; 1.234
    // has no zero after the point and comes back whole.
    text.Format("%3.3f", frequency);
    const int point = text.Find('.');
    // Values with no point, such as "inf" or "nan", are returned as printed.
    if (point < 0)
        return text;
    const int zero = text.Find('0', point + 1);
    if (zero < 0)
        return text;
    return text.Left(zero == point + 1 ? point : zero);
}

void CGfxUtil::SciFormat(CString& strText, double value, int digits) {
    if (digits < 0)
        return;
    if (digits == 0)
        strText.Format("%e", value);
    else
        strText.Format("%1.*e", digits, value);
    strText.Replace('e', 'E');
    // Two exponent digits at least, and no more than the value needs: the
    // C library writes three only for exponents from 100 on, other runtimes
    // always do.
    const int exponent = strText.Find('E');
    if (exponent < 0)
        return;
    // Example: 1234.5 with 2 digits gives "1.23E+03", which already has two exponent digits;
    // "1.23E+003" loses one zero. The loop stops at two digits or at a nonzero digit, so "E+100"
    // stays.
    int first = exponent + 1;
    if (first < strText.GetLength() && (strText[first] == '+' || strText[first] == '-'))
        ++first;
    while (strText.GetLength() - first > 2 && strText[first] == '0')
        strText.Delete(first);
}

void CGfxUtil::GenFormat(CString& strText, double value, int digits) {
    if (digits < 0)
        return;
    if (digits == 0)
        strText.Format("%g", value);
    else
        strText.Format("%1.*f", digits, value);
}

CString CGfxUtil::RemoveInvalidCharacters(CString& strText, BOOL bReplace) {
    // Trimming before replacing keeps outer blanks from becoming underscores: " a b " becomes
    // "a_b", and without bReplace it becomes "ab".
    if (bReplace) {
        strText.Trim(' ');
        for (const char* c = kInvalidFileNameCharacters; *c != '\0'; ++c)
            strText.Replace(*c, '_');
    } else {
        for (const char* c = kInvalidFileNameCharacters; *c != '\0'; ++c)
            strText.Remove(*c);
    }
    return strText;
}

BOOL CGfxUtil::FileExist(const char* path) {
    if (path == nullptr || *path == '\0')
        return FALSE;
    struct stat st {};
    // stat follows links, so a link to a regular file counts and a broken link does not.
    return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

BOOL CGfxUtil::FindFiles(const char* folder, const char* pattern, CStringList& list, int depth) {
    if (folder == nullptr || pattern == nullptr)
        return FALSE;
    const std::string base = folder;
    // A missing or unreadable folder yields no names, so the search returns FALSE without raising
    // an error.
    const std::vector<std::string> names = FolderEntries(base);

    BOOL found = FALSE;
    for (const std::string& name : names) {
        // With flags 0 a wildcard also matches a leading dot, so "*" picks up hidden files;
        // matching folders are skipped just below.
        if (::fnmatch(pattern, name.c_str(), 0) != 0)
            continue;
        const std::string path = JoinPath(base, name);
        if (IsDirectory(path))
            continue;
        list.AddTail(CString(path));
        found = TRUE;
    }
    // Every subfolder is searched whatever the pattern; a negative depth only moves further from
    // 0, so the recursion ends only when the tree runs out.
    if (depth == 0)
        return found;
    for (const std::string& name : names) {
        const std::string path = JoinPath(base, name);
        // lstat here, so a link to a folder is neither listed above nor entered.
        if (!IsRealDirectory(path))
            continue;
        if (FindFiles(path.c_str(), pattern, list, depth - 1))
            found = TRUE;
    }
    return found;
}

CString CGfxUtil::GetPartName(const CString& strText) {
    // Example: "A\nB\nC" and "A\nB" both give "B A", and "A\n" gives " A".
    const int firstBreak = strText.Find('\n');
    if (firstBreak < 0)
        return CString();
    const CString first = strText.Left(firstBreak);
    const int secondBreak = strText.Find('\n', firstBreak + 1);
    const CString second = secondBreak < 0
                               ? strText.Mid(firstBreak + 1)
                               : strText.Mid(firstBreak + 1, secondBreak - firstBreak - 1);
    CString result = second;
    result += ' ';
    result += first;
    return result;
}

BOOL CGfxUtil::ReadName(const char* text, char* out) {
    if (text == nullptr)
        return TRUE;
    // Quote characters are never copied, and text between quoted runs is dropped. Example: a"b
    // c"d"e gives "b ce" and returns FALSE because the last run is still open.
    bool quoted = false;
    bool sawQuote = false;
    int written = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            sawQuote = true;
        } else if (quoted && out != nullptr) {
            out[written++] = *p;
        }
    }
    if (sawQuote && out != nullptr)
        out[written] = '\0';
    return quoted ? FALSE : TRUE;
}

CObject* CGfxUtil::DuplicateObject(const CObject* pObject) {
    if (pObject == nullptr)
        return nullptr;

    // A private scratch file that is read back and removed, not a save: no
    // file the user keeps is replaced, so it needs no AfxSaveFileSafely. It
    // lives in the system's temporary folder (TMPDIR or /tmp); when that is
    // unusable no unique name can be made there.
    std::error_code ec;
    // The error-code overload is used so that a missing temporary folder ends in the usual message
    // and CUserException instead of a filesystem_error.
    const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    if (ec)
        FailDuplicate();
    std::string path = JoinPath(folder.string(), "calcbase-copy-XXXXXX");
    // mkstemp replaces the six X's in place and creates the file, which reserves the name; the
    // descriptor is closed because CFile reopens the file by path.
    const int fd = ::mkstemp(path.data());
    if (fd < 0)
        FailDuplicate();
    ::close(fd);

    CObject* copy = nullptr;
    bool failed = false;
    {
        // The CFile has its own block so it is destroyed, releasing its handle, before the unlink
        // below.
        CFile file;
        try {
            if (!file.Open(path.c_str(), CFile::modeReadWrite | CFile::typeBinary)) {
                failed = true;
            } else {
                WriteThenRead(file, pObject, copy);
                file.Close();
                // A load that returns null without throwing still counts as a failure.
                failed = copy == nullptr;
            }
        } catch (const CException&) {
            // Abort closes the file without raising a second exception while the first one is
            // being handled.
            file.Abort();
            failed = true;
        }
    }
    ::unlink(path.c_str());
    if (failed) {
        // Deletes a copy that was read before a later step threw; deleting null does nothing.
        delete copy;
        FailDuplicate();
    }
    return copy;
}

int CGfxUtil::WarningBox(const char* message, BOOL bCancel, const char* caption) {
    CString text;
    // Example: "a\nb" becomes "a\r\nb".
    for (const char* p = message ? message : ""; *p != '\0'; ++p) {
        if (*p == '\n')
            text += '\r';
        text += *p;
    }
    const CString title = caption != nullptr ? CString(caption) : AfxGetAppName();
    return AfxGetUserInterface().WarningBox(text, title, bCancel);
}

int CGfxUtil::WarningBox(UINT idMessage, BOOL bCancel, UINT idCaption) {
    CString message;
    if (!message.LoadString(idMessage))
        return -1;
    CString caption;
    // A failed caption load leaves the caption empty, which passes null and so falls back to the
    // application's name.
    if (idCaption != 0)
        caption.LoadString(idCaption);
    return WarningBox(message, bCancel, caption.IsEmpty() ? nullptr : caption.GetString());
}
