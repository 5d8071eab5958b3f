// The checks on small projects whose answers were planted and computed once,
// independently of this code (tests/data/<case>/make.py from the rules of
// docs/checks.md and docs/host.md): each case folder holds the host project
// as JSON, the settings to import and the cells that matter. The case runs
// through the real programs as a user would (vibrix-host import, trovchecker
// new, settings import, run) and the saved workbook is read by openpyxl.
// A new folder with an expected.json is a new case once the test program is
// built again (CTest lists the cases when it is built).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "checker/testsupport/WorkbookJson.h"
#include "elemcore/testsupport/ProgramRun.h"
#include "platform/testsupport/Processes.h"

namespace fs = std::filesystem;
using nlohmann::json;
using testsupport::RunProgram;

namespace {

const fs::path kCases = fs::path(TROV_TEST_DATA_DIR);

std::vector<std::string> CaseNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kCases))
        if (entry.is_directory() && fs::exists(entry.path() / "expected.json"))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

json ReadJson(const fs::path& path) {
    std::ifstream in(path);
    return json::parse(in);
}

std::string Where(const json& c) {
    return testsupport::CellKey(c["sheet"], c["row"], c["column"]);
}

/// One expected cell against the saved one: its value (null: empty; a
/// number within its tolerance), and its fill and number format where the
/// case names them (a null fill: none).
void ExpectCell(const json& cells, const json& want) {
    const std::string at = Where(want);
    SCOPED_TRACE(at);
    const json none = json::object();
    const json& got = cells.contains(at) ? cells[at] : none;
    if (want.contains("value")) {
        const json value = got.value("value", json());
        if (want["value"].is_number()) {
            ASSERT_TRUE(value.is_number()) << "holds " << value << ", expected " << want["value"];
            EXPECT_NEAR(value.get<double>(), want["value"].get<double>(),
                        want.value("tolerance", 0.0));
        } else {
            EXPECT_EQ(value, want["value"]);
        }
    }
    if (want.contains("fill")) {
        EXPECT_EQ(got.value("fill", json()), want["fill"]);
    }
    if (want.contains("format")) {
        EXPECT_EQ(got.value("format", json()), want["format"]);
    }
}

class AGoldenCase : public ::testing::TestWithParam<std::string> {};

TEST_P(AGoldenCase, GivesThePlantedCells) {
    const fs::path folder = kCases / GetParam();
    const json expected = ReadJson(folder / "expected.json");
    const json settings = ReadJson(folder / "settings.json");
    testsupport::TempFolder work;
    const std::string& dir = work.Path();
    const std::string project = dir + "/project.rvp", doc = dir + "/case.trov";

    auto run =
        RunProgram(VIBRIX_HOST, {"import", (folder / "project.json").string(), project}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    run = RunProgram(TROVCHECKER, {"new", "--host", project, "-o", doc}, dir);
    ASSERT_EQ(run.status, 0) << run.err;
    // The result workbook's relative path lands beside the document.
    run = RunProgram(TROVCHECKER, {"settings", "import", doc, (folder / "settings.json").string()},
                     dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string check = expected["check"];
    run = RunProgram(TROVCHECKER, {"run", check, doc}, dir);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const std::string key = check == "validity" ? "validation" : "sensor";
    const std::string workbook = dir + "/" + settings[key]["outputFile"].get<std::string>();
    std::string why;
    const json book = testsupport::ReadWorkbookJson(workbook, &why);
    ASSERT_TRUE(book.is_object()) << why;
    const json& cells = book["cells"];
    for (const json& want : expected["cells"])
        ExpectCell(cells, want);
    for (const json& at : expected["empty"]) {
        const std::string where = Where(at);
        EXPECT_TRUE(!cells.contains(where) || cells[where]["value"].is_null())
            << where << " holds " << cells[where]["value"];
    }
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Data, AGoldenCase, ::testing::ValuesIn(CaseNames()), CaseName);

} // namespace
