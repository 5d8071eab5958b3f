#pragma once
#include "calcbase/Export.h"
#include "platform/core/CObject.h"
#include "platform/core/Types.h"

class CArchive;

/// One frequency band: centre, lower and upper frequency in Hz and the domain
/// type of the band set it belongs to (0 one-third octave, 1 octave, 3 user
/// defined; 255 when unset).
///
/// The lower edge belongs to the band and the upper edge to the next one, so
/// adjacent bands that share an edge never both contain a frequency.
///
/// Archive form (no class tag; the owner calls `Serialize` directly): a
/// version byte 0 (ignored on loading), the centre, lower and upper frequency
/// as 8-byte doubles and the domain type as one byte, 26 bytes in all.
///
/// The virtual functions are declared in the order the band classes of the
/// other libraries expect; keep it.
class CALCBASE_API CFreqInfo : public CObject {
    DECLARE_SERIAL(CFreqInfo)

public:
    /// Frequencies 0 and domain type 255 (unset).
    CFreqInfo();
    CFreqInfo(double dCenterFreq, double dLowerFreq, double dUpperFreq, unsigned char byDomainType);
    CFreqInfo(const CFreqInfo& other);
    ~CFreqInfo() override;

    virtual double GetCenterFreq() const;
    virtual double GetLowerFreq() const;
    virtual double GetUpperFreq() const;
    virtual unsigned char GetDomainType() const;
    /// Upper minus lower frequency truncated toward zero. A width outside the
    /// range of int saturates at INT_MIN or INT_MAX, and a NaN gives 0, so a
    /// band read from a damaged file cannot overflow the conversion.
    virtual int GetBandWidth() const;
    virtual void SetCenterFreq(double dFreq);
    virtual void SetLowerFreq(double dFreq);
    virtual void SetUpperFreq(double dFreq);
    virtual void SetDomainType(unsigned char byDomainType);
    /// 1 when lower <= f < upper, else 0.
    virtual BOOL IsContains(double dFreq) const;
    /// 1 when the three frequencies are exactly equal and the domain types
    /// match; 0 for a null `pOther`.
    virtual BOOL IsEqual(const CFreqInfo* pOther) const;
    /// Copies the three frequencies and the domain type; null copies nothing.
    virtual void Copy(const CFreqInfo* pOther);
    virtual CFreqInfo& operator=(const CFreqInfo& other);
    virtual bool operator==(const CFreqInfo& other) const;
    virtual bool operator!=(const CFreqInfo& other) const;

    /// Throws CArchiveException when loading runs out of bytes.
    void Serialize(CArchive& ar) override;

private:
    double m_dCenterFreq;
    double m_dLowerFreq;
    double m_dUpperFreq;
    unsigned char m_byDomainType;
};

// The friend extractor of DECLARE_SERIAL is not covered by the class's
// visibility; this declaration exports it from the library.
CALCBASE_API CArchive& operator>>(CArchive& ar, CFreqInfo*& pOb);
