#pragma once
// The sheet "Consistency" of the validity workbook: maps over pairs × bands
// of the validity groups (reciprocity, model minus measured, modal counts),
// each with a live colour scale, and the calibration table of
// Calibration.h (docs/checks.md).
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "checker/checks/Export.h"
#include "platform/core/CString.h"

class CTrovCheckerCore;
class CExcelDriver;
class CDAQDataProxy;
class CMultiERProxy;
class CStringList;
class CVibrixDriver;
class IProgress;

/// The energy ratios a validity run reads from the host, each asked once:
/// the check's tables read them through here, and the sheet "Consistency"
/// takes the same ratios from here rather than from the host again. Nothing
/// in a validity run changes the host's data. Host errors propagate.
class CHECKER_CHECKS_API CValidityReads {
public:
    CValidityReads();
    ~CValidityReads();
    CValidityReads(const CValidityReads&) = delete;
    CValidityReads& operator=(const CValidityReads&) = delete;

    /// As CDAQDataProxy::GetExpEnergyRatio of `data`, kept per direction.
    BOOL Measured(CDAQDataProxy& data, const CString& from, const CString& to,
                  std::vector<double>& out);
    /// The host's model over the system `names` ("CalcMultiExpERs"), asked
    /// once per system; null when the host computes none. `system` gets the
    /// key of the system for ModelRatio. Owned here.
    CMultiERProxy* Model(CVibrixDriver& host, const CStringList& names, CString& system);
    /// ER(from → to) of `model` in the bands first..last into `out` (index
    /// = band; bands below `first` undefined); FALSE when the model has no
    /// such pair. Read whole where `host` allows it and the host offers
    /// "GetAllValues", else band by band; kept under `system` when that is
    /// not empty.
    BOOL ModelRatio(CVibrixDriver& host, CMultiERProxy& model, const CString& system,
                    const CString& from, const CString& to, int first, int last,
                    std::vector<double>& out);

private:
    using Pair = std::pair<std::string, std::string>;
    struct Kept {
        bool found = false;
        int first = 0, last = -1; ///< the bands read
        std::vector<double> values;
    };
    std::map<Pair, std::pair<bool, std::vector<double>>> m_measured;
    std::map<std::string, std::unique_ptr<CMultiERProxy>> m_models; ///< null: none
    std::map<std::tuple<std::string, std::string, std::string>, Kept> m_ratios;
};

/// Cell A1 of the sheet: how a rerun knows the sheet is ours.
constexpr const char* kConsistencyMarker = "TrovChecker: consistency of the measured data";

/// What the sheet could not show, for the record of the run.
struct CConsistencySummary {
    CString sheet;              ///< the name the sheet was written under
    bool densityOffered = true; ///< false: the host lacks "GetModalDensity"
    /// Empty when every modal density was known; else one sentence naming
    /// what was left out (the modal-count rows, the calibration) and why.
    CString densityNote;
    std::vector<CString> suspects;        ///< subsystems with |offset| > 3 dB
    std::vector<double> suspectOffsetsDb; ///< their offsets (dB), in the same order
};

/// The width Δf (Hz) of each band: for centres a one-third octave or an
/// octave apart (within 3 %, so that nominal centres count), the exact
/// width f·(2^(k/2) − 2^(−k/2)), k = 1/3 or 1; otherwise edges at the
/// geometric means of neighbouring centres, the outer ones mirrored. One
/// band alone is taken as a one-third octave.
CHECKER_CHECKS_API std::vector<double> BandWidths(const std::vector<double>& centres);

/// Writes the sheet into the spreadsheet's current workbook from the
/// document's validity groups over the bands firstBand..lastBand (positions
/// in the document's band list), reading the host through `core` and
/// `reads` (null: reads of its own), where the validity check left the
/// ratios it read. FALSE when `progress` (may be null) was cancelled. Host
/// and spreadsheet failures propagate.
CHECKER_CHECKS_API BOOL WriteConsistencySheet(CTrovCheckerCore& core, int firstBand, int lastBand,
                                              IProgress* progress, CConsistencySummary& summary,
                                              CValidityReads* reads = nullptr);
