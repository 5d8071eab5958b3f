/*
 * Converts between the stored count of seconds and local calendar fields through mktime,
 * localtime_r and strftime, and stores that count in an archive as four bytes. Each field getter
 * and Format converts the whole value again through Local, so no broken-down time is kept.
 */
#include "platform/core/CTime.h"

#include <ctime>
#include <string>

#include "platform/core/CArchive.h"

namespace {

std::tm Local(std::int64_t t) {
    std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    // On failure every field is zero, so GetYear then gives 1900 and GetMonth gives 1.
    if (!localtime_r(&tt, &tm))
        tm = std::tm{};
    return tm;
}

} // namespace

CTime::CTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies; out-of-range fields are normalized,
    // so month 13 of 2020 becomes January 2021, and a time mktime cannot represent is stored as
    // -1.
    tm.tm_isdst = -1;
    m_time = static_cast<std::int64_t>(std::mktime(&tm));
}

CTime CTime::GetCurrentTime() {
    return CTime(static_cast<std::int64_t>(std::time(nullptr)));
}

int CTime::GetYear() const {
    return Local(m_time).tm_year + 1900;
}
int CTime::GetMonth() const {
    return Local(m_time).tm_mon + 1;
}
int CTime::GetDay() const {
    return Local(m_time).tm_mday;
}
int CTime::GetHour() const {
    return Local(m_time).tm_hour;
}
int CTime::GetMinute() const {
    return Local(m_time).tm_min;
}
int CTime::GetSecond() const {
    return Local(m_time).tm_sec;
}

CString CTime::Format(const char* format) const {
    if (!format || !*format)
        return CString();
    std::tm tm = Local(m_time);
    std::string buf(128, '\0');
    // strftime returns 0 both when the buffer is too small and when the result is empty, so the
    // buffer grows fourfold from 128 bytes over at most eight tries.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::size_t n = std::strftime(buf.data(), buf.size(), format, &tm);
        if (n > 0) {
            buf.resize(n);
            return CString(std::move(buf));
        }
        buf.resize(buf.size() * 4);
    }
    return CString(); // the format gives an empty text
}

CArchive& operator<<(CArchive& ar, CTime t) {
    if (t.m_time < 0 || t.m_time > 0xFFFFFFFFll) {
        CString detail;
        detail.Format("time %lld outside 1970..2106", static_cast<long long>(t.m_time));
        throw CArchiveException(CArchiveException::genericException, detail);
    }
    return ar << static_cast<DWORD>(t.m_time);
}

CArchive& operator>>(CArchive& ar, CTime& t) {
    DWORD v;
    ar >> v;
    t.m_time = v;
    return ar;
}
