#pragma once
// Automation objects in processes of their own ("local servers").
//
// Client side: a class that this process does not have is looked up in the
// server registry (ServerRegistry.h); its program is started as a new
// process for every object created, with one end of a socket pair as file
// descriptor 3 and the arguments
//     <Exec arguments...> --automation-fd=3 --automation-class=<Name>
// appended. A class registered for multiple use is created instead in the
// process this thread already runs with the same Exec line, if one lives
// and its connection works; such a process is started with
// --automation-multiple-use as well and then creates any class of its
// program, so that objects that must meet in one process (a function and
// the subsystem tables it refers to) can. The server first writes one byte; the kernel attaches the
// server's credentials to it, from which the client learns the server's
// process id and checks that it runs as the same user (the socket pair's
// own peer credentials would name the client, which created it). Then the
// two speak D-Bus over the socket (SdBusTransport.h) and the client asks
// for the object. This factory is installed when the platform library is
// loaded, so AfxCreateObjectByName and CoCreateInstance reach local
// servers without further set-up.
//
// Server side: a program hosts its automation classes with
// AfxRunLocalServer, which serves one client until it closes the
// connection (the program should then exit) and releases every object the
// client still held.
#include <cstdint>

#include "platform/Export.h"
#include "platform/automation/AutomationTypes.h"
#include "platform/core/CString.h"

/// Creates an object of automation class `progId` in a new process of the
/// server registered for it, even when this process has a class of that
/// name, and stores a proxy with one reference, which the caller owns, in
/// `*object` (null on failure). REGDB_E_CLASSNOTREG when no server is
/// registered, CO_E_SERVER_EXEC_FAILURE when it cannot be started or ends
/// before it is ready; AfxGetLocalServerError tells why.
PLATFORM_API HRESULT AfxCreateLocalServerObject(const char* progId, IDispatch** object);

/// How long creation waits for a newly started server to get ready (its
/// first byte), in microseconds; a server that is not ready by then is
/// ended (SIGKILL) and creation fails with CO_E_SERVER_EXEC_FAILURE. 0
/// restores the default: 20 s, or the environment variable
/// TROV_AUTOMATION_STARTUP_TIMEOUT_S (seconds) for slow machines.
PLATFORM_API void AfxSetAutomationStartupTimeout(std::uint64_t microseconds);
PLATFORM_API std::uint64_t AfxGetAutomationStartupTimeout();

/// Why the last creation of a local-server object on this thread failed
/// (UTF-8, a sentence); empty after a success.
PLATFORM_API CString AfxGetLocalServerError();

/// For a server program's main(): when the command line carries
/// --automation-fd=N and --automation-class=NAME, serves objects of the
/// automation class NAME (which must be registered in this process; with
/// --automation-multiple-use, of every class registered in it) to the
/// client at the other end of descriptor N until it closes the connection,
/// and returns the exit status (0 after the client closed it; 3 when the
/// class is unknown, 1 when the connection failed). Returns -1 at once when
/// the command line does not ask for this. Messages go to stderr.
PLATFORM_API int AfxRunLocalServer(int argc, char** argv);
