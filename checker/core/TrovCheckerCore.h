#pragma once
// The window-free core of the checker application: what the application
// object owns for the whole run and what every command reaches through it.
// The Qt application holds one; the command line holds one.
#include <functional>
#include <memory>

#include "checker/core/Export.h"
#include "checker/document/TrovCheckerDoc.h"
#include "checker/core/TrovSettingsCheck.h"
#include "checker/host/CVibrixDriver.h"
#include "checker/spreadsheet/AcquireExcel.h"

/// Owns the host driver `m_host`, the spreadsheet driver `m_excel` and the
/// one document for the whole run. Checks reach the document and the
/// drivers only through it; commands call AcquireHost or AcquireExcel before
/// they touch the host or the spreadsheet.
class CHECKER_CORE_API CTrovCheckerCore {
public:
    /// Starts with an empty document.
    CTrovCheckerCore();
    /// Releases the drivers' holders; servers still running end when their
    /// client lets go.
    virtual ~CTrovCheckerCore();
    CTrovCheckerCore(const CTrovCheckerCore&) = delete;
    CTrovCheckerCore& operator=(const CTrovCheckerCore&) = delete;

    /// The host, started if needed, with the project at `path` (UTF-8; null
    /// when any open project will do) open in it; the project is reopened
    /// unless the host's open project has exactly this path (bytes compared,
    /// case-sensitive). `parent` is the window handle of the loading
    /// notice's owner (null: the main window); `visible` shows or hides the
    /// host.
    ///
    /// A host that cannot be started is reported with message 61447, a
    /// project that cannot be opened with 61446 naming `path` and followed
    /// by the host's reason (its "LastOpenError"); both then end the command
    /// with CUserException (nothing further is reported).
    /// Automation failures pass through as COleDispatchException or
    /// COleException.
    CVibrixDriver& AcquireHost(const char* path, void* parent, BOOL visible);

    /// Opens the document's host project again (hidden), closing whatever
    /// project the host holds, unless that project is already the document's
    /// own. Pass 2 of the sensor check calls it at each step: the step
    /// before left a working copy open. Fails as AcquireHost.
    CVibrixDriver& ReopenDocumentProject();

    /// The host driver as it is (no start, no open): for reading state and
    /// for the calls of a check between AcquireHost calls.
    CVibrixDriver& Host() { return m_host; }
    /// The spreadsheet driver as it is (no start).
    CExcelDriver& Excel() { return m_excel; }
    /// Ends the host (when running) without touching the spreadsheet.
    void QuitHost();

    /// The problems of the document's settings for `check`, against the
    /// host project named in the document (acquired hidden, its lists read
    /// again). Fails as AcquireHost when that project cannot be opened.
    std::vector<CTrovSettingsProblem> CheckSettings(TrovCheck check);

    /// The spreadsheet, started hidden if needed, with the workbook `path`
    /// current (null: whatever is current). Reports its failures itself
    /// (61451, 61450) and then throws CUserException; see AcquireExcel.h.
    CExcelDriver& AcquireExcel(const char* path = nullptr);

    /// Ends the spreadsheet and the host (each only when running); errors of
    /// servers that have gone already are ignored. Called after a
    /// successful run, and by the command line on every exit.
    void ShutdownServers();

    /// The open document (never null).
    CTrovCheckerDoc& GetDocument() const { return *m_pDoc; }
    /// Replaces the document (for a new or opened file).
    void SetDocument(std::unique_ptr<CTrovCheckerDoc> doc);

    /// A new document for the host project `projectPath`: the host is
    /// acquired hidden and the document filled from its lists (new-document
    /// steps A). On success the core's document is replaced and step
    /// listeners are told; on failure the current document stays. Throws as
    /// CTrovCheckerDoc::OnNewDocument.
    BOOL NewDocument(const CString& projectPath);
    /// Refills the document's host lists from the host with the document's
    /// project open.
    void RefreshHostLists();

    /// Steps of the two checks (TrovState values), read from the document.
    int GetValidityState() const;
    int GetSensorState() const;
    /// Sets a check's step in the document and tells the listeners.
    void SetValidityState(int state);
    void SetSensorState(int state);

    /// Called after a step or the document changed: the view refreshes its
    /// buttons from it. One listener; an empty function removes it.
    void SetRefreshListener(std::function<void()> listener) { m_onRefresh = std::move(listener); }
    /// Tells the listener (the view's "refresh the buttons").
    void NotifyRefresh();

    /// The loading notice shown while a workbook opens (null: none).
    void SetExcelLoadingNotice(IExcelLoadingNotice* notice) { m_pExcelNotice = notice; }

private:
    CVibrixDriver m_host;
    CExcelDriver m_excel;
    std::unique_ptr<CTrovCheckerDoc> m_pDoc;
    std::function<void()> m_onRefresh;
    IExcelLoadingNotice* m_pExcelNotice = nullptr;
};
