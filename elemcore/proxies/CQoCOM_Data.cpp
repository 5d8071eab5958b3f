/*
 * Reads and changes a host data set through its automation driver, one host member per call. The
 * creation time is the only value worked out here: the host's DATE is split into a day and a
 * second of the day, turned into a calendar date and read as local time. Connection lists come
 * back as variant arrays. They are converted whole, then copied into the caller's string list or
 * subsystem table. Table arguments must already be bound, since their drivers are taken with
 * ArgDriver and passed as raw dispatch pointers.
 */
#include "elemcore/proxies/CQoCOM_Data.h"

#include <cmath>

#include "elemcore/proxies/CQoCOM_SubsystemTable.h"
#include "elemcore/proxies/ProxyCalls.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "elemcore/values/VariantConvert.h"
#include "platform/core/CArray.h"
#include "platform/core/CStringList.h"
#include "platform/core/CTime.h"

namespace {

// Days from 1899-12-30, where DATE day 0 falls, to 1970-01-01; subtracting it turns a host day
// number into a day count from 1970.
constexpr long long kDaysFrom1899To1970 = 25569;
constexpr long long kSecondsPerDay = 86400;

struct CivilDate {
    int year;
    int month;
    int day;
};

// The proleptic Gregorian date of a day counted from 1970-01-01.
CivilDate CivilFromDays(long long days) {
    // Worked example: days 0 becomes 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306,
    // monthIndex 10, and so day 1, month 1, year 369 + 1600 + 1 = 1970.
    days += 719468;
    // C++ division truncates toward zero, so a negative count is first lowered by 146096 (one less
    // than the days of 400 Gregorian years), which makes the quotient round down.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    // yearOfEra lies in 0 to 399 and dayOfEra in 0 to 146096.
    const long long yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // The shifted year starts in March, so monthIndex 0 is March and 11 is February; dayOfYear 306
    // gives monthIndex 10.
    const long long monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    // January and February come at the end of the shifted year, so they belong to the next civil
    // year.
    const long long year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return {static_cast<int>(year), month, day};
}

} // namespace

unsigned int CQoCOM_Data::GetSerialNumber() const {
    return static_cast<unsigned int>(GetDriver().GetPropertyI4("SerialNumber"));
}

long CQoCOM_Data::GetTimeCreated() const {
    const DATE date = GetDriver().GetPropertyDate("DateCreated");
    // 0 is what a host without the member leaves; as a date it would be
    // 1899-12-30, which no data set was made on. Values outside the years
    // 100 to 9999 do not get here: the driver refuses them as dates.
    if (date == 0.0)
        return 0;
    // The whole part counts days from 1899-12-30 and the fraction, even of
    // a negative date, is the time of day: -1.25 is 1899-12-29 06:00.
    long long day = static_cast<long long>(std::trunc(date));
    // The fraction is measured from the truncated day in either sign: for -1.25, day is -1 and
    // 0.25 of a day rounds to 21600 seconds, which is 06:00.
    long long second = std::llround(std::fabs(date - static_cast<double>(day)) *
                                    static_cast<double>(kSecondsPerDay));
    // Rounding a fraction just under 1 can give 86400 seconds, which is midnight of the next
    // calendar day, day + 1 for negative dates as well.
    if (second >= kSecondsPerDay) {
        ++day;
        second -= kSecondsPerDay;
    }
    // For example, 25569.5 gives day 25569 and 43200 seconds, so the day count from 1970 is 0,
    // which is 1970-01-01, at 12:00:00.
    const CivilDate civil = CivilFromDays(day - kDaysFrom1899To1970);
    const int hour = static_cast<int>(second / 3600);
    const int minute = static_cast<int>(second / 60 % 60);
    // The fields are given to CTime as local time, and GetTime returns the seconds count described
    // in the header.
    const CTime local(civil.year, civil.month, civil.day, hour, minute,
                      static_cast<int>(second % 60));
    return static_cast<long>(local.GetTime());
}

int CQoCOM_Data::GetFreqCount() const {
    return static_cast<int>(GetDriver().GetPropertyI4("FreqCount"));
}

double CQoCOM_Data::GetFreq(int band) const {
    return elemcore_detail::GetIndexedR8(GetDriver(), "Freq", {band});
}

// Three separate property reads; nothing ties them to one state of the host.
void CQoCOM_Data::GetFreqInfo(int& type, double& start, double& end) const {
    CDispatch driver = GetDriver();
    type = driver.GetPropertyI2("FreqDomainType");
    start = driver.GetPropertyR8("StartFreq");
    end = driver.GetPropertyR8("EndFreq");
}

// The three values go in one host method call, unlike the three reads of GetFreqInfo.
void CQoCOM_Data::SetFreqInfo(int type, double start, double end) {
    CDispatch driver = GetDriver();
    CDispParams args(3);
    args.SetI2(0, static_cast<short>(type));
    args.SetR8(1, start);
    args.SetR8(2, end);
    driver.CallMethod("SetFreqInfo", &args);
}

int CQoCOM_Data::GetSubsystemCount() const {
    return static_cast<int>(GetDriver().GetPropertyI4("SubsystemCount"));
}

CString CQoCOM_Data::GetSubsystem(int index) const {
    return elemcore_detail::GetIndexedString(GetDriver(), "Subsystem", index);
}

// The dispatch pointer from "SubsystemTable" is bound to `out` by BindResult, as the other
// out-proxy getters do.
int CQoCOM_Data::GetSubsystemTable(CQoCOM_SubsystemTable* out) const {
    return BindResult(out, GetDriver().GetPropertyDispatch("SubsystemTable"));
}

void CQoCOM_Data::SetSubsystemTable(CQoCOM_SubsystemTable* table) {
    CDispatch driver = GetDriver();
    // The local tableDriver holds the table's dispatch pointer until the put returns.
    CDispatch tableDriver = ArgDriver(table);
    CDispParams args(1);
    args.SetDispatch(0, tableDriver.m_lpDispatch);
    driver.PutProperty("SubsystemTable", &args);
}

unsigned char CQoCOM_Data::GetConnectionType(const char* a, const char* b, int band) const {
    CDispatch driver = GetDriver();
    CDispParams args(3);
    args.SetString(0, a);
    args.SetString(1, b);
    args.SetI4(2, band);
    // Only the low byte survives: 0x0103 gives 3, and an answer of -1 gives 255.
    return static_cast<unsigned char>(driver.CallMethodI2("ConnectionType", &args) & 0xFF);
}

void CQoCOM_Data::GetConnections(const char* name, int band, unsigned char type,
                                 CStringList& out) const {
    CDispatch driver = GetDriver();
    CDispParams args(3);
    args.SetString(0, name);
    args.SetI4(1, band);
    // The kind goes to the host as a 16-bit integer.
    args.SetI2(2, type);
    COleVariant names = driver.CallMethodVariant("GetConnections2", &args);
    // All or nothing: a list cut short by an element that is not a string
    // would pass for the whole answer.
    CArray<CString, CString> converted;
    if (VariantToXXXArray(&names, &converted, 0) != S_OK)
        return;
    // The names are appended after whatever `out` already holds; the list is never cleared here.
    for (int i = 0; i < converted.GetSize(); ++i)
        out.AddTail(converted[i]);
}

void CQoCOM_Data::GetConnections(const char* name, int band, unsigned char type,
                                 CQoSubsystemTable& out) const {
    CStringList names;
    // Going through a string list gives this overload the same all-or-nothing conversion as the
    // one above.
    GetConnections(name, band, type, names);
    for (POSITION pos = names.GetHeadPosition(); pos;)
        out.Add(names.GetNext(pos).GetString());
}

// The host's BOOL comes back as an int.
int CQoCOM_Data::CreateConnectionInfo(CQoCOM_SubsystemTable* table) {
    CDispatch driver = GetDriver();
    CDispatch tableDriver = ArgDriver(table);
    CDispParams args(1);
    args.SetDispatch(0, tableDriver.m_lpDispatch);
    return driver.CallMethodBool("CreateConnectionInfo", &args);
}

int CQoCOM_Data::UpdateConnectionInfo() {
    return GetDriver().CallMethodBool("UpdateConnectionInfo");
}
