#pragma once
#include <memory>
#include <vector>

#include "elemcore/Export.h"
#include "elemcore/tree/CMElement.h"
#include "elemcore/values/CQoStdDataList.h"
#include "elemcore/values/IQoStdDataAccessor.h"
#include "platform/core/CArchive.h"
#include "platform/core/CString.h"
#include "platform/core/CTime.h"

class COctaveManager;
class CQoClfFunc;
class CQoDlfFunc;
class CQoFunc;
class CQoMatFunc;
class CQoSubsystemTable;
class CQoVecFunc;
class CStdioFile;

/// One SEA data set: a named element with the frequency bands of the set, the
/// names of its subsystems, a band-by-band table of which subsystems are
/// connected, typed attributes, and, as children, the band functions that
/// hold its numbers.
///
/// Frequencies are in Hz. Domain types: 0 one-third octave, 1 octave (built-in
/// tables between two nominal centres), 3 a user-defined list of bands; any
/// other type has no bands worth the name.
///
/// Children found by element id (direct children only, first match): 2 the
/// loss-factor ("eta") matrix (CQoMatFunc), 4 the modal densities
/// (CQoVecFunc), 31 the coupling/damping loss-factor matrix (CQoMatFunc), 35
/// the wave numbers (CQoVecFunc). Coupling and damping loss factors are found
/// by name: "CLF[from->to]", "DLF[subsystem]" (intrinsic) and
/// "TLF[subsystem]" (total), whole names with ASCII letters compared without
/// case.
///
/// Runtime class "CQoData", schema 101 (versionable); the default creation
/// gives name "", no parent, id -1, domain type -1 and limits 0.0. Archive
/// form, after the element's: level marker 0x65, the subsystem table as an
/// object reference, serial number (int), creation time (4 bytes), merge
/// order (int), domain type (int; 3 whenever the bands are a user-defined
/// list), start and end frequency (doubles), the user-defined band list's
/// record (only for such a list), then the attribute list. The connection
/// info is not stored.
///
/// Text form (`Export`/`Import`), lines ending in a line feed: "[name]"; the
/// domain keyword ("ONE_THIRD_OCTAVE_FREQUENCY_DOMAIN",
/// "OCTAVE_FREQUENCY_DOMAIN" or "USER_DEFINED_FREQUENCY_DOMAIN"); the first and
/// the last centre frequency; for a user-defined list one line
/// "centre\tlower\tupper" per band; one line per subsystem name; an empty
/// line. Numbers are written in the shortest form that reads back as the same
/// double.
///
/// Automation: the element's members, then the data set's. The class has no
/// automation class name of its own. The connection info that a client asks
/// for ("CreateConnectionInfo") is built for the data set's own copy of the
/// client's table, so that it never outlives the names it was built for.
class ELEMCORE_API CQoData : public CMElement, public IQoStdDataAccessor {
    DECLARE_SERIAL(CQoData)
    DECLARE_DISPATCH_MAP()
public:
    /// Creates the empty subsystem table and the band manager of `domainType`
    /// (see SetFreqInfo), and takes the next serial number. Does not add
    /// itself to `parent`'s children.
    explicit CQoData(CString name = CString(), CMElement* parent = nullptr, int id = -1,
                     int domainType = -1, double startFreq = 0.0, double endFreq = 0.0);
    /// Deletes the children first (they borrow the subsystem table), then the
    /// table, the band manager, the connection info and the attributes.
    ~CQoData() override;
    CQoData(const CQoData&) = delete;
    CQoData& operator=(const CQoData&) = delete;

    /// Loading replaces the subsystem table, the bands and the attributes,
    /// then hands the table to the vector and matrix children. Throws
    /// CArchiveException on malformed data (see CMElement::Serialize); the
    /// object then stays consistent (a table, a band manager).
    void Serialize(CArchive& ar) override;

    /// The value a query gives for a missing value: the negated largest
    /// single-precision number.
    static constexpr double kMissingValue = -3.4028234663852886e38;

    // Values of the set computed by derived (host) classes. The ones here find
    // nothing: functions come back null, fillers return 0 and leave `values`
    // alone, single values are kMissingValue. A function returned is new and
    // owned by the caller; `values` holds one double per band. Pass the band
    // as an unsigned (0u) to pick the single-value overload.
    virtual CQoFunc* ExtractClf(CString from, CString to);
    virtual int ExtractClf(CString from, CString to, double* values);
    virtual double ExtractClf(CString from, CString to, unsigned band);
    virtual CQoFunc* ExtractIntrinsicDlf(CString subsystem);
    virtual int ExtractIntrinsicDlf(CString subsystem, double* values);
    virtual double ExtractIntrinsicDlf(CString subsystem, unsigned band);
    virtual CQoFunc* ExtractTotalDlf(CString subsystem);
    virtual int ExtractTotalDlf(CString subsystem, double* values);
    virtual double ExtractTotalDlf(CString subsystem, unsigned band);
    virtual int ExtractModalDensity(CString subsystem, double* values);
    virtual double ExtractModalDensity(CString subsystem, unsigned band);
    virtual int ExtractWaveNumber(CString subsystem, double* values);
    virtual double ExtractWaveNumber(CString subsystem, unsigned band);

    /// The child of id 2, 4, 35 or 31 when it is of the expected class; null
    /// otherwise. With `warn` non-zero a miss is told to the user (a message
    /// box naming this data set). The child stays owned by this object.
    virtual CQoMatFunc* GetEtaMatrix(int warn);
    virtual CQoVecFunc* GetModalDensity(int warn);
    virtual CQoVecFunc* GetWaveNumber(int warn);
    virtual CQoMatFunc* GetClfDlfMatrix(int warn);
    /// The coupling loss factor child from `from` to `to`. When there is none
    /// and `noReverse` is 0, the one from `to` to `from` is looked for, and
    /// when found the two strings are exchanged so that they name its
    /// direction. Null when absent.
    virtual CQoClfFunc* GetClf(CString& from, CString& to, int noReverse);
    /// The total or intrinsic damping loss factor child of `subsystem`, or null.
    virtual CQoDlfFunc* GetTotalDlf(CString subsystem);
    virtual CQoDlfFunc* GetIntrinsicDlf(CString subsystem);

    /// Merged data sets have a merge order above 0; -1 when constructed.
    virtual BOOL IsMerge() const { return m_nMergeOrder > 0; }
    virtual int GetMergeOrder() const { return m_nMergeOrder; }
    virtual void SetMergeOrder(int order) { m_nMergeOrder = order; }

    /// Fills `out` (emptied first) with the names of the connection table
    /// that `name` (its wave sign removed) connects with in `band`. With
    /// `flags` 255 a neighbour connected in either direction counts;
    /// otherwise a neighbour i counts when bits 0 and 4 of the byte from
    /// `name` to i equal those of `flags` (so flags 0 lists the unconnected
    /// ones too). Does nothing when there is no connection info, `out` is
    /// null or the band is beyond the info; `out` stays empty when the name
    /// is not in the connection table.
    virtual void GetConnections(CString name, CQoSubsystemTable* out, unsigned band,
                                unsigned char flags) const;
    /// The connection byte from `a` to `b` (wave signs removed) in `band`; 0
    /// (not connected) when either is absent or there is no info for the band.
    virtual int IsConnected(CString a, CString b, unsigned band) const;
    /// Remembers `table` (borrowed: it must outlive the connection info or be
    /// replaced), sizes the info for its names and the current bands, all
    /// bytes 0, and returns UpdateConnectionInfo(); 0 when nothing could be
    /// allocated (no table, no names or no bands).
    virtual int CreateConnectionInfo(CQoSubsystemTable* table);
    /// Fills the connection bytes; derived classes know how. 0 here.
    virtual int UpdateConnectionInfo();

    /// Writes the text form. Returns 1; 0 when the file fails or when the set
    /// cannot be written so that Import reads it back (a domain type without
    /// a keyword, an empty name or a line break in a name); the user is told
    /// the latter.
    virtual int Export(CStdioFile& file);
    /// Reads the text form written by Export from the file's current line: 1
    /// on success, the file then standing after the closing empty line. A
    /// malformed line (told to the user with what was expected) or the end of
    /// the file before the closing empty line (told as well) gives 0, as does
    /// a file error (not told). What was set before the failure stays (name,
    /// bands, subsystem names read so far); the vector and matrix children
    /// are sized for the new subsystem names either way.
    virtual int Import(CStdioFile& file);
    /// UpdateConnectionInfo(); the arguments are for derived classes.
    virtual int UpdateAllData(CQoData* source, long hint, CObject* extra);

    /// Stores the three values and replaces the band manager: an empty
    /// user-defined list for type 3 (bands are added to it afterwards), else
    /// the built-in table window from `startFreq` to `endFreq`. Pointers from
    /// GetOctaveManager become invalid; the connection info is not rebuilt.
    void SetFreqInfo(int domainType, double startFreq, double endFreq);
    int GetFreqDomainType() const { return m_nFreqDomainType; }
    double GetStartFreq() const { return m_dStartFreq; }
    double GetEndFreq() const { return m_dEndFreq; }
    /// The band manager (a COctaveManagerEx for a user-defined list); owned
    /// by this object, never null.
    COctaveManager* GetOctaveManager() const { return m_pOctaveManager; }
    /// The number of bands; 0 (never negative) for limits that are no
    /// centres of the domain's table.
    int GetFreqCount() const;
    /// Centre frequency of band `i` as the band manager gives it.
    double GetFreq(unsigned i) const;

    /// Numbers the data sets created in this process, the first being 1.
    int GetSerialNumber() const { return m_nSerialNumber; }
    CTime GetCreationTime() const { return m_timeCreated; }
    /// For readers that rebuild a data set from another form than the
    /// archive; the creation counter is not touched.
    void SetSerialNumber(int serial) { m_nSerialNumber = serial; }
    void SetCreationTime(CTime created) { m_timeCreated = created; }
    static unsigned GetCreationCount();
    /// The next data set created takes `count` + 1 as serial number.
    static void SetCreationCount(unsigned count);

    /// The owned table, never null; the functions of the set borrow it.
    CQoSubsystemTable* GetSubsystemTable() const { return m_pSubsystemTable; }
    /// Copies the names of `table` into the owned table (null does nothing),
    /// then hands the table to the vector and matrix children again so that
    /// they are sized for the new count (their values become 0 when it
    /// changed).
    void SetSubsystemTable(CQoSubsystemTable* table);
    /// Copies the owned table's names into `out` (null does nothing).
    void GetSubsystemTable(CQoSubsystemTable* out) const;
    int GetSubsystemCount() const;
    /// The name at `i`; empty when `i` is not below the count.
    CString GetSubsystem(unsigned i) const;
    /// The table the connection info was built for (borrowed), or null.
    CQoSubsystemTable* GetAllSubsystems() const { return m_pConnectionTable; }
    /// The number of subsystems the connection info covers; 0 without info.
    int GetConnectionSize() const { return m_nConnectionSize; }
    /// The number of bands the connection info covers; 0 without info.
    unsigned GetConnectionBandCount() const { return m_nConnectionBands; }

    CQoStdDataList& GetQoStdDataList() override { return m_stdDataList; }
    const CQoStdDataList& GetQoStdDataList() const override { return m_stdDataList; }

protected:
    /// Hands the owned table to every direct vector or matrix child (those
    /// owning their own tables are skipped).
    void SetChildSubsystemTable();
    /// Frees any old info and sizes it for the connection table and the
    /// current bands, all bytes 0. 0 when there is no table (the size is then
    /// 0) or no names or bands (nothing allocated).
    int RenewConnectionInfo();
    void DeleteConnectionInfo();
    /// The byte from subsystem `i` to subsystem `j` in `band`, for derived
    /// classes filling the info; all three must be below the info's sizes.
    unsigned char& ConnectionAt(int i, int j, unsigned band) {
        return m_connectionInfo[ConnectionOffset(i, j, band)];
    }
    unsigned char ConnectionAt(int i, int j, unsigned band) const {
        return m_connectionInfo[ConnectionOffset(i, j, band)];
    }

    // Automation members. Object arguments must be subsystem tables (error 4
    // when null, 5 otherwise); indices lie from 0 to count - 1 (error 3).
    long AutoGetSerialNumber();
    /// The creation time as an automation date in local time.
    DATE AutoGetDateCreated();
    short AutoGetFreqDomainType();
    double AutoGetStartFreq();
    double AutoGetEndFreq();
    long AutoGetFreqCount();
    /// The owned table with an added reference; null when there is none.
    IDispatch* AutoGetSubsystemTable();
    /// Copies the names of `table`; error 10 when the data set has no table.
    void AutoSetSubsystemTable(const VARIANT& table);
    long AutoGetSubsystemCount();
    void AutoSetFreqInfo(short type, double startFreq, double endFreq);
    short AutoConnectionType(const CString& a, const CString& b, long band);
    void AutoGetConnections(const CString& name, long band, short flags, const VARIANT& table);
    /// The names as a one-dimensional array of strings from index 0, or an
    /// empty variant when there are none.
    VARIANT AutoGetConnections2(const CString& name, long band, short flags);
    BOOL AutoCreateConnectionInfo(const VARIANT& table);
    BOOL AutoUpdateConnectionInfo();
    double AutoGetFreq(long index);
    CString AutoGetSubsystem(long index);

    int m_nMergeOrder = -1;
    CQoSubsystemTable* m_pSubsystemTable = nullptr;
    CQoSubsystemTable* m_pConnectionTable = nullptr;
    int m_nConnectionSize = 0;
    int m_nSerialNumber = 0;
    CTime m_timeCreated;
    COctaveManager* m_pOctaveManager = nullptr;
    int m_nFreqDomainType = -1;
    double m_dStartFreq = 0.0;
    double m_dEndFreq = 0.0;
    CQoStdDataList m_stdDataList;

private:
    std::size_t ConnectionOffset(int i, int j, unsigned band) const {
        return (std::size_t(i) * std::size_t(m_nConnectionSize) + std::size_t(j)) *
                   m_nConnectionBands +
               band;
    }
    /// Whether the connection info has a byte for (`i`, `j`, `band`).
    bool HasConnection(int i, int j, unsigned band) const;

    /// n x n x bands bytes, subsystem i outermost; empty without info. The
    /// band count is the one at RenewConnectionInfo, so that a later change
    /// of bands never reads beyond it.
    std::vector<unsigned char> m_connectionInfo;
    unsigned m_nConnectionBands = 0;

    static unsigned s_nCreationCount;

    /// The copy of a client's table that the connection info was last built
    /// for through automation; null before.
    std::unique_ptr<CQoSubsystemTable> m_pClientConnectionTable;
};
