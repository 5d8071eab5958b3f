#pragma once
// The checker's client of the host modelling application.
//
// A driver keeps the host objects the checker works with in dispatch
// holders (a holder is present while it has an object) and turns each of
// its operations into one call of a host member by name. A member the host
// does not know is not an error: the operation returns its neutral value
// (FALSE, 0, "" or null). Failures the host reports, and a host that has
// died, arrive as COleDispatchException or COleException and are not
// caught here: they end the command that caused them. A driver belongs to
// the user-interface thread.
#include "checker/host/Export.h"
#include "elemcore/values/QfxDispatch.h"
#include "platform/core/CString.h"

/// The base of the host drivers: the application and project-file holders.
class CHECKER_HOST_API CHostDriver {
public:
    CHostDriver() = default;
    /// Releases the holders without calling the host.
    virtual ~CHostDriver();
    CHostDriver(const CHostDriver&) = delete;
    CHostDriver& operator=(const CHostDriver&) = delete;

    /// Starts or reaches the host; TRUE when the application holder is
    /// present afterwards.
    virtual BOOL Connect() = 0;
    virtual void SetVisible(BOOL visible) = 0;
    virtual BOOL IsVisible() = 0;
    /// Opens the project file at `path` (UTF-8); FALSE here.
    virtual BOOL OpenProjectFile(const char* path);
    /// FALSE here.
    virtual BOOL Save();
    /// The host's open project file with a reference the caller owns, or
    /// null; null here.
    virtual IDispatch* GetProjectFile();
    /// The open project's full path; "" here.
    virtual CString GetPath();
    /// Ends the host: CloseProject(), then empties the application holder.
    virtual void Quit();
    /// Empties the project-file holder.
    virtual void CloseProject();
    /// Empties the project-file and application holders without calling
    /// the host.
    virtual void ReleaseAll();

    BOOL HasApplication() const { return m_app.m_lpDispatch != nullptr; }
    BOOL HasProjectFile() const { return m_projectFile.m_lpDispatch != nullptr; }

protected:
    CDispatch m_app;
    CDispatch m_projectFile;
};
