/*
 * Helpers for the transport tests. Call turns a member name into a DISPID with IdOf, builds the
 * DISPPARAMS and returns an Outcome that owns whatever the callee wrote into EXCEPINFO; Method and
 * Get are its two common flag settings. Same and SameArray compare variants deeply and call each
 * other for arrays of variants. PrivateRegistry writes its service files and sets TROV_SERVER_PATH
 * once per process, and OpenDescriptors counts the descriptors open at the moment it runs.
 */
#pragma once
// Helpers of the transport's tests: calling members by name, comparing
// variants deeply, a private server registry, and waiting for things that
// happen in another process.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "platform/automation/CCmdTarget.h"
#include "platform/automation/OleAuto.h"
#include "platform/testsupport/Processes.h"

namespace transport_test {

/// What one call gave back.
struct Outcome {
    // E_FAIL until Invoke stores its result.
    HRESULT hr = E_FAIL;
    COleVariant value;
    EXCEPINFO info{};
    // All ones unless Invoke names a faulty argument.
    UINT argErr = ~0u;

    CString Description() const { return AfxBSTRToString(info.bstrDescription); }
    CString Source() const { return AfxBSTRToString(info.bstrSource); }
    Outcome() = default;
    // No copies: the destructor frees the EXCEPINFO strings, so two copies would both free them.
    Outcome(const Outcome&) = delete;
    Outcome& operator=(const Outcome&) = delete;
    Outcome(Outcome&& o) noexcept
        : hr(o.hr), value(std::move(o.value)), info(o.info), argErr(o.argErr) {
        // The source's info is cleared so that only the new Outcome frees the strings.
        o.info = EXCEPINFO{};
    }
    ~Outcome() { AfxClearExcepInfo(&info); }
};

inline DISPID IdOf(IDispatch* object, const char* name) {
    BSTR wide = AfxAllocBSTR(name);
    LPOLESTR names[1] = {wide};
    DISPID id = DISPID_UNKNOWN;
    // The return code is not checked; id stays DISPID_UNKNOWN unless the callee writes one, and
    // Invoke then answers for that id.
    object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    SysFreeString(wide);
    return id;
}

/// Calls `member` with `args` in their natural order (the caller keeps
/// them). A put passes the last argument as the value.
inline Outcome Call(IDispatch* object, const char* member, WORD flags,
                    std::initializer_list<VARIANT> args = {}) {
    Outcome out;
    // IDispatch::Invoke takes arguments last to first, so Value(1, 2, 3) is passed as {3, 2, 1}.
    // The VARIANTs are copied bit for bit, so the caller keeps ownership and Call frees nothing.
    std::vector<VARIANT> reversed(args.begin(), args.end());
    std::reverse(reversed.begin(), reversed.end());
    DISPID put = DISPID_PROPERTYPUT;
    const bool isPut = flags & DISPATCH_PROPERTYPUT;
    // For a put, the single named argument DISPID_PROPERTYPUT marks rgvarg[0], which after the
    // reversal is the last argument given, the value; a put gets no result slot.
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), isPut ? &put : nullptr,
                      static_cast<UINT>(reversed.size()), isPut ? 1u : 0u};
    out.hr = object->Invoke(IdOf(object, member), IID_NULL, LOCALE_USER_DEFAULT, flags, &params,
                            isPut ? nullptr : &out.value, &out.info, &out.argErr);
    return out;
}
inline Outcome Method(IDispatch* object, const char* member,
                      std::initializer_list<VARIANT> args = {}) {
    return Call(object, member, DISPATCH_METHOD, args);
}
inline Outcome Get(IDispatch* object, const char* member,
                   std::initializer_list<VARIANT> args = {}) {
    return Call(object, member, DISPATCH_PROPERTYGET, args);
}

inline VARIANT I4(std::int32_t v) {
    // Zero-initialised first, so the unused upper bytes of the 8-byte slot are zero, which matters
    // to Same's bitwise compare.
    VARIANT x{};
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

inline VARIANT Ref(VARTYPE vt, void* target) {
    VARIANT x{};
    x.vt = VT_BYREF | vt;
    // The VARIANT only points at target, which must outlive the call and keeps its own ownership.
    x.byref = target;
    return x;
}

/// Deep comparison: type and content; strings by their units, arrays by
/// bounds and elements, objects by pointer. Numbers compare by their bits.
inline bool Same(const VARIANT& a, const VARIANT& b, std::string& why);

inline bool SameArray(SAFEARRAY* a, SAFEARRAY* b, std::string& why) {
    // Two null arrays count as equal and one null array as different; why is set in either case.
    if (!a || !b) {
        why = "null array";
        return a == b;
    }
    VARTYPE ta = 0, tb = 0;
    SafeArrayGetVartype(a, &ta);
    SafeArrayGetVartype(b, &tb);
    const UINT dims = SafeArrayGetDim(a);
    if (ta != tb || dims != SafeArrayGetDim(b)) {
        why = "array type or dimensions differ";
        return false;
    }
    // The element count is the product of the dimensions: bounds 0..1 and 0..2 give 2 × 3 = 6.
    std::size_t total = 1;
    for (UINT d = 1; d <= dims; ++d) {
        LONG la, ua, lb, ub;
        SafeArrayGetLBound(a, d, &la);
        SafeArrayGetUBound(a, d, &ua);
        SafeArrayGetLBound(b, d, &lb);
        SafeArrayGetUBound(b, d, &ub);
        if (la != lb || ua != ub) {
            why = "bounds differ";
            return false;
        }
        total *= std::size_t(ua - la + 1);
    }
    void *da = nullptr, *db = nullptr;
    // Both arrays stay locked while their elements are walked flat, in memory order, and are
    // unlocked together before returning.
    SafeArrayAccessData(a, &da);
    SafeArrayAccessData(b, &db);
    bool same = true;
    const UINT size = SafeArrayGetElemsize(a);
    // The loop stops at the first difference, and the reason for it is left in why.
    for (std::size_t i = 0; i < total && same; ++i) {
        VARIANT ea{}, eb{};
        if (ta == VT_VARIANT) {
            same = Same(static_cast<VARIANT*>(da)[i], static_cast<VARIANT*>(db)[i], why);
            continue;
        }
        // Other elements are copied, at most 8 bytes of each, into the zeroed value slot of a
        // VARIANT of the element type, so Same compares them by their bits.
        ea.vt = eb.vt = ta;
        std::memcpy(&ea.llVal, static_cast<char*>(da) + i * size, std::min<UINT>(size, 8));
        std::memcpy(&eb.llVal, static_cast<char*>(db) + i * size, std::min<UINT>(size, 8));
        // A DECIMAL is 16 bytes, more than the slot holds, so the full bytes of each element are
        // compared instead.
        if (ta == VT_DECIMAL)
            same = std::memcmp(static_cast<char*>(da) + i * size, static_cast<char*>(db) + i * size,
                               size) == 0;
        else
            same = Same(ea, eb, why);
    }
    SafeArrayUnaccessData(a);
    SafeArrayUnaccessData(b);
    return same;
}

inline bool Same(const VARIANT& a, const VARIANT& b, std::string& why) {
    // Types must match exactly, VT_BYREF and VT_ARRAY included.
    if (a.vt != b.vt) {
        why = "type " + std::to_string(a.vt) + " came back as " + std::to_string(b.vt);
        return false;
    }
    if (a.vt & VT_ARRAY)
        return SameArray(a.parray, b.parray, why);
    switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_BSTR:
        // Lengths are compared first, then the bytes; SysStringLen gives 0 for a null string, so a
        // null string and an empty one count as the same.
        if (SysStringLen(a.bstrVal) == SysStringLen(b.bstrVal) &&
            (SysStringLen(a.bstrVal) == 0 ||
             std::memcmp(a.bstrVal, b.bstrVal, SysStringByteLen(a.bstrVal)) == 0))
            return true;
        why = "text differs: \"" + AfxBSTRToString(a.bstrVal).str() + "\" and \"" +
              AfxBSTRToString(b.bstrVal).str() + "\"";
        return false;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        why = "another object";
        // Dispatch and unknown pointers share the union slot, so both are compared by pointer
        // identity.
        return a.punkVal == b.punkVal;
    default:
        why = "value differs";
        // Every other type, references included, is compared by its whole 8-byte slot.
        return a.llVal == b.llVal;
    }
}

using testsupport::ProcessWatch;
using testsupport::TempFolder;
using testsupport::WaitUntil;

/// Makes the registry find the test server: a private folder named by
/// TROV_SERVER_PATH with "TransportTest.Calculator" and
/// "TransportTest.RemoteCalculator" (a name this process has no class for).
inline const TempFolder& PrivateRegistry() {
    // The folder and the flag are function statics, so the files are written and the variable is
    // set only on the first call, and the folder lasts as long as the process.
    static TempFolder folder;
    static const bool written = [] {
        // All four names run the same server executable; the shared ones add
        // X-Trov-Multiple-Use=true.
        const std::string exec = std::string("Exec='") + TROV_TRANSPORT_TEST_SERVER + "'\n";
        folder.Write("calculator.service",
                     "[D-BUS Service]\nName=TransportTest.Calculator\n" + exec);
        folder.Write("remote.service", "# the same server under a second name\n[D-BUS Service]\n"
                                       "Name=TransportTest.RemoteCalculator\n" +
                                           exec);
        folder.Write("shared.service", "[D-BUS Service]\nName=TransportTest.SharedCalculator\n" +
                                           exec + "X-Trov-Multiple-Use=true\n");
        folder.Write("shared2.service",
                     "[D-BUS Service]\nName=TransportTest.SharedRemoteCalculator\n" + exec +
                         "X-Trov-Multiple-Use=true\n");
        // Overwrites any TROV_SERVER_PATH that is already set.
        setenv("TROV_SERVER_PATH", folder.Path().c_str(), 1);
        return true;
    }();
    (void)written;
    return folder;
}

/// Number of descriptors this process has open.
inline std::size_t OpenDescriptors() {
    std::size_t n = 0;
    // The iterator's own open descriptor on /proc/self/fd is listed too; since every call counts
    // it, comparing two counts is unaffected.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

} // namespace transport_test
