#pragma once
// A process-wide hook on the member calls automation objects serve.
#include "platform/Export.h"

class CCmdTarget;

/// Hears of every member call an automation object of this process is about
/// to serve (see AfxSetCallObserver): a server that keeps what its clients
/// can change, and undoes it, learns here what they may have changed.
class PLATFORM_API ICallObserver {
public:
    enum class Kind { get, put, method };
    /// `member` is the entry's name as the class's table spells it. Runs on
    /// the serving thread before the member; an exception it throws fails
    /// the call as the member's own would.
    virtual void OnMemberCall(CCmdTarget& target, const char* member, Kind kind) = 0;

protected:
    ~ICallObserver() = default;
};

/// Sets the process's one call observer (null: none); returns the one before.
/// Not owned.
PLATFORM_API ICallObserver* AfxSetCallObserver(ICallObserver* observer);
