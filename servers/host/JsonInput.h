#pragma once
// JSON files named by the user, read with bounds, and the host's project in
// the JSON form without its measured data (the part that the CSV folder's
// project.json and the UFF map's "project" hold).
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "servers/host/VibrixProject.h"

namespace vibrix {

/// Reads and parses the JSON file `path`: a regular file of at most
/// `limit` bytes, nesting at most 64 deep, no key twice in one object.
/// Throws ProjectError naming the file (and line and column of a syntax
/// error).
nlohmann::ordered_json ReadJsonFile(const std::string& path, std::size_t limit = 64u << 20);

/// The project of `doc` (the host JSON without "experiments"); its
/// experiments are empty. Throws ProjectError with `place` before the place
/// the JSON reader names ("map.json: project.subsystems[1]: ...").
Project ReadProjectWithoutExperiments(const nlohmann::ordered_json& doc, const std::string& place);

/// The host JSON of `project` without "experiments".
std::string WriteProjectWithoutExperiments(const Project& project);

} // namespace vibrix
