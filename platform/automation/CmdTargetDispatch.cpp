// The automation side of CCmdTarget: its IDispatch, calling the members of
// the dispatch map, and turning what members throw into EXCEPINFO.
#include <cstring>
#include <new>
#include <utility>

#include "platform/automation/CCmdTarget.h"
#include "platform/automation/CallObserver.h"
#include "platform/automation/OleAuto.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/core/Exceptions.h"

namespace {

// Answered only by the IDispatch of a CCmdTarget of this process, with the
// object itself and no reference: how FromIDispatch recognises its own.
constexpr IID kIidCmdTargetObject = GuidLiteral("{6A1C3F0E-7D25-4B8E-9C41-2F5E8B0D7A93}");

// Frees the field's old string before storing the new one. An empty text is stored as null rather
// than as an empty string.
void SetString(BSTR& field, const CString& text) {
    SysFreeString(field);
    field = text.IsEmpty() ? nullptr : AfxAllocBSTR(text.view());
}

// The status goes in m_scError, which AfxExceptionToExcepInfo reports as the scode when the
// exception has no m_wCode.
[[noreturn]] void ThrowStandardError(HRESULT sc, const char* description) {
    COleDispatchException e{CString(description)};
    e.m_scError = sc;
    throw e;
}

} // namespace

const CDispatchMap* CCmdTarget::GetDispatchMap() const {
    return &GetThisDispatchMap();
}

const CDispatchMap& CCmdTarget::GetThisDispatchMap() {
    // This is the root table: no base, no interface id and no entries. A chain of base getters
    // ends here.
    static const CDispatchMap map(nullptr, DispIid{}, {});
    return map;
}

IDispatch* CCmdTarget::GetIDispatch(BOOL addRef) {
    // With `addRef` the reference is added before the pointer is returned, so the caller owns it.
    if (addRef)
        ExternalAddRef();
    return &m_xDispatch;
}

CCmdTarget* CCmdTarget::FromIDispatch(IUnknown* dispatch) {
    if (!dispatch)
        return nullptr;
    void* target = nullptr;
    // Only XDispatch::QueryInterface answers the private id, and it returns the owner without
    // adding a reference, so nothing needs releasing. Any other implementation fails and yields
    // null.
    if (FAILED(dispatch->QueryInterface(kIidCmdTargetObject, &target)))
        return nullptr;
    return static_cast<CCmdTarget*>(target);
}

HRESULT CCmdTarget::ExternalQueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    // IUnknown, IDispatch and the table's interface ids all get the same pointer, with one
    // reference added for the caller.
    if (iid == IID_IUnknown || iid == IID_IDispatch || GetDispatchMap()->Supports(iid)) {
        ExternalAddRef();
        *object = static_cast<IDispatch*>(&m_xDispatch);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

CString CCmdTarget::GetAutomationSource() const {
    // The ProgID of the class's registered factory takes precedence over the runtime class name.
    if (const COleObjectFactory* f = COleObjectFactory::FromRuntimeClass(GetRuntimeClass()))
        return CString(f->GetProgID());
    const CRuntimeClass* cls = GetRuntimeClass();
    return CString(cls ? cls->m_lpszClassName : "");
}

HRESULT CCmdTarget::OnGetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) {
    if (!names || !ids || count == 0)
        return E_INVALIDARG;
    // names[0] is NUL-terminated, so its length is counted by hand before converting it to UTF-8.
    std::size_t n = 0;
    if (names[0])
        while (names[0][n])
            ++n;
    const DispEntry* entry =
        names[0] ? GetDispatchMap()->FindName(AfxUtf16ToString(names[0], n).view(), &ids[0])
                 : nullptr;
    if (!entry)
        ids[0] = DISPID_UNKNOWN;
    // Members have no parameter names here, so every further name is unknown.
    for (UINT i = 1; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    // Only a single known name succeeds. With count 2 and a known name, ids[0] is filled, ids[1]
    // is DISPID_UNKNOWN and the result is DISP_E_UNKNOWNNAME.
    return (entry && count == 1) ? S_OK : DISP_E_UNKNOWNNAME;
}

namespace {
// There is one observer for the process and no lock, which relies on all automation calls arriving
// on one thread.
ICallObserver* g_pCallObserver = nullptr;
} // namespace

ICallObserver* AfxSetCallObserver(ICallObserver* observer) {
    ICallObserver* before = g_pCallObserver;
    g_pCallObserver = observer;
    return before;
}

HRESULT CCmdTarget::OnInvoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                             EXCEPINFO* excepInfo, UINT* argErr) {
    // Null params are treated as a call with no arguments.
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    if (!params)
        params = &none;
    // Counts that point outside the arrays are rejected before any argument is read.
    if (params->cNamedArgs > params->cArgs || (params->cArgs && !params->rgvarg) ||
        (params->cNamedArgs && !params->rgdispidNamedArgs))
        return E_INVALIDARG;
    const DispEntry* entry = GetDispatchMap()->FindId(id);
    if (!entry)
        return DISP_E_MEMBERNOTFOUND;

    UINT errIndex = 0;
    VARIANT scratch{};
    // When the caller wants no result, the thunk writes into scratch, so a member always has
    // somewhere to store its result.
    VARIANT* out = result ? result : &scratch;
    VariantInit(out);
    DispCall call{params, out, &errIndex, flags, params->cArgs, nullptr, 0};
    DispThunk thunk = nullptr;
    // The put flags are tested first, so a call that combines put and get flags is served as a
    // put.
    const bool put = flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF);
    if (put) {
        if (entry->kind == DispKind::method)
            return DISP_E_MEMBERNOTFOUND;
        // Only DISPID_PROPERTYPUT may be named. Named arguments come first in rgvarg, so the value
        // is rgvarg[0].
        if (params->cNamedArgs > 1 ||
            (params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT))
            return DISP_E_NONAMEDARGS;
        if (params->cArgs == 0)
            return DISP_E_BADPARAMCOUNT;
        call.value = &params->rgvarg[0];
        // For Item(1, 2) = v, cArgs is 3: the value is rgvarg[0] and 2 positional index arguments
        // remain.
        call.positional = params->cArgs - 1;
        thunk = entry->put;
    } else if (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) {
        if (params->cNamedArgs > 0)
            return DISP_E_NONAMEDARGS;
        thunk = entry->get;
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }

    // A member may drop the client's last reference to this object; the
    // call keeps it alive until it returns.
    ExternalAddRef();
    HRESULT hr;
    try {
        // A missing accessor is raised as an exception, so the client receives it as
        // DISP_E_EXCEPTION with EXCEPINFO filled in.
        if (!thunk) {
            if (put)
                ThrowStandardError(CTL_E_SETNOTSUPPORTED, "Property is read-only.");
            ThrowStandardError(CTL_E_GETNOTSUPPORTED, "Property is write-only.");
        }
        // The observer runs before the member. If it throws, the catch below fails the call.
        if (g_pCallObserver)
            g_pCallObserver->OnMemberCall(*this, entry->name,
                                          put ? ICallObserver::Kind::put
                                          : entry->kind == DispKind::method
                                              ? ICallObserver::Kind::method
                                              : ICallObserver::Kind::get);
        hr = thunk(*this, call);
        // A Returning type converts the result in place. A conversion failure such as
        // DISP_E_TYPEMISMATCH becomes the call's status.
        if (SUCCEEDED(hr) && !put && entry->resultType != VT_EMPTY && out->vt != entry->resultType)
            hr = VariantChangeType(out, out, 0, entry->resultType);
    } catch (...) {
        hr = AfxExceptionToExcepInfo(std::current_exception(), GetAutomationSource(), excepInfo);
    }
    // The result is cleared on failure, when it went into scratch, and for puts, whose results are
    // discarded.
    if (FAILED(hr) || !result || put)
        VariantClear(out);
    // Only errors tied to one argument report its index, which LoadArg set to that argument's
    // rgvarg index.
    if (argErr &&
        (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_PARAMNOTFOUND))
        *argErr = errIndex;
    ExternalRelease(); // may delete this object: nothing of it is touched afterwards
    return hr;
}

HRESULT CCmdTarget::XDispatch::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    // Returns the owner without adding a reference; this is how FromIDispatch recognises objects
    // of this process.
    if (iid == kIidCmdTargetObject) {
        *object = m_owner;
        return S_OK;
    }
    return m_owner->ExternalQueryInterface(iid, object);
}

ULONG CCmdTarget::XDispatch::AddRef() {
    return static_cast<ULONG>(m_owner->ExternalAddRef());
}

ULONG CCmdTarget::XDispatch::Release() {
    return static_cast<ULONG>(m_owner->ExternalRelease());
}

HRESULT CCmdTarget::XDispatch::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                             DISPID* ids) {
    // Only IID_NULL is accepted as the interface id.
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    return m_owner->OnGetIDsOfNames(names, count, ids);
}

HRESULT CCmdTarget::XDispatch::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                      VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) {
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    return m_owner->OnInvoke(id, flags, params, result, excepInfo, argErr);
}

HRESULT AfxExceptionToExcepInfo(std::exception_ptr error, const char* source, EXCEPINFO* info) {
    WORD code = 0;
    // E_FAIL is the default scode, which std::exception and dispatch exceptions without a status
    // keep.
    SCODE scode = E_FAIL;
    CString description, helpFile, exceptionSource;
    DWORD helpContext = 0;
    try {
        std::rethrow_exception(std::move(error));
    } catch (const COleDispatchException& e) {
        code = e.m_wCode;
        // wCode and scode are exclusive: with a code the scode is 0, and without a code and with
        // m_scError 0 it is E_FAIL.
        scode = code ? 0 : (e.m_scError ? static_cast<SCODE>(e.m_scError) : E_FAIL);
        description = e.m_strDescription;
        exceptionSource = e.m_strSource;
        helpFile = e.m_strHelpFile;
        helpContext = e.m_dwHelpContext;
    } catch (const COleException& e) {
        scode = static_cast<SCODE>(e.m_sc);
        description = e.what();
    } catch (const CMemoryException&) {
        // Out-of-memory returns E_OUTOFMEMORY without touching `info`.
        return E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        description = e.what();
    } catch (...) {
        scode = E_UNEXPECTED;
        description = "unexpected error";
    }
    if (info) {
        *info = EXCEPINFO{};
        info->wCode = code;
        info->scode = scode;
        // The exception's own source takes precedence over the object's.
        SetString(info->bstrSource, exceptionSource.IsEmpty() ? CString(source) : exceptionSource);
        SetString(info->bstrDescription, description);
        SetString(info->bstrHelpFile, helpFile);
        info->dwHelpContext = helpContext;
    }
    return DISP_E_EXCEPTION;
}

void AfxClearExcepInfo(EXCEPINFO* info) {
    if (!info)
        return;
    // The strings are freed and then the structure is zeroed, so clearing it twice does no harm.
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrHelpFile);
    *info = EXCEPINFO{};
}
