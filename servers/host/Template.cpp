/*
 * Builds a synthetic Project whose subsystems, junctions, experiments, energies and transfer
 * values agree with one another, so it imports unchanged. Panels sit in a row, each joined to its
 * neighbours and to a cabin cavity listed after them. Each panel is excited once, with the cabin
 * and its neighbours as responses. Energies per watt fall as 1/f, and every transfer value is
 * derived back from the energy it must reproduce.
 */
#include "servers/host/Template.h"

#include <cmath>
#include <string>

namespace vibrix {

Project MakeTemplate(int panels, int points, int mics) {
    constexpr double kRhoC2 = 1.21 * 343.0 * 343.0; // ρc², Pa
    Project p;
    p.bands.type = BandType::octave;
    p.bands.start = 125.0;
    p.bands.end = 4000.0;
    for (int i = 0; i < panels; ++i)
        p.subsystems.push_back({"Panel" + std::to_string(i + 1), false, 6.0 + 2.0 * i});
    const int cabin = panels;
    p.subsystems.push_back({"Cabin", true, 3.2});
    for (int i = 0; i < panels; ++i) {
        p.junctions.emplace_back(i, cabin);
        if (i + 1 < panels)
            p.junctions.emplace_back(i, i + 1);
    }
    p.targets = {cabin};
    p.mainTarget = cabin;
    // inputs[0] gets the first panel, inputs[1] the last when there are two or more, and inputs[3]
    // every panel.
    p.inputs[0] = {0};
    if (panels > 1)
        p.inputs[1] = {panels - 1};
    for (int i = 0; i < panels; ++i)
        p.inputs[3].push_back(i);

    const std::vector<double> centres = p.BandCentres();
    auto energy = [&](double ratio, std::vector<double>& out) {
        out.clear();
        // Example: ratio 1 gives 8e-4 at 125 Hz and 1e-4 at 1000 Hz; a cabin ratio of 0.02 at 1000
        // Hz gives 2e-6.
        for (double f : centres)
            out.push_back(1e-4 * (1000.0 / f) * ratio); // J per W of input power
    };
    auto transfer = [&](int s, double e) {
        const Subsystem& sub = p.subsystems[std::size_t(s)];
        // Inverts the energy relation: panel 1 (size 6) with 1e-4 J gives √(1e-4/6) ≈ 0.0041, and
        // the cabin with 2e-6 J gives √(2e-6·142355/3.2) ≈ 0.298.
        return sub.cavity ? std::sqrt(e * kRhoC2 / sub.size) : std::sqrt(e / sub.size);
    };
    for (int a = 0; a < panels; ++a) {
        std::vector<std::pair<int, double>> responses = {{cabin, 0.02}};
        if (a > 0)
            responses.emplace_back(a - 1, 0.1);
        if (a + 1 < panels)
            responses.emplace_back(a + 1, 0.1);
        for (const auto& [b, ratio] : responses) {
            Experiment x;
            x.excited = a;
            x.response = b;
            x.number = 1;
            x.pointsExcited = points;
            // The cabin is read by microphones, panels by local points.
            x.pointsResponse = b == cabin ? mics : points;
            energy(1.0, x.energyExcited);
            energy(ratio, x.energyResponse);
            for (std::size_t k = 0; k < centres.size(); ++k) {
                x.energyRatio.push_back(x.energyResponse[k] / x.energyExcited[k]);
                std::vector<std::vector<double>> band;
                // Every row is identical, excited columns first and response columns after, so a
                // mean over any of a block's cells returns its energy.
                for (int r = 0; r < points; ++r) {
                    std::vector<double> row;
                    row.reserve(std::size_t(x.pointsExcited) + std::size_t(x.pointsResponse));
                    for (int c = 0; c < x.pointsExcited + x.pointsResponse; ++c)
                        row.push_back(c < x.pointsExcited ? transfer(a, x.energyExcited[k])
                                                          : transfer(b, x.energyResponse[k]));
                    band.push_back(std::move(row));
                }
                x.velocity.push_back(std::move(band));
            }
            p.experiments.push_back(std::move(x));
        }
    }
    return p;
}

} // namespace vibrix
