#pragma once
#include "elemcore/Export.h"
#include "elemcore/proxies/CQoCOM_MElement.h"
#include "platform/core/CString.h"

class CQoCOM_SubsystemTable;
class CQoSubsystemTable;
class CStringList;

/// A host SEA data set: its bands, its subsystems and the connections
/// between them; it is also an element. Bands and subsystems are 0-based
/// indices; frequencies are in Hz. See CQoCOMObject for binding, out
/// proxies and errors.
class ELEMCORE_API CQoCOM_Data : public CQoCOM_MElement {
public:
    unsigned int GetSerialNumber() const;
    /// The creation time as seconds since 1970-01-01 00:00 UTC, the host's
    /// date being read as local time (daylight saving time as it applied
    /// then). 0 when the host gives no date; COleException when its value
    /// is no date of the years 100 to 9999.
    long GetTimeCreated() const;
    int GetFreqCount() const;
    double GetFreq(int band) const;
    /// The band domain type (0 one-third octave, 1 octave, 3 user list)
    /// and the first and last band frequencies, read in three calls.
    void GetFreqInfo(int& type, double& start, double& end) const;
    /// Rebuilds the host's bands; `type` goes as a 16-bit integer.
    void SetFreqInfo(int type, double start, double end);
    int GetSubsystemCount() const;
    CString GetSubsystem(int index) const;
    int GetSubsystemTable(CQoCOM_SubsystemTable* out) const;
    /// `table` must be bound.
    void SetSubsystemTable(CQoCOM_SubsystemTable* table);
    /// The kind of connection between subsystems `a` and `b` at `band`
    /// (0 none); the low byte of the host's 16-bit answer.
    unsigned char GetConnectionType(const char* a, const char* b, int band) const;
    /// Appends to `out`, in the host's order, the subsystems connected to
    /// `name` at `band` by connections of kind `type`. Adds nothing unless
    /// the host answers with a one-dimensional array of strings.
    void GetConnections(const char* name, int band, unsigned char type, CStringList& out) const;
    /// The same, each name added to `out` with CQoSubsystemTable::Add.
    void GetConnections(const char* name, int band, unsigned char type,
                        CQoSubsystemTable& out) const;
    /// Builds the host's connection info for `table` (which must be bound);
    /// the host's BOOL result.
    int CreateConnectionInfo(CQoCOM_SubsystemTable* table);
    int UpdateConnectionInfo();
};
