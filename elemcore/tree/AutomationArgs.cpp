#include "elemcore/tree/AutomationArgs.h"

#include "elemcore/values/QfxDispatch.h"
#include "elemcore/values/VariantConvert.h"

namespace {

// The variant a chain of references to variants ends in; null for a broken
// chain.
const VARIANT* Referenced(const VARIANT* v) {
    while (v && v->vt == (VT_BYREF | VT_VARIANT))
        v = v->pvarVal;
    return v;
}

} // namespace

void QfxThrowArgumentError(WORD code, int position) {
    switch (code) {
    case QO_AUTO_E_NO_RESULT_LIST:
        QfxThrowOleDispatchException(code, IDS_AUTO_NO_RESULT_LIST, 0);
    case QO_AUTO_E_BAD_VALUE:
        QfxThrowOleDispatchException(code, IDS_AUTO_BAD_VALUE, 0, position);
    case QO_AUTO_E_BAD_INDEX:
        QfxThrowOleDispatchException(code, IDS_AUTO_BAD_INDEX, 0, position);
    case QO_AUTO_E_NULL_OBJECT:
        QfxThrowOleDispatchException(code, IDS_AUTO_NULL_OBJECT, 0, position);
    case QO_AUTO_E_BAD_TYPE:
        QfxThrowOleDispatchException(code, IDS_AUTO_BAD_TYPE, 0, position);
    case QO_AUTO_E_NO_TABLE:
        QfxThrowOleDispatchException(code, IDS_AUTO_NO_TABLE, 0, position);
    default:
        // A code without a text of its own still reaches the client.
        QfxThrowOleDispatchException(code, 0u, 0);
    }
}

int QfxOptionalInt(const VARIANT& arg, int defaultValue, int position) {
    if (AfxIsMissingArgument(arg))
        return defaultValue;
    int value = 0;
    if (VariantToXXX(&arg, &value, 1) != S_OK)
        QfxThrowArgumentError(QO_AUTO_E_BAD_TYPE, position);
    return value;
}

BOOL QfxOptionalBool(const VARIANT& arg, BOOL defaultValue, int position) {
    if (AfxIsMissingArgument(arg))
        return defaultValue;
    // Clients pass flags as VT_BOOL or, like the framework's own BOOL, as an
    // integer; both are flags, a text or a real is not.
    bool flag = false;
    if (VariantToXXX(&arg, &flag, 1) == S_OK)
        return flag ? TRUE : FALSE;
    int value = 0;
    if (VariantToXXX(&arg, &value, 1) == S_OK)
        return value != 0 ? TRUE : FALSE;
    QfxThrowArgumentError(QO_AUTO_E_BAD_TYPE, position);
}

QfxObjectArg QfxReadObjectArg(const VARIANT& arg) {
    QfxObjectArg result;
    const VARIANT* v = Referenced(&arg);
    if (!v || AfxIsMissingArgument(*v) || v->vt == VT_EMPTY || v->vt == VT_NULL) {
        result.isObject = v != nullptr;
        return result;
    }
    IDispatch* dispatch = nullptr;
    if (VariantToXXX(v, &dispatch, 1) != S_OK)
        return result;
    result.isObject = true;
    result.dispatch = dispatch;
    result.target = CCmdTarget::FromIDispatch(dispatch);
    return result;
}
