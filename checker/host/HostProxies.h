#pragma once
// Proxies of the data objects the host hands out (see CQoCOMObject for
// binding, out proxies and errors).
#include <vector>

#include "checker/host/Export.h"

#include "elemcore/proxies/CQoCOM_Data.h"
#include "elemcore/proxies/CQoCOM_Func.h"
#include "elemcore/proxies/CQoCOM_MElement.h"
#include "elemcore/proxies/CQoCOM_MatFunc.h"
#include "elemcore/proxies/CQoCOM_VecFunc.h"
#include "platform/core/CString.h"

class CExpPairProxy;
class COleVariant;

/// The values of a one-dimensional array of doubles a host member answered,
/// in order, into `out`. FALSE (and `out` empty) when `result` is no such
/// array. An element that cannot be read throws COleException: skipping it
/// would move every later band to the wrong index.
CHECKER_HOST_API BOOL HostDoubleArray(const COleVariant& result, std::vector<double>& out);

/// Model energy ratios of a system of subsystems ("CalcMultiExpERs").
class CHECKER_HOST_API CMultiERProxy : public CQoCOM_Data {
public:
    /// The band function of ER(from -> to); FALSE (out untouched) for a
    /// name outside the system.
    BOOL GetEnergyRatio(const char* from, const char* to, CQoCOM_Func& out);
};

/// The host's measured data ("DAQData"); also an element whose children are
/// the entries "[A]".
class CHECKER_HOST_API CDAQDataProxy : public CQoCOM_Data {
public:
    /// The pair of experiment `expNo` with `subsystem` excited and `target`
    /// responding; `kind` is "ER". FALSE (out untouched) when the host
    /// answers with no object.
    BOOL GetExpPair(const char* kind, const char* subsystem, const char* target, int expNo,
                    CExpPairProxy& out);
    /// Empties `out`, then appends the per-band mean energy ratio E_to /
    /// E_from over the experiments; FALSE when the host answers with no
    /// array of doubles. An element that cannot be read throws
    /// COleException (and `out` is empty).
    BOOL GetExpEnergyRatio(const char* from, const char* to, std::vector<double>& out);
};

/// An entry "[A]" of the measured data.
class CHECKER_HOST_API CExpEntryProxy : public CQoCOM_MElement {
public:
    CString GetSubsystem(int index);
};

/// A measured pair (A, B, n): "Subsystem"(0) A, (1) B.
class CHECKER_HOST_API CExpPairProxy : public CQoCOM_MElement {
public:
    CString GetSubsystem(int index);
    /// Energies of A (0) and B (1) per band.
    BOOL GetEnergy(CQoCOM_VecFunc& out);
    /// E_B / E_A per band at subsystem 0; writable.
    BOOL GetEnergyRatioFunc(CQoCOM_VecFunc& out);
    /// Transfer values: rows A's points, columns A's then B's points.
    BOOL GetVelocity(CQoCOM_MatFunc& out);
};
