#pragma once
// The settings of both checks as JSON text, for editing and exchanging them
// outside the program. The form is described in docs/settings-json.md.
#include <memory>
#include <string>

#include "checker/document/Export.h"
#include "checker/document/TrovSettings.h"
#include "platform/core/Exceptions.h"

class CTrovCheckerDoc;

/// JSON that cannot become settings. `m_strPath` is the JSON pointer of the
/// offending value ("/sensor/settings/0/subsystems/2/useMode"; "" for the
/// whole text); `what()` gives "<path>: <reason>".
class CHECKER_DOCUMENT_API CTrovSettingsJsonException : public CException {
public:
    CTrovSettingsJsonException(CString path, CString reason);
    ~CTrovSettingsJsonException() override;
    CString m_strPath;
    CString m_strReason;
};

/// Both settings records, owned, and the host project the JSON names.
struct CTrovSettingsPair {
    std::unique_ptr<CTrovSensorSettingG> sensor;
    std::unique_ptr<CTrovValidationSetting> validation;
    /// "hostProject", when the JSON has the key.
    CString hostProject;
    bool hasHostProject = false;
};

/// How an import applies the JSON.
struct CTrovImportOptions {
    /// Apply the JSON as a merge patch (RFC 7386) on the document's own
    /// settings: keys left out stay, null removes a key (its default then).
    /// False: the JSON replaces both records.
    bool merge = false;
    /// The folder relative paths ("hostProject", the two "outputFile"s)
    /// are resolved against: the ".trov" file's folder. Empty: kept as
    /// written.
    std::string baseFolder;
};

/// Every stored field of the two records as JSON text (UTF-8, indented by
/// two blanks, ending with a newline). Trailing empty table rows are left
/// out; they read back as "". The document's form begins with
/// "hostProject", the document's host project path.
CHECKER_DOCUMENT_API std::string TrovSettingsToJson(const CTrovSensorSettingG& sensor,
                                                 const CTrovValidationSetting& validation);
CHECKER_DOCUMENT_API std::string TrovSettingsToJson(const CTrovCheckerDoc& doc);

/// New records from JSON text. A key left out keeps the record's default;
/// an unknown key, a value of the wrong type or outside its range, a table
/// of more than 30 rows and text that is not JSON throw
/// CTrovSettingsJsonException.
CHECKER_DOCUMENT_API CTrovSettingsPair TrovSettingsFromJson(const std::string& text);

/// Replaces both settings records of `doc` with those of `text` (and the
/// host project path when the JSON names one). Throws as
/// TrovSettingsFromJson, and then `doc` is unchanged.
CHECKER_DOCUMENT_API void TrovImportSettingsJson(const std::string& text, CTrovCheckerDoc& doc);
/// The same, merged or resolved as `options` say.
CHECKER_DOCUMENT_API void TrovImportSettingsJson(const std::string& text, CTrovCheckerDoc& doc,
                                              const CTrovImportOptions& options);
