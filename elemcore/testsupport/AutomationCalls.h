#pragma once
// Calling the data core's automation members as a client does: by name,
// through CDispatch, with the arguments in their order, and catching the
// dispatch exception a refused call raises. Also the checks every class
// exposed to clients shares: member ids in order, creation by class id, the
// interfaces it answers to.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "elemcore/values/QfxDispatch.h"
#include "platform/automation/CCmdTarget.h"
#include "platform/automation/OleAuto.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/core/Exceptions.h"

namespace testsupport {

enum class Kind { method, get, put };

/// Arguments in parameter order; a put's value comes last.
using ArgList = std::vector<COleVariant>;

/// An omitted optional argument, as a client's "missing" marker.
inline COleVariant Missing() {
    COleVariant v;
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}

/// An object argument holding its own reference; null for a null object.
inline COleVariant Object(CCmdTarget* target) {
    return COleVariant::TakeDispatch(target ? target->GetIDispatch(TRUE) : nullptr);
}

/// A driver for `target` holding a reference of its own, so that the test's
/// object outlives the driver whatever the call does.
inline CDispatch Driver(CCmdTarget& target) {
    return CDispatch(target.GetIDispatch(TRUE), TRUE);
}

/// Calls `member` of the driver's object; the result as it comes. A name the
/// object does not know fails the test before the call. Throws the
/// COleDispatchException the member raises.
inline COleVariant Call(CDispatch& driver, const char* member, Kind kind, const ArgList& args) {
    CDispParams params(static_cast<int>(args.size()));
    for (std::size_t i = 0; i < args.size(); ++i) {
        const int pos = static_cast<int>(i);
        if (args[i].vt == VT_BSTR) {
            params.SetString(pos, AfxBSTRToString(args[i].bstrVal).GetString());
        } else {
            // The list borrows objects and references; the ArgList keeps them.
            VARIANT shallow = args[i];
            params.SetArg(pos, VT_VARIANT, &shallow);
        }
    }
    DISPPARAMS* p = args.empty() ? nullptr : &params;
    EXPECT_NE(driver.GetDispID(member), DISPID_UNKNOWN) << member << " is not a member";
    switch (kind) {
    case Kind::method:
        return driver.CallMethodVariant(member, p);
    case Kind::get:
        return driver.GetPropertyVariant(member, p);
    case Kind::put:
        driver.PutProperty(member, p);
        return COleVariant();
    }
    return COleVariant();
}

/// What a failed call raised.
struct Failure {
    WORD code = 0;
    std::string description;
    long scode = 0;
};

/// The automation error `call` raised, or none when it succeeded. Any other
/// exception passes through and fails the test.
template <class F> std::optional<Failure> FailureOf(F&& call) {
    try {
        call();
    } catch (const COleDispatchException& e) {
        return Failure{e.m_wCode, e.m_strDescription.str(), e.m_scError};
    }
    return std::nullopt;
}

/// A result as text, for the types every member answers with: "" for an
/// empty result, "true"/"false", the number of a VT_I4, the text of a BSTR.
/// Any other type reads "?type N", so that an unexpected type fails the
/// comparison with a readable message. A test handles its own further types
/// first and falls back to this.
inline std::string DescribeScalar(const VARIANT& v) {
    switch (v.vt) {
    case VT_EMPTY:
        return "";
    case VT_BOOL:
        return v.boolVal ? "true" : "false";
    case VT_I4:
        return std::to_string(v.lVal);
    case VT_BSTR:
        return AfxBSTRToString(v.bstrVal).str();
    default:
        return "?type " + std::to_string(v.vt);
    }
}

/// Checks that the names have the ids `first`, `first` + 1, ... in order:
/// clients that bound ids early keep calling the same members.
inline void ExpectIdsInOrder(CDispatch& driver, std::initializer_list<const char*> names,
                             DISPID first = 1) {
    DISPID expected = first;
    for (const char* name : names) {
        EXPECT_EQ(driver.GetDispID(name), expected) << name;
        ++expected;
    }
}

/// Checks that `target` answers to the interface `iid` (and lets that
/// reference go again).
inline void ExpectInterface(CCmdTarget& target, const IID& iid) {
    void* asked = nullptr;
    ASSERT_EQ(target.ExternalQueryInterface(iid, &asked), S_OK);
    static_cast<IDispatch*>(asked)->Release();
}

/// Checks that creation by class id in `context` makes an object of the
/// class named `className`, and that the client's release is its last.
inline void ExpectCreatedById(const CLSID& clsid, DWORD context, const char* className) {
    IDispatch* created = nullptr;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, context, IID_IDispatch,
                               reinterpret_cast<void**>(&created)),
              S_OK);
    EXPECT_STREQ(CCmdTarget::FromIDispatch(created)->GetRuntimeClass()->m_lpszClassName, className);
    EXPECT_EQ(created->Release(), 0u);
}

} // namespace testsupport
