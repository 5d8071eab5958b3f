/*
 * Writes the "Consistency" result sheet in four sections: reciprocity of measured energy-ratio
 * pairs, model minus measured ratios, modal counts, and per-subsystem calibration offsets.
 * WriteConsistencySheet builds a CConsistencyWriter, whose Write opens the sheet, reads modal
 * densities once and then runs the sections in that order. Cells go through m_out and are flushed
 * only at the end of a completed run. CValidityReads caches the host's measured ratios, model
 * systems and model ratios, so a caller that passes its own instance shares those reads with the
 * check.
 */
#include "checker/checks/ConsistencySheet.h"
#include "checker/checks/Decibel.h"
#include "checker/checks/ResultSheets.h"
#include "checker/spreadsheet/SheetWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "checker/checks/Calibration.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/host/CVibrixDriver.h"
#include "checker/host/HostProxies.h"
#include "platform/automation/OleAuto.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/UiServices.h"

namespace {

// Band k goes to column kFirstBandColumn + k − m_first: with m_first 5, band 7 lands in column F
// (6).
constexpr int kFirstBandColumn = 4; // D: columns A..C name the row
// A calibration offset whose magnitude exceeds this many dB is marked "yes" and recorded in the
// summary.
constexpr double kSuspectDb = 3.0;

// Colour-scale stops (0xRRGGBB).
constexpr long kGreen = 0x63BE7B, kYellow = 0xFFEB84, kRed = 0xF8696B, kBlue = 0x5A8AC6,
               kWhite = 0xFCFCFF;

std::vector<CString> NamesOf(const CStringList& list) {
    std::vector<CString> names;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        names.push_back(list.GetNext(pos));
    return names;
}

// %.17g gives enough digits for the cell's text to read back as the same double.
CString Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return CString(text);
}

/// One run of the sheet: the document, the drivers and the next free row.
class CConsistencyWriter {
public:
    // strtod skips leading spaces, so padded frequency labels still parse. Labels and centres are
    // indexed by the document's band number.
    CConsistencyWriter(CTrovCheckerCore& core, int firstBand, int lastBand, IProgress* progress,
                       CValidityReads& reads)
        : m_core(core), m_excel(core.Excel()), m_out(m_excel), m_host(core.Host()), m_reads(reads),
          m_first(firstBand), m_last(lastBand), m_progress(progress) {
        for (const CString& label : NamesOf(core.GetDocument().m_freqList)) {
            m_labels.push_back(label);
            m_centres.push_back(std::strtod(label.GetString(), nullptr));
        }
        const CTrovValidationSetting& s = core.GetDocument().GetValidationSetting();
        m_groups = {{"Front", NamesOf(s.m_frontList)},
                    {"Rear", NamesOf(s.m_rearList)},
                    {"Center", NamesOf(s.m_centerList)}};
    }

    BOOL Write(CConsistencySummary& summary);

private:
    // A null progress never cancels.
    bool Cancelled() const { return m_progress && m_progress->IsCancelled(); }
    void Text(int row, int column, const CString& text) {
        m_out.Text(row, column, text.GetString());
    }
    // Non-finite values leave the cell empty, which the sheet's header note explains.
    void Value(int row, int column, double value, const char* format) {
        if (!std::isfinite(value))
            return;
        m_out.Text(row, column, Number(value).GetString());
        m_out.NumberFormat(row, column, format);
    }
    void BandHeader(int row) {
        for (int k = m_first; k <= m_last; ++k)
            Text(row, kFirstBandColumn + k - m_first, TrimmedLabel(k) + "Hz");
    }
    CString TrimmedLabel(int band) const {
        CString t = m_labels[std::size_t(band)];
        t.TrimLeft(' ');
        return t;
    }
    // Skipped when the spreadsheet lacks colour scales or when the section wrote no rows (lastRow
    // < firstRow).
    void Scale(int firstRow, int lastRow, const CExcelDriver::ColorStop& low,
               const CExcelDriver::ColorStop& mid, const CExcelDriver::ColorStop& high) {
        if (lastRow < firstRow || !m_scales)
            return;
        m_excel.AddColorScale(firstRow, kFirstBandColumn, lastRow,
                              kFirstBandColumn + m_last - m_first, low, &mid, high);
    }

    bool Reciprocity(CDAQDataProxy& data);
    bool Comparison(CDAQDataProxy& data);
    void ModalCounts(CConsistencySummary& summary);
    void Calibration(CDAQDataProxy& data, CConsistencySummary& summary);
    /// The names of the three groups, each once, in order.
    std::vector<CString> GroupNames() const;

    CTrovCheckerCore& m_core;
    CExcelDriver& m_excel;
    /// The cells, sent in blocks where the spreadsheet allows it.
    CSheetWriter m_out;
    CVibrixDriver& m_host;
    CValidityReads& m_reads;
    int m_first, m_last;
    IProgress* m_progress;
    std::vector<CString> m_labels;
    std::vector<double> m_centres;
    std::vector<std::pair<const char*, std::vector<CString>>> m_groups;
    /// Modal densities per subsystem name (empty: not known).
    std::vector<std::pair<CString, std::vector<double>>> m_density;
    bool m_scales = false;
    // The next free row, starting at 1 and shared by every section.
    int m_row = 1;
};

// Front, then Rear, then Center; a name in two groups keeps its first place.
std::vector<CString> CConsistencyWriter::GroupNames() const {
    std::vector<CString> names;
    for (const auto& [group, members] : m_groups)
        for (const CString& n : members)
            if (std::find(names.begin(), names.end(), n) == names.end())
                names.push_back(n);
    return names;
}

// Writes one row per unordered pair within each group. Pairs whose reading fails in either
// direction get no row.
bool CConsistencyWriter::Reciprocity(CDAQDataProxy& data) {
    Text(m_row++, 1,
         "1. Reciprocity 10·log10(ER(i→j)·ER(j→i)) [dB] of every measured pair: sound data stay "
         "below 0 dB (green), 0 dB is yellow, 6 dB and above red.");
    Text(m_row, 1, "Group");
    Text(m_row, 2, "SS1");
    Text(m_row, 3, "SS2");
    BandHeader(m_row++);
    const int top = m_row;
    std::vector<double> a, b;
    for (const auto& [group, names] : m_groups)
        for (std::size_t i = 0; i + 1 < names.size(); ++i)
            for (std::size_t j = i + 1; j < names.size(); ++j) {
                if (Cancelled())
                    return false;
                if (!m_reads.Measured(data, names[i], names[j], a) ||
                    !m_reads.Measured(data, names[j], names[i], b))
                    continue; // the check's summary names the pair
                Text(m_row, 1, group);
                Text(m_row, 2, names[i]);
                Text(m_row, 3, names[j]);
                // A band is written only when both vectors reach it and the product is positive,
                // so the dB form is never taken of zero or a negative.
                for (int k = m_first; k <= m_last; ++k)
                    if (std::size_t(k) < a.size() && std::size_t(k) < b.size() &&
                        a[std::size_t(k)] * b[std::size_t(k)] > 0)
                        Value(m_row, kFirstBandColumn + k - m_first,
                              TrovDb(a[std::size_t(k)] * b[std::size_t(k)]), "0.0");
                ++m_row;
            }
    // Green at the minimum, yellow at 0 dB, red from 6 dB.
    Scale(top, m_row - 1, {"min", 0, kGreen}, {"num", 0, kYellow}, {"num", 6, kRed});
    // Leaves a blank row between sections.
    ++m_row;
    return true;
}

// For each group of two or more names, the model is computed once for the group's name list
// (m_reads caches it by that list). Every ordered pair p ≠ q then gets a row.
bool CConsistencyWriter::Comparison(CDAQDataProxy& data) {
    Text(m_row++, 1,
         "2. Model minus measured energy ratio [dB], every ordered pair of each group: white "
         "agrees, blue where the model lies 10 dB or more below the measurement (a path the "
         "model lacks), red 10 dB or more above.");
    Text(m_row, 1, "Group");
    Text(m_row, 2, "Excited");
    Text(m_row, 3, "Response");
    BandHeader(m_row++);
    const int top = m_row;
    std::vector<double> e;
    for (const auto& [group, names] : m_groups) {
        if (names.size() < 2)
            continue;
        CStringList list;
        for (const CString& n : names)
            list.AddTail(n);
        CString system;
        CMultiERProxy* model = m_reads.Model(m_host, list, system);
        if (!model)
            continue;
        for (const CString& p : names)
            for (const CString& q : names) {
                if (p == q)
                    continue;
                if (Cancelled())
                    return false;
                std::vector<double> m;
                // The model ratio is requested only up to the last band the measurement covers, so
                // m is filled wherever the loop below reads it.
                if (!m_reads.Measured(data, p, q, e) ||
                    !m_reads.ModelRatio(m_host, *model, system, p, q, m_first,
                                        std::min(m_last, int(e.size()) - 1), m))
                    continue;
                Text(m_row, 1, group);
                Text(m_row, 2, p);
                Text(m_row, 3, q);
                for (int k = m_first; k <= m_last; ++k) {
                    if (std::size_t(k) >= e.size())
                        break;
                    const double measured = e[std::size_t(k)], modelled = m[std::size_t(k)];
                    // Both ratios must be positive for either to have a dB form.
                    if (measured > 0 && modelled > 0)
                        Value(m_row, kFirstBandColumn + k - m_first,
                              TrovDb(modelled) - TrovDb(measured), "0.0");
                }
                ++m_row;
            }
    }
    // Blue at −10 dB, white at 0, red at +10.
    Scale(top, m_row - 1, {"num", -10, kBlue}, {"num", 0, kWhite}, {"num", 10, kRed});
    ++m_row;
    return true;
}

// A count is density × band width. For a one-third octave at 100 Hz the width is about 23.2 Hz, so
// 0.05 modes/Hz gives about 1.16. Widths come from all document centres and are indexed by
// document band.
void CConsistencyWriter::ModalCounts(CConsistencySummary& summary) {
    Text(m_row++, 1,
         "3. Modal count n·Δf per band from the host model's modal density n: below 1 (red) a "
         "band holds no statistical energy, so SEA does not apply there; 10 and more is green.");
    // Without densities the note goes into both the summary and the sheet; Calibration then stops
    // early for the same reason.
    if (!summary.densityOffered) {
        summary.densityNote =
            "The host offers no modal densities (extension member GetModalDensity): the "
            "modal-count rows and the calibration table are left out.";
        Text(m_row++, 1, summary.densityNote);
        ++m_row;
        return;
    }
    Text(m_row, 1, "Subsystem");
    BandHeader(m_row++);
    const std::vector<double> widths = BandWidths(m_centres);
    const int top = m_row;
    std::vector<CString> unknown;
    for (const auto& [name, density] : m_density) {
        Text(m_row, 1, name);
        // An unknown density gets a note in column B and no band values, because the loop below
        // stops at density.size(), which is 0.
        if (density.empty()) {
            Text(m_row, 2, "no modal density in the host model");
            unknown.push_back(name);
        }
        for (int k = m_first; k <= m_last && std::size_t(k) < density.size(); ++k)
            Value(m_row, kFirstBandColumn + k - m_first,
                  density[std::size_t(k)] * widths[std::size_t(k)], "0.0");
        ++m_row;
    }
    // Builds "…for A, B: …", with a space before the first name and commas between the rest.
    if (!unknown.empty()) {
        CString note = "No modal density in the host model for";
        for (std::size_t i = 0; i < unknown.size(); ++i)
            note += (i ? ", " : " ") + unknown[i];
        note += ": their modal counts and calibration offsets are left out.";
        summary.densityNote = note;
    }
    Scale(top, m_row - 1, {"num", 0, kRed}, {"num", 1, kYellow}, {"num", 10, kGreen});
    ++m_row;
}

void CConsistencyWriter::Calibration(CDAQDataProxy& data, CConsistencySummary& summary) {
    Text(m_row++, 1, "Calibration");
    Text(m_row++, 1,
         "Experimental SEA over every subsystem of the three groups and the targets together "
         "gives absolute coupling loss factors from the measured energies per unit input power; "
         "reciprocity n_i·η_ij = n_j·η_ji then holds for sound data.");
    Text(m_row++, 1,
         "A subsystem whose channels all read k dB high shows an offset of k dB (relative to the "
         "median subsystem, 0 dB): this finds a whole subsystem's calibration, not one channel "
         "of many. \"yes\" where the offset exceeds 3 dB.");
    if (!summary.densityOffered) {
        Text(m_row++, 1, "Left out: the host offers no modal densities.");
        return;
    }

    // The system: the groups' names, then the host's targets, each once,
    // keeping those measured with every other one.
    std::vector<CString> system = GroupNames();
    // Host targets follow the group names; a target already in the groups is skipped.
    CStringList targets;
    m_host.GetTargetSubsystemList(targets);
    for (const CString& t : NamesOf(targets))
        if (std::find(system.begin(), system.end(), t) == system.end())
            system.push_back(t);
    // For example, m_first 5 and m_last 20 give 16 bands.
    const std::size_t bands = std::size_t(m_last) - std::size_t(m_first) + 1;
    std::size_t n = system.size();
    // ratio[k][i]: ER(k -> i) per band of the document; empty: not measured.
    std::vector<std::vector<std::vector<double>>> ratio(n, std::vector<std::vector<double>>(n));
    std::vector<std::vector<double>> driven(n); // E_kk per band, mean over experiments
    for (std::size_t k = 0; k < n; ++k) {
        // A measured ratio too short to reach m_last is cleared, so it counts as unmeasured below.
        for (std::size_t i = 0; i < n; ++i)
            if (i != k && m_reads.Measured(data, system[k], system[i], ratio[k][i]) &&
                ratio[k][i].size() <= std::size_t(m_last))
                ratio[k][i].clear();
        // The driven subsystem's energy: every experiment of k, through the
        // first pair measured with it.
        for (std::size_t i = 0; i < n && driven[k].empty(); ++i) {
            // The loop stops at the first partner that yields a driven energy.
            if (i == k || ratio[k][i].empty())
                continue;
            std::vector<double> sum(bands, 0.0);
            int experiments = 0;
            // Experiments are numbered from 1 until the host finds no further pair or energy. An
            // experiment whose function ends before m_last also ends the loop.
            for (int e = 1;; ++e) {
                CExpPairProxy pair;
                if (!data.GetExpPair("ER", system[k].GetString(), system[i].GetString(), e, pair))
                    break;
                CQoCOM_VecFunc energy;
                if (!pair.GetEnergy(energy))
                    break;
                // The whole function where the host offers it: the same
                // values in one call.
                std::vector<double> whole;
                // The block read takes index 0 of the pair's energy, just as the element read
                // below does, so both paths add the same values.
                if (m_host.FunctionBlocksAllowed() && energy.GetSubsystemValues(0, whole)) {
                    if (int(whole.size()) <= m_last)
                        break;
                    for (std::size_t b = 0; b < bands; ++b)
                        sum[b] += whole[std::size_t(m_first) + b];
                    ++experiments;
                    continue;
                }
                if (energy.GetDataCount() <= m_last)
                    break;
                for (std::size_t b = 0; b < bands; ++b)
                    sum[b] += energy.GetValue(m_first + int(b), 0);
                ++experiments;
            }
            // Averages over the experiments read: energies 2 and 4 give 3.
            if (experiments > 0) {
                for (double& v : sum)
                    v /= experiments;
                driven[k] = sum;
            }
        }
    }
    // Drop the subsystem with the most unmeasured pairs until every pair is
    // measured: the inverse needs the whole matrix.
    std::vector<CString> dropped;
    // Each unmeasured ordered pair counts against both ends, and a subsystem without driven energy
    // counts against all its partners. Example: with A, B, C where only C→A is unmeasured, A and C
    // each have 1 and B has 0. max_element takes the first maximum, so A is dropped and the loop
    // ends. An empty system leaves worst at end and stops.
    for (;;) {
        std::vector<int> missing(n, 0);
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t i = 0; i < n; ++i)
                if (i != k && (ratio[k][i].empty() || driven[k].empty())) {
                    ++missing[k];
                    ++missing[i];
                }
        const auto worst = std::max_element(missing.begin(), missing.end());
        if (worst == missing.end() || *worst == 0)
            break;
        // Removing index d from the names, the ratio rows and columns, and the driven energies
        // together keeps every index aligned.
        const std::size_t d = std::size_t(worst - missing.begin());
        dropped.push_back(system[d]);
        system.erase(system.begin() + std::ptrdiff_t(d));
        ratio.erase(ratio.begin() + std::ptrdiff_t(d));
        for (auto& row : ratio)
            row.erase(row.begin() + std::ptrdiff_t(d));
        driven.erase(driven.begin() + std::ptrdiff_t(d));
        --n;
    }

    // Densities come from the group cache or, for targets, from the host; a failed read leaves an
    // empty row. They are cut to the validity range, so index 0 is band m_first, matching the band
    // index of input.energy.
    CCalibrationInput input;
    for (const CString& s : system) {
        input.names.push_back(s.GetString());
        std::vector<double> density;
        for (const auto& [name, values] : m_density)
            if (name == s)
                density = values;
        if (density.empty() && !m_host.GetModalDensity(s.GetString(), density))
            density.clear();
        std::vector<double> inRange;
        for (int k = m_first; k <= m_last && std::size_t(k) < density.size(); ++k)
            inRange.push_back(density[std::size_t(k)]);
        input.modalDensity.push_back(inRange);
    }
    // e(i, k) = E_kk · ER(k→i): a driven energy of 2 J/W and a ratio of 0.1 give 0.2. driven is
    // indexed by range band b, while ratio is indexed by document band m_first + b.
    for (std::size_t b = 0; b < bands; ++b) {
        input.centres.push_back(m_centres[std::size_t(m_first) + b]);
        Eigen::MatrixXd e(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
        for (std::size_t k = 0; k < n; ++k)
            for (std::size_t i = 0; i < n; ++i)
                e(Eigen::Index(i), Eigen::Index(k)) =
                    driven[k][b] * (i == k ? 1.0 : ratio[k][i][std::size_t(m_first) + b]);
        input.energy.push_back(e);
    }
    const CCalibrationResult result = EstimateCalibration(input);

    Text(m_row, 1, "Subsystem");
    Text(m_row, 2, "Calibration offset [dB]");
    Text(m_row, 3, "Suspect");
    ++m_row;
    // A finite offset gets a value and a yes/no. A NaN gets its reason in column D, told apart by
    // whether the density row is empty.
    for (std::size_t s = 0; s < n; ++s) {
        Text(m_row, 1, system[s]);
        const double offset = result.offsetDb[s];
        if (std::isfinite(offset)) {
            Value(m_row, 2, offset, "0.00");
            // For example, −3.5 dB is suspect and −2.9 dB is not.
            const bool suspect = std::fabs(offset) > kSuspectDb;
            Text(m_row, 3, suspect ? "yes" : "no");
            if (suspect) {
                summary.suspects.push_back(system[s]);
                summary.suspectOffsetsDb.push_back(offset);
            }
        } else {
            Text(m_row, 4,
                 input.modalDensity[s].empty()
                     ? "no modal density in the host model"
                     : "in no pair with positive coupling loss factors both ways");
        }
        ++m_row;
    }
    // Subsystems removed by the drop loop are listed after the fitted ones.
    for (const CString& d : dropped) {
        Text(m_row, 1, d);
        Text(m_row, 4, "not measured with every other subsystem: left out");
        ++m_row;
    }
    if (result.groups > 1)
        Text(m_row++, 1,
             "The pairs fall into unlinked sets; each set's offsets have their own median at "
             "0 dB.");
    // The counts compare invertible bands against all bands of the validity range.
    CString used;
    used.Format("Bands used: %d of %d (a band whose energy matrix is singular is left out).",
                result.bandsUsed, int(bands));
    Text(m_row++, 1, used);
}

// Resets the summary first. Without DAQ data nothing is written and TRUE is returned. A cancel
// during the first three sections returns FALSE before Calibration and before the flush.
BOOL CConsistencyWriter::Write(CConsistencySummary& summary) {
    summary = CConsistencySummary{};
    CDAQDataProxy data;
    if (!m_host.GetDAQData(data))
        return TRUE; // the check itself has already failed on that
    summary.sheet = TrovOpenResultSheet(m_excel, "Consistency", kConsistencyMarker);
    m_scales = m_excel.OffersColorScales();
    summary.densityOffered = m_host.OffersModalDensity();
    if (summary.densityOffered)
        for (const CString& name : GroupNames()) {
            std::vector<double> density;
            m_host.GetModalDensity(name.GetString(), density);
            m_density.emplace_back(name, density);
        }
    Text(m_row++, 1, kConsistencyMarker);
    CString range;
    range.Format("Validity range %s–%s Hz; empty cells: no value (not measured, no model path or "
                 "a ratio without a dB form).",
                 TrimmedLabel(m_first).GetString(), TrimmedLabel(m_last).GetString());
    Text(m_row++, 1, range);
    if (!m_scales)
        Text(m_row++, 1, "This spreadsheet has no colour scales: the maps are not coloured.");
    ++m_row;
    // Short-circuits: Comparison does not run after a cancelled Reciprocity.
    if (!Reciprocity(data) || !Comparison(data))
        return FALSE;
    ModalCounts(summary);
    if (Cancelled())
        return FALSE;
    Calibration(data, summary);
    m_out.Flush();
    return TRUE;
}

} // namespace

// Tries one-third octaves, then octaves. A step fits when each neighbour ratio is within 3 % of
// 2^fraction: 125/100 = 1.25 is 0.8 % below 2^(1/3). A fitting series uses f·(2^(fraction/2) −
// 2^(−fraction/2)), about 0.232·f for thirds and 0.707·f for octaves. Otherwise the edges are
// geometric midpoints, with the outer edges mirrored: centres 100, 200, 300 give band 0 the edges
// 70.7 and 141.4. An empty list returns empty.
std::vector<double> BandWidths(const std::vector<double>& centres) {
    const std::size_t n = centres.size();
    // Nominal centres (125, 160, 200 Hz) stand for exact fractions of an
    // octave; their rounding would put the edges a few per cent off.
    for (const double fraction : {1.0 / 3, 1.0}) {
        const double step = std::pow(2.0, fraction);
        bool fits = n > 1;
        for (std::size_t b = 1; b < n && fits; ++b)
            fits = std::fabs(centres[b] / centres[b - 1] / step - 1) < 0.03;
        if (n == 1 && fraction < 1)
            fits = true; // one band alone: taken as a one-third octave
        if (!fits)
            continue;
        std::vector<double> widths;
        widths.reserve(centres.size());
        for (double f : centres)
            widths.push_back(f * (std::pow(2.0, fraction / 2) - std::pow(2.0, -fraction / 2)));
        return widths;
    }
    std::vector<double> widths(n);
    for (std::size_t b = 0; b < n; ++b) {
        const double below = b > 0 ? std::sqrt(centres[b - 1] * centres[b])
                                   : centres[0] * centres[0] / std::sqrt(centres[0] * centres[1]);
        const double above = b + 1 < n
                                 ? std::sqrt(centres[b] * centres[b + 1])
                                 : centres[b] * centres[b] / std::sqrt(centres[b - 1] * centres[b]);
        widths[b] = above - below;
    }
    return widths;
}

// With null reads, a local cache serves this call only.
BOOL WriteConsistencySheet(CTrovCheckerCore& core, int firstBand, int lastBand, IProgress* progress,
                           CConsistencySummary& summary, CValidityReads* reads) {
    CValidityReads own;
    CConsistencyWriter writer(core, firstBand, lastBand, progress, reads ? *reads : own);
    return writer.Write(summary);
}

// ---------------------------------------------------------------------------
// CValidityReads

CValidityReads::CValidityReads() = default;
CValidityReads::~CValidityReads() = default;

// Caches each ordered pair with its found flag, so a failed read is also kept and not retried.
// Later calls copy the cached values.
BOOL CValidityReads::Measured(CDAQDataProxy& data, const CString& from, const CString& to,
                              std::vector<double>& out) {
    const Pair key{from.str(), to.str()};
    auto it = m_measured.find(key);
    if (it == m_measured.end()) {
        std::vector<double> values;
        const bool found = data.GetExpEnergyRatio(from.GetString(), to.GetString(), values);
        it = m_measured.emplace(key, std::make_pair(found, std::move(values))).first;
    }
    out = it->second.second;
    return it->second.first;
}

// The key is the names each followed by a newline, and `system` receives that key. A failed host
// calculation is cached as null and returned as null. The returned pointer is owned by the cache.
CMultiERProxy* CValidityReads::Model(CVibrixDriver& host, const CStringList& names,
                                     CString& system) {
    std::string key;
    for (POSITION pos = names.GetHeadPosition(); pos;)
        key += names.GetNext(pos).str() + '\n';
    system = key.c_str();
    auto it = m_models.find(key);
    if (it == m_models.end()) {
        auto model = std::make_unique<CMultiERProxy>();
        if (!host.CalcMultiExpERs(names, *model))
            model.reset();
        it = m_models.emplace(key, std::move(model)).first;
    }
    return it->second.get();
}

// Reuses a cached entry for (system, from, to) when it was not found or when its range covers
// [first, last]; otherwise it rereads and replaces the entry. An empty system bypasses the cache.
BOOL CValidityReads::ModelRatio(CVibrixDriver& host, CMultiERProxy& model, const CString& system,
                                const CString& from, const CString& to, int first, int last,
                                std::vector<double>& out) {
    const auto key = std::make_tuple(system.str(), from.str(), to.str());
    if (!system.IsEmpty())
        if (auto it = m_ratios.find(key);
            it != m_ratios.end() &&
            (!it->second.found || (it->second.first <= first && it->second.last >= last))) {
            out = it->second.values;
            return it->second.found;
        }
    Kept kept;
    CQoCOM_Func m;
    kept.found = model.GetEnergyRatio(from.GetString(), to.GetString(), m);
    if (kept.found && last >= first) {
        std::vector<double> whole;
        // The block read keeps the whole function, so later calls over any range within it reuse
        // it.
        if (host.FunctionBlocksAllowed() && m.GetAllValues(whole) && int(whole.size()) > last) {
            kept.values = std::move(whole);
            kept.first = 0;
            kept.last = int(kept.values.size()) - 1;
        } else {
            // An element read fills only [first, last]: first 5 and last 20 give 21 entries, with
            // 0–4 left NaN.
            kept.values.assign(std::size_t(last) + 1, std::nan(""));
            for (int k = first; k <= last; ++k)
                kept.values[std::size_t(k)] = m.GetValue(k);
            kept.first = first;
            kept.last = last;
        }
    }
    out = kept.values;
    const bool found = kept.found;
    if (!system.IsEmpty())
        m_ratios[key] = std::move(kept);
    return found;
}
