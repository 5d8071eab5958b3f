#pragma once
#include "platform/Export.h"
#include "platform/automation/AutomationTypes.h"
#include "platform/core/Exceptions.h"

/// Holds the IDispatch of an automation object a client works with.
///
/// With `m_bAutoRelease` the holder owns one reference and releases it when
/// it is emptied, reassigned or destroyed; without, it only borrows the
/// pointer. Copies share the object and own a reference each.
class PLATFORM_API COleDispatchDriver {
public:
    COleDispatchDriver() = default;
    /// Takes `dispatch` as it is: no reference is added.
    explicit COleDispatchDriver(IDispatch* dispatch, BOOL autoRelease = TRUE);
    /// Shares the other's object with a reference of its own.
    COleDispatchDriver(const COleDispatchDriver& other);
    /// Adds a reference to the other's object, then lets go of its own (a
    /// driver assigned to itself is unchanged).
    COleDispatchDriver& operator=(const COleDispatchDriver& other);
    virtual ~COleDispatchDriver();

    /// Creates the object by automation class name or class id text ("{...}")
    /// and holds it with auto-release. FALSE on failure, with the status in
    /// `error` when given; the previous object is let go either way.
    BOOL CreateDispatch(const char* progId, COleException* error = nullptr);
    BOOL CreateDispatch(REFCLSID clsid, COleException* error = nullptr);
    /// Lets go of the held object, then holds `dispatch` as it is.
    void AttachDispatch(IDispatch* dispatch, BOOL autoRelease = TRUE);
    /// Hands the pointer (and the reference, if one was owned) to the caller
    /// and empties the holder.
    IDispatch* DetachDispatch();
    /// Releases the object when auto-release is set, and empties the holder.
    void ReleaseDispatch();

    IDispatch* m_lpDispatch = nullptr;
    BOOL m_bAutoRelease = TRUE;
};
