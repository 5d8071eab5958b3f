#pragma once
#include <map>

#include "platform/Export.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

/// The per-user settings store that plays the registry's part.
///
/// The settings of one application under one registry key live in one INI
/// file, `$XDG_CONFIG_HOME/<registry key>/<application>.conf` (or
/// `~/.config/...` when XDG_CONFIG_HOME is unset) — the file Qt's QSettings
/// uses for that organisation and application, so both can read what the
/// other wrote. Entries without a section live in QSettings' "General" group.
/// Section and entry names are written with QSettings' %-escapes; values are
/// UTF-8.
///
/// Nothing is read or written while the program has set no registry key
/// (`AfxSetRegistryKey`), as with the registry.
class PLATFORM_API CProfile {
public:
    /// Reads the file of `application` under the current registry key. An
    /// absent file, or no registry key, gives an empty store.
    explicit CProfile(const CString& application);

    /// The file's path, or "" when no registry key is set.
    const CString& GetPath() const { return m_path; }
    bool HasRegistryKey() const { return !m_path.IsEmpty(); }

    /// The value, or `defaultValue` when the entry does not exist. An empty
    /// section means the "General" group.
    CString GetString(const char* section, const char* entry, const char* defaultValue = "") const;
    /// FALSE when the entry does not exist (`value` untouched).
    BOOL Lookup(const char* section, const char* entry, CString& value) const;
    /// The value as a decimal int, or `defaultValue` when absent or not a number.
    int GetInt(const char* section, const char* entry, int defaultValue) const;

    void WriteString(const char* section, const char* entry, const CString& value);
    void WriteInt(const char* section, const char* entry, int value);
    void RemoveEntry(const char* section, const char* entry);

    /// Writes the store to its file through `AfxSaveBytesSafely`, so a crash
    /// leaves the old file or the new one. FALSE when there is no registry
    /// key, the file cannot be written, or the file is not a regular file
    /// (a symbolic link, a device) and so is left alone.
    BOOL Save() const;

private:
    CString m_path;
    std::map<CString, std::map<CString, CString>> m_sections;
};

/// Sets the registry key (the organisation folder), e.g. "Talvane and Associates".
PLATFORM_API void AfxSetRegistryKey(const CString& key);
/// The registry key, "" when none was set.
PLATFORM_API const CString& AfxGetRegistryKey();
