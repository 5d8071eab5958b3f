#pragma once
// Creating automation objects by class: the registry of the automation
// classes of this process (each with its automation class name, the
// "ProgID" such as "ElemCore.Element", and its class id), creation by name
// or id, and the hook through which objects of other processes (local
// servers) are created.
#include <string_view>
#include <type_traits>

#include "platform/Export.h"
#include "platform/automation/AutomationTypes.h"
#include "platform/automation/Guid.h"
#include "platform/core/CObject.h"
#include "platform/core/CString.h"

class CCmdTarget;

// Where CoCreateInstance may look for a class.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_SERVER | CLSCTX_INPROC_HANDLER;

/// One automation class of this process that clients may create by name.
/// Factories are static objects (IMPLEMENT_OLECREATE) registered while
/// their library is loaded. When two share a name or class id the
/// program's own wins over a library's, and among libraries the first
/// loaded wins. Names compare without regard to the case of ASCII letters.
class PLATFORM_API COleObjectFactory {
public:
    /// Makes a new object with a count of 1, or returns null.
    using CreateFunction = CCmdTarget* (*)();

    /// `cls` must be creatable and derive from CCmdTarget.
    COleObjectFactory(const CRuntimeClass* cls, const char* progId, REFCLSID clsid,
                      bool program = false);
    /// For classes made otherwise than by their default constructor (a
    /// server's single application object, say).
    COleObjectFactory(CreateFunction create, const CRuntimeClass* cls, const char* progId,
                      REFCLSID clsid, bool program = false);
    ~COleObjectFactory();
    COleObjectFactory(const COleObjectFactory&) = delete;
    COleObjectFactory& operator=(const COleObjectFactory&) = delete;

    const char* GetProgID() const { return m_progId; }
    REFCLSID GetClassID() const { return m_clsid; }
    const CRuntimeClass* GetRuntimeClass() const { return m_class; }

    /// A new object handed out as interface `iid` with one reference, which
    /// the caller owns. E_NOINTERFACE (object discarded) when it has no
    /// such interface; CLASS_E_CLASSNOTAVAILABLE when it cannot be made.
    HRESULT CreateInstance(REFIID iid, void** object) const;

    static const COleObjectFactory* FromProgID(std::string_view progId);
    static const COleObjectFactory* FromCLSID(REFCLSID clsid);
    /// The factory that makes objects of exactly this class, or null.
    static const COleObjectFactory* FromRuntimeClass(const CRuntimeClass* cls);

private:
    CreateFunction m_create;
    const CRuntimeClass* m_class;
    const char* m_progId;
    CLSID m_clsid;
    bool m_program;
};

/// Registers `class_name` (DECLARE_DYNCREATE or DECLARE_SERIAL, derived from
/// CCmdTarget) under an automation class name and a class id given as
/// registry text: IMPLEMENT_OLECREATE(CMElement, "ElemCore.Element",
/// "{75706A41-45B9-4517-9F4E-05F8722787E4}").
#define IMPLEMENT_OLECREATE(class_name, progId, clsidText)                                         \
    static_assert(std::is_base_of_v<CCmdTarget, class_name>,                                       \
                  "automation classes derive from CCmdTarget");                                    \
    static const COleObjectFactory _trov_olecreate_##class_name(                                   \
        RUNTIME_CLASS(class_name), progId, GuidLiteral(clsidText), TROV_REGISTER_AS_PROGRAM);

/// The seam through which another process's objects are created: the
/// transport installs one; without it only in-process classes exist.
class PLATFORM_API ILocalServerFactory {
public:
    virtual ~ILocalServerFactory();
    /// The class id registered for `progId` in the server registry;
    /// REGDB_E_CLASSNOTREG when it has none.
    virtual HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) = 0;
    /// Starts or reaches the local server of `clsid` and creates one object
    /// there, handed out as interface `iid` (a proxy holding one reference
    /// that the caller owns). REGDB_E_CLASSNOTREG when no server is
    /// registered for the class, CO_E_SERVER_EXEC_FAILURE when it cannot be
    /// started.
    virtual HRESULT CreateInstance(REFCLSID clsid, REFIID iid, void** object) = 0;
};

/// Installs `factory` (not owned; null removes it) and returns the one it
/// replaces. Called at start-up, before any creation.
PLATFORM_API ILocalServerFactory* AfxOleSetLocalServerFactory(ILocalServerFactory* factory);
PLATFORM_API ILocalServerFactory* AfxOleGetLocalServerFactory();

/// The class id of an automation class name: an in-process class first,
/// then the local server factory. CO_E_CLASSSTRING for an unknown name.
PLATFORM_API HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
PLATFORM_API HRESULT AfxCLSIDFromProgID(const char* progId, CLSID* clsid);

/// Creates an object of class `clsid` as interface `iid`: in this process
/// when `context` allows CLSCTX_INPROC_SERVER and the class is registered
/// here, else through the local server factory when `context` allows
/// CLSCTX_LOCAL_SERVER. `outer` must be null (CLASS_E_NOAGGREGATION).
/// REGDB_E_CLASSNOTREG when nobody knows the class.
PLATFORM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid,
                                      void** object);

/// Creates an object by automation class name (or by class id text
/// "{...}") and hands out its IDispatch with one reference that the caller
/// owns; `*object` is null on failure.
PLATFORM_API HRESULT AfxCreateObjectByName(const char* progId, IDispatch** object);

/// The application's automation lock count: servers stay up while it is
/// above 0.
PLATFORM_API void AfxOleLockApp();
PLATFORM_API void AfxOleUnlockApp();
PLATFORM_API long AfxOleGetLockCount();
