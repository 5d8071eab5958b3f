#pragma once
// The sheet "Consistency" of the validity workbook: maps over pairs × bands
// of the validity groups (reciprocity, model minus measured, modal counts),
// each with a live colour scale, and the calibration table of
// Calibration.h (docs/checks.md).
#include <vector>

#include "checker/checks/Export.h"
#include "platform/core/CString.h"

class CTrovCheckerCore;
class CExcelDriver;
class IProgress;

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
/// in the document's band list), reading the host through `core`. FALSE
/// when `progress` (may be null) was cancelled. Host and spreadsheet
/// failures propagate.
CHECKER_CHECKS_API BOOL WriteConsistencySheet(CTrovCheckerCore& core, int firstBand, int lastBand,
                                              IProgress* progress, CConsistencySummary& summary);
