// automation-host: a surrogate that serves objects of the automation classes
// of the libraries it links (elemcore's "ElemCore.Element", "ElemCore.MatFunc"
// and the others) in a process of its own. Clients start it through the
// server registry, which marks these classes for multiple use: one process
// serves every such object of a client, until the client closes the
// connection.
#include <cstdio>

#include "platform/automation/LocalServer.h"

int main(int argc, char** argv) {
    const int status = AfxRunLocalServer(argc, argv);
    if (status >= 0)
        return status;
    std::fprintf(stderr,
                 "usage: %s --automation-fd=N --automation-class=NAME\n"
                 "Started by automation clients through the server registry to host an\n"
                 "automation class of the TrovChecker libraries in a process of its own.\n",
                 argc > 0 ? argv[0] : "automation-host");
    return 2;
}
