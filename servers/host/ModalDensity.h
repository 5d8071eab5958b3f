#pragma once
// Modal densities of the host model's subsystems, for clients that weigh
// measured coupling loss factors by them (reciprocity n_i·η_ij = n_j·η_ji).
#include <vector>

class CQoData;

namespace vibrix {

/// Modes per Hz of subsystem `subsystem` of `model` (the "Model" data set of
/// a project tree) at each band centre. The model's own "ModalDensity"
/// values when it holds any for the subsystem; otherwise, for a cavity, the
/// volume term of a room's mode count, 4πf²V/c³ (c = 343 m/s), which
/// leaves out the surface and edge terms the model cannot know without the
/// cavity's shape; otherwise (a structure without data) empty: a plate's
/// density needs its area and thickness, which the model does not store.
std::vector<double> ModalDensityOf(const CQoData& model, int subsystem);

} // namespace vibrix
