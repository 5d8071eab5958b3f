/*
 * Returns modes per Hz of one subsystem of a model tree at each band centre. It prefers densities
 * stored in the tree and falls back to the volume term for a cavity. An empty result means no
 * density can be given: an index out of range, no nonzero stored values and no usable cavity
 * volume.
 */
#include "servers/host/ModalDensity.h"

#include "elemcore/data/CQoData.h"
#include "elemcore/data/CQoVecFunc.h"
#include "servers/host/VibrixProject.h"

namespace vibrix {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kSoundSpeed = 343.0; // m/s, as the rest of the host
} // namespace

std::vector<double> ModalDensityOf(const CQoData& model, int subsystem) {
    const unsigned s = unsigned(subsystem);
    const unsigned bands = unsigned(model.GetFreqCount());
    if (subsystem < 0 || s >= unsigned(model.GetSubsystemCount()))
        return {};
    // The stored table is used only with one value per band and a column for this subsystem;
    // otherwise, or when every value is zero, the fallback runs.
    if (const auto* stored =
            dynamic_cast<const CQoVecFunc*>(model.FindOneChild(tree::kModalDensity));
        stored && stored->GetDataCount() == bands && s < stored->GetSubsystemCount()) {
        std::vector<double> values(bands);
        bool any = false;
        for (unsigned b = 0; b < bands; ++b) {
            values[b] = stored->DataValue(b, s);
            any = any || values[b] != 0.0;
        }
        // A model written without this subsystem's densities holds zeros.
        if (any)
            return values;
    }
    const auto* kind = dynamic_cast<const CQoVecFunc*>(model.FindOneChild(tree::kKind));
    const auto* volume = dynamic_cast<const CQoVecFunc*>(model.FindOneChild(tree::kVolume));
    if (!kind || !volume || kind->GetDataCount() < 1 || volume->GetDataCount() < 1 ||
        s >= kind->GetSubsystemCount() || s >= volume->GetSubsystemCount() ||
        kind->DataValue(0, s) == 0.0)
        return {};
    const double v = volume->DataValue(0, s);
    // Written as !(v > 0) so a NaN volume is refused along with zero and negative ones.
    if (!(v > 0.0))
        return {};
    std::vector<double> values(bands);
    for (unsigned b = 0; b < bands; ++b) {
        const double f = model.GetFreq(b);
        // Example: f = 1000 Hz and V = 1 m³ give 4π·10⁶/343³ ≈ 0.311 modes per Hz, growing with
        // f².
        values[b] = 4 * kPi * f * f * v / (kSoundSpeed * kSoundSpeed * kSoundSpeed);
    }
    return values;
}

} // namespace vibrix
