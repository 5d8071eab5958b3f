#pragma once
#include "calcbase/Export.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

class CObject;
class CStringList;

/// Naming rules of SEA subsystems, unit names, number formatting, file-name
/// cleaning, file search, deep copies and the warning box. No state.
///
/// Subsystem names may end in a wave sign, and before it in a side mark:
///
/// | wave type | sign  |
/// |-----------|-------|
/// | 0         | "-E"  |
/// | 1         | "-S"  |
/// | 2         | "-F"  |
/// | 3         | "-"   |
/// | 4         | "-XX" |
/// | 5         | "-YY" |
/// | 6         | "-T"  |
///
/// Side marks are "-L" (left) and "-R" (right), directly before the wave sign
/// (PLATE-L-F). Every side test looks at the name without its wave sign.
class CALCBASE_API CGfxUtil {
public:
    /// Appends the sign of wave type `type`; any other type leaves the name as it is.
    static void AddWaveSign(CString& strName, int type);
    /// Removes the wave sign from the end of `strName` and returns it; "" (and
    /// the name untouched) when the name has none.
    static CString RemoveWaveSign(CString& strName);
    /// The wave type of the name's sign, or -1 when it has none. Beam names
    /// read "-" as 3, "-XX" as 4 and "-YY" as 5; other names read all three as 2.
    static int GetWaveType(const CString& strName, BOOL bBeam = FALSE);
    /// 0 left, 1 right, 2 neither.
    static int GetLeftRight(const CString& strName);

    /// Mirrors the side mark of `strName` (-L to -R and back), keeping the wave
    /// sign. FALSE, and the name untouched, when it has no side mark.
    static BOOL GetSymmetricSubsystem(CString& strName);
    /// The pair without the pair flag (see below).
    static BOOL GetSymmetricSubsystem(CString& strA, CString& strB);
    /// Mirrors a pair of names: both when they are on the same side, both when
    /// they are on opposite sides and `bPair` is set, the marked one when only
    /// one has a side mark. TRUE when a name changed.
    static BOOL GetSymmetricSubsystem(CString& strA, CString& strB, BOOL bPair);

    /// 0 "g", 1 "m/s^2", 2 "N", 3 "Pa", 4 "m/s", 5 "m"; "" for any other number.
    static CString GetUnitByName(int unit);

    /// A short label of a frequency in Hz: "%3.3f" cut at the first "0" after
    /// the decimal point, the point dropped when nothing is left after it
    /// (31.5 "31.5", 100 "100", 1.25 "1.25", 1.025 "1").
    static CString GetManipulatedFrequencyString(double frequency);
    /// Scientific notation with `digits` decimals ("%e" for 0) in upper case
    /// with a two-digit exponent where the runtime writes three (1.23E+03).
    /// Negative digits leave `strText` untouched.
    static void SciFormat(CString& strText, double value, int digits);
    /// "%g" for digits 0, fixed notation with `digits` decimals otherwise.
    /// Negative digits leave `strText` untouched.
    static void GenFormat(CString& strText, double value, int digits);

    /// Cleans `strText` of the characters a file name cannot hold (blank,
    /// backslash, "/", ":", "*", "?", double quote, "<", ">", "|"): deleted,
    /// or with `bReplace` the text is trimmed of blanks and each remaining one
    /// becomes "_". Returns the cleaned text.
    static CString RemoveInvalidCharacters(CString& strText, BOOL bReplace = FALSE);

    /// TRUE when `path` names an existing regular file (a folder does not
    /// count). Null gives FALSE.
    static BOOL FileExist(const char* path);
    /// Appends to `list` the full path ("folder/name") of every file in
    /// `folder` whose name matches the shell-style `pattern` (fnmatch rules).
    /// `depth` 0 searches the folder only, n > 0 also n levels of subfolders,
    /// a negative depth all levels. FALSE at once when folder or pattern is
    /// null; otherwise TRUE when at least one path was appended. A folder's
    /// files come in byte order of their names, before its subfolders' files;
    /// links to folders are not followed.
    static BOOL FindFiles(const char* folder, const char* pattern, CStringList& list,
                          int depth = 0);

    /// "second first" for a text of at least two lines (split at line feeds),
    /// otherwise "".
    static CString GetPartName(const CString& strText);
    /// Copies the characters inside each pair of double quotes of `text`, one
    /// run after the other, to `out` and terminates it. `out` must hold
    /// strlen(text) + 1 bytes; it is left untouched when `text` has no quote.
    /// FALSE when the text ends inside a quoted run (what was read is still
    /// copied and terminated).
    static BOOL ReadName(const char* text, char* out);

    /// A deep copy of a serialisable object made by writing it to a private
    /// temporary file and reading it back. Null for null. The caller owns the
    /// copy and deletes it through CObject's virtual destructor. When the file
    /// cannot be made or the object cannot be written or read back, the user
    /// is told "Cannot create a unique filename." and CUserException is thrown;
    /// the temporary file is removed on every path.
    static CObject* DuplicateObject(const CObject* pObject);

    /// Shows a warning with OK (and Cancel when `bCancel` is non-zero); line
    /// feeds of the message get a carriage return before them. A null caption
    /// means the application's name. Returns IDOK or IDCANCEL.
    static int WarningBox(const char* message, BOOL bCancel = FALSE, const char* caption = nullptr);
    /// The same with string resources; caption id 0 (or a missing caption
    /// string) means the application's name. Returns -1, showing nothing, when
    /// the message string is missing.
    static int WarningBox(UINT idMessage, BOOL bCancel = FALSE, UINT idCaption = 0);
};
