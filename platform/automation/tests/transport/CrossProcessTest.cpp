// Servers in processes of their own: started through a private registry,
// identified by the kernel's credentials, and given up when they die or hang.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/automation/LocalServer.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/automation/RemoteDispatch.h"
#include "platform/automation/SdBusTransport.h"
#include "platform/automation/tests/transport/TransportTestSupport.h"

using namespace transport_test;
using namespace std::chrono_literals;

namespace {

// Before each test, server lookup is pointed at the private registry. Afterwards the call timeout
// is set back to 0, so a value set by one test does not carry into the next.
class AServerProcess : public ::testing::Test {
protected:
    void SetUp() override { PrivateRegistry(); }
    void TearDown() override { AfxSetAutomationCallTimeout(0); }

    // A new server with its calculator; the watch tells when the process ends.
    IDispatch* Start(std::unique_ptr<ProcessWatch>& watch) {
        IDispatch* calc = nullptr;
        // If creation fails, AfxGetLocalServerError supplies the reason. calc then stays null and
        // no watch is made, so callers check the returned pointer.
        EXPECT_EQ(AfxCreateLocalServerObject("TransportTest.Calculator", &calc), S_OK)
            << AfxGetLocalServerError();
        // The watch is keyed on the id of the process that serves the object just created.
        if (calc)
            watch = std::make_unique<ProcessWatch>(AfxGetServerProcessId(calc));
        return calc;
    }
};

} // namespace

TEST_F(AServerProcess, IsCreatedByNameThroughTheRegistryAndKnownByItsProcessId) {
    IDispatch* calc = nullptr;
    ASSERT_EQ(AfxCreateObjectByName("TransportTest.RemoteCalculator", &calc), S_OK)
        << AfxGetLocalServerError();
    const DWORD pid = AfxGetServerProcessId(calc);
    // The id must be neither 0 nor the process running the test.
    EXPECT_NE(pid, 0u);
    EXPECT_NE(pid, DWORD(getpid()));
    EXPECT_EQ(Get(calc, "ProcessId").value.lVal, long(pid))
        << "the kernel's credentials name the process that serves";
    // The expected value puts each index in its own pair of decimal digits and adds one half: 3,
    // 2, 1 give 30000 + 200 + 1 + 0.5 = 30201.5.
    EXPECT_EQ(Get(calc, "Value", {I4(3), I4(2), I4(1)}).value.dblVal, 30201.5);
    // The watch must exist before the release, since that release is what lets the server end.
    ProcessWatch watch(static_cast<pid_t>(pid));
    calc->Release();
    EXPECT_TRUE(watch.WaitForEnd()) << "a server whose client has gone ends by itself";
}

TEST_F(AServerProcess, ThatIsKilledFailsTheNextCallAtOnceAndLeavesNothingBehind) {
    // Timeouts are given in microseconds, so 60'000'000 is 60 s. A call that waited for the
    // timeout would overshoot the 10 s bound checked below.
    AfxSetAutomationCallTimeout(60'000'000);
    // The descriptor count before any server exists; it is compared at the end to show that the
    // dead connection left nothing open.
    const std::size_t descriptors = OpenDescriptors();
    std::unique_ptr<ProcessWatch> watch;
    IDispatch* calc = Start(watch);
    ASSERT_TRUE(calc);
    // Detach takes the child's reference out of the outcome, so the child is still held when the
    // server is killed.
    IDispatch* child = Method(calc, "NewChild").value.Detach().pdispVal;
    ASSERT_TRUE(child);

    // SIGKILL gives the server no chance to close anything, so the client must notice the death on
    // its own.
    ASSERT_EQ(kill(pid_t(AfxGetServerProcessId(calc)), SIGKILL), 0);
    ASSERT_TRUE(watch->WaitForEnd());

    const auto start = std::chrono::steady_clock::now();
    Outcome r = Get(child, "Serial");
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 10s) << "the call must not wait for the 60 s timeout";
    // When the caller supplies an EXCEPINFO, the failure arrives as DISP_E_EXCEPTION and the real
    // status is in scode; the description names the class and says that the server is gone.
    ASSERT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.info.scode, RPC_E_SERVER_DIED);
    EXPECT_NE(r.Description().Find("TransportTest.Calculator"), -1) << r.Description();
    EXPECT_NE(r.Description().Find("is gone"), -1) << r.Description();

    // The calculator is a different proxy of the same dead server, and it must fail with the same
    // code and text.
    Outcome again = Get(calc, "Serial");
    EXPECT_EQ(again.info.scode, RPC_E_SERVER_DIED) << "every proxy of the session fails alike";
    EXPECT_EQ(again.Description(), r.Description());
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // Invoke with null pointers for result, EXCEPINFO and argument error, so the status can only
    // come back as the return value.
    EXPECT_EQ(calc->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              RPC_E_SERVER_DIED)
        << "without an EXCEPINFO the status itself";

    child->Release();
    calc->Release();
    // The watch is destroyed before the final count, so every object of the test is gone when
    // descriptors are compared.
    watch.reset();
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

TEST_F(AServerProcess, CountsEachRoundTripButNeitherPostedReleasesNorCallsNeverSent) {
    std::unique_ptr<ProcessWatch> watch;
    IDispatch* calc = Start(watch);
    ASSERT_TRUE(calc);
    // The id is looked up before the count is taken, so the name lookup is not among the two round
    // trips counted below.
    const DISPID serial = IdOf(calc, "Serial");
    ASSERT_NE(serial, DISPID_UNKNOWN);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    auto getSerial = [&] {
        VARIANT v{};
        const HRESULT hr =
            calc->Invoke(serial, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &v, nullptr, nullptr);
        // Frees whatever the call put into v; v started as VT_EMPTY, so this also holds when the
        // call fails.
        VariantClear(&v);
        return hr;
    };
    const std::uint64_t before = AfxGetAutomationCallCount();
    EXPECT_EQ(getSerial(), S_OK);
    EXPECT_EQ(getSerial(), S_OK);
    EXPECT_EQ(AfxGetAutomationCallCount() - before, 2u);

    IDispatch* child = Method(calc, "NewChild").value.Detach().pdispVal;
    ASSERT_TRUE(child);
    // A release is posted to the server rather than waited for, so it must not change the count.
    const std::uint64_t beforeRelease = AfxGetAutomationCallCount();
    child->Release();
    EXPECT_EQ(AfxGetAutomationCallCount(), beforeRelease) << "a release is posted";

    ASSERT_EQ(kill(pid_t(AfxGetServerProcessId(calc)), SIGKILL), 0);
    ASSERT_TRUE(watch->WaitForEnd());
    // The first call after the death is what finds the connection broken, and it may or may not be
    // counted, so the count is taken only after it.
    EXPECT_NE(getSerial(), S_OK);
    const std::uint64_t afterDeath = AfxGetAutomationCallCount();
    // The second call is refused on this side and must leave the count where it was.
    EXPECT_NE(getSerial(), S_OK);
    EXPECT_EQ(AfxGetAutomationCallCount(), afterDeath)
        << "a call on a broken connection is refused without being sent";
    calc->Release();
}

// Ctrl+C on the command line asks a check to stop at its next poll; the
// call in progress when the signal arrives must still get its answer.
TEST_F(AServerProcess, AnswersACallThatASignalInterruptsWhileItWaits) {
    // The default action of SIGUSR1 ends the process, so an empty handler is installed to survive
    // it. SA_RESTART resumes interrupted system calls where the kernel allows, and previous is
    // kept so the old disposition can be restored.
    struct sigaction action {
    }, previous{};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    std::unique_ptr<ProcessWatch> watch;
    IDispatch* calc = Start(watch);
    ASSERT_TRUE(calc);
    // The signals are sent to this thread, the one that will be blocked in the call.
    const pthread_t caller = pthread_self();
    // Five signals 40 ms apart span about 200 ms, all while Sleep(400) is waiting for its answer.
    std::thread interrupter([caller] {
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(40ms);
            pthread_kill(caller, SIGUSR1);
        }
    });
    Outcome r = Method(calc, "Sleep", {I4(400)});
    // Joined before any check and before the handler is restored, so no SIGUSR1 can arrive under
    // the default action, which would end the process.
    interrupter.join();
    EXPECT_EQ(r.hr, S_OK) << r.Description();
    EXPECT_EQ(Get(calc, "Serial").hr, S_OK) << "the connection stays usable";
    calc->Release();
    sigaction(SIGUSR1, &previous, nullptr);
}

TEST_F(AServerProcess, ThatDoesNotAnswerIsGivenUpAfterTheCallTimeout) {
    std::unique_ptr<ProcessWatch> watch;
    IDispatch* calc = Start(watch);
    ASSERT_TRUE(calc);
    // Set only after the server has started, so that its creation is not bound by it. 200'000 µs
    // is 0.2 s, well short of the Sleep(2000) call, so that call is given up.
    AfxSetAutomationCallTimeout(200'000);
    Outcome r = Method(calc, "Sleep", {I4(2000)});
    ASSERT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.info.scode, RPC_E_TIMEOUT);
    EXPECT_NE(r.Description().Find("did not answer"), -1) << r.Description();
    // A connection that timed out is not used again: later calls fail with the same code.
    EXPECT_EQ(Get(calc, "Serial").info.scode, RPC_E_TIMEOUT) << "the connection stays given up";
    calc->Release();
    EXPECT_TRUE(watch->WaitForEnd()) << "the server leaves once it sees the connection closed";
}

TEST_F(AServerProcess, CanBeEndedByItsClient) {
    std::unique_ptr<ProcessWatch> watch;
    IDispatch* calc = Start(watch);
    ASSERT_TRUE(calc);
    // Ends the process behind the proxy; with a null pointer there is nothing to end, so it
    // returns false.
    EXPECT_TRUE(AfxTerminateServer(calc));
    EXPECT_TRUE(watch->WaitForEnd());
    EXPECT_EQ(Get(calc, "Serial").info.scode, RPC_E_SERVER_DIED);
    EXPECT_FALSE(AfxTerminateServer(nullptr));
    calc->Release();
}

TEST_F(AServerProcess, RefusesAnObjectOfAnotherServer) {
    std::unique_ptr<ProcessWatch> watchA, watchB;
    IDispatch* a = Start(watchA);
    IDispatch* b = Start(watchB);
    ASSERT_TRUE(a && b);
    EXPECT_NE(AfxGetServerProcessId(a), AfxGetServerProcessId(b));
    // passed adopts a's pointer, and the AddRef gives a back its own reference, so passed.Clear()
    // and a->Release() each drop one.
    COleVariant passed = COleVariant::TakeDispatch(a);
    a->AddRef();
    // b runs in another process, so it must refuse a's object with a message that says so.
    Outcome r = Method(b, "SerialOf", {passed});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_NE(r.Description().Find("another automation server"), -1) << r.Description();
    passed.Clear();
    a->Release();
    b->Release();
    EXPECT_TRUE(watchA->WaitForEnd());
    EXPECT_TRUE(watchB->WaitForEnd());
}

TEST_F(AServerProcess, OfMultipleUseServesEveryClassOfItsProgramUntilItsLastObjectIsGone) {
    IDispatch* first = nullptr;
    IDispatch* second = nullptr;
    IDispatch* single = nullptr;
    ASSERT_EQ(AfxCreateLocalServerObject("TransportTest.SharedCalculator", &first), S_OK)
        << AfxGetLocalServerError();
    ASSERT_EQ(AfxCreateLocalServerObject("TransportTest.SharedRemoteCalculator", &second), S_OK)
        << AfxGetLocalServerError();
    ASSERT_EQ(AfxCreateLocalServerObject("TransportTest.Calculator", &single), S_OK);
    const DWORD shared = AfxGetServerProcessId(first);
    EXPECT_EQ(AfxGetServerProcessId(second), shared) << "the same Exec line, one process";
    EXPECT_NE(AfxGetServerProcessId(single), shared) << "a class without multiple use";
    // Distinct serials show that these are two objects, not one object reached twice.
    EXPECT_NE(Get(first, "Serial").value.lVal, Get(second, "Serial").value.lVal);

    // Objects that meet in one process can be handed to each other.
    COleVariant passed = COleVariant::TakeDispatch(first);
    first->AddRef();
    EXPECT_EQ(Method(second, "SerialOf", {passed}).value.lVal, Get(first, "Serial").value.lVal);
    passed.Clear();

    // The watch is made while both objects are alive; releasing only first must not end the shared
    // process.
    ProcessWatch watch(static_cast<pid_t>(shared));
    first->Release();
    EXPECT_FALSE(watch.Ended()) << "an object is still served";
    second->Release();
    EXPECT_TRUE(watch.WaitForEnd());
    IDispatch* again = nullptr;
    // Once the shared process has ended, creating the class again must start a new process rather
    // than reach the old id.
    ASSERT_EQ(AfxCreateLocalServerObject("TransportTest.SharedCalculator", &again), S_OK);
    EXPECT_NE(AfxGetServerProcessId(again), shared) << "a new process once the old one ended";

    // One that was killed is not asked again.
    ProcessWatch killed(static_cast<pid_t>(AfxGetServerProcessId(again)));
    ASSERT_TRUE(AfxTerminateServer(again));
    ASSERT_TRUE(killed.WaitForEnd());
    EXPECT_EQ(Get(again, "Serial").info.scode, RPC_E_SERVER_DIED);
    // After the kill, creating the class again must succeed, and the new object must answer calls.
    IDispatch* fresh = nullptr;
    ASSERT_EQ(AfxCreateLocalServerObject("TransportTest.SharedCalculator", &fresh), S_OK)
        << AfxGetLocalServerError();
    EXPECT_EQ(Get(fresh, "Serial").hr, S_OK);
    again->Release();
    fresh->Release();
    single->Release();
}

TEST_F(AServerProcess, IsStartedWithoutAShell) {
    TempFolder folder;
    const std::string marker = folder.Path() + "/shell-was-here";
    // The Exec line ends in a separate command and a command substitution, each of which creates
    // the marker only if a shell reads the line. Split into arguments without a shell, they are
    // just extra arguments to the server.
    folder.Write("s.service", std::string("[D-BUS Service]\nName=TransportTest.Calculator\n") +
                                  "Exec='" + TROV_TRANSPORT_TEST_SERVER + "' ; touch " + marker +
                                  " $(touch " + marker + ")\n");
    // TROV_SERVER_PATH is pointed at the folder so that this service file is the one found, and it
    // is set back to the saved value afterwards.
    const std::string saved = std::getenv("TROV_SERVER_PATH");
    setenv("TROV_SERVER_PATH", folder.Path().c_str(), 1);
    IDispatch* calc = nullptr;
    EXPECT_EQ(AfxCreateLocalServerObject("TransportTest.Calculator", &calc), S_OK)
        << AfxGetLocalServerError();
    setenv("TROV_SERVER_PATH", saved.c_str(), 1);
    if (calc)
        calc->Release();
    // The marker must not exist after the server was started and released.
    EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(AServerProcess, ThatCannotStartIsReportedWithTheReason) {
    TempFolder folder;
    folder.Write("plain.txt", "not a program");
    // Exec names a plain text file, which cannot be run as a program.
    folder.Write("notrunnable.service",
                 "[D-BUS Service]\nName=Start.NotRunnable\nExec=plain.txt\n");
    // /bin/true runs and exits at once without ever becoming ready.
    folder.Write("ends.service", "[D-BUS Service]\nName=Start.EndsAtOnce\nExec=/bin/true\n");
    // The real test server, registered here under a class name of its own, is expected to end
    // before it is ready, like /bin/true.
    folder.Write("other.service", std::string("[D-BUS Service]\nName=Start.OtherClass\nExec='") +
                                      TROV_TRANSPORT_TEST_SERVER + "'\n");
    const std::string saved = std::getenv("TROV_SERVER_PATH");
    setenv("TROV_SERVER_PATH", folder.Path().c_str(), 1);

    struct Case {
        const char* progId;
        HRESULT hr;
        const char* reason;
    } cases[] = {
        {"Start.NotRunnable", CO_E_SERVER_EXEC_FAILURE, "cannot be run"},
        {"Start.EndsAtOnce", CO_E_SERVER_EXEC_FAILURE, "ended before it was ready"},
        {"Start.OtherClass", CO_E_SERVER_EXEC_FAILURE, "ended before it was ready"},
        {"Start.Unregistered", REGDB_E_CLASSNOTREG, "No server is registered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progId);
        // Starts with a non-null pointer so the check below shows that a failed creation writes
        // nullptr.
        IDispatch* object = reinterpret_cast<IDispatch*>(1);
        EXPECT_EQ(AfxCreateLocalServerObject(c.progId, &object), c.hr);
        EXPECT_EQ(object, nullptr);
        // Each case must name its own reason in the error text.
        EXPECT_NE(AfxGetLocalServerError().Find(c.reason), -1) << AfxGetLocalServerError();
    }
    setenv("TROV_SERVER_PATH", saved.c_str(), 1);
}

// A program that never says it is ready does not hold creation for the
// call time-out: it is ended after the short start-up time-out.
TEST_F(AServerProcess, ThatNeverGetsReadyIsEndedAfterTheStartupTimeout) {
    TempFolder folder;
    const std::string pidFile = folder.Path() + "/pid";
    // sh writes its own pid and then execs sleep, which keeps that pid, so the file holds the id
    // of the process that must be ended.
    folder.Write("mute.service", "[D-BUS Service]\nName=Start.NeverReady\nExec=/bin/sh -c "
                                 "'echo $$ > " +
                                     pidFile + "; exec sleep 60'\n");
    // A FIFO beside it must not block the search of the folder.
    ASSERT_EQ(mkfifo((folder.Path() + "/fifo.service").c_str(), 0644), 0);
    const std::string saved = std::getenv("TROV_SERVER_PATH");
    setenv("TROV_SERVER_PATH", folder.Path().c_str(), 1);
    // 1'000'000 µs is the 1 s that the expected error message names.
    AfxSetAutomationStartupTimeout(1'000'000);

    const auto start = std::chrono::steady_clock::now();
    IDispatch* object = nullptr;
    EXPECT_EQ(AfxCreateLocalServerObject("Start.NeverReady", &object), CO_E_SERVER_EXEC_FAILURE);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(object, nullptr);
    EXPECT_NE(AfxGetLocalServerError().Find("did not get ready within 1 s"), -1)
        << AfxGetLocalServerError();
    // Well under 10 s, and far from the 60 s that sleep would run.
    EXPECT_LT(took, 10s);

    pid_t pid = 0;
    std::ifstream(pidFile) >> pid;
    ASSERT_GT(pid, 0);
    // kill with signal 0 only checks for the process; a nonzero result means it is gone.
    EXPECT_TRUE(WaitUntil([&] { return kill(pid, 0) != 0; }, 10s))
        << "the program that never got ready is still running";

    // Both settings are put back for the tests that follow.
    AfxSetAutomationStartupTimeout(0);
    setenv("TROV_SERVER_PATH", saved.c_str(), 1);
}

// A value too large for one message is refused in the client with the
// limit named; the server never sees it and goes on serving.
TEST_F(AServerProcess, RefusesACallAboveTheMessageLimitAndStaysUp) {
    std::unique_ptr<ProcessWatch> watch;
    IDispatch* calc = Start(watch);
    ASSERT_NE(calc, nullptr);
    COleVariant text;
    text.vt = VT_BSTR;
    // 35'000'000 UTF-16 units make 70'000'000 bytes, above the 60 MiB limit of 62'914'560 bytes.
    text.bstrVal = SysAllocStringLen(nullptr, 35'000'000);
    ASSERT_NE(text.bstrVal, nullptr);
    std::fill_n(text.bstrVal, 35'000'000, u'x');
    Outcome r = Method(calc, "Echo", {text});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(r.info.scode, E_INVALIDARG);
    EXPECT_NE(r.Description().Find("too large to send"), -1) << r.Description();
    EXPECT_NE(r.Description().Find("at most 60 MiB"), -1) << r.Description();
    // The server process must still be running after the refusal.
    EXPECT_FALSE(watch->Ended());
    EXPECT_EQ(Get(calc, "Serial").hr, S_OK) << "the connection is unharmed";
    calc->Release();
    EXPECT_TRUE(watch->WaitForEnd());
}

// An answer above the limit (a text of 20 million characters sent by
// reference and doubled) is refused by the server with the limit named, in
// place of the answer; the reference keeps what the caller gave, and the
// server goes on serving.
TEST_F(AServerProcess, RefusesAnAnswerAboveTheMessageLimitAndStaysUp) {
    std::unique_ptr<ProcessWatch> watch;
    IDispatch* calc = Start(watch);
    ASSERT_NE(calc, nullptr);
    // The request carries 20'000'000 units, which is 40'000'000 bytes and under the limit. The
    // doubled answer would be 80'000'000 bytes, which is above it.
    const UINT length = 20'000'000;
    BSTR text = SysAllocStringLen(nullptr, length);
    ASSERT_NE(text, nullptr);
    std::fill_n(text, length, u'x');
    Outcome r = Method(calc, "Twice", {Ref(VT_BSTR, &text)});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
    // A refused answer comes back with E_OUTOFMEMORY in scode, unlike the E_INVALIDARG of a
    // refused request.
    EXPECT_EQ(r.info.scode, E_OUTOFMEMORY);
    EXPECT_NE(r.Description().Find("answer is too large to send"), -1) << r.Description();
    EXPECT_NE(r.Description().Find("at most 60 MiB"), -1) << r.Description();
    // The doubled text never came back, so the reference must still hold its 20'000'000 units.
    EXPECT_EQ(SysStringLen(text), length);
    SysFreeString(text);
    EXPECT_FALSE(watch->Ended());
    EXPECT_EQ(Get(calc, "Serial").hr, S_OK) << "the connection is unharmed";
    calc->Release();
    EXPECT_TRUE(watch->WaitForEnd());
}
