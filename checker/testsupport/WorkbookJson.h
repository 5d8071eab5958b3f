#pragma once
// A saved workbook as openpyxl, a reader independent of the spreadsheet
// server, sees it: the tests compare cells with what the checks should have
// written without going through the writer's own state.
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "elemcore/testsupport/ProgramRun.h"

namespace testsupport {

/// {"sheets": [names in order], "cells": {"Sheet!B7": {"value", "type",
/// "fill", "borders", "format"}}, "charts": {...}} as
/// checker/spreadsheet/tests/read_workbook.py prints it; null when the file
/// cannot be read (python3-openpyxl missing or a broken file), with the
/// reader's error in `why` when given.
inline nlohmann::json ReadWorkbookJson(const std::string& path, std::string* why = nullptr) {
    const ProgramRun run = RunProgram(
        "/usr/bin/python3",
        {std::string(TROV_SOURCE_DIR) + "/checker/spreadsheet/tests/read_workbook.py", path},
        std::filesystem::path(path).parent_path());
    if (run.status != 0) {
        if (why)
            *why = run.err;
        return nlohmann::json();
    }
    return nlohmann::json::parse(run.out);
}

/// The key of a cell in ReadWorkbookJson's "cells": "Sheet!B7".
inline std::string CellKey(const std::string& sheet, int row, int column) {
    std::string letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return sheet + "!" + letters + std::to_string(row);
}

} // namespace testsupport
