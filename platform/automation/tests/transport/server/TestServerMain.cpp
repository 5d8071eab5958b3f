// A local server for the transport's tests. It hosts "TransportTest.Calculator"
// and, under a name the test process itself does not have, the same class as
// "TransportTest.RemoteCalculator", so that creation by name must go through
// the server registry, and as "TransportTest.SharedCalculator" and
// "TransportTest.SharedRemoteCalculator", which the tests' registry marks
// for multiple use.
#include "platform/automation/LocalServer.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/automation/tests/transport/TransportTestClass.h"

namespace {
const COleObjectFactory remoteName(RUNTIME_CLASS(CTransportTestObject),
                                   "TransportTest.RemoteCalculator",
                                   GuidLiteral("{9F3C2B71-0D4E-4A85-B6E2-71C8A5D3F019}"));
const COleObjectFactory sharedName(RUNTIME_CLASS(CTransportTestObject),
                                   "TransportTest.SharedCalculator",
                                   GuidLiteral("{9C2B57E0-4A1D-4F86-B3E2-7D05A9C18F64}"));
const COleObjectFactory sharedRemoteName(RUNTIME_CLASS(CTransportTestObject),
                                         "TransportTest.SharedRemoteCalculator",
                                         GuidLiteral("{3E81D6A2-95C7-4B0F-8A24-C61F07E9B5D3}"));
} // namespace

int main(int argc, char** argv) {
    const int status = AfxRunLocalServer(argc, argv);
    return status < 0 ? 2 : status;
}
