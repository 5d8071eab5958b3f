#pragma once
#include "calcbase/Export.h"
#include "calcbase/bands/CFreqInfo.h"
#include "calcbase/bands/COctaveManager.h"

class CArchive;
class CFreqInfoList;

/// A band manager with an explicit, editable list of bands: the user-defined
/// band domain (type 3), or a copy of a table-based manager's bands.
///
/// The list is the only source of band data for every query; the inherited
/// index and table fields are copied and stored but never consulted. After
/// every add the list is sorted by ascending centre frequency.
///
/// Positions are 0-based. A position outside the list reads as 0.0 (or ""),
/// GetFreqInfo(unsigned) gives null for it and RemoveFreqInfo(unsigned)
/// ignores it. The overloads taking a position and a frequency need an
/// argument of the exact type (0u, 1000.0).
///
/// Archive form (no class tag): a version byte 0 (ignored on loading), the
/// domain type, first index, last index and table length as 4-byte ints, then
/// the band list's record. An empty manager takes 22 bytes.
///
/// The virtual functions are declared in the order the other libraries
/// expect; keep it.
class CALCBASE_API COctaveManagerEx : public COctaveManager {
public:
    /// An empty user-defined manager (domain type 3, indices -1, no table).
    /// The argument is not consulted.
    explicit COctaveManagerEx(int nDomainType = 3);
    /// The bands of the built-in table window from `dStartFreq` to `dEndFreq`
    /// (see COctaveManager). The list is empty when the type has no table or
    /// either limit is not a nominal centre of it; the inherited fields are
    /// then those of COctaveManager(nDomainType, dStartFreq, dEndFreq).
    COctaveManagerEx(int nDomainType, double dStartFreq, double dEndFreq);
    /// Copies the bands of any manager through its virtual interface, with the
    /// source's domain type. A null source gives domain type -1 and no bands;
    /// a source of no bands (a count of 0 or below) gives its domain type, the
    /// inherited fields of COctaveManager(type, 0.0, 0.0) and no bands,
    /// without reading any band of the source.
    explicit COctaveManagerEx(const COctaveManager* pSource);
    explicit COctaveManagerEx(const COctaveManager& source);
    /// An exact copy, inherited fields included. Null gives domain type -1 and
    /// no bands.
    explicit COctaveManagerEx(const COctaveManagerEx* pSource);
    COctaveManagerEx(const COctaveManagerEx& source);
    /// Deletes the band list.
    ~COctaveManagerEx() override;

    /// The number of bands in the list.
    int GetFreqCount() const override;
    /// The band's integer bandwidth (upper - lower truncated toward zero) as a
    /// double; unlike the table-based manager this is not the exact width.
    double GetBandWidth(unsigned int i) const override;
    CString GetFreqAsString(unsigned int i) const override;
    double GetFreq(unsigned int i) const override;
    double GetLowerFreq(unsigned int i) const override;
    double GetUpperFreq(unsigned int i) const override;
    /// The first band position whose centre is exactly `dFreq`, or -1.
    int GetIndex(double dFreq) const override;
    int GetDomainType() const override;

    /// Throws CArchiveException when loading fails; the list is emptied before
    /// the stored bands are read, and the table references are kept.
    virtual void Serialize(CArchive& ar);
    /// The owned list; never null. The caller must not delete it.
    virtual CFreqInfoList* GetFreqInfoList();
    /// Band i inside the list, or null outside it. The pointer is invalidated
    /// by any later add, remove, copy or load.
    virtual CFreqInfo* GetFreqInfo(unsigned int i);
    /// The first band whose centre is exactly `dFreq`, or null; invalidated
    /// like GetFreqInfo(unsigned).
    virtual CFreqInfo* GetFreqInfo(double dFreq);
    /// Adds a copy of `pInfo` (the caller keeps its object) and re-sorts.
    /// Null adds nothing.
    virtual void AddFreqInfo(CFreqInfo* pInfo);
    /// Adds a band (centre, lower, upper in Hz) and re-sorts. Duplicates are
    /// kept.
    virtual void AddFreqInfo(double dCenterFreq, double dLowerFreq, double dUpperFreq,
                             unsigned char byDomainType);
    /// Removes band i, moving the following ones down; capacity is kept.
    virtual void RemoveFreqInfo(unsigned int i);
    /// Removes the first band whose centre is exactly `dFreq`, if any.
    virtual void RemoveFreqInfo(double dFreq);
    /// 1 when the domain types are equal and the lists hold equal bands in
    /// order; the index and table fields are not compared. 0 for null.
    virtual BOOL IsEqual(const COctaveManagerEx* pOther) const;
    /// Copies the inherited fields and the bands. Null, or this manager
    /// itself, changes nothing.
    virtual void Copy(const COctaveManagerEx* pOther);
    virtual COctaveManagerEx& operator=(const COctaveManagerEx& other);
    virtual bool operator==(const COctaveManagerEx& other) const;
    virtual bool operator!=(const COctaveManagerEx& other) const;

private:
    /// The inherited fields a copy of `pSource`'s bands starts from.
    static COctaveManager BaseFrom(const COctaveManager* pSource);
    void CopyBandsOf(const COctaveManager* pSource);

    CFreqInfoList* m_pFreqInfoList;
};
