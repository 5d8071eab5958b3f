#pragma once
// Measured frequency response functions in universal files (dataset 58 and
// 58b) turned into the host's measured data: band transfer values per unit
// input power, subsystem energies and energy ratios (docs/data-exchange.md).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "servers/host/VibrixProject.h"

namespace vibrix {

/// What an import read, for the user and the benchmark.
struct UffImportFigures {
    std::size_t files = 0;
    std::size_t functions = 0; ///< datasets 58/58b in the files
    std::size_t used = 0;      ///< of them, those that gave a response of the map
    std::uint64_t bytes = 0;   ///< size of the files
};

/// Band edges (Hz) of the import, per band of `project`: lines f with
/// lower ≤ f < upper belong to the band. One-third octaves and octaves take
/// the exact mid-band frequencies of the base-10 series, 1000·10^(n/10) Hz
/// with edges ·10^(∓1/20), and 1000·10^(3n/10) Hz with edges ·10^(∓3/20);
/// user bands take their centre ·2^(∓1/6), as the project does.
std::vector<std::pair<double, double>> ImportBandEdges(const Project& project);

/// Reads the map `mapPath` ("format": "vibrix-uff-map") and the universal
/// files it names (relative to the map's folder), and returns the project
/// with one experiment per entry of the map. Throws ProjectError naming the
/// map's place, or the file, dataset and nodes of the record at fault.
Project ImportUff(const std::string& mapPath, UffImportFigures* figures = nullptr);

} // namespace vibrix
