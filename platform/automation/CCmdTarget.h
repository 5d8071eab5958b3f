#pragma once
#include <exception>
#include <memory>
#include <vector>

#include "platform/Export.h"
#include "platform/automation/DispatchMap.h"
#include "platform/core/CObject.h"

class CCmdTarget;

/// Hears of the destruction of the objects it watches (see
/// CCmdTarget::AddDestroyObserver).
class PLATFORM_API IDestroyObserver {
public:
    /// Runs inside the destructor of `object`'s base: the object's own parts
    /// are gone, so the pointer serves as a key only.
    virtual void OnObjectDestroyed(CCmdTarget* object) = 0;

protected:
    ~IDestroyObserver() = default;
};

/// Base of the objects that can be reached by automation. It carries the
/// external reference count that automation clients hold, and an IDispatch
/// through which the members of its class's dispatch map are called (see
/// DispatchMap.h for how a class declares them).
///
/// Lifetime: an object starts with a count of 1, the reference of whoever
/// created it. The IDispatch's AddRef and Release are ExternalAddRef and
/// ExternalRelease; when the count reaches 0 `OnFinalRelease` runs, which
/// deletes the object unless a class overrides it (objects whose life is
/// governed elsewhere, such as tree elements, override it to do nothing).
/// So an object handed to a client for the client to own goes out as
/// `GetIDispatch(FALSE)` of a new object (the client takes the initial
/// count), and one that lives on goes out as `GetIDispatch(TRUE)`.
///
/// Threads: the count and the calls are not synchronised; all automation
/// calls of a process come from one thread (the transport delivers calls
/// from other processes on that thread).
class PLATFORM_API CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget();
    /// A copy is a new automation object: count 1, its own interface.
    CCmdTarget(const CCmdTarget& other);
    /// Assignment leaves the count and the interface alone.
    CCmdTarget& operator=(const CCmdTarget&) { return *this; }
    ~CCmdTarget() override;

    /// The count of references held by automation clients. An object created
    /// for a client starts with 1.
    long GetRefCount() const { return m_dwRef; }
    long ExternalAddRef() { return ++m_dwRef; }
    /// Decrements; when the count reaches 0, `OnFinalRelease` runs (by
    /// default it deletes the object). Returns the new count.
    long ExternalRelease();
    virtual void OnFinalRelease();

    /// The object's dispatch interface; with `addRef` one reference is added
    /// for the caller. Valid while the object lives.
    IDispatch* GetIDispatch(BOOL addRef);
    /// The object behind an interface of this process made by
    /// GetIDispatch, or null for null, another implementation, or a proxy of
    /// an object in another process. No reference is added.
    static CCmdTarget* FromIDispatch(IUnknown* dispatch);
    /// QueryInterface of the object's interface: IID_IUnknown, IID_IDispatch
    /// and the dispatch interface ids of its class's tables.
    HRESULT ExternalQueryInterface(REFIID iid, void** object);

    /// The member table of the object's class.
    virtual const CDispatchMap* GetDispatchMap() const;
    /// The root table: no members.
    static const CDispatchMap& GetThisDispatchMap();

    /// What IDispatch::GetIDsOfNames and IDispatch::Invoke do, by the
    /// object's dispatch map; see IDispatch for the contract. Classes with
    /// members that a table cannot describe override them.
    virtual HRESULT OnGetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids);
    virtual HRESULT OnInvoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* excepInfo, UINT* argErr);
    /// The source named in the errors the object's members raise, when the
    /// exception names none: the automation class name of the object's
    /// class, else its runtime class name.
    virtual CString GetAutomationSource() const;

    /// Tells `observer` when this object is destroyed, whatever its count:
    /// for holders of references to objects whose life is governed
    /// elsewhere (a tree deletes its elements while a client may still hold
    /// them). Adding an observer twice is the same as once. A copy of the
    /// object is watched by nobody.
    void AddDestroyObserver(IDestroyObserver* observer);
    /// Stops telling `observer`; an observer that was not added is ignored.
    void RemoveDestroyObserver(IDestroyObserver* observer);

protected:
    long m_dwRef = 1;

private:
    class XDispatch : public IDispatch {
    public:
        explicit XDispatch(CCmdTarget* owner) : m_owner(owner) {}
        HRESULT QueryInterface(REFIID iid, void** object) override;
        ULONG AddRef() override;
        ULONG Release() override;
        HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid,
                              DISPID* ids) override;
        HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override;
        CCmdTarget* m_owner;
    };
    XDispatch m_xDispatch{this};
    /// Null while nobody watches: the common object pays one pointer.
    std::unique_ptr<std::vector<IDestroyObserver*>> m_pDestroyObservers;
};

/// Fills `info` (when not null) from an exception a member threw and
/// returns the status of the call: DISP_E_EXCEPTION, or E_OUTOFMEMORY for
/// an allocation failure. `source` names the object when the exception
/// names no source. Used by Invoke implementations, the transport's
/// included, so that every failure reaches the client in the same form.
PLATFORM_API HRESULT AfxExceptionToExcepInfo(std::exception_ptr error, const char* source,
                                             EXCEPINFO* info);
/// Frees the strings of `info` and zeroes it.
PLATFORM_API void AfxClearExcepInfo(EXCEPINFO* info);
