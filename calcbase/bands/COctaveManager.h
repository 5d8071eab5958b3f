#pragma once
#include "calcbase/Export.h"
#include "platform/core/CString.h"

/// A window onto one of the built-in standard band tables: domain type 0
/// selects the one-third-octave table (43 nominal centres, 1.25 Hz to
/// 20 kHz), type 1 the octave table (14 centres, 2 Hz to 16 kHz); any other
/// type has no table. Frequencies are in Hz, positions 0-based from the first
/// band of the window. Band k of a table runs from edge[k] (inclusive) to
/// edge[k+1]; the values are the nominal ones, not computed from a ratio.
///
/// The manager holds no band data of its own and never owns the tables,
/// which are static. Owners hold it (or a COctaveManagerEx) through a pointer
/// to this class and delete it through the virtual destructor.
///
/// The virtual functions are declared in the order the other libraries
/// expect; keep it.
class CALCBASE_API COctaveManager {
public:
    /// The window runs from the table band whose centre is exactly
    /// `dStartFreq` to the one whose centre is exactly `dEndFreq`. A limit
    /// that is not a nominal centre (or a type without a table) leaves that
    /// index at -1; the manager is still made and reads as described below.
    COctaveManager(int nDomainType, double dStartFreq, double dEndFreq);
    COctaveManager(const COctaveManager& other) = default;
    COctaveManager& operator=(const COctaveManager& other) = default;
    virtual ~COctaveManager();

    /// Last index - first index + 1, unchecked: a manager without a table
    /// has 1, and one with a missing limit counts from or to -1.
    virtual int GetFreqCount() const;
    /// Upper minus lower frequency of band i, exact (0.0 outside the table).
    virtual double GetBandWidth(unsigned int i) const;
    /// The centre of band i as a short label ("31.5", "1000"); "" when band i
    /// falls outside the table.
    virtual CString GetFreqAsString(unsigned int i) const;
    /// Centre of band i. Positions past the window but inside the table are
    /// answered from the table; outside the table, or without one, 0.0.
    virtual double GetFreq(unsigned int i) const;
    /// Lower edge of band i, under the same rule as GetFreq.
    virtual double GetLowerFreq(unsigned int i) const;
    /// Upper edge of band i, under the same rule as GetFreq.
    virtual double GetUpperFreq(unsigned int i) const;
    /// The index into the whole table (not the window) of the first centre
    /// exactly equal to `dFreq`; -1 when none or without a table.
    virtual int GetIndex(double dFreq) const;
    virtual int GetDomainType() const;

protected:
    /// The table position of band i, when it lies inside the table.
    bool TablePosition(unsigned int i, unsigned int& k) const;

    int m_nDomainType;
    int m_nFirstIndex;
    int m_nLastIndex;
    const double* m_pCenterFreqTable; ///< static, never owned; null without a table
    const double* m_pEdgeFreqTable;   ///< static, never owned; one entry longer
    int m_nTableLength;               ///< centres in the table: 43, 14 or 0
};
