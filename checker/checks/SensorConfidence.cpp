// The sheet "Confidence" of the sensor workbook: CSensorCheck's bootstrap
// over the evaluation targets' local points (Bootstrap.h).
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>

#include "checker/checks/Bootstrap.h"
#include "checker/checks/ConsistencySheet.h"
#include "checker/checks/Decibel.h"
#include "checker/checks/ResultSheets.h"
#include "checker/checks/SensorCheck.h"
#include "checker/core/TrovCheckerCore.h"
#include "checker/document/TrovSettings.h"
#include "checker/spreadsheet/SheetWriter.h"

namespace {

constexpr double kUndefined = std::numeric_limits<double>::quiet_NaN();

// 17 significant digits let any double read back unchanged, so a cell's text parses to exactly the
// computed value.
CString Number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return CString(text);
}

/// Sum of the defined values of `perBand` over lo..hi; NaN when none is.
double RangeSum(const std::vector<double>& perBand, int lo, int hi) {
    // Starts undefined so a range with no defined band stays NaN; the first defined band replaces
    // it, e.g. {NaN, 2, 3} over 0..2 gives 5. Bands past the vector's end are ignored.
    double sum = kUndefined;
    for (int b = lo; b <= hi && b < int(perBand.size()); ++b)
        if (SensorIsDefined(perBand[std::size_t(b)]))
            sum = SensorIsDefined(sum) ? sum + perBand[std::size_t(b)] : perBand[std::size_t(b)];
    return sum;
}

/// The 5 % and 95 % quantiles of the defined values, when at least half of
/// the replicates gave one.
std::pair<double, double> Interval(const std::vector<double>& values) {
    std::vector<double> defined;
    for (double v : values)
        if (SensorIsDefined(v))
            defined.push_back(v);
    // With 1000 replicates, 499 defined values give no interval (998 < 1000) while 500 do; an
    // empty input also ends here.
    if (2 * defined.size() < values.size() || defined.empty())
        return {kUndefined, kUndefined};
    return {Quantile(defined, 0.05), Quantile(defined, 0.95)};
}

} // namespace

void CSensorCheck::WriteConfidence(CString& sheet, int& row) {
    // Both tables need the first target's ER and energy; without them nothing is written and `row`
    // is unchanged.
    if (!m_target1ER || !m_target1Energy)
        return;
    // Gathered and sent in blocks where the spreadsheet allows it; the
    // sheet is current from the first cell to the last.
    CSheetWriter out(m_excel);
    // Both lambdas write through this CSheetWriter; the vector named `out` inside the first
    // table's loop only shadows the name there.
    const auto cell = [&](int r, int c, const CString& text) { out.Text(r, c, text.GetString()); };
    const auto value = [&](int r, int c, double v, const char* format) {
        if (!SensorIsDefined(v))
            return;
        out.Text(r, c, Number(v).GetString());
        out.NumberFormat(r, c, format);
    };
    // An empty name means no result sheet exists yet: one is opened and headed with the marker, an
    // explanation and a blank row.
    if (sheet.IsEmpty()) {
        sheet = TrovOpenResultSheet(m_excel, "Confidence", kConfidenceMarker);
        cell(row++, 1, kConfidenceMarker);
        cell(row++, 1,
             "90 % intervals from a bootstrap over each evaluation target's local points: "
             "1000 resamples of its points with replacement (fixed seed, so a rerun gives the "
             "same bounds), the check's energy and IE*ER recomputed from each, their 5 % and "
             "95 % quantiles. Energies in dB re 1 J per unit input power, as the host stores "
             "them.");
        ++row;
    } else {
        // The add-in's macros draw on the active sheet.
        m_excel.ActivateSheet(sheet.GetString());
    }

    // One set of replicates serves both tables: the weights of each
    // resample are carried through every estimate.
    std::vector<int> pool;
    // Only points with a positive code (1 or 2) can be drawn, and indices stop at both the point
    // count and the code list's length.
    for (int k = 0; k < m_nTargetPoints && k < int(m_codes.size()); ++k)
        if (m_codes[std::size_t(k)] > 0)
            pool.push_back(k);
    // The fixed seed and drawing every replicate before either table keep the bounds repeatable;
    // any change in how many numbers `rng` yields before or during this loop shifts every bound.
    std::mt19937 rng(kBootstrapSeed);
    std::vector<std::vector<int>> weights;
    weights.reserve(std::size_t(kBootstrapReplicates));
    for (int r = 0; r < kBootstrapReplicates; ++r)
        weights.push_back(BootstrapWeights(m_nTargetPoints, pool, rng));

    cell(row++, 1, "Setting \"" + m_setting.m_strSheetName + "\": evaluation-target energies");
    const char* header1[] = {"Subsystem",   "Band",           "Points",
                             "Energy [dB]", "Lower 90% [dB]", "Upper 90% [dB]"};
    for (int c = 0; c < 6; ++c)
        cell(row, c + 1, header1[c]);
    ++row;
    for (const CTargetEnergy* target : {m_target1Energy.get(), m_target2Energy.get()}) {
        if (!target)
            continue;
        std::vector<double> energy;
        // The point estimate uses the unresampled codes; the replicates below use each resample's
        // weights.
        target->ComputeEnergy(m_codes, energy);
        int points = 0;
        // Counts only code-1 points, the ones ComputeEnergy averages over.
        for (int j = 0; j < target->m_nResponsePoints && j < int(m_codes.size()); ++j)
            points += m_codes[std::size_t(j)] == 1;
        std::vector<std::vector<double>> replicate(static_cast<std::size_t>(m_nBands));
        std::vector<double> out;
        for (const auto& w : weights) {
            WeightedEnergy(*target, m_codes, w, out);
            for (int b = m_lo; b <= m_hi; ++b)
                replicate[std::size_t(b)].push_back(TrovDb(out[std::size_t(b)]));
        }
        for (int b = m_lo; b <= m_hi; ++b) {
            CString band = m_bandLabels[std::size_t(b)];
            band.TrimLeft(' ');
            cell(row, 1, target->m_strName);
            cell(row, 2, band);
            value(row, 3, points, "0");
            value(row, 4, TrovDb(energy[std::size_t(b)]), "0.00");
            const auto [lower, upper] = Interval(replicate[std::size_t(b)]);
            value(row, 5, lower, "0.00");
            value(row, 6, upper, "0.00");
            ++row;
        }
    }
    ++row;

    cell(row++, 1,
         "Setting \"" + m_setting.m_strSheetName +
             "\": estimated target energy IE*ER over the evaluation range at each local-point "
             "removal step, beside the measured EXP");
    const char* header2[] = {"Step",           "Points",         "IE*ER [dB]",
                             "Lower 90% [dB]", "Upper 90% [dB]", "EXP [dB]"};
    for (int c = 0; c < 6; ++c)
        cell(row, c + 1, header2[c]);
    ++row;
    std::vector<double> measured(static_cast<std::size_t>(m_nBands));
    // m_exp is in dB; converting to linear power lets bands add (60 dB becomes 1e6) before TrovDb
    // converts back.
    for (int b = 0; b < m_nBands; ++b)
        measured[std::size_t(b)] = std::pow(10.0, m_exp[std::size_t(b)] / 10);
    const double exp = TrovDb(RangeSum(measured, m_lo, m_hi));
    const int first = row;
    std::vector<double> energy, er;
    for (std::size_t s = 0; s < m_stepSets.size(); ++s) {
        const std::vector<int>& set = m_stepSets[s];
        const double estimate = TrovDb(RangeSum(PredictPass1(set, int(s), -1), m_lo, m_hi));
        std::vector<double> replicate;
        for (const auto& w : weights) {
            // Starts undefined per band, so a band with no defined product stays NaN and drops out
            // of RangeSum.
            std::vector<double> total(std::size_t(m_nBands), kUndefined);
            const auto add = [&](const std::vector<double>& a, const std::vector<double>& b) {
                for (int k = m_lo; k <= m_hi; ++k) {
                    const double term = a[std::size_t(k)] * b[std::size_t(k)];
                    if (!SensorIsDefined(term))
                        continue;
                    double& sum = total[std::size_t(k)];
                    sum = SensorIsDefined(sum) ? sum + term : term;
                }
            };
            // Flank terms carry no resample weights, so they add the same amount to every
            // replicate.
            for (std::size_t f = 0; f < m_flankER.size(); ++f)
                add(m_flankEnergy[f]->m_energy, m_flankER[f]->m_er);
            // Only the evaluation targets take the weights, restricted to this step's point set.
            WeightedEnergy(*m_target1Energy, set, w, energy);
            WeightedER(*m_target1ER, set, w, er);
            add(energy, er);
            if (m_target2ER && m_target2Energy) {
                WeightedEnergy(*m_target2Energy, set, w, energy);
                WeightedER(*m_target2ER, set, w, er);
                add(energy, er);
            }
            replicate.push_back(TrovDb(RangeSum(total, m_lo, m_hi)));
        }
        int points = 0;
        for (int v : set)
            points += v > 0;
        value(row, 1, double(s + 1), "0");
        value(row, 2, points, "0");
        value(row, 3, estimate, "0.00");
        const auto [lower, upper] = Interval(replicate);
        value(row, 4, lower, "0.00");
        value(row, 5, upper, "0.00");
        value(row, 6, exp, "0.00");
        ++row;
    }
    // Sends the buffered cells before the macro runs, since the macro reads the table from the
    // sheet.
    out.Flush();
    if (row > first) {
        m_excel.ActivateSheet(sheet.GetString());
        // The macro gets the first data row and the row count; with no step sets there is no
        // chart.
        COleVariant args[2] = {COleVariant(long(first)), COleVariant(long(row - first))};
        m_excel.RunMacro("'Trov.xla'!PlotConfidenceTable", args, 2);
        row += 18; // the chart sits below the table
    }
    ++row;
}
