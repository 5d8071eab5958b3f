/*
 * Exercises creating automation objects by program ID or class ID. IMPLEMENT_OLECREATE registers
 * CCreatable under a ProgID and CLSID. AfxCreateObjectByName, CoCreateInstance and
 * COleDispatchDriver::CreateDispatch resolve in-process classes without consulting the
 * ILocalServerFactory that AfxOleSetLocalServerFactory installs; the fixture installs
 * FakeLocalServers, which knows one remote class. The counters g_alive and g_released let the
 * tests check that the last Release deletes the object. The application lock count and CCmdTarget
 * reference counting are checked as well.
 */
#include <gtest/gtest.h>

#include "platform/automation/CCmdTarget.h"
#include "platform/automation/COleDispatchDriver.h"
#include "platform/automation/OleObjectFactory.h"
#include "platform/automation/tests/CountingDispatch.h"

namespace {
// Incremented by each CCreatable constructor and decremented by its destructor, so it reads 0 once
// every instance is gone.
int g_alive = 0;
}

class CCreatable : public CCmdTarget {
    DECLARE_DYNCREATE(CCreatable)
public:
    CCreatable() { ++g_alive; }
    ~CCreatable() override { --g_alive; }
};
IMPLEMENT_DYNCREATE(CCreatable, CCmdTarget)
IMPLEMENT_OLECREATE(CCreatable, "Test.Creatable", "{5F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0}")

namespace {

constexpr CLSID kCreatable = GuidLiteral("{5F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0}");
constexpr CLSID kRemote = GuidLiteral("{11111111-2222-4333-8444-555555555555}");

// Stands in for the transport: knows one remote class.
struct FakeLocalServers : ILocalServerFactory {
    // Only "Remote.Application" maps to a class ID; any other name gives REGDB_E_CLASSNOTREG.
    HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) override {
        if (progId != "Remote.Application")
            return REGDB_E_CLASSNOTREG;
        *clsid = kRemote;
        return S_OK;
    }
    HRESULT CreateInstance(REFCLSID clsid, REFIID iid, void** object) override {
        // Counted before the class check, so every request that reaches the factory is recorded,
        // including refused ones.
        ++creations;
        if (clsid != kRemote)
            return REGDB_E_CLASSNOTREG;
        // Hands out the member proxy through QueryInterface, which adds a reference to it; the
        // proxy lives as long as the fixture.
        return proxy.QueryInterface(iid, object);
    }
    int creations = 0;
    CountingDispatch proxy;
};

class WithLocalServers : public ::testing::Test {
protected:
    // Keeps the factory that was installed before, so that TearDown can restore it and later tests
    // do not reach this fixture's destroyed servers.
    void SetUp() override { previous = AfxOleSetLocalServerFactory(&servers); }
    void TearDown() override { AfxOleSetLocalServerFactory(previous); }
    FakeLocalServers servers;
    ILocalServerFactory* previous = nullptr;
};

} // namespace

TEST(AnAutomationClass, IsCreatedByNameWithOneReferenceForTheCaller) {
    IDispatch* object = nullptr;
    // The ProgID lookup ignores case: "test.CREATABLE" finds "Test.Creatable".
    ASSERT_EQ(AfxCreateObjectByName("test.CREATABLE", &object), S_OK);
    CCmdTarget* target = CCmdTarget::FromIDispatch(object);
    ASSERT_NE(target, nullptr);
    EXPECT_TRUE(target->IsKindOf(RUNTIME_CLASS(CCreatable)));
    // The caller's reference is the only one, so the single Release below must destroy the object.
    EXPECT_EQ(target->GetRefCount(), 1);
    EXPECT_EQ(g_alive, 1);
    object->Release();
    EXPECT_EQ(g_alive, 0);

    // Braced CLSID text is accepted in place of a ProgID.
    ASSERT_EQ(AfxCreateObjectByName("{5F1E2D3C-4B5A-4968-8776-A5B4C3D2E1F0}", &object), S_OK);
    object->Release();
    EXPECT_EQ(g_alive, 0);
}

TEST(AnAutomationClass, IsFoundByNameAndClassId) {
    CLSID clsid{};
    EXPECT_EQ(AfxCLSIDFromProgID("Test.Creatable", &clsid), S_OK);
    EXPECT_EQ(clsid, kCreatable);
    EXPECT_EQ(CLSIDFromProgID(u"Test.Creatable", &clsid), S_OK);
    const COleObjectFactory* f = COleObjectFactory::FromCLSID(kCreatable);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(f->GetProgID(), "Test.Creatable");
    EXPECT_EQ(COleObjectFactory::FromRuntimeClass(RUNTIME_CLASS(CCreatable)), f);
    // A CCreatable built directly still reports its registered ProgID as its automation source.
    CCreatable local;
    EXPECT_EQ(local.GetAutomationSource(), "Test.Creatable");
}

TEST(AnAutomationClass, ThatNobodyKnowsIsReported) {
    // Seeded non-null to show that a failed creation writes nullptr to the output.
    IDispatch* object = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(AfxCreateObjectByName("No.Such.Class", &object), CO_E_CLASSSTRING);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(AfxCreateObjectByName("{not a class id}", &object), CO_E_CLASSSTRING);
    EXPECT_EQ(AfxCreateObjectByName(nullptr, &object), CO_E_CLASSSTRING);
    // No local server factory is installed in this test, so the remote class ID is unknown.
    EXPECT_EQ(CoCreateInstance(kRemote, nullptr, CLSCTX_ALL, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    CountingDispatch outer;
    // CCreatable refuses a non-null outer object, so it cannot be aggregated.
    EXPECT_EQ(CoCreateInstance(kCreatable, &outer, CLSCTX_ALL, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              CLASS_E_NOAGGREGATION);
    COleDispatchDriver driver;
    // Seeded with S_OK so the next check proves CreateDispatch stored the failure code.
    COleException error(S_OK);
    EXPECT_FALSE(driver.CreateDispatch("No.Such.Class", &error));
    EXPECT_EQ(error.m_sc, CO_E_CLASSSTRING);
    EXPECT_EQ(driver.m_lpDispatch, nullptr);
}

TEST_F(WithLocalServers, CreatesOtherProcessesObjectsThroughTheInstalledFactory) {
    CLSID clsid{};
    EXPECT_EQ(AfxCLSIDFromProgID("Remote.Application", &clsid), S_OK);
    EXPECT_EQ(clsid, kRemote);
    {
        COleDispatchDriver driver;
        ASSERT_TRUE(driver.CreateDispatch("Remote.Application"));
        EXPECT_EQ(driver.m_lpDispatch, &servers.proxy);
        EXPECT_EQ(servers.proxy.refs, 2);
        COleDispatchDriver copy(driver);
        EXPECT_EQ(servers.proxy.refs, 3);
        // Assigning a driver that already holds the same pointer leaves the count at 3, neither
        // leaking nor dropping a reference.
        copy = driver;
        EXPECT_EQ(servers.proxy.refs, 3);
    }
    EXPECT_EQ(servers.proxy.refs, 1) << "the drivers let go of their references";

    IDispatch* object = nullptr;
    EXPECT_EQ(AfxCreateObjectByName("Test.Creatable", &object), S_OK);
    object->Release();
    EXPECT_EQ(servers.creations, 1) << "an in-process class is not asked of local servers";
    // CLSCTX_INPROC_SERVER excludes local servers, so the factory is not asked and creations stays
    // at 1.
    EXPECT_EQ(CoCreateInstance(kRemote, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&object)),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(servers.creations, 1);
}

TEST(TheApplicationLock, CountsLocksAndUnlocks) {
    // Compared against the starting count, which need not be zero, so only this test's two locks
    // are measured.
    long before = AfxOleGetLockCount();
    AfxOleLockApp();
    AfxOleLockApp();
    EXPECT_EQ(AfxOleGetLockCount(), before + 2);
    AfxOleUnlockApp();
    AfxOleUnlockApp();
    EXPECT_EQ(AfxOleGetLockCount(), before);
}

namespace {
int g_released = 0;
class RtTarget : public CCmdTarget {
public:
    ~RtTarget() override { ++g_released; }
};
} // namespace

TEST(ACmdTarget, DeletesItselfWhenTheLastReferenceGoes) {
    // A new CCmdTarget starts at one reference; ExternalAddRef and ExternalRelease return the
    // count after the change.
    auto* t = new RtTarget;
    EXPECT_EQ(t->GetRefCount(), 1);
    EXPECT_EQ(t->ExternalAddRef(), 2);
    EXPECT_EQ(t->ExternalRelease(), 1);
    EXPECT_EQ(g_released, 0);
    // Reaching zero runs the destructor and deletes the object, so t must not be used after this
    // line.
    EXPECT_EQ(t->ExternalRelease(), 0);
    EXPECT_EQ(g_released, 1);
    EXPECT_TRUE(RUNTIME_CLASS(CCmdTarget)->IsDerivedFrom(RUNTIME_CLASS(CObject)));
}
