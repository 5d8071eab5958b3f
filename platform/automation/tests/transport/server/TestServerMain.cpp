// A local server for the transport's tests. It hosts "TransportTest.Calculator"
// and, under a name the test process itself does not have, the same class as
// "TransportTest.RemoteCalculator", so that creation by name must go through
// the server registry.
#include "platform/automation/LocalServer.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/automation/tests/transport/TransportTestClass.h"

namespace {
const COleObjectFactory remoteName(RUNTIME_CLASS(CTransportTestObject),
                                   "TransportTest.RemoteCalculator",
                                   GuidLiteral("{9F3C2B71-0D4E-4A85-B6E2-71C8A5D3F019}"));
}

int main(int argc, char** argv) {
    const int status = AfxRunLocalServer(argc, argv);
    return status < 0 ? 2 : status;
}
