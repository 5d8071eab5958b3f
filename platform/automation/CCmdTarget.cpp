#include "platform/automation/CCmdTarget.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

CCmdTarget::CCmdTarget() = default;

CCmdTarget::CCmdTarget(const CCmdTarget& other) : CObject(other) {}

CCmdTarget::~CCmdTarget() = default;

long CCmdTarget::ExternalRelease() {
    long count = --m_dwRef;
    if (count == 0)
        OnFinalRelease();
    return count;
}

void CCmdTarget::OnFinalRelease() {
    delete this;
}
