#pragma once
// In-process stand-ins for the host application's data objects: each
// records every call it receives (the member name exactly as asked, the
// call flags, the arguments' types and values in parameter order) and
// answers with a canned value per member. The member tables follow the
// host's interfaces (elements, element lists, subsystem tables, data sets,
// and band functions, which are table data too), so a proxy that uses a
// name, a kind or an argument count the host does not accept fails.
//
// The definitions live here; include this header from one file per test
// program.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "elemcore/proxies/CQoCOM_Cavity2Func.h"
#include "elemcore/proxies/CQoCOM_CavityFunc.h"
#include "elemcore/proxies/CQoCOM_ClfFunc.h"
#include "elemcore/proxies/CQoCOM_Data.h"
#include "elemcore/proxies/CQoCOM_DlfFunc.h"
#include "elemcore/proxies/CQoCOM_MElementList.h"
#include "elemcore/proxies/CQoCOM_MatFunc.h"
#include "elemcore/proxies/CQoCOM_PowerFunc.h"
#include "elemcore/proxies/CQoCOM_SubsystemTable.h"
#include "elemcore/proxies/CQoCOM_VecFunc.h"
#include "platform/automation/CCmdTarget.h"
#include "platform/automation/OleAuto.h"

struct HostCall {
    std::string member; ///< as the caller asked for it
    WORD flags;
    std::vector<VARTYPE> types;
    /// Values as text; objects as "@" and the fake's label.
    std::vector<std::string> values;
};

class CFakeHost : public CCmdTarget {
    DECLARE_DISPATCH_MAP()
public:
    explicit CFakeHost(std::string label) : m_label(std::move(label)) {}

    const std::string& Label() const { return m_label; }
    /// What `member` returns from now on; an empty variant is "no object".
    void SetAnswer(const char* member, COleVariant answer) {
        m_answers[member] = std::move(answer);
    }
    /// `member` raises this error from now on.
    void SetFailure(const char* member, WORD code, const char* description) {
        m_failures[member] = {code, description};
    }
    /// Lets go of the canned answers (and the references they hold).
    void ClearAnswers() { m_answers.clear(); }

    // The one getter, setter and method behind every member: indices or
    // arguments come first (omitted ones are left out of the record), the
    // value of a put last.
    COleVariant Get(const VARIANT& a, const VARIANT& b, const VARIANT& c, const VARIANT& d) {
        Record({&a, &b, &c, &d});
        auto answer = m_answers.find(m_member);
        return answer == m_answers.end() ? COleVariant() : answer->second;
    }
    void Put(const VARIANT& a, const VARIANT& b, const VARIANT& c, const VARIANT& d,
             const VARIANT& value) {
        Record({&a, &b, &c, &d, &value});
    }

    HRESULT OnGetIDsOfNames(LPOLESTR* names, UINT count, DISPID* ids) override {
        std::size_t n = 0;
        while (names[0][n])
            ++n;
        m_asked = AfxUtf16ToString(names[0], n).str();
        return CCmdTarget::OnGetIDsOfNames(names, count, ids);
    }
    HRESULT OnInvoke(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result,
                     EXCEPINFO* excepInfo, UINT* argErr) override {
        const DispEntry* entry = GetDispatchMap()->FindId(id);
        m_member = entry ? entry->name : "";
        calls.push_back({m_asked, flags, {}, {}});
        return CCmdTarget::OnInvoke(id, flags, params, result, excepInfo, argErr);
    }

    std::vector<HostCall> calls;

private:
    void Record(std::initializer_list<const VARIANT*> args) {
        HostCall& call = calls.back();
        for (const VARIANT* v : args) {
            if (AfxIsMissingArgument(*v))
                continue;
            call.types.push_back(v->vt);
            call.values.push_back(Text(*v));
        }
        auto failure = m_failures.find(m_member);
        if (failure != m_failures.end())
            throw COleDispatchException(failure->second.second.c_str(), 0, failure->second.first);
    }

    static std::string Text(const VARIANT& v) {
        if (v.vt == VT_DISPATCH) {
            auto* fake = dynamic_cast<CFakeHost*>(CCmdTarget::FromIDispatch(v.pdispVal));
            return fake ? "@" + fake->Label() : "@?";
        }
        COleVariant text;
        if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR)))
            return "?";
        return AfxBSTRToString(text.bstrVal).str();
    }

    std::string m_label;
    std::string m_asked;
    std::string m_member;
    std::map<std::string, COleVariant> m_answers;
    std::map<std::string, std::pair<WORD, std::string>> m_failures;
};

IMPLEMENT_DISPATCH_MAP(CFakeHost, CCmdTarget) {
    return {};
}

namespace fake {

constexpr DispEntry Prop(const char* name) {
    return DispProperty<&CFakeHost::Get, &CFakeHost::Put>(name);
}
constexpr DispEntry ReadOnly(const char* name) {
    return DispProperty<&CFakeHost::Get>(name);
}
constexpr DispEntry Indexed(const char* name) {
    return DispIndexedProperty<&CFakeHost::Get, &CFakeHost::Put>(name);
}
constexpr DispEntry IndexedReadOnly(const char* name) {
    return DispIndexedProperty<&CFakeHost::Get>(name);
}
constexpr DispEntry Method(const char* name) {
    return DispMethod<&CFakeHost::Get>(name);
}

} // namespace fake

class CFakeElement : public CFakeHost {
    DECLARE_DISPATCH_MAP()
public:
    using CFakeHost::CFakeHost;
};

IMPLEMENT_DISPATCH_MAP(CFakeElement, CFakeHost) {
    using namespace fake;
    return {
        Prop("Name"),          Prop("ID"),
        ReadOnly("Parent"),    ReadOnly("ChildCount"),
        ReadOnly("ClassName"), Method("FindOneName"),
        Method("FindOneID"),   Method("FindName2"),
        Method("FindID2"),     Method("Remove"),
        Method("RemoveAll"),   Method("SortByID"),
        Method("SortByName"),  Method("Add"),
        Method("Child"),       Method("Duplicate"),
        Method("MoveChild"),
    };
}

class CFakeList : public CFakeHost {
    DECLARE_DISPATCH_MAP()
public:
    using CFakeHost::CFakeHost;
};

IMPLEMENT_DISPATCH_MAP(CFakeList, CFakeHost) {
    using namespace fake;
    return {
        Prop("Size"),
        Indexed("Item"),
        Indexed("ItemID"),
        Indexed("ItemName"),
        IndexedReadOnly("ItemParent"),
    };
}

class CFakeTable : public CFakeHost {
    DECLARE_DISPATCH_MAP()
public:
    using CFakeHost::CFakeHost;
};

IMPLEMENT_DISPATCH_MAP(CFakeTable, CFakeHost) {
    using namespace fake;
    return {
        ReadOnly("Count"),   Indexed("Item"), Method("Add"),  Method("Delete"), Method("DeleteAt"),
        Method("DeleteAll"), Method("Index"), Method("Swap"), Method("Sort"),
    };
}

class CFakeData : public CFakeElement {
    DECLARE_DISPATCH_MAP()
public:
    using CFakeElement::CFakeElement;
};

IMPLEMENT_DISPATCH_MAP(CFakeData, CFakeElement) {
    using namespace fake;
    return {
        ReadOnly("SerialNumber"),
        ReadOnly("DateCreated"),
        ReadOnly("FreqDomainType"),
        ReadOnly("StartFreq"),
        ReadOnly("EndFreq"),
        ReadOnly("FreqCount"),
        IndexedReadOnly("Freq"),
        Method("SetFreqInfo"),
        ReadOnly("SubsystemCount"),
        IndexedReadOnly("Subsystem"),
        Prop("SubsystemTable"),
        Method("ConnectionType"),
        Method("GetConnections2"),
        Method("CreateConnectionInfo"),
        Method("UpdateConnectionInfo"),
    };
}

/// Every kind of band function at once: the table data members, the
/// function element members and the members of each function kind.
class CFakeFunc : public CFakeElement {
    DECLARE_DISPATCH_MAP()
public:
    using CFakeElement::CFakeElement;
};

IMPLEMENT_DISPATCH_MAP(CFakeFunc, CFakeElement) {
    using namespace fake;
    return {
        Prop("TableDataType"),
        ReadOnly("TableIndexCount"),
        IndexedReadOnly("TableIndexText"),
        IndexedReadOnly("TableRowCount"),
        IndexedReadOnly("TableColCount"),
        IndexedReadOnly("TableCellText"),
        IndexedReadOnly("TableCellColor"),
        ReadOnly("DataCount"),
        Indexed("DataIndex"),
        Method("FindDataIndex"),
        Method("SetAllValues"),
        Method("Empty"),
        Indexed("Value"),
        ReadOnly("SubsystemCount"),
        Indexed("Subsystem"),
        Method("GetSubsystemIndex"),
        ReadOnly("RowSubsystemCount"),
        ReadOnly("ColSubsystemCount"),
        IndexedReadOnly("RowSubsystem"),
        IndexedReadOnly("ColSubsystem"),
        Method("GetRowSubsystemIndex"),
        Method("GetColSubsystemIndex"),
        Indexed("Cavity"),
    };
}

/// One proxy of every kind, the targets of the operations, plus the
/// proxies the operations take as arguments and as out parameters.
struct Proxies {
    CQoCOM_MElement element;
    CQoCOM_MElementList list;
    CQoCOM_SubsystemTable table;
    CQoCOM_Data data;
    CQoCOM_TableData tableData;
    CQoCOM_FuncElement funcElement;
    CQoCOM_Func func;
    CQoCOM_DlfFunc dlf;
    CQoCOM_PowerFunc power;
    CQoCOM_VecFunc vec;
    CQoCOM_CavityFunc cavity;
    CQoCOM_Cavity2Func cavity2;
    CQoCOM_MatFunc mat;
    CQoCOM_ClfFunc clf;

    CQoCOM_MElement childArg;
    CQoCOM_SubsystemTable tableArg;

    CQoCOM_MElement outElement;
    CQoCOM_MElementList outList;
    CQoCOM_SubsystemTable outTable;
};

/// Binds `proxy` to `host` the way a client would: the proxy adds its own
/// reference to the borrowed pointer.
inline void Bind(CQoCOMObject& proxy, CFakeHost* host) {
    proxy.SetDriver(CDispatch(host->GetIDispatch(FALSE), FALSE));
}

/// The label of the fake a proxy is bound to, "@label", or "unbound".
inline std::string Label(const CQoCOMObject& proxy) {
    if (!proxy.IsBound())
        return "unbound";
    auto* fake =
        dynamic_cast<CFakeHost*>(CCmdTarget::FromIDispatch(proxy.GetDriver().m_lpDispatch));
    return fake ? "@" + fake->Label() : "@?";
}

/// A variant holding one new reference to `host`.
inline COleVariant ObjectAnswer(CFakeHost* host) {
    return COleVariant::TakeDispatch(host->GetIDispatch(TRUE));
}

/// Fakes of every host kind, each held by the test alone between tests;
/// on tear-down every fake must be back to that one reference, so a
/// reference a proxy leaked or released twice fails the test.
class HostFixture {
public:
    HostFixture()
        : element(new CFakeElement("element")), child(new CFakeElement("child")),
          old(new CFakeElement("old")), list(new CFakeList("list")), table(new CFakeTable("table")),
          data(new CFakeData("data")), func(new CFakeFunc("func")) {}
    HostFixture(const HostFixture&) = delete;
    HostFixture& operator=(const HostFixture&) = delete;

    void BindTargets(Proxies& p) {
        Bind(p.element, element);
        Bind(p.list, list);
        Bind(p.table, table);
        Bind(p.data, data);
        for (CQoCOMObject* f : std::initializer_list<CQoCOMObject*>{
                 &p.tableData, &p.funcElement, &p.func, &p.dlf, &p.power, &p.vec, &p.cavity,
                 &p.cavity2, &p.mat, &p.clf})
            Bind(*f, func);
    }
    void BindArguments(Proxies& p) {
        Bind(p.childArg, child);
        Bind(p.tableArg, table);
        Bind(p.outElement, old);
        Bind(p.outList, old);
        Bind(p.outTable, old);
    }

    CFakeHost* All(int i) const {
        CFakeHost* hosts[] = {element, child, old, list, table, data, func};
        return hosts[i];
    }
    static constexpr int kHosts = 7;

    std::size_t CallCount() const {
        std::size_t n = 0;
        for (int i = 0; i < kHosts; ++i)
            n += All(i)->calls.size();
        return n;
    }

    /// Call after every proxy is gone.
    void ExpectOnlyTheTestsReferences() const {
        for (int i = 0; i < kHosts; ++i)
            All(i)->ClearAnswers(); // answers hold references to other fakes
        for (int i = 0; i < kHosts; ++i)
            EXPECT_EQ(All(i)->GetRefCount(), 1) << "references left on " << All(i)->Label();
    }
    ~HostFixture() {
        for (int i = 0; i < kHosts; ++i)
            All(i)->ExternalRelease();
    }

    CFakeHost* element;
    CFakeHost* child;
    CFakeHost* old;
    CFakeHost* list;
    CFakeHost* table;
    CFakeHost* data;
    CFakeHost* func;
};

/// Checks that `call` raises the exception of an unbound proxy.
template <class F> void ExpectNullDispatch(F&& call) {
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const COleDispatchException& e) {
        EXPECT_EQ(e.m_wCode, 2);
        EXPECT_EQ(e.m_strDescription, "QO_COM:Null Dispatch");
        EXPECT_EQ(e.m_dwHelpContext, 0u);
    }
}
