#pragma once
#include "servers/host/VibrixProject.h"

namespace vibrix {

/// A small project to start from (vibrix-host template): `panels` body
/// panels (1 to 12) in a row around one cabin cavity, `points` local points
/// per panel and `mics` microphones in the cabin, over the octave bands
/// 125 Hz to 4 kHz. Each panel is excited once, with the cabin and its
/// neighbouring panels as responses; energies and transfer values are
/// consistent with each other (a structure's energy is its mass times the
/// mean squared transfer value, a cavity's V/ρc² times it) and import as
/// they are.
Project MakeTemplate(int panels, int points, int mics);

} // namespace vibrix
