#pragma once
// An in-process automation object that writes down every call a client
// makes of it, for tests that compare a driver's calls with a recording:
// which names it asks for, each Invoke with its flags, the type and value of
// every argument, the named arguments and whether a result was wanted, and
// when an object handed out is let go for good. What a member answers comes
// from the test's script; an object the script hands out records into the
// same log.
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/AutomationTypes.h"
#include "platform/automation/OleAuto.h"
#include "platform/automation/OleObjectFactory.h"

namespace testsupport {

class RecordingDispatch;

/// The shared record of one test and the script that answers the calls.
struct CallRecord {
    /// What member `member` (its name, or its id as "#0x..." when the
    /// object was never asked for a name) of the object named `object`
    /// answers; VT_EMPTY for nothing. Hand out objects with `NewObject`.
    std::function<COleVariant(const std::string& object, const std::string& member, WORD flags)>
        answer;
    std::vector<std::string> lines;
    int objectsMade = 0;

    /// A new recording object with one reference, which the caller owns.
    inline IDispatch* NewObject(const std::string& name);
    std::string Text() const {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }
};

class RecordingDispatch final : public IDispatch {
public:
    RecordingDispatch(CallRecord& record, std::string name)
        : m_record(record), m_name(std::move(name)) {}

    const std::string& Name() const { return m_name; }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++m_count; }
    ULONG Release() override {
        const ULONG left = --m_count;
        if (left == 0) {
            m_record.lines.push_back("release " + m_name);
            delete this;
        }
        return left;
    }

    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; i < count; ++i) {
            const std::string name(
                AfxUtf16ToString(names[i], std::u16string_view(names[i]).size()));
            auto found = m_ids.find(name);
            if (found == m_ids.end())
                found = m_ids.emplace(name, DISPID(1000 + m_ids.size())).first;
            ids[i] = found->second;
            m_record.lines.push_back(m_name + ".GetIDsOfNames(" + name + ")");
        }
        return S_OK;
    }

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT*) override {
        const std::string member = MemberName(id);
        std::string line = m_name + "." + member + " flags=" + std::to_string(flags) + " (";
        for (UINT i = params->cArgs; i-- > 0;) {
            line += Describe(params->rgvarg[i]);
            if (i > 0)
                line += ", ";
        }
        line += ")";
        for (UINT i = 0; i < params->cNamedArgs; ++i)
            line += " named=" + std::to_string(params->rgdispidNamedArgs[i]);
        line += result ? " -> result" : "";
        m_record.lines.push_back(line);
        if (result) {
            COleVariant answer =
                m_record.answer ? m_record.answer(m_name, member, flags) : COleVariant();
            *result = answer;
            static_cast<VARIANT&>(answer) = VARIANT{}; // the caller owns the content now
        }
        return S_OK;
    }

private:
    ~RecordingDispatch() = default;

    std::string MemberName(DISPID id) const {
        for (const auto& [name, known] : m_ids)
            if (known == id)
                return name;
        char text[16];
        std::snprintf(text, sizeof text, "#0x%X", unsigned(id));
        return text;
    }

    static std::string Describe(const VARIANT& v) {
        char text[64];
        switch (v.vt) {
        case VT_EMPTY:
            return "EMPTY";
        case VT_I2:
            return "I2 " + std::to_string(v.iVal);
        case VT_I4:
            return "I4 " + std::to_string(v.lVal);
        case VT_INT:
            return "INT " + std::to_string(v.intVal);
        case VT_BOOL:
            return "BOOL " + std::to_string(v.boolVal);
        case VT_R8:
            std::snprintf(text, sizeof text, "R8 %.17g", v.dblVal);
            return text;
        case VT_BSTR:
            return v.bstrVal ? "BSTR \"" + std::string(AfxBSTRToString(v.bstrVal)) + "\""
                             : "BSTR null";
        case VT_ERROR:
            std::snprintf(text, sizeof text, "ERROR 0x%08X", unsigned(v.scode));
            return text;
        case VT_DISPATCH: {
            auto* object = dynamic_cast<RecordingDispatch*>(v.pdispVal);
            return "DISPATCH " + (object ? object->Name() : std::string("?"));
        }
        case VT_ARRAY | VT_BSTR: {
            std::string all = "BSTR[";
            LONG lower = 0, upper = -1;
            SafeArrayGetLBound(v.parray, 1, &lower);
            SafeArrayGetUBound(v.parray, 1, &upper);
            for (LONG i = lower; i <= upper; ++i) {
                BSTR element = nullptr;
                SafeArrayGetElement(v.parray, &i, &element);
                all += (i > lower ? ", \"" : "\"") + std::string(AfxBSTRToString(element)) + "\"";
                SysFreeString(element);
            }
            return all + "]";
        }
        default:
            std::snprintf(text, sizeof text, "vt=0x%X", unsigned(v.vt));
            return text;
        }
    }

    CallRecord& m_record;
    std::string m_name;
    std::map<std::string, DISPID> m_ids;
    ULONG m_count = 1;
};

inline IDispatch* CallRecord::NewObject(const std::string& name) {
    ++objectsMade;
    lines.push_back("new " + name);
    return new RecordingDispatch(*this, name);
}

/// Makes "Vibrix.Application" and "Excel.Application" recording objects
/// named "app" while it is installed (the servers' own registry is not
/// asked); the one it replaced comes back at the end.
class RecordingServers final : public ILocalServerFactory {
public:
    explicit RecordingServers(CallRecord& record)
        : m_record(record), m_previous(AfxOleSetLocalServerFactory(this)) {}
    ~RecordingServers() override { AfxOleSetLocalServerFactory(m_previous); }
    RecordingServers(const RecordingServers&) = delete;
    RecordingServers& operator=(const RecordingServers&) = delete;

    HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) override {
        if (progId != "Vibrix.Application" && progId != "Excel.Application")
            return REGDB_E_CLASSNOTREG;
        *clsid = kClass;
        return S_OK;
    }
    HRESULT CreateInstance(REFCLSID clsid, REFIID iid, void** object) override {
        if (!(clsid == kClass) || !(iid == IID_IDispatch))
            return REGDB_E_CLASSNOTREG;
        *object = m_record.NewObject("app");
        return S_OK;
    }

private:
    static constexpr CLSID kClass = {
        0x5EC0DD15, 0x0000, 0x4000, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
    CallRecord& m_record;
    ILocalServerFactory* m_previous;
};

} // namespace testsupport
