// elemcore's automation classes served in a process of their own — by
// automation-host, and as a host application makes them by the tests' own
// server — driven through the client proxies the way the checks do.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "elemcore/proxies/CQoCOM_Data.h"
#include "elemcore/proxies/CQoCOM_MElement.h"
#include "elemcore/proxies/CQoCOM_MElementList.h"
#include "elemcore/proxies/CQoCOM_MatFunc.h"
#include "elemcore/proxies/CQoCOM_SubsystemTable.h"
#include "elemcore/tree/AutomationArgs.h"
#include "platform/automation/LocalServer.h"
#include "platform/automation/RemoteDispatch.h"
#include "platform/core/CStringList.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Resources.h"
#include "platform/testsupport/Processes.h"

using namespace std::chrono_literals;

namespace {

using testsupport::ProcessWatch;
using testsupport::TempFolder;

/// What an operation raised.
struct Raised {
    // Catch sets this to true whenever one of its three handled exception kinds escapes; false
    // means the operation returned normally.
    bool raised = false;
    // True only for a COleDispatchException, the one kind here that carries a code and a
    // description.
    bool dispatch = false;
    // The dispatch exception's m_wCode; it stays 0 for the other kinds.
    WORD code = 0;
    // m_scError of a dispatch exception or m_sc of a COleException; 0 for a plain CException.
    long sc = 0;
    // The description of a dispatch exception, otherwise the exception's what().
    std::string text;
};

// Runs `operation` and records what escapes it. The first matching handler wins, so the handler
// order decides which fields get filled. An exception of any other type is not caught and fails
// the test.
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
    // Builds the expected text from the same resource string by replacing its first "%d" only. For
    // example, position 3 turns "... argument %d ..." into "... argument 3 ...".
    CString format;
    EXPECT_TRUE(AfxLoadString(IDS_AUTO_BAD_INDEX, format));
    std::string text = format.str();
    const std::size_t at = text.find("%d");
    EXPECT_NE(at, std::string::npos);
    return text.replace(at, 2, std::to_string(position));
}

/// A private registry folder naming the tests' own server for the classes
/// of EndToEndClasses.h; the registry the build writes beside this program
/// still names automation-host for elemcore's classes.
class PrivateRegistry : public TempFolder {
public:
    // Writes one .service file per test class. Each file names the class, gives the tests' server
    // in single quotes as Exec, and sets X-Trov-Multiple-Use so that one server process serves
    // every object of these classes for a client.
    PrivateRegistry() {
        for (const char* name : {"EndToEnd.MatFunc", "EndToEnd.Data", "EndToEnd.SubsystemTable"})
            Write(std::string(name) + ".service", std::string("[D-BUS Service]\nName=") + name +
                                                      "\nExec='" + TROV_E2E_SERVER +
                                                      "'\nX-Trov-Multiple-Use=true\n");
    }
};

class AnElemCoreServer : public ::testing::Test {
protected:
    void SetUp() override {
        // gtest makes a new fixture for every test, so each test gets a fresh registry folder. The
        // environment variable is overwritten so that creation during the test looks only there.
        ASSERT_FALSE(m_registry.Path().empty());
        setenv("TROV_SERVER_PATH", m_registry.Path().c_str(), 1);
    }
    // Unset again so that creation outside this fixture does not see a folder that no longer
    // exists.
    void TearDown() override { unsetenv("TROV_SERVER_PATH"); }

    // Binds `proxy` to a new object of `progId` in a server of its own;
    // the result of creation.
    static HRESULT CreateOutOfProcess(const char* progId, CQoCOMObject& proxy) {
        // The driver is bound whenever an object came back, even with a failure code. Callers
        // check the returned HRESULT.
        IDispatch* object = nullptr;
        const HRESULT hr = AfxCreateLocalServerObject(progId, &object);
        if (object)
            proxy.SetDriver(CDispatch(object, TRUE));
        return hr;
    }

    static DWORD ServerOf(const CQoCOMObject& proxy) {
        // The process id behind the proxy's dispatch pointer. Comparing it with getpid() shows an
        // object lives out of process, and comparing two proxies shows they share a server.
        return AfxGetServerProcessId(proxy.GetDriver().m_lpDispatch);
    }

    PrivateRegistry m_registry;
};

} // namespace

TEST_F(AnElemCoreServer, BuildsAndSearchesATreeWhoseSearchListsNeverOwnTheElements) {
    CQoCOM_MElement root;
    ASSERT_EQ(CreateOutOfProcess("ElemCore.Element", root), S_OK) << AfxGetLocalServerError();
    // Every later proxy made in this tree is compared with this id.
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
    // After these adds the tree is Model(1) holding Plate(2) and Beam(4), with Plate holding
    // Beam(3). The name "Beam" therefore occurs twice, at different depths.
    root.Add(&plate);
    root.Add(&rib);
    plate.Add(&beam);
    EXPECT_EQ(ServerOf(plate), server);

    // An element created by name later is made in the same server (the
    // classes are registered for multiple use), so it can join the tree;
    // an element of the tree cannot be added under itself.
    CQoCOM_MElement joiner;
    ASSERT_EQ(CreateOutOfProcess("ElemCore.Element", joiner), S_OK) << AfxGetLocalServerError();
    EXPECT_EQ(ServerOf(joiner), server);
    joiner.SetName("Joiner");
    root.Add(&joiner);
    EXPECT_EQ(root.GetChildCount(), 3);
    const Raised refused = Catch([&] { plate.Add(&root); });
    EXPECT_TRUE(refused.raised) << "an ancestor cannot become a child";
    EXPECT_TRUE(root.Remove(&joiner, FALSE));

    // Back to Plate and the Beam with ID 4 once the joiner has been removed.
    EXPECT_EQ(root.GetChildCount(), 2);
    CQoCOM_MElement found;
    ASSERT_TRUE(root.FindOneName("Plate", &found));
    EXPECT_EQ(found.GetID(), 2);
    CQoCOM_MElement child;
    ASSERT_TRUE(found.GetChild(0, &child));
    EXPECT_EQ(child.GetID(), 3);
    // Plate has exactly one child, so index 1 is past the end; the call is made with a null
    // output.
    EXPECT_FALSE(found.GetChild(1, nullptr));
    EXPECT_FALSE(root.FindOneName("Pla", nullptr)) << "whole names by default";
    // With FALSE as fourth argument, the prefix "Pla" matches Plate.
    ASSERT_TRUE(root.FindOneName("Pla", &found, -1, FALSE));
    EXPECT_EQ(found.GetName(), "Plate");

    CQoCOM_MElement listed;
    {
        CQoCOM_MElementList list;
        // FindName returns the number of matches and fills the list with both Beams, IDs 3 and 4.
        // Their order is not fixed, hence the comparison as sets.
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
    // A second search finds both again, showing that destroying the first list left the elements
    // in the tree.
    ASSERT_EQ(root.FindName("Beam", &again), 2) << "the listed elements are still in the tree";
    ASSERT_TRUE(root.FindOneID(3, &found));
    EXPECT_EQ(found.GetName(), "Beam");
    // With 0 as third argument, the search still returns the root itself, ID 1.
    ASSERT_TRUE(root.FindOneName("Model", &found, 0));
    EXPECT_EQ(found.GetID(), 1);
}

TEST_F(AnElemCoreServer, RaisesDispatchExceptionsWithCodeAndDescriptionForBadIndices) {
    CQoCOM_MElement root;
    ASSERT_EQ(CreateOutOfProcess("ElemCore.Element", root), S_OK) << AfxGetLocalServerError();
    root.SetName("Model");
    CQoCOM_MElementList list;
    // The list holds exactly one element, so only index 0 is valid.
    ASSERT_EQ(root.FindName("Model", &list), 1);

    // 1 is one past the end and -1 is below the start. Both must raise the same dispatch
    // exception.
    for (int index : {1, -1}) {
        SCOPED_TRACE(index);
        CQoCOM_MElement out;
        const Raised r = Catch([&] { list.GetItem(index, &out); });
        ASSERT_TRUE(r.raised);
        EXPECT_TRUE(r.dispatch);
        EXPECT_EQ(r.code, QO_AUTO_E_BAD_INDEX);
        // Both indices expect the description that names argument 1, the list index.
        EXPECT_EQ(r.text, BadIndexDescription(1));
        EXPECT_FALSE(out.IsBound()) << "nothing is bound when the call fails";
    }
    EXPECT_EQ(list.GetItemName(0), "Model") << "the server goes on after an exception";
}

TEST_F(AnElemCoreServer, SizesAMatrixFunctionByTablesOfItsOwnServerAndChecksTheBandFirst) {
    CQoCOM_MatFunc func;
    ASSERT_EQ(CreateOutOfProcess("ElemCore.MatFunc", func), S_OK) << AfxGetLocalServerError();
    EXPECT_NE(ServerOf(func), DWORD(getpid()));
    CQoCOM_SubsystemTable rows, cols;
    ASSERT_EQ(CreateOutOfProcess("ElemCore.SubsystemTable", rows), S_OK);
    ASSERT_EQ(CreateOutOfProcess("ElemCore.SubsystemTable", cols), S_OK);
    // The tables and the function were created separately by name, yet all come from one process.
    EXPECT_EQ(ServerOf(rows), ServerOf(func)) << "a multiple-use server makes them all";
    for (const char* name : {"Floor", "Dash", "Roof"})
        rows.Add(name);
    cols.Add("Cabin");
    cols.Add("Boot");

    // The two table properties are put by member name through the raw driver. Each call passes the
    // table's own dispatch pointer as the single argument.
    CDispatch driver = func.GetDriver();
    for (auto [member, table] :
         {std::pair{"RowSubsystemTable", &rows}, {"ColSubsystemTable", &cols}}) {
        CDispParams args(1);
        args.SetDispatch(0, table->GetDriver().m_lpDispatch);
        driver.PutProperty(member, &args);
    }
    // Three rows and two columns: the counts follow the tables just put.
    EXPECT_EQ(func.GetRowSubsystemCount(), 3);
    EXPECT_EQ(func.GetColSubsystemCount(), 2);
    EXPECT_EQ(func.GetRowSubsystem(2), "Roof");
    EXPECT_EQ(func.GetColSubsystemIndex("Boot"), 1);
    // "Boot" is only in the column table, so the row lookup answers -1.
    EXPECT_EQ(func.GetRowSubsystemIndex("Boot"), -1);

    // Made by name, the function has no bands: whatever the row and
    // column, the band is what is out of range.
    EXPECT_EQ(func.GetDataCount(), 0);
    // Band 0 is out of range because there are no bands, and -1 is out of range anyway. Row 7 and
    // column 7 are also beyond 3 rows and 2 columns, yet argument 1 is named, so the band is
    // checked first.
    for (int band : {0, -1}) {
        SCOPED_TRACE(band);
        const Raised read = Catch([&] { func.GetValue(band, 7, 7); });
        ASSERT_TRUE(read.raised);
        EXPECT_EQ(read.code, QO_AUTO_E_BAD_INDEX);
        EXPECT_EQ(read.text, BadIndexDescription(1));
        const Raised write = Catch([&] { func.SetValue(band, 0, 0, 1.5); });
        ASSERT_TRUE(write.raised);
        EXPECT_EQ(write.code, QO_AUTO_E_BAD_INDEX);
        EXPECT_EQ(write.text, BadIndexDescription(1));
    }
}

TEST_F(AnElemCoreServer, ReadsAndWritesMatrixValuesBandFirst) {
    CQoCOM_MatFunc func;
    ASSERT_EQ(CreateOutOfProcess("EndToEnd.MatFunc", func), S_OK) << AfxGetLocalServerError();
    EXPECT_NE(ServerOf(func), DWORD(getpid()));
    // These must match CBandedMatFunc::kBands, kRows and kCols.
    constexpr int kBands = 31, kRows = 7, kCols = 5;
    ASSERT_EQ(func.GetDataCount(), kBands);
    ASSERT_EQ(func.GetRowSubsystemCount(), kRows);
    ASSERT_EQ(func.GetColSubsystemCount(), kCols);
    EXPECT_EQ(func.GetRowSubsystem(6), "R6");
    EXPECT_EQ(func.GetColSubsystem(4), "C4");

    // The server holds band * 1e4 + row * 1e2 + col: each index arrives in
    // its own place.
    for (auto [b, r, c] : {std::tuple{0, 0, 0}, {30, 6, 4}, {12, 3, 1}, {1, 6, 0}})
        EXPECT_EQ(func.GetValue(b, r, c), b * 1e4 + r * 1e2 + c) << b << " " << r << " " << c;
    // The swapped address (17, 3, 2) must keep Pattern's value 17*1e4 + 3*1e2 + 2 = 170302. This
    // shows the write did not mix up the row and the column.
    func.SetValue(17, 2, 3, -0.125);
    EXPECT_EQ(func.GetValue(17, 2, 3), -0.125);
    EXPECT_EQ(func.GetValue(17, 3, 2), 170302.0) << "only the addressed value changed";

    // `argument` is the 1-based position of the first bad index, checked band, row, column. For
    // {0, kRows, 0, 2} the band is valid and the row is one past the end, so argument 2 is named.
    // For {-1, kRows, kCols, 1} all three are bad, and the band wins.
    struct Case {
        int band, row, col, argument;
    } cases[] = {
        {kBands, 0, 0, 1}, {-1, kRows, kCols, 1}, {0, kRows, 0, 2},
        {0, -1, kCols, 2}, {0, 0, kCols, 3},      {kBands - 1, kRows - 1, -1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.band << " " << c.row << " " << c.col);
        // Each case is tried as a read and as a write; both must name the same argument.
        for (bool write : {false, true}) {
            const Raised r = Catch([&] {
                if (write)
                    func.SetValue(c.band, c.row, c.col, 1.0);
                else
                    func.GetValue(c.band, c.row, c.col);
            });
            ASSERT_TRUE(r.raised);
            EXPECT_TRUE(r.dispatch);
            EXPECT_EQ(r.code, QO_AUTO_E_BAD_INDEX);
            EXPECT_EQ(r.text, BadIndexDescription(c.argument));
        }
    }
    EXPECT_EQ(func.GetValue(30, 6, 4), 300604.0) << "no failed write changed a value";
}

TEST_F(AnElemCoreServer, HandsOverTheConnectedSubsystemsAsAnArrayOfStrings) {
    CQoCOM_Data data;
    ASSERT_EQ(CreateOutOfProcess("EndToEnd.Data", data), S_OK) << AfxGetLocalServerError();
    // 20 bands: the one-third-octave bands from 100 Hz to 8 kHz that CConnectedData is built with.
    EXPECT_EQ(data.GetFreqCount(), 20);
    CQoCOM_SubsystemTable table;
    ASSERT_TRUE(data.GetSubsystemTable(&table));
    for (const char* name : {"Floor", "Dash", "Roof", "Cabin"})
        table.Add(name);
    // With the neighbour links of CConnectedData in table order, Dash is linked to Floor and to
    // Roof, and Nowhere is in no table.
    ASSERT_TRUE(data.CreateConnectionInfo(&table));

    CStringList names;
    // The neighbours of Dash come back in table order: Floor, then Roof.
    data.GetConnections("Dash", 3, 255, names);
    ASSERT_EQ(names.GetCount(), 2);
    EXPECT_EQ(names.GetHead(), "Floor");
    EXPECT_EQ(names.GetTail(), "Roof");
    names.RemoveAll();
    data.GetConnections("Nowhere", 3, 255, names);
    EXPECT_EQ(names.GetCount(), 0) << "an empty answer is no array at all";

    // An array of strings travels to the server too, where the strict
    // conversion of the name refuses it and names the argument's slot.
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_TRUE(strings);
    for (LONG i = 0; i < 2; ++i) {
        BSTR text = AfxAllocBSTR(i == 0 ? "Dash" : "Roof");
        SafeArrayPutElement(strings, &i, text);
        SysFreeString(text);
    }
    // Arguments are addressed by position. Position 0 is the name, here an array of strings
    // instead of one string; 1 is the I4 3 and 2 is the I2 255, as in the GetConnections call
    // above.
    CDispParams args(3);
    VARIANT* name = args.GetArg(0);
    name->vt = VT_ARRAY | VT_BSTR;
    name->parray = strings; // still ours: the parameters never free an array
    args.SetI4(1, 3);
    args.SetI2(2, 255);
    CDispatch driver = data.GetDriver();
    VARIANT result{};
    EXCEPINFO info{};
    // Starts at ~0u so that an argErr the server never set cannot pass for slot 2.
    UINT argErr = ~0u;
    // Invoke on the raw IDispatch yields the HRESULT and argErr directly instead of through the
    // proxy.
    const HRESULT hr = driver.m_lpDispatch->Invoke(driver.GetDispID("GetConnections2"), IID_NULL,
                                                   LOCALE_USER_DEFAULT, DISPATCH_METHOD, &args,
                                                   &result, &info, &argErr);
    EXPECT_EQ(hr, DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 2u) << "the name, first of three arguments, is the last slot";
    EXPECT_EQ(result.vt, VT_EMPTY);
    *name = VARIANT{};
    SafeArrayDestroy(strings);
}

TEST_F(AnElemCoreServer, ThatIsKilledFailsTheNextCallAtOnceSayingItIsGone) {
    CQoCOM_MElement root;
    ASSERT_EQ(CreateOutOfProcess("ElemCore.Element", root), S_OK) << AfxGetLocalServerError();
    root.SetName("Model");
    CQoCOM_MElementList list;
    ASSERT_EQ(root.FindName("Model", &list), 1);
    const pid_t pid = pid_t(ServerOf(root));
    ASSERT_GT(pid, 0);
    // The watch is made before the kill so that the process's end can be awaited.
    ProcessWatch watch(pid);

    ASSERT_EQ(kill(pid, SIGKILL), 0);
    // Waiting for the end makes the next call meet a dead server rather than race the kill.
    ASSERT_TRUE(watch.WaitForEnd());

    const auto start = std::chrono::steady_clock::now();
    const Raised r = Catch([&] { root.GetName(); });
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "the call must not hang";
    ASSERT_TRUE(r.raised);
    // The message names the class of the server that was lost.
    EXPECT_NE(r.text.find("ElemCore.Element"), std::string::npos) << r.text;
    EXPECT_NE(r.text.find("is gone"), std::string::npos) << r.text;

    const Raised other = Catch([&] { list.GetSize(); });
    ASSERT_TRUE(other.raised) << "every proxy of that server fails alike";
    EXPECT_NE(other.text.find("is gone"), std::string::npos) << other.text;
}
