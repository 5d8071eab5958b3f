#pragma once
// Calling the data core's automation members as a client does: by name,
// through CDispatch, with the arguments in their order.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "elemcore/values/QfxDispatch.h"
#include "platform/automation/OleAuto.h"
#include "platform/core/CCmdTarget.h"
#include "platform/core/Exceptions.h"

namespace autotest {

enum class Kind { method, get, put };

/// Arguments in parameter order; a put's value comes last.
using ArgList = std::vector<COleVariant>;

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

/// A driver for `target` holding a reference of its own.
inline CDispatch Driver(CCmdTarget& target) {
    return CDispatch(target.GetIDispatch(TRUE), TRUE);
}

/// Calls `member` of the driver's object; the result as it comes.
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

/// The automation error `call` raised, or none when it succeeded.
template <class F> std::optional<Failure> FailureOf(F&& call) {
    try {
        call();
    } catch (const COleDispatchException& e) {
        return Failure{e.m_wCode, e.m_strDescription.str(), e.m_scError};
    }
    return std::nullopt;
}

/// Checks that the names have the ids `first`, `first` + 1, ... in order.
inline void ExpectIdsInOrder(CDispatch& driver, std::initializer_list<const char*> names,
                             DISPID first = 1) {
    DISPID expected = first;
    for (const char* name : names) {
        EXPECT_EQ(driver.GetDispID(name), expected) << name;
        ++expected;
    }
}

} // namespace autotest
