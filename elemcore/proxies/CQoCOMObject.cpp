/*
 * The proxy base reads its held CDispatch only through GetDriver, which throws on an unbound
 * proxy. BindResult and ArgDriver apply the same rule to returned objects and to arguments, and
 * the destructor releases the held reference.
 */
#include "elemcore/proxies/CQoCOMObject.h"

CQoCOMObject::~CQoCOMObject() {
    m_disp.ReleaseDispatch();
}

CDispatch CQoCOMObject::GetDriver() const {
    if (!m_disp.m_lpDispatch)
        ThrowNullDispatch();
    return m_disp;
}

void CQoCOMObject::SetDriver(const CDispatch& driver) {
    m_disp = driver;
}

BOOL CQoCOMObject::BindResult(CQoCOMObject* out, IDispatch* result) {
    if (!result)
        return FALSE;
    if (out)
        out->m_disp.AttachDispatch(result, TRUE);
    else
        result->Release();
    return TRUE;
}

CDispatch CQoCOMObject::ArgDriver(const CQoCOMObject* arg) {
    if (!arg)
        ThrowNullDispatch();
    return arg->GetDriver();
}

void CQoCOMObject::ThrowNullDispatch() {
    QfxThrowOleDispatchException(2, "%s", 0, "QO_COM:Null Dispatch");
}
