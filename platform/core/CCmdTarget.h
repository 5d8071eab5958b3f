#pragma once
#include "platform/Export.h"
#include "platform/core/CObject.h"

/// Base of the objects that can be reached by automation. It carries the
/// external reference count that automation clients hold; the automation
/// layer builds on it.
class PLATFORM_API CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    CCmdTarget();
    ~CCmdTarget() override;

    /// The count of references held by automation clients. An object created
    /// for a client starts with 1.
    long GetRefCount() const { return m_dwRef; }
    long ExternalAddRef() { return ++m_dwRef; }
    /// Decrements; when the count reaches 0, `OnFinalRelease` runs (by
    /// default it deletes the object). Returns the new count.
    long ExternalRelease();
    virtual void OnFinalRelease();

protected:
    long m_dwRef = 1;
};
