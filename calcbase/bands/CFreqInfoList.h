#pragma once
#include "calcbase/Export.h"
#include "calcbase/bands/CFreqInfo.h"
#include "platform/core/CArray.h"

class CArchive;

/// An ordered list of bands held by value.
///
/// Positions are 0-based. The positional readers do not throw: a position
/// outside 0..count-1 reads as a default band (frequencies 0, domain type
/// 255, bandwidth 0). Lookups by frequency compare exactly and return the
/// first match or -1.
///
/// Archive form (no class tag): a version byte 0 (ignored on loading), the
/// band count as a 4-byte int, then each band's 26-byte record in list order.
///
/// The class has no runtime class record of its own. The virtual functions
/// are declared in the order the other libraries expect; keep it.
class CALCBASE_API CFreqInfoList : public CArray<CFreqInfo, const CFreqInfo&> {
public:
    CFreqInfoList();
    CFreqInfoList(const CFreqInfoList& other);
    ~CFreqInfoList() override;

    virtual double GetCenterFreq(int i) const;
    virtual double GetLowerFreq(int i) const;
    virtual double GetUpperFreq(int i) const;
    virtual unsigned char GetDomainType(int i) const;
    /// The band's integer bandwidth (see CFreqInfo::GetBandWidth).
    virtual int GetBandWidth(int i) const;
    virtual int GetIndexOfCenterFreq(double dFreq) const;
    virtual int GetIndexOfLowerFreq(double dFreq) const;
    virtual int GetIndexOfUpperFreq(double dFreq) const;
    /// The first band whose IsContains(f) holds; at a shared edge that is the
    /// band above the edge.
    virtual int GetIndexOfContains(double dFreq) const;
    /// 1 when both lists hold equal bands in the same order (two empty lists
    /// are equal); 0 for a null `pOther`.
    virtual BOOL IsEqual(const CFreqInfoList* pOther) const;
    /// Replaces the contents by copies of `pOther`'s bands. Null, or this list
    /// itself, leaves the list as it is.
    virtual void Copy(const CFreqInfoList* pOther);
    virtual CFreqInfoList& operator=(const CFreqInfoList& other);
    virtual bool operator==(const CFreqInfoList& other) const;
    virtual bool operator!=(const CFreqInfoList& other) const;
    /// Orders by centre frequency. Bands with equal centres are never
    /// exchanged with each other, though the exchanges around them may still
    /// change their relative order.
    virtual void SortAsc();
    virtual void SortDesc();

    /// On loading the list is resized to the stored count, keeping no band
    /// of its own beyond it. Throws CArchiveException for a negative count, or
    /// a count whose records the archive does not hold, before allocating.
    void Serialize(CArchive& ar) override;

private:
    /// Band i by value, or a default band outside the list.
    CFreqInfo At(int i) const;
    void ExchangeSort(bool bAscending);
};
