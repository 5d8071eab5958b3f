/*
 * Implements CCmdTarget's lifetime. The external count calls the overridable OnFinalRelease when
 * it reaches 0, and the destroy-observer list is created only when needed and notified by the
 * destructor.
 */
#include "platform/automation/CCmdTarget.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

CCmdTarget::CCmdTarget() = default;

// A copy gets neither the count nor the observers: m_dwRef starts at 1 and the list starts null.
CCmdTarget::CCmdTarget(const CCmdTarget& other) : CObject(other) {}

CCmdTarget::~CCmdTarget() {
    if (!m_pDestroyObservers)
        return;
    // Detached first, so that an observer that reaches back sees no list.
    const std::vector<IDestroyObserver*> observers = std::move(*m_pDestroyObservers);
    m_pDestroyObservers.reset();
    for (IDestroyObserver* observer : observers)
        observer->OnObjectDestroyed(this);
}

void CCmdTarget::AddDestroyObserver(IDestroyObserver* observer) {
    if (!observer)
        return;
    if (!m_pDestroyObservers)
        m_pDestroyObservers = std::make_unique<std::vector<IDestroyObserver*>>();
    auto& list = *m_pDestroyObservers;
    // An observer already in the list is not added again, so it hears of the destruction once.
    if (std::find(list.begin(), list.end(), observer) == list.end())
        list.push_back(observer);
}

void CCmdTarget::RemoveDestroyObserver(IDestroyObserver* observer) {
    if (!m_pDestroyObservers)
        return;
    auto& list = *m_pDestroyObservers;
    list.erase(std::remove(list.begin(), list.end(), observer), list.end());
    // The list is dropped when it becomes empty, so an unwatched object keeps a null pointer.
    if (list.empty())
        m_pDestroyObservers.reset();
}

long CCmdTarget::ExternalRelease() {
    long count = --m_dwRef;
    if (count == 0)
        OnFinalRelease();
    return count;
}

void CCmdTarget::OnFinalRelease() {
    delete this;
}
