// elemcore's automation classes served by automation-host in a process of its
// own, driven through the client proxies the way the host application does.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "elemcore/proxies/CQoCOM_MElement.h"
#include "elemcore/proxies/CQoCOM_MElementList.h"
#include "elemcore/proxies/CQoCOM_MatFunc.h"
#include "elemcore/tree/AutomationArgs.h"
#include "platform/automation/LocalServer.h"
#include "platform/automation/RemoteDispatch.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Resources.h"

using namespace std::chrono_literals;

namespace {

/// Waits until `done()` holds or `timeout` passes; returns `done()`.
template <class Predicate>
bool WaitUntil(Predicate done, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// Tells when another process has ended.
class ProcessWatch {
public:
    explicit ProcessWatch(pid_t pid) : m_fd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
    ~ProcessWatch() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ProcessWatch(const ProcessWatch&) = delete;
    ProcessWatch& operator=(const ProcessWatch&) = delete;
    bool Ended() const {
        pollfd p{m_fd, POLLIN, 0};
        return m_fd >= 0 && ::poll(&p, 1, 0) > 0;
    }

private:
    int m_fd;
};

/// What an operation raised.
struct Raised {
    bool raised = false;
    bool dispatch = false;
    WORD code = 0;
    long sc = 0;
    std::string text;
};

Raised Catch(const std::function<void()>& operation) {
    Raised r;
    try {
        operation();
    } catch (const COleDispatchException& e) {
        r = {true, true, e.m_wCode, e.m_scError, e.m_strDescription.str()};
    } catch (const COleException& e) {
        r = {true, false, 0, e.m_sc, e.what()};
    } catch (const CException& e) {
        r = {true, false, 0, 0, e.what()};
    }
    return r;
}

/// The description a client receives for error 3 naming argument `position`.
std::string BadIndexDescription(int position) {
    CString format;
    EXPECT_TRUE(AfxLoadString(IDS_AUTO_BAD_INDEX, format));
    std::string text = format.str();
    const std::size_t at = text.find("%d");
    EXPECT_NE(at, std::string::npos);
    return text.replace(at, 2, std::to_string(position));
}

class AnElemCoreServer : public ::testing::Test {
protected:
    // The registry the build writes beside this program, not a private one.
    void SetUp() override { unsetenv("TROV_SERVER_PATH"); }

    // Binds `proxy` to a new object of `progId` in a server of its own;
    // the result of creation.
    static HRESULT CreateOutOfProcess(const char* progId, CQoCOMObject& proxy) {
        IDispatch* object = nullptr;
        const HRESULT hr = AfxCreateLocalServerObject(progId, &object);
        if (object)
            proxy.SetDriver(CDispatch(object, TRUE));
        return hr;
    }

    static DWORD ServerOf(const CQoCOMObject& proxy) {
        return AfxGetServerProcessId(proxy.GetDriver().m_lpDispatch);
    }
};

} // namespace

TEST_F(AnElemCoreServer, BuildsAndSearchesATreeWhoseSearchListsNeverOwnTheElements) {
    CQoCOM_MElement root;
    ASSERT_EQ(CreateOutOfProcess("ElemCore.Element", root), S_OK) << AfxGetLocalServerError();
    const DWORD server = ServerOf(root);
    ASSERT_NE(server, 0u);
    EXPECT_NE(server, DWORD(getpid())) << "the element lives in another process";
    EXPECT_EQ(root.GetClassNameA(), "CMElement");

    root.SetName("Model");
    root.SetID(1);
    // Children are made in the root's server: a copy of an element without
    // a parent, renamed, then added.
    CQoCOM_MElement plate, beam, rib;
    ASSERT_TRUE(root.Duplicate(&plate));
    plate.SetName("Plate");
    plate.SetID(2);
    ASSERT_TRUE(root.Duplicate(&beam));
    beam.SetName("Beam");
    beam.SetID(3);
    ASSERT_TRUE(root.Duplicate(&rib));
    rib.SetName("Beam");
    rib.SetID(4);
    root.Add(&plate);
    root.Add(&rib);
    plate.Add(&beam);
    EXPECT_EQ(ServerOf(plate), server);

    // An element created by name is served by a server of its own, whose
    // objects cannot join this tree.
    CQoCOM_MElement stranger;
    ASSERT_EQ(CreateOutOfProcess("ElemCore.Element", stranger), S_OK) << AfxGetLocalServerError();
    EXPECT_NE(ServerOf(stranger), server);
    const Raised refused = Catch([&] { root.Add(&stranger); });
    EXPECT_TRUE(refused.raised);
    EXPECT_NE(refused.text.find("another automation server"), std::string::npos) << refused.text;

    EXPECT_EQ(root.GetChildCount(), 2);
    CQoCOM_MElement found;
    ASSERT_TRUE(root.FindOneName("Plate", &found));
    EXPECT_EQ(found.GetID(), 2);
    CQoCOM_MElement child;
    ASSERT_TRUE(found.GetChild(0, &child));
    EXPECT_EQ(child.GetID(), 3);
    EXPECT_FALSE(found.GetChild(1, nullptr));
    EXPECT_FALSE(root.FindOneName("Pla", nullptr)) << "whole names by default";
    ASSERT_TRUE(root.FindOneName("Pla", &found, -1, FALSE));
    EXPECT_EQ(found.GetName(), "Plate");

    CQoCOM_MElement listed;
    {
        CQoCOM_MElementList list;
        ASSERT_EQ(root.FindName("Beam", &list), 2);
        EXPECT_EQ(ServerOf(list), server);
        ASSERT_EQ(list.GetSize(), 2);
        EXPECT_EQ((std::set<int>{list.GetItemID(0), list.GetItemID(1)}), (std::set<int>{3, 4}));
        EXPECT_EQ(list.GetItemName(1), "Beam");
        ASSERT_TRUE(list.GetItem(0, &listed));
    } // the list proxy lets go of the list made for it

    EXPECT_EQ(listed.GetName(), "Beam") << "an element taken from the list outlives it";
    EXPECT_EQ(root.GetChildCount(), 2);
    CQoCOM_MElementList again;
    ASSERT_EQ(root.FindName("Beam", &again), 2) << "the listed elements are still in the tree";
    ASSERT_TRUE(root.FindOneID(3, &found));
    EXPECT_EQ(found.GetName(), "Beam");
    ASSERT_TRUE(root.FindOneName("Model", &found, 0));
    EXPECT_EQ(found.GetID(), 1);
}

TEST_F(AnElemCoreServer, RaisesDispatchExceptionsWithCodeAndDescriptionForBadIndices) {
    CQoCOM_MElement root;
    ASSERT_EQ(CreateOutOfProcess("ElemCore.Element", root), S_OK) << AfxGetLocalServerError();
    root.SetName("Model");
    CQoCOM_MElementList list;
    ASSERT_EQ(root.FindName("Model", &list), 1);

    for (int index : {1, -1}) {
        SCOPED_TRACE(index);
        CQoCOM_MElement out;
        const Raised r = Catch([&] { list.GetItem(index, &out); });
        ASSERT_TRUE(r.raised);
        EXPECT_TRUE(r.dispatch);
        EXPECT_EQ(r.code, QO_AUTO_E_BAD_INDEX);
        EXPECT_EQ(r.text, BadIndexDescription(1));
        EXPECT_FALSE(out.IsBound()) << "nothing is bound when the call fails";
    }
    EXPECT_EQ(list.GetItemName(0), "Model") << "the server goes on after an exception";
}

TEST_F(AnElemCoreServer, ServesAMatrixFunctionWhoseBandsAreChecked) {
    CQoCOM_MatFunc func;
    const HRESULT hr = CreateOutOfProcess("ElemCore.MatFunc", func);
    if (hr == REGDB_E_CLASSNOTREG)
        GTEST_SKIP() << "ElemCore.MatFunc is not registered yet: " << AfxGetLocalServerError();
    ASSERT_EQ(hr, S_OK) << AfxGetLocalServerError();
    EXPECT_NE(ServerOf(func), DWORD(getpid()));

    // A function made by name has no bands and no subsystems; none can be
    // given to it from another process (a subsystem table would have to be
    // an object of its own server), so every band is out of range.
    EXPECT_EQ(func.GetDataCount(), 0);
    EXPECT_EQ(func.GetRowSubsystemCount(), 0);
    EXPECT_EQ(func.GetColSubsystemCount(), 0);
    for (int band : {0, -1}) {
        SCOPED_TRACE(band);
        const Raised read = Catch([&] { func.GetValue(band, 0, 0); });
        ASSERT_TRUE(read.raised);
        EXPECT_EQ(read.code, QO_AUTO_E_BAD_INDEX);
        EXPECT_EQ(read.text, BadIndexDescription(1)) << "the band is checked first";
        const Raised write = Catch([&] { func.SetValue(band, 0, 0, 1.5); });
        ASSERT_TRUE(write.raised);
        EXPECT_EQ(write.code, QO_AUTO_E_BAD_INDEX);
        EXPECT_EQ(write.text, BadIndexDescription(1));
    }
}

TEST_F(AnElemCoreServer, ThatIsKilledFailsTheNextCallAtOnceSayingItIsGone) {
    CQoCOM_MElement root;
    ASSERT_EQ(CreateOutOfProcess("ElemCore.Element", root), S_OK) << AfxGetLocalServerError();
    root.SetName("Model");
    CQoCOM_MElementList list;
    ASSERT_EQ(root.FindName("Model", &list), 1);
    const pid_t pid = pid_t(ServerOf(root));
    ASSERT_GT(pid, 0);
    ProcessWatch watch(pid);

    ASSERT_EQ(kill(pid, SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return watch.Ended(); }));

    const auto start = std::chrono::steady_clock::now();
    const Raised r = Catch([&] { root.GetName(); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the call must not hang";
    ASSERT_TRUE(r.raised);
    EXPECT_NE(r.text.find("ElemCore.Element"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("is gone"), std::string::npos) << r.text;

    const Raised other = Catch([&] { list.GetSize(); });
    ASSERT_TRUE(other.raised) << "every proxy of that server fails alike";
    EXPECT_NE(other.text.find("is gone"), std::string::npos) << other.text;
}
