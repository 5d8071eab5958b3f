#pragma once
// The automation class the transport's tests call, in the test process
// (through a loopback channel) and in transport_test_server (through a
// socket): "TransportTest.Calculator".
#include <vector>

#include "platform/automation/CCmdTarget.h"
#include "platform/automation/OleAuto.h"

class CTransportTestObject;

/// A part of a calculator: its life is governed by the calculator, which
/// deletes it whatever clients hold (like a child of a tree), so a client's
/// release never destroys it.
class CTransportTestPart : public CCmdTarget {
    DECLARE_DISPATCH_MAP()
public:
    explicit CTransportTestPart(CTransportTestObject* owner) : m_owner(owner) {}
    void OnFinalRelease() override {}

    long GetNumber() { return 7; } // "Number"

    CTransportTestObject* m_owner;
};

class CTransportTestObject : public CCmdTarget {
    DECLARE_DYNCREATE(CTransportTestObject)
    DECLARE_DISPATCH_MAP()
public:
    CTransportTestObject();
    ~CTransportTestObject() override;

    /// Objects of this class alive in this process.
    static long LiveCount();

    // Members, by their automation names:
    double GetValue(long band, long row, long col); // "Value"(band, row, col), read only
    COleVariant Echo(const VARIANT& value);         // the argument's value as it arrived
    long TypeOf(const VARIANT& value);              // the VARTYPE the argument arrived with
    BOOL IsMissing(const VARIANT& value);           // TRUE for an omitted argument
    void Fail(long code, const char* description);  // raises that dispatch exception
    void Deny();                                    // raises E_ACCESSDENIED
    CString GetName() { return m_name; }            // "Name", read/write
    void SetName(const char* name) { m_name = name; }
    IDispatch* NewChild();                // a new object the caller owns
    IDispatch* Self();                    // this object
    long GetSerial() { return m_serial; } // "Serial": unique per object of a process
    long SerialOf(IDispatch* object); // its Serial if it is an object of this class here, else -1
    long GetLiveCount() { return LiveCount(); } // "LiveCount"
    BOOL GetString(VARIANT* out);               // stores the next string through a reference
    void Twice(VARIANT* target);                // doubles what a reference points at
    void Sleep(long milliseconds);
    long GetProcessId();                // "ProcessId"
    IDispatch* NewPart();               // a new part the calculator keeps
    void DropParts();                   // deletes every part
    void DropPart(const VARIANT& part); // deletes the part(s): one, or an array of them
    void DropPartByRef(VARIANT* part);  // deletes the part an object reference holds
    long GetPartCount() { return static_cast<long>(m_parts.size()); } // "PartCount"
    void Forget(CTransportTestPart* part);

private:
    CString m_name = "calculator";
    long m_serial;
    int m_nextString = 0;
    std::vector<CTransportTestPart*> m_parts;
};
