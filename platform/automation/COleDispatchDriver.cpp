/*
 * Implements the client-side holder of an IDispatch. Every path that replaces or drops the held
 * pointer goes through ReleaseDispatch, which calls Release only when auto-release is set, so a
 * borrowed pointer is left alone. Copying and assignment always end with auto-release set, because
 * each adds a reference of its own. Both CreateDispatch overloads empty the holder before trying
 * to create, so a failed creation leaves it empty.
 */
#include "platform/automation/COleDispatchDriver.h"

#include "platform/automation/OleObjectFactory.h"

COleDispatchDriver::COleDispatchDriver(IDispatch* dispatch, BOOL autoRelease)
    : m_lpDispatch(dispatch), m_bAutoRelease(autoRelease) {}

COleDispatchDriver::COleDispatchDriver(const COleDispatchDriver& other)
    : m_lpDispatch(other.m_lpDispatch), m_bAutoRelease(TRUE) {
    if (m_lpDispatch)
        m_lpDispatch->AddRef();
}

COleDispatchDriver& COleDispatchDriver::operator=(const COleDispatchDriver& other) {
    if (this == &other)
        return *this;
    IDispatch* next = other.m_lpDispatch;
    if (next)
        next->AddRef(); // first, in case both hold the same object
    ReleaseDispatch();
    m_lpDispatch = next;
    m_bAutoRelease = TRUE;
    return *this;
}

COleDispatchDriver::~COleDispatchDriver() {
    ReleaseDispatch();
}

BOOL COleDispatchDriver::CreateDispatch(const char* progId, COleException* error) {
    ReleaseDispatch();
    IDispatch* dispatch = nullptr;
    // On success the returned reference is handed to AttachDispatch with auto-release, so the
    // holder owns it.
    HRESULT hr = AfxCreateObjectByName(progId, &dispatch);
    if (FAILED(hr)) {
        if (error)
            *error = COleException(hr);
        return FALSE;
    }
    AttachDispatch(dispatch, TRUE);
    return TRUE;
}

BOOL COleDispatchDriver::CreateDispatch(REFCLSID clsid, COleException* error) {
    ReleaseDispatch();
    IDispatch* dispatch = nullptr;
    // Both in-process and local servers are accepted. The reference the call returns becomes the
    // holder's own.
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                  IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr)) {
        if (error)
            *error = COleException(hr);
        return FALSE;
    }
    AttachDispatch(dispatch, TRUE);
    return TRUE;
}

void COleDispatchDriver::AttachDispatch(IDispatch* dispatch, BOOL autoRelease) {
    // The old pointer is let go before the new one is stored.
    ReleaseDispatch();
    m_lpDispatch = dispatch;
    m_bAutoRelease = autoRelease;
}

IDispatch* COleDispatchDriver::DetachDispatch() {
    IDispatch* dispatch = m_lpDispatch;
    // No Release is called here: the caller receives whatever reference the holder had.
    m_lpDispatch = nullptr;
    return dispatch;
}

void COleDispatchDriver::ReleaseDispatch() {
    IDispatch* dispatch = m_lpDispatch;
    // The field is cleared before Release, so a Release that reaches back into this holder finds
    // it empty.
    m_lpDispatch = nullptr;
    if (dispatch && m_bAutoRelease)
        dispatch->Release();
}
