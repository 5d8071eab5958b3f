#pragma once
// Automation classes made the way a host application makes its own: real
// elemcore objects that arrive with bands, subsystems and connections,
// which elemcore's automation interfaces alone cannot give an object made
// by name. Served out of process by elemcore_e2e_server (and the benchmark)
// under test names:
//   "EndToEnd.MatFunc"         CBandedMatFunc
//   "EndToEnd.Data"            CConnectedData
//   "EndToEnd.SubsystemTable"  CQoSubsystemTable
#include "elemcore/data/CQoData.h"
#include "elemcore/data/CQoUnfixMatFunc.h"

/// A matrix function of kBands bands over kRows row subsystems "R0", "R1",
/// ... and kCols column subsystems "C0", ...; value[band][row][col] is
/// Pattern(band, row, col), so a reader can tell the indices apart.
class CBandedMatFunc : public CQoUnfixMatFunc {
    DECLARE_DYNCREATE(CBandedMatFunc)
public:
    static constexpr unsigned kBands = 31;
    static constexpr unsigned kRows = 7;
    static constexpr unsigned kCols = 5;
    static double Pattern(unsigned band, unsigned row, unsigned col) {
        return band * 1e4 + row * 1e2 + col;
    }

    CBandedMatFunc();
};

/// A data set over the one-third-octave bands from 100 Hz to 8 kHz whose
/// connection info, once created, links each subsystem of the table with
/// its neighbours in the table's order, in every band.
class CConnectedData : public CQoData {
    DECLARE_DYNCREATE(CConnectedData)
public:
    CConnectedData();
    int UpdateConnectionInfo() override;
};
