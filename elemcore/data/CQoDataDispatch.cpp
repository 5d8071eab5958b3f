// The automation side of the data set: its dispatch map and members.
#include "elemcore/data/CQoData.h"
#include "elemcore/tree/AutomationArgs.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "platform/core/Exceptions.h"

// The members follow the element's; the order of the entries fixes their ids.
IMPLEMENT_DISPATCH_MAP(CQoData, CMElement, "{D0C2067F-EA0F-4259-87C9-7E5451388655}") {
    return {
        DispProperty<&CQoData::AutoGetSerialNumber>("SerialNumber"),
        DispProperty<&CQoData::AutoGetDateCreated>("DateCreated").Returning(VT_DATE),
        DispProperty<&CQoData::AutoGetFreqDomainType>("FreqDomainType"),
        DispProperty<&CQoData::AutoGetStartFreq>("StartFreq"),
        DispProperty<&CQoData::AutoGetEndFreq>("EndFreq"),
        DispProperty<&CQoData::AutoGetFreqCount>("FreqCount"),
        DispProperty<&CQoData::AutoGetSubsystemTable, &CQoData::AutoSetSubsystemTable>(
            "SubsystemTable"),
        DispProperty<&CQoData::AutoGetSubsystemCount>("SubsystemCount"),
        DispMethod<&CQoData::AutoSetFreqInfo>("SetFreqInfo"),
        DispMethod<&CQoData::AutoConnectionType>("ConnectionType"),
        DispMethod<&CQoData::AutoGetConnections>("GetConnections"),
        DispMethod<&CQoData::AutoGetConnections2>("GetConnections2"),
        DispMethod<&CQoData::AutoCreateConnectionInfo>("CreateConnectionInfo").Returning(VT_BOOL),
        DispMethod<&CQoData::AutoUpdateConnectionInfo>("UpdateConnectionInfo").Returning(VT_BOOL),
        DispIndexedProperty<&CQoData::AutoGetFreq>("Freq"),
        DispIndexedProperty<&CQoData::AutoGetSubsystem>("Subsystem"),
    };
}

namespace {

constexpr long long kDaysFrom1899To1970 = 25569;
constexpr double kSecondsPerDay = 86400.0;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long DaysFromCivil(long long year, unsigned month, unsigned day) {
    year -= month <= 2 ? 1 : 0;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    const unsigned dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<long long>(dayOfEra) - 719468;
}

CQoSubsystemTable* TableArg(const VARIANT& table, int position) {
    return QfxRequireObjectArg<CQoSubsystemTable>(table, position, QO_AUTO_E_NULL_OBJECT,
                                                  QO_AUTO_E_BAD_TYPE);
}

void CheckIndex(long index, int count) {
    if (index < 0 || index >= count)
        QfxThrowArgumentError(QO_AUTO_E_BAD_INDEX, 1);
}

} // namespace

long CQoData::AutoGetSerialNumber() {
    return m_nSerialNumber;
}

DATE CQoData::AutoGetDateCreated() {
    // An automation date counts local days from 1899-12-30, the fraction
    // being the time of day.
    const CTime t = m_timeCreated;
    const long long days = DaysFromCivil(t.GetYear(), static_cast<unsigned>(t.GetMonth()),
                                         static_cast<unsigned>(t.GetDay()));
    const int seconds = t.GetHour() * 3600 + t.GetMinute() * 60 + t.GetSecond();
    return static_cast<double>(days + kDaysFrom1899To1970) + seconds / kSecondsPerDay;
}

short CQoData::AutoGetFreqDomainType() {
    return static_cast<short>(m_nFreqDomainType);
}

double CQoData::AutoGetStartFreq() {
    return m_dStartFreq;
}

double CQoData::AutoGetEndFreq() {
    return m_dEndFreq;
}

long CQoData::AutoGetFreqCount() {
    return GetFreqCount();
}

IDispatch* CQoData::AutoGetSubsystemTable() {
    return m_pSubsystemTable ? m_pSubsystemTable->GetIDispatch(TRUE) : nullptr;
}

void CQoData::AutoSetSubsystemTable(const VARIANT& table) {
    CQoSubsystemTable* given = TableArg(table, 1);
    if (!m_pSubsystemTable)
        QfxThrowArgumentError(QO_AUTO_E_NO_TABLE, 1);
    SetSubsystemTable(given);
}

long CQoData::AutoGetSubsystemCount() {
    return GetSubsystemCount();
}

void CQoData::AutoSetFreqInfo(short type, double startFreq, double endFreq) {
    SetFreqInfo(type, startFreq, endFreq);
}

// A negative band reaches the members as a band beyond every band count, for
// which there is no connection.

short CQoData::AutoConnectionType(const CString& a, const CString& b, long band) {
    return static_cast<short>(IsConnected(a, b, static_cast<unsigned>(band)));
}

void CQoData::AutoGetConnections(const CString& name, long band, short flags,
                                 const VARIANT& table) {
    CQoSubsystemTable* out = TableArg(table, 4);
    GetConnections(name, out, static_cast<unsigned>(band), static_cast<unsigned char>(flags));
}

VARIANT CQoData::AutoGetConnections2(const CString& name, long band, short flags) {
    VARIANT result{};
    CQoSubsystemTable found;
    GetConnections(name, &found, static_cast<unsigned>(band), static_cast<unsigned char>(flags));
    const int n = found.GetCount();
    if (n == 0)
        return result;
    SAFEARRAY* names = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(n));
    if (!names)
        AfxThrowMemoryException();
    for (LONG i = 0; i < n; ++i) {
        BSTR text = AfxAllocBSTR(found.At(static_cast<int>(i)).view());
        const HRESULT hr = SafeArrayPutElement(names, &i, text);
        SysFreeString(text);
        if (FAILED(hr)) {
            SafeArrayDestroy(names);
            AfxThrowOleException(hr);
        }
    }
    result.vt = VT_ARRAY | VT_BSTR;
    result.parray = names;
    return result;
}

BOOL CQoData::AutoCreateConnectionInfo(const VARIANT& table) {
    CQoSubsystemTable* given = TableArg(table, 1);
    // A client's table goes with the client's release, and the info would
    // then look names up in freed memory: it is built for a copy that lives
    // as long as this data set. The old copy goes only after the info has
    // been moved to the new one.
    auto copy = std::make_unique<CQoSubsystemTable>();
    *copy = *given;
    const int result = CreateConnectionInfo(copy.get());
    m_pClientConnectionTable = std::move(copy);
    return result != 0;
}

BOOL CQoData::AutoUpdateConnectionInfo() {
    return UpdateConnectionInfo() != 0;
}

double CQoData::AutoGetFreq(long index) {
    CheckIndex(index, GetFreqCount());
    return GetFreq(static_cast<unsigned>(index));
}

CString CQoData::AutoGetSubsystem(long index) {
    CheckIndex(index, GetSubsystemCount());
    return GetSubsystem(static_cast<unsigned>(index));
}
