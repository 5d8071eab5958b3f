/*
 * Default bodies for the host operations a subclass does not override: they return the neutral
 * value without calling the host.
 */
#include "checker/host/CHostDriver.h"

CHostDriver::~CHostDriver() = default;

BOOL CHostDriver::OpenProjectFile(const char*) {
    return FALSE;
}

BOOL CHostDriver::Save() {
    return FALSE;
}

IDispatch* CHostDriver::GetProjectFile() {
    return nullptr;
}

CString CHostDriver::GetPath() {
    return CString();
}

void CHostDriver::Quit() {
    // The project-file holder is emptied before the application holder that it came from.
    CloseProject();
    m_app.ReleaseDispatch();
}

void CHostDriver::CloseProject() {
    m_projectFile.ReleaseDispatch();
}

void CHostDriver::ReleaseAll() {
    m_projectFile.ReleaseDispatch();
    m_app.ReleaseDispatch();
}
