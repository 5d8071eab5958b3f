#pragma once
// The host's project as a folder of CSV files, for spreadsheets and scripts:
// project.json (the JSON form without "experiments"), experiments.csv,
// energies.csv and velocity.csv (docs/data-exchange.md).
#include <string>

#include "servers/host/VibrixProject.h"

namespace vibrix {

/// Writes the four files into `folder` (made when it does not exist; files
/// there of the same names are replaced, each through a temporary file).
/// Numbers are written in the shortest form that reads back as the same
/// double. Throws ProjectError.
void ExportCsv(const Project& project, const std::string& folder);

/// Reads the four files of `folder`. Throws ProjectError naming the file,
/// line and column of the first fault. Every file is read with bounds: a
/// record of at most 1 MiB, at most 67,108,864 transfer values in all.
Project ImportCsv(const std::string& folder);

} // namespace vibrix
