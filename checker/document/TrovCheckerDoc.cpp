/*
 * Creates, loads and saves the project document. Each path first gathers everything into locals,
 * either the host's lists or the archive's contents. Members are assigned only when all of it
 * succeeded, so a host or file failure leaves the current contents in place. Reading and writing
 * both go through SerializeWhole, which aborts the archive on any exception. Open and save turn
 * failures into a message that holds the path and a cause line, and then return FALSE.
 */
#include "checker/document/TrovCheckerDoc.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "checker/document/TrovSettingsRules.h"
#include "checker/resources/CheckerStrings.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/core/Exceptions.h"
#include "platform/core/InputFile.h"
#include "platform/core/SafeSave.h"
#include "platform/ui/UiServices.h"

IMPLEMENT_DYNCREATE(CTrovCheckerDoc, CObject)

ITrovHostLists::~ITrovHostLists() = default;
ITrovHostSource::~ITrovHostSource() = default;

namespace {

// Written before the document fields; Serialize reads it back into a local and does not check it.
constexpr BYTE kVersionMarker = 2;

// Every list the host gives a document, fetched before any of them is
// stored, so that a failed request leaves the document consistent.
struct HostLists {
    CStringList targets;
    CStringList candidates;
    CStringList front;
    CStringList rear;
    CStringList center;
};

// The requests run in this order, and nothing is assigned here, so an exception from any of them
// reaches the caller before the document changes.
HostLists FetchHostLists(ITrovHostLists& host) {
    HostLists lists;
    host.GetTargetSubsystemList(lists.targets);
    host.GetInputSubsystemList(kTrovInputCandidates, lists.candidates);
    host.GetInputSubsystemList(kTrovInputFront, lists.front);
    host.GetInputSubsystemList(kTrovInputRear, lists.rear);
    host.GetInputSubsystemList(kTrovInputCenter, lists.center);
    return lists;
}

/// The message `id` about `path`, and the cause on a line of its own when
/// one is known.
void TellUser(UINT id, const CString& path, const std::string& cause = {}) {
    CString text;
    // FormatMessage puts the path into %1.
    text.FormatMessage(id, path);
    if (!cause.empty())
        text += ("\n" + cause).c_str();
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// Prefers the save-target check's description of `target`; otherwise it uses the OS error text
// when a positive error was recorded, and else the exception's own text.
std::string CauseOf(const CFileException& e, const CString& target) {
    if (std::string problem = AfxSaveTargetProblem(target.GetString()); !problem.empty())
        return problem;
    return e.m_lOsError > 0 ? std::strerror(int(e.m_lOsError)) : e.what();
}

template <class T> std::unique_ptr<T> ReadRecord(CArchive& ar) {
    // The unique_ptr owns what the archive read, so a later failure frees it.
    std::unique_ptr<T> record(static_cast<T*>(ar.ReadOwnedObject(T::GetThisClass())));
    if (!record) {
        CString detail;
        detail.Format("no %s record", T::GetThisClass()->m_lpszClassName);
        // A null result becomes a badClass archive exception naming the expected class, which the
        // open path reports as a failed open.
        throw CArchiveException(CArchiveException::badClass, detail);
    }
    return record;
}

} // namespace

CTrovCheckerDoc::CTrovCheckerDoc()
    : m_pSensorSettings(std::make_unique<CTrovSensorSettingG>()),
      m_pValidationSetting(std::make_unique<CTrovValidationSetting>()) {}

CTrovCheckerDoc::~CTrovCheckerDoc() = default;

BOOL CTrovCheckerDoc::OnNewDocument(const CString& projectPath, ITrovHostSource& hosts) {
    // The path is stored before the host is asked, so it changes even when the function returns
    // FALSE or the host throws.
    m_strProjectPath = projectPath;
    ITrovHostLists* host = hosts.AcquireHostLists(projectPath);
    if (!host)
        return FALSE;

    auto sensorSettings = std::make_unique<CTrovSensorSettingG>();
    auto validationSetting = std::make_unique<CTrovValidationSetting>();
    CString mainTarget = host->GetMainTargetSubsystem();
    HostLists lists = FetchHostLists(*host);
    CStringList bands;
    // GetFreqList appends, so it fills a fresh local list rather than m_freqList.
    host->GetFreqList(bands);

    // The members are replaced only after every host request has succeeded.
    m_pSensorSettings = std::move(sensorSettings);
    m_pValidationSetting = std::move(validationSetting);
    m_strMainTarget = std::move(mainTarget);
    m_targetSubsystems = lists.targets;
    m_inputSubsystems = lists.candidates;
    m_pValidationSetting->m_frontList = lists.front;
    m_pValidationSetting->m_rearList = lists.rear;
    m_pValidationSetting->m_centerList = lists.center;
    m_freqList = bands;
    // The record's own defaults may be no band of this project.
    DefaultBandRange(m_freqList, m_pValidationSetting->m_strLowerFreq,
                     m_pValidationSetting->m_strUpperFreq);
    // A new document has no file and counts as unmodified.
    m_strPathName.Empty();
    m_bModified = FALSE;
    return TRUE;
}

// Leaves the main target and the band list as they were.
void CTrovCheckerDoc::RefreshHostLists(ITrovHostLists& host) {
    HostLists lists = FetchHostLists(host);
    m_targetSubsystems = lists.targets;
    m_inputSubsystems = lists.candidates;
    m_pValidationSetting->m_frontList = lists.front;
    m_pValidationSetting->m_rearList = lists.rear;
    m_pValidationSetting->m_centerList = lists.center;
}

void CTrovCheckerDoc::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The load branch below reads in exactly this order, so a change on one side must be
        // mirrored on the other.
        ar << kVersionMarker << m_strProjectPath << m_strMainTarget;
        m_inputSubsystems.Serialize(ar);
        m_targetSubsystems.Serialize(ar);
        m_freqList.Serialize(ar);
        ar.WriteObject(m_pSensorSettings.get());
        ar.WriteObject(m_pValidationSetting.get());
        return;
    }

    // Everything is read into locals first, and the version byte is read but not checked.
    BYTE version = 0;
    CString projectPath;
    CString mainTarget;
    CStringList candidates;
    CStringList targets;
    CStringList bands;
    ar >> version >> projectPath >> mainTarget;
    candidates.Serialize(ar);
    targets.Serialize(ar);
    bands.Serialize(ar);
    auto sensorSettings = ReadRecord<CTrovSensorSettingG>(ar);
    auto validationSetting = ReadRecord<CTrovValidationSetting>(ar);

    // Reached only when both records were read, so the members change all together.
    m_strProjectPath = std::move(projectPath);
    m_strMainTarget = std::move(mainTarget);
    m_inputSubsystems = candidates;
    m_targetSubsystems = targets;
    m_freqList = bands;
    m_pSensorSettings = std::move(sensorSettings);
    m_pValidationSetting = std::move(validationSetting);
}

void CTrovCheckerDoc::SerializeWhole(CFile& file, UINT mode) {
    CArchive ar(&file, mode);
    try {
        Serialize(ar);
    } catch (...) {
        // A failed archive must not flush a half-written buffer on close.
        ar.Abort();
        throw;
    }
    ar.Close();
}

// A failed check before the open reports IDS_TROV_DOC_OPEN_NOT_READ with the check's text and
// never opens the file.
BOOL CTrovCheckerDoc::OnOpenDocument(const CString& path) {
    // A missing file is no damaged one; a FIFO would hold the open forever.
    if (const std::string problem = AfxFileReadProblem(path.GetString()); !problem.empty()) {
        TellUser(IDS_TROV_DOC_OPEN_NOT_READ, path, problem);
        return FALSE;
    }
    // The reason goes with the message: where a damaged file ends, what is wrong.
    bool failed = true;
    CString reason;
    // This is the default message; only a CFileException switches it to the not-read one.
    UINT message = IDS_TROV_DOC_OPEN_FAILED;
    try {
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        try {
            SerializeWhole(file, CArchive::load);
            failed = false;
        } catch (const CArchiveException& e) {
            reason = e.what();
            // For a truncated file the reason names the file's length: a 40-byte file that ends
            // inside a record gives "truncated at byte 40: ..." followed by the exception text.
            if (e.m_cause == CArchiveException::endOfFile)
                reason.Format("truncated at byte %llu: %s",
                              static_cast<unsigned long long>(file.GetLength()), e.what());
        }
    } catch (const CFileException& e) {
        // The file went away or turned unreadable after the check above.
        message = IDS_TROV_DOC_OPEN_NOT_READ;
        // A missing file, whether by cause or by ENOENT, is described as "no such file".
        reason = e.m_cause == CFileException::fileNotFound || e.m_lOsError == ENOENT
                     ? CString("no such file")
                     : CString(e.what());
    } catch (const std::exception& e) {
        // Other archive and file failures, and memory a damaged file asked for.
        reason = e.what();
    }
    if (failed) {
        TellUser(message, path, reason.GetString());
        return FALSE;
    }
    // The path and the unmodified state are set only on success.
    m_strPathName = path;
    m_bModified = FALSE;
    return TRUE;
}

BOOL CTrovCheckerDoc::OnSaveDocument(const CString& path) {
    // Through a symbolic link the file it points to is replaced.
    const CString target = AfxFollowLinks(path);
    try {
        // AfxSaveFileSafely hands the lambda the file to write, and a throw from SerializeWhole
        // reaches the handlers below.
        AfxSaveFileSafely(target, [this](CFile& file) { SerializeWhole(file, CArchive::store); });
    } catch (const CFileException& e) {
        // The file handler comes first, so the cause text from CauseOf is the one reported.
        TellUser(IDS_TROV_DOC_SAVE_FAILED, path, CauseOf(e, target));
        return FALSE;
    } catch (const CException& e) {
        TellUser(IDS_TROV_DOC_SAVE_FAILED, path, e.what());
        return FALSE;
    }
    // The document keeps the path as given, not the link's target.
    m_strPathName = path;
    m_bModified = FALSE;
    return TRUE;
}

CTrovSensorSetting* CTrovCheckerDoc::AddSensorSetting() {
    CTrovSensorSetting* setting =
        m_pSensorSettings->AddSensorSetting(m_inputSubsystems, m_strMainTarget);
    // A new setting's band range is defaulted from this document's bands, as OnNewDocument does
    // for the validation setting.
    DefaultBandRange(m_freqList, setting->m_strLowerFreq, setting->m_strUpperFreq);
    return setting;
}

void CTrovCheckerDoc::ReplaceSettings(std::unique_ptr<CTrovSensorSettingG> sensorSettings,
                                      std::unique_ptr<CTrovValidationSetting> validationSetting) {
    if (sensorSettings)
        m_pSensorSettings = std::move(sensorSettings);
    if (validationSetting)
        m_pValidationSetting = std::move(validationSetting);
}
