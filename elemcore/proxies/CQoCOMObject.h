#pragma once
// Client-side proxies of the host application's data objects. Each proxy
// holds one reference to one host object and turns its typed operations
// into calls of the object's members by name.
//
// Error policy: every operation that reaches the host first takes the
// proxy's driver (GetDriver), so any operation on an unbound proxy raises
// COleDispatchException with code 2 and the description "QO_COM:Null
// Dispatch"; so does an unbound (or null) proxy given as an argument. A
// member the host does not know is not an error: the operation returns 0,
// "" or FALSE, or leaves its out proxy as it was. A member that fails
// raises what the host reported (COleDispatchException or COleException);
// the proxies catch nothing.
//
// Operations that hand back another host object take a proxy to bind
// ("out"): when the host returns an object the out proxy takes over the
// reference that came with it (its previous object is let go) and the
// operation returns TRUE; when the host returns none the out proxy is left
// as it was and the operation returns FALSE. A null out pointer is allowed:
// the object is let go at once and the result is reported all the same.
//
// Proxies belong to the thread that made the host connection.
#include "elemcore/Export.h"
#include "elemcore/values/QfxDispatch.h"

/// The base of every proxy: holds the host object.
///
/// A plain value type: a default-constructed proxy is unbound; a copy (or
/// assignment) shares the other's object with a reference of its own; the
/// destructor releases the reference.
class ELEMCORE_API CQoCOMObject {
public:
    CQoCOMObject() = default;
    CQoCOMObject(const CQoCOMObject& other) = default;
    CQoCOMObject& operator=(const CQoCOMObject& other) = default;
    virtual ~CQoCOMObject();

    /// A copy of the holder, with a reference of its own that goes with the
    /// copy. Throws the "QO_COM:Null Dispatch" exception when unbound.
    CDispatch GetDriver() const;
    /// Binds to `driver`'s object, adding a reference of its own; the
    /// previous object is let go. An empty driver unbinds the proxy.
    void SetDriver(const CDispatch& driver);
    /// TRUE when the proxy holds an object.
    BOOL IsBound() const { return m_disp.m_lpDispatch != nullptr; }

protected:
    /// Binds `out` to `result`, taking over the reference that came with
    /// it: TRUE. A null `result` leaves `out` alone: FALSE. A null `out`
    /// releases `result` at once (TRUE when there was one).
    static BOOL BindResult(CQoCOMObject* out, IDispatch* result);
    /// The driver of a proxy given as an argument; a null or unbound
    /// `arg` throws the "QO_COM:Null Dispatch" exception.
    static CDispatch ArgDriver(const CQoCOMObject* arg);
    [[noreturn]] static void ThrowNullDispatch();

    CDispatch m_disp;
};
