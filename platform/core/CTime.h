#pragma once
#include <cstdint>

#include "platform/Export.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

class CArchive;

/// A point in time as seconds since 1970-01-01 00:00 UTC.
///
/// The archive form is 4 bytes (seconds as a 32-bit value), as files written
/// by the original program hold it; times outside 1970..2106 cannot be stored
/// and throw CArchiveException.
class PLATFORM_API CTime {
public:
    CTime() = default;
    explicit CTime(std::int64_t seconds) : m_time(seconds) {}
    /// Local time; month 1..12, day 1..31.
    CTime(int year, int month, int day, int hour, int minute, int second);

    static CTime GetCurrentTime();
    std::int64_t GetTime() const { return m_time; }

    /// Fields in local time.
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    /// strftime rules, local time.
    CString Format(const char* format) const;

    friend bool operator==(CTime a, CTime b) { return a.m_time == b.m_time; }
    friend auto operator<=>(CTime a, CTime b) { return a.m_time <=> b.m_time; }

    friend PLATFORM_API CArchive& operator<<(CArchive& ar, CTime t);
    friend PLATFORM_API CArchive& operator>>(CArchive& ar, CTime& t);

private:
    std::int64_t m_time = 0;
};
