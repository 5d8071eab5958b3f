#pragma once
// The window-free core of the checker application: what the application
// object owns for the whole run and what every command reaches through it.
#include "checker/core/Export.h"
#include "checker/host/CVibrixDriver.h"
#include "checker/spreadsheet/ExcelDriver.h"

class CTrovCheckerDoc;

/// Owns the host driver `m_host` for the whole run. The window layer
/// derives from or holds it; commands call AcquireHost before they touch
/// the host.
class CHECKER_CORE_API CTrovCheckerCore {
public:
    CTrovCheckerCore();
    /// Releases the drivers' holders without calling the servers.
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
    /// project that cannot be opened with 61446 naming `path`; both then end
    /// the command with CUserException (nothing further is reported).
    /// Automation failures pass through as COleDispatchException or
    /// COleException.
    CVibrixDriver& AcquireHost(const char* path, void* parent, BOOL visible);

    /// The spreadsheet, started hidden if needed, with the workbook at `path`
    /// current (null: whatever is current); see ::AcquireExcel for the
    /// failures it reports before ending the command with CUserException.
    CExcelDriver& AcquireExcel(const char* path = nullptr);

    /// Ends the spreadsheet and the host after a command is done with them;
    /// a server already gone is not an error.
    void ShutdownServers();

    CVibrixDriver m_host;
    CExcelDriver m_excel;
    /// The open document (not owned here); null before one is open.
    CTrovCheckerDoc* m_pDoc = nullptr;
};
