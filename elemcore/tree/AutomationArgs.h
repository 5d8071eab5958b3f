#pragma once
// Argument checks of the data core's automation members and the errors they
// raise.
//
// Error policy: a member that is called wrongly raises COleDispatchException
// (the client sees DISP_E_EXCEPTION) whose code is one of the codes below and
// whose description is the code's string resource formatted with the
// 1-based position of the offending argument (a property's value counts
// after its indices). Required scalar and text parameters are converted by
// the dispatch layer before the member runs; optional arguments and objects
// come as VARIANTs and are checked here, strictly (see VariantConvert.h).
#include <type_traits>

#include "elemcore/Export.h"
#include "platform/automation/CCmdTarget.h"
#include "platform/automation/OleAuto.h"

/// Codes of the errors raised by the data core's automation members.
enum : WORD {
    /// A result list could not be created (no memory); names no argument.
    QO_AUTO_E_NO_RESULT_LIST = 1,
    /// An argument's value cannot be used: an object of the wrong class for a
    /// list, a negative size, an unknown class name.
    QO_AUTO_E_BAD_VALUE = 2,
    /// An index outside the range the member accepts.
    QO_AUTO_E_BAD_INDEX = 3,
    /// A required object argument holds no object.
    QO_AUTO_E_NULL_OBJECT = 4,
    /// An argument of the wrong type: an optional argument that does not
    /// convert, or an object of the wrong class for an element member.
    QO_AUTO_E_BAD_TYPE = 5,
    /// The object lacks the subsystem table the member works on.
    QO_AUTO_E_NO_TABLE = 10,
};

/// Descriptions of those errors; each takes the argument's position as its
/// one integer (printf "%d"), except IDS_AUTO_NO_RESULT_LIST, which takes none.
constexpr unsigned IDS_AUTO_BAD_VALUE = 11901;
constexpr unsigned IDS_AUTO_BAD_INDEX = 11902;
constexpr unsigned IDS_AUTO_NULL_OBJECT = 11903;
constexpr unsigned IDS_AUTO_BAD_TYPE = 11904;
constexpr unsigned IDS_AUTO_NO_RESULT_LIST = 11906;
constexpr unsigned IDS_AUTO_NO_TABLE = 11910;

/// Raises error `code` (one of the codes above) with its description naming
/// argument `position` (1-based). Never returns.
[[noreturn]] ELEMCORE_API void QfxThrowArgumentError(WORD code, int position);

/// The value of an optional integer argument: `defaultValue` when the
/// argument was omitted, else the argument converted by the integer rules of
/// VariantToXXX (the integer types only, references followed). Raises
/// QO_AUTO_E_BAD_TYPE naming `position` when it does not convert.
ELEMCORE_API int QfxOptionalInt(const VARIANT& arg, int defaultValue, int position);
/// The same for a flag: VT_BOOL, or an integer type (non-zero is TRUE);
/// TRUE or FALSE.
ELEMCORE_API BOOL QfxOptionalBool(const VARIANT& arg, BOOL defaultValue, int position);

/// What an object argument holds.
struct QfxObjectArg {
    /// FALSE when the argument holds a value that is no object: a number, a
    /// text, an array. An omitted or empty argument counts as a null object.
    bool isObject = false;
    /// The object's interface (borrowed for the call); null for an omitted
    /// or empty argument, VT_NULL and a null VT_DISPATCH.
    IDispatch* dispatch = nullptr;
    /// The object of this process behind `dispatch`; null for null and for
    /// objects of other implementations or processes.
    CCmdTarget* target = nullptr;
};
/// Reads an object argument: VT_DISPATCH (also by reference); omitted,
/// VT_EMPTY and VT_NULL count as a null object.
ELEMCORE_API QfxObjectArg QfxReadObjectArg(const VARIANT& arg);

/// The object of class `T` that a required object argument names, borrowed
/// for the call. Raises `nullCode` when the argument holds no object and
/// `wrongCode` when it holds anything else than a `T` of this process, both
/// naming `position`.
template <class T>
T* QfxRequireObjectArg(const VARIANT& arg, int position, WORD nullCode, WORD wrongCode) {
    static_assert(std::is_base_of_v<CCmdTarget, T>, "automation objects are command targets");
    const QfxObjectArg object = QfxReadObjectArg(arg);
    if (object.isObject && !object.dispatch)
        QfxThrowArgumentError(nullCode, position);
    T* typed = dynamic_cast<T*>(object.target);
    if (!typed)
        QfxThrowArgumentError(wrongCode, position);
    return typed;
}
