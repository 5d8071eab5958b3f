// A host that misbehaves the way the client must survive: it lacks the
// member "IsVisisble", reports the process id given in
// FAKE_VIBRIX_REPORTED_PID as its own, and ignores "Quit". Served as
// "Vibrix.Application" through a private server registry of the tests.
#include <cstdlib>

#include "platform/automation/DispatchMap.h"
#include "platform/automation/LocalServer.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/automation/CCmdTarget.h"

class CFakeVibrix : public CCmdTarget {
    DECLARE_DYNCREATE(CFakeVibrix)
    DECLARE_DISPATCH_MAP()
protected:
    long AutoGetProcessID() {
        const char* pid = std::getenv("FAKE_VIBRIX_REPORTED_PID");
        return pid ? std::atol(pid) : 1;
    }
    void AutoQuit() {}
    void AutoVisible(bool) {}
    CString AutoGetVersion() { return CString("0.0.1 build(1)"); }
};

IMPLEMENT_DYNCREATE(CFakeVibrix, CCmdTarget)
IMPLEMENT_OLECREATE(CFakeVibrix, "Vibrix.Application", "{3E1B7C90-5A2D-4F68-9C14-7D0E2B6A85F3}")

IMPLEMENT_DISPATCH_MAP(CFakeVibrix, CCmdTarget) {
    return {
        DispMethod<&CFakeVibrix::AutoGetProcessID>("ProcessID"),
        DispMethod<&CFakeVibrix::AutoQuit>("Quit"),
        DispMethod<&CFakeVibrix::AutoVisible>("Visible"),
        DispMethod<&CFakeVibrix::AutoGetVersion>("Version"),
    };
}

int main(int argc, char** argv) {
    const int status = AfxRunLocalServer(argc, argv);
    return status < 0 ? 2 : status;
}
