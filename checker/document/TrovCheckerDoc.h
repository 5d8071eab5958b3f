#pragma once
// The project document: one host project, the names fetched from it, and the
// settings of both checks, kept in a ".trov" file.
#include <memory>

#include "checker/document/Export.h"
#include "checker/document/TrovSettings.h"
#include "platform/core/CObject.h"
#include "platform/core/CString.h"
#include "platform/core/CStringList.h"

class CFile;

/// Kinds of the host's input subsystem lists.
enum TrovInputKind : int {
    kTrovInputFront = 0,
    kTrovInputRear = 1,
    kTrovInputCenter = 2,
    kTrovInputCandidates = 3, ///< the candidates of every new sensor setting
};

/// The host lists a document is filled from: the application core implements
/// it with its host driver. Each call may throw the automation exceptions of
/// the host client; the document does not catch them.
class CHECKER_DOCUMENT_API ITrovHostLists {
public:
    virtual ~ITrovHostLists();
    /// The model's main target subsystem ("" when no project is open).
    virtual CString GetMainTargetSubsystem() = 0;
    /// Appends one text per band of the model, formatted "%5.0f"; returns
    /// the number of bands.
    virtual int GetFreqList(CStringList& list) = 0;
    /// Empties `list` and fills it in the host's order; returns its count.
    virtual int GetTargetSubsystemList(CStringList& list) = 0;
    virtual int GetInputSubsystemList(int kind, CStringList& list) = 0;
};

/// How a new document reaches the host.
class CHECKER_DOCUMENT_API ITrovHostSource {
public:
    virtual ~ITrovHostSource();
    /// Starts or attaches to the host, hidden, with `projectPath` open.
    /// Returns null when there is no host; throws CUserException after
    /// telling the user itself (start or open failure). The result stays
    /// owned by the source.
    virtual ITrovHostLists* AcquireHostLists(const CString& projectPath) = 0;
};

/// The project document.
///
/// Archive form (".trov"): a version byte (written as 2, skipped on
/// reading), the project path, the main target, the candidate, target and
/// band lists, then the object records of the `CTrovSensorSettingG` and the
/// `CTrovValidationSetting` (see TrovSettings.h).
///
/// Editing the members does not mark the document modified: saving happens
/// only when the user asks for it.
class CHECKER_DOCUMENT_API CTrovCheckerDoc : public CObject {
    DECLARE_DYNCREATE(CTrovCheckerDoc)
public:
    /// Empty lists, an empty sensor group and a validation setting with its
    /// defaults.
    CTrovCheckerDoc();
    ~CTrovCheckerDoc() override;
    CTrovCheckerDoc(const CTrovCheckerDoc&) = delete;
    CTrovCheckerDoc& operator=(const CTrovCheckerDoc&) = delete;

    /// A new document for the host project `projectPath`: stores the path,
    /// acquires the host through `hosts`, and replaces the settings with
    /// defaults and the lists with the host's. FALSE when `hosts` yields no
    /// host. The host's failures propagate (CUserException after the source
    /// told the user, automation exceptions of a list request); then the
    /// document keeps everything but the new path.
    BOOL OnNewDocument(const CString& projectPath, ITrovHostSource& hosts);
    /// Reads the ".trov" file at `path` without contacting the host. On
    /// failure tells the user (IDS_TROV_DOC_OPEN_NOT_READ with the cause when
    /// it is no readable file, else IDS_TROV_DOC_OPEN_FAILED), keeps the
    /// current contents and returns FALSE.
    BOOL OnOpenDocument(const CString& path);
    /// Replaces the file at `path` through a temporary file; a symbolic
    /// link stays and the file it points to is replaced. On failure tells
    /// the user (IDS_TROV_DOC_SAVE_FAILED and the cause on the next line),
    /// leaves the old file as it was and returns FALSE.
    BOOL OnSaveDocument(const CString& path);

    /// Loading either reads the whole document or throws
    /// (CArchiveException, CFileException) and leaves it as it was.
    void Serialize(CArchive& ar) override;

    /// Refills the candidate and target lists and the validity check's
    /// Front, Rear and Center lists from the connected host. All lists are
    /// replaced together once every request has succeeded.
    void RefreshHostLists(ITrovHostLists& host);

    /// The group's `AddSensorSetting` with this document's candidates and
    /// main target.
    CTrovSensorSetting* AddSensorSetting();

    /// Replaces both settings records; the document takes ownership. Null
    /// arguments keep the current record.
    void ReplaceSettings(std::unique_ptr<CTrovSensorSettingG> sensorSettings,
                         std::unique_ptr<CTrovValidationSetting> validationSetting);

    CTrovSensorSettingG& GetSensorSettings() const { return *m_pSensorSettings; }
    CTrovValidationSetting& GetValidationSetting() const { return *m_pValidationSetting; }

    /// The file the document was last read from or saved to ("" when new).
    const CString& GetPathName() const { return m_strPathName; }
    void SetPathName(const CString& path) { m_strPathName = path; }
    BOOL IsModified() const { return m_bModified; }
    void SetModifiedFlag(BOOL modified = TRUE) { m_bModified = modified; }

    /// Full path of the host project file ("*.rvp").
    CString m_strProjectPath;
    /// The host model's main target subsystem.
    CString m_strMainTarget;
    /// Host input subsystems of kind 3: the candidates of new sensor settings.
    CStringList m_inputSubsystems;
    /// Host target subsystems: the choices of a sensor setting's target.
    CStringList m_targetSubsystems;
    /// Band centre frequencies of the host model, "%5.0f" each (Hz, may
    /// begin with blanks).
    CStringList m_freqList;
    /// Never null.
    std::unique_ptr<CTrovSensorSettingG> m_pSensorSettings;
    /// Never null.
    std::unique_ptr<CTrovValidationSetting> m_pValidationSetting;

private:
    /// Serialize over an archive on `file` in `mode` (CArchive::load or
    /// store), closed on success and aborted on any failure, which it lets
    /// through.
    void SerializeWhole(CFile& file, UINT mode);

    CString m_strPathName;
    BOOL m_bModified = FALSE;
};
