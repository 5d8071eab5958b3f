// Colour scales through the spreadsheet's extension member "AddColorScale":
// written into the file as conditional formatting (read back by openpyxl),
// kept when the file is opened and saved again, and refused stops.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "checker/spreadsheet/ExcelDriver.h"
#include "elemcore/testsupport/ProgramRun.h"
#include "platform/core/Exceptions.h"
#include "platform/testsupport/Processes.h"
#include "platform/ui/UiServices.h"

using nlohmann::json;

namespace {

// Runs the reading script on the saved file and parses its output as JSON. A non-zero exit fails
// the test and yields an empty json, so the comparison fails instead of parsing error output.
json ColorScales(const std::string& path) {
    const auto run = testsupport::RunProgram(
        "/usr/bin/python3",
        {std::string(TROV_SOURCE_DIR) + "/checker/spreadsheet/tests/read_color_scales.py", path},
        "/");
    EXPECT_EQ(run.status, 0) << run.err;
    return run.status == 0 ? json::parse(run.out) : json();
}

class AColorScale : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(driver.Start(FALSE));
        ASSERT_TRUE(driver.OpenWorkbook(nullptr));
    }
    testsupport::TempFolder temp;
    CRecordingUserInterface ui;
    CUserInterfaceScope scope{ui};
    CExcelDriver driver;
};

TEST_F(AColorScale, IsWrittenAsConditionalFormattingAndSurvivesAReopen) {
    ASSERT_TRUE(driver.OffersColorScales());
    for (int r = 2; r <= 4; ++r)
        for (int c = 2; c <= 5; ++c)
            ASSERT_TRUE(driver.SetCellText(r, c, std::to_string(r * c - 10).c_str()));
    // The first scale has three stops, with a middle one; the second passes nullptr for the middle
    // and has only two.
    const CExcelDriver::ColorStop mid{"num", 1.5, 0xFFEB84};
    EXPECT_TRUE(
        driver.AddColorScale(2, 2, 4, 5, {"num", -2, 0xF8696B}, &mid, {"max", 0, 0x63BE7B}));
    EXPECT_TRUE(driver.AddColorScale(7, 1, 7, 1, {"min", 0, 0x000000}, nullptr,
                                     {"percentile", 90, 0xFFFFFF}));
    const std::string first = temp.Path() + "/first.xlsx";
    ASSERT_TRUE(driver.SaveWorkbookAs(first.c_str(), 51));
    // Stops of type min and max read back with a null value whatever value was passed, and colours
    // read back as six hex digits.
    const json expected = json::parse(R"({
        "B2:E4": [["num", -2.0, "F8696B"], ["num", 1.5, "FFEB84"], ["max", null, "63BE7B"]],
        "A7": [["min", null, "000000"], ["percentile", 90.0, "FFFFFF"]]})");
    EXPECT_EQ(ColorScales(first)["Sheet1"], expected);

    // Opened by the spreadsheet and saved under another name: still there.
    ASSERT_TRUE(driver.CloseWorkbook(FALSE));
    // The workbook written by the driver is opened again and saved under a second name, so the
    // same expected scales must survive the round trip.
    ASSERT_TRUE(driver.OpenWorkbook(first.c_str()));
    const std::string second = temp.Path() + "/second.xlsx";
    ASSERT_TRUE(driver.SaveWorkbookAs(second.c_str(), 51));
    EXPECT_EQ(ColorScales(second)["Sheet1"], expected);
}

TEST_F(AColorScale, RefusesStopsOutOfPlaceAndRangesOutsideTheSheet) {
    const CExcelDriver::ColorStop low{"min", 0, 0}, high{"max", 0, 0xFFFFFF};
    // A row of 0 and column 703, one past ZZ, are refused with FALSE, while the bad stops below
    // throw a dispatch exception, so the two kinds of refusal are told apart.
    EXPECT_FALSE(driver.AddColorScale(0, 1, 2, 2, low, nullptr, high));
    EXPECT_FALSE(driver.AddColorScale(1, 1, 2, 703, low, nullptr, high));
    const CExcelDriver::ColorStop bad[] = {
        {"average", 0, 0}, {"max", 0, 0}, {"num", 0, 0x1000000}, {"num", 0, -1}};
    for (const auto& stop : bad) {
        SCOPED_TRACE(stop.type);
        EXPECT_THROW(driver.AddColorScale(1, 1, 2, 2, low, &stop, high), COleDispatchException);
    }
    // Low and high swapped: a max stop first and a min stop last is refused too.
    EXPECT_THROW(driver.AddColorScale(1, 1, 2, 2, high, nullptr, low), COleDispatchException);
}

} // namespace
