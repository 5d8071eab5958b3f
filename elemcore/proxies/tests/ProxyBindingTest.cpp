// How proxies hold their host objects: one reference per proxy, shared by
// copies, taken over from the objects the host hands back, and never
// leaked or released twice.
#include <gtest/gtest.h>

#include <functional>

#include "FakeHost.h"
#include "platform/core/CStringList.h"

namespace {

// Every test ends with the fixture's check that each fake is back to the test's single reference.
// Proxies declared in a test body are locals of that body, so they are already destroyed when
// TearDown runs.
class AProxy : public ::testing::Test {
protected:
    void TearDown() override { hosts.ExpectOnlyTheTestsReferences(); }

    // One set of fakes per test. The HostFixture destructor releases the test's own reference
    // after TearDown has checked the counts.
    HostFixture hosts;
};

} // namespace

// Reference counts start at 1, the test's own. Each bound proxy or copy adds exactly one, and each
// one leaving removes it.
TEST_F(AProxy, HoldsOneReferenceOfItsOwnAndSharesItWithEachCopy) {
    CFakeHost* element = hosts.element;
    {
        CQoCOM_MElement proxy;
        Bind(proxy, element);
        // 2 = the test's reference plus the one the proxy took for itself in Bind.
        EXPECT_EQ(element->GetRefCount(), 2);
        {
            // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is the case
            CQoCOM_MElement copy(proxy);
            EXPECT_EQ(element->GetRefCount(), 3);
            CQoCOM_MElement assigned;
            assigned = proxy;
            EXPECT_EQ(element->GetRefCount(), 4);
            // Self-assignment must neither release the only reference the proxy holds nor add a
            // second one.
            assigned = assigned;
            EXPECT_EQ(element->GetRefCount(), 4) << "assigning a proxy to itself changes nothing";
        }
        EXPECT_EQ(element->GetRefCount(), 2);
        EXPECT_EQ(Label(proxy), "@element") << "copies going leave the original bound";
        EXPECT_NO_THROW(proxy.GetName());
    }
    EXPECT_EQ(element->GetRefCount(), 1);
}

TEST_F(AProxy, LetsGoOfItsObjectWhenRebound) {
    CQoCOM_MElement proxy;
    Bind(proxy, hosts.element);
    CQoCOM_MElement other;
    Bind(other, hosts.child);

    // Rebinding releases element (back to 1) and shares child. That makes 3 on child: the test,
    // `other` and `proxy`.
    proxy = other;
    EXPECT_EQ(hosts.element->GetRefCount(), 1);
    EXPECT_EQ(hosts.child->GetRefCount(), 3);
    EXPECT_EQ(Label(proxy), "@child");

    // GetIDispatch(TRUE) adds a reference that the temporary CDispatch owns. After SetDriver the
    // temporary releases it, leaving only the one the proxy took.
    proxy.SetDriver(CDispatch(hosts.old->GetIDispatch(TRUE), TRUE));
    EXPECT_EQ(hosts.child->GetRefCount(), 2);
    EXPECT_EQ(hosts.old->GetRefCount(), 2) << "the temporary driver's reference went with it";

    // An empty driver unbinds the proxy and releases old. Calls on it then raise the null-dispatch
    // error.
    proxy.SetDriver(CDispatch());
    EXPECT_FALSE(proxy.IsBound());
    EXPECT_EQ(hosts.old->GetRefCount(), 1);
    ExpectNullDispatch([&] { proxy.GetName(); });
}

TEST_F(AProxy, HandsOutDriversThatHoldTheirOwnReference) {
    CQoCOM_Func proxy;
    Bind(proxy, hosts.func);
    {
        // The returned driver carries a reference of its own, so the count is 3 while it lives. It
        // falls back to 2 when the driver goes out of scope.
        CDispatch driver = proxy.GetDriver();
        EXPECT_EQ(driver.m_lpDispatch, hosts.func->GetIDispatch(FALSE));
        EXPECT_EQ(hosts.func->GetRefCount(), 3);
    }
    EXPECT_EQ(hosts.func->GetRefCount(), 2);

    // Even asking an unbound proxy for its driver raises the null-dispatch error.
    ExpectNullDispatch([] { CQoCOM_Func().GetDriver(); });
}

TEST_F(AProxy, BoundThroughAnOutParameterHoldsTheReferenceTheHostGaveAndReleasesItsOldOne) {
    CQoCOM_MElement element;
    Bind(element, hosts.element);
    // The canned answer itself holds one reference to child, so child is at 2 before any proxy
    // sees it.
    hosts.element->SetAnswer("Child", ObjectAnswer(hosts.child));
    {
        CQoCOM_MElement out;
        Bind(out, hosts.old);
        EXPECT_EQ(hosts.old->GetRefCount(), 2);

        // On success the out proxy drops its reference to old and keeps the one the host handed
        // back.
        ASSERT_EQ(element.GetChild(0, &out), TRUE);
        EXPECT_EQ(Label(out), "@child");
        EXPECT_EQ(hosts.old->GetRefCount(), 1);
        // The fake's canned answer holds one, the out proxy the other.
        EXPECT_EQ(hosts.child->GetRefCount(), 3);

        // Asking again releases the previous reference and takes the new one, so the net count
        // stays 3.
        ASSERT_EQ(element.GetChild(0, &out), TRUE);
        EXPECT_EQ(hosts.child->GetRefCount(), 3) << "rebinding to the same object";
    }
    // `out` is gone, leaving 2. The canned answer's reference is released by ClearAnswers in
    // tear-down.
    EXPECT_EQ(hosts.child->GetRefCount(), 2);
}

TEST_F(AProxy, LetsGoOfAnObjectReturnedToANullOutPointer) {
    CQoCOM_MElement element;
    Bind(element, hosts.element);
    hosts.element->SetAnswer("Child", ObjectAnswer(hosts.child));
    hosts.element->SetAnswer("FindName2", ObjectAnswer(hosts.list));
    hosts.list->SetAnswer("Size", COleVariant(5L));

    EXPECT_EQ(element.GetChild(0, nullptr), TRUE);
    // With a null out pointer the returned list is still asked for its Size (5) exactly once, then
    // released.
    EXPECT_EQ(element.FindName("P", nullptr), 5) << "the count is still reported";
    EXPECT_EQ(hosts.list->calls.size(), 1u);
    // Tear-down checks that neither reference stayed behind.
}

TEST_F(AProxy, TreatsANullProxyArgumentAsAnUnboundOne) {
    CQoCOM_MElement element;
    Bind(element, hosts.element);
    CQoCOM_Data data;
    Bind(data, hosts.data);

    const std::function<void()> calls[] = {
        [&] { element.Add(nullptr); },
        [&] { element.Remove(static_cast<CQoCOM_MElement*>(nullptr), TRUE); },
        [&] { data.SetSubsystemTable(nullptr); },
        [&] { data.CreateConnectionInfo(nullptr); },
    };
    for (const auto& call : calls)
        ExpectNullDispatch(call);
    // Each call failed before reaching any fake, so not one call was recorded.
    EXPECT_EQ(hosts.CallCount(), 0u);

    // On a bound target a null child only yields FALSE. An unbound target still raises first.
    EXPECT_EQ(element.MoveChild(nullptr), FALSE);
    EXPECT_EQ(hosts.CallCount(), 0u) << "nothing to move: the host is not asked";
    ExpectNullDispatch([] { CQoCOM_MElement().MoveChild(nullptr); });
}

TEST_F(AProxy, PassesOnTheErrorTheHostRaises) {
    CQoCOM_MatFunc mat;
    Bind(mat, hosts.func);
    // Record logs the call and then throws COleDispatchException carrying this code and
    // description. The proxy lets it through unchanged.
    hosts.func->SetFailure("Value", 3, "band 21 out of range");
    try {
        mat.GetValue(21, 0, 0);
        ADD_FAILURE() << "no exception";
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 3);
        EXPECT_EQ(e.m_strDescription, "band 21 out of range");
    }

    hosts.func->SetAnswer("RowSubsystem", ObjectAnswer(hosts.child));
    // An object answer where a subsystem name is expected cannot convert to text, which surfaces
    // as COleException.
    EXPECT_THROW(mat.GetRowSubsystem(0), COleException) << "an answer that is no text";
}

// OnGetIDsOfNames fails for unknown members, so OnInvoke never runs and nothing is recorded. The
// proxies then return zero, empty or FALSE instead of raising.
TEST_F(AProxy, GetsNeutralAnswersFromAHostThatLacksTheMembers) {
    // An element list knows none of these members.
    CQoCOM_MatFunc mat;
    Bind(mat, hosts.list);
    CQoCOM_Data data;
    Bind(data, hosts.list);
    CQoCOM_MElement out;
    Bind(out, hosts.old);

    EXPECT_EQ(mat.GetValue(2, 0, 1), 0.0);
    EXPECT_EQ(mat.GetRowSubsystem(0), "");
    EXPECT_EQ(mat.GetRowSubsystemIndex("Roof"), 0);
    EXPECT_NO_THROW(mat.SetValue(2, 0, 1, 1.0));
    // The failed lookup leaves the out proxy bound to what it held before.
    EXPECT_EQ(data.GetChild(0, &out), FALSE);
    EXPECT_EQ(Label(out), "@old");
    EXPECT_EQ(data.FindID(3, nullptr), 0);
    EXPECT_EQ(data.GetTimeCreated(), 0);
    CStringList names;
    data.GetConnections("Roof", 0, 1, names);
    EXPECT_TRUE(names.IsEmpty());
    EXPECT_EQ(hosts.CallCount(), 0u);
}
