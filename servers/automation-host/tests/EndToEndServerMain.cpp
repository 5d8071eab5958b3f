// The local server of the end-to-end tests: serves the classes of
// EndToEndClasses.h (and, asked by a client that shares it, every elemcore
// class) in a process of its own.
#include "platform/automation/LocalServer.h"

int main(int argc, char** argv) {
    const int status = AfxRunLocalServer(argc, argv);
    return status < 0 ? 2 : status;
}
