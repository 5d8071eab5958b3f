// The spreadsheet driver's calls as the spreadsheet sees them, compared with
// a recording made once: the fixed dispatch ids (no name is ever asked
// for), every argument's type and value, the named arguments, whether a
// result is wanted and when an object handed out is let go.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "checker/spreadsheet/ExcelDriver.h"
#include "platform/testsupport/GoldenText.h"
#include "platform/testsupport/RecordingDispatch.h"

using testsupport::CallRecord;

namespace {

/// A spreadsheet whose members answer with objects, a sheet count of 2,
/// sheets all named "Data", version "16.0" and a workbook's full name.
void ScriptSpreadsheet(CallRecord& record) {
    // A get on any of these members answers with a new recorded object, so the driver's chains of
    // calls can continue; a property put on them falls through to the switch instead.
    static const std::set<DISPID> objects = {CExcelDriver::kWorkbooks, CExcelDriver::kOpen,
                                             CExcelDriver::kAdd,       CExcelDriver::kActiveSheet,
                                             CExcelDriver::kCells,     CExcelDriver::kWorksheets,
                                             CExcelDriver::kItem,      CExcelDriver::kRange,
                                             CExcelDriver::kInterior,  CExcelDriver::kBorders};
    record.answer = [&record](const std::string&, const std::string& member,
                              WORD flags) -> COleVariant {
        // The member name is read as a three-character prefix followed by the dispatch id in
        // hexadecimal.
        const DISPID id = DISPID(std::stoul(member.substr(3), nullptr, 16));
        if (objects.count(id) && !(flags & DISPATCH_PROPERTYPUT))
            return COleVariant::TakeDispatch(
                record.NewObject(member + "#" + std::to_string(record.objectsMade)));
        switch (id) {
        case CExcelDriver::kCount:
            return COleVariant(2L);
        case CExcelDriver::kName:
            return COleVariant("Data");
        case CExcelDriver::kVersion:
            return COleVariant("16.0");
        case CExcelDriver::kFullName:
            return COleVariant("/out/book.xlsx");
        case CExcelDriver::kRun:
            return COleVariant(7L);
        // Every other member answers with an empty variant.
        default:
            return COleVariant();
        }
    };
}

TEST(ExcelDriverCalls, MatchTheRecording) {
    CallRecord record;
    ScriptSpreadsheet(record);
    // Results go into the same record as the calls, as lines starting with "=>", so each result
    // follows the calls that produced it.
    auto note = [&record](const std::string& text) { record.lines.push_back("=> " + text); };
    {
        // The inner braces end the driver before the servers and before the record is read, so
        // releases made on destruction appear in the text.
        testsupport::RecordingServers servers(record);
        CExcelDriver driver;
        note(std::to_string(driver.Start(FALSE)));
        note(std::to_string(driver.OpenWorkbook(nullptr)));
        note(std::to_string(driver.GetSheetCount()));
        note(std::to_string(driver.SelectSheet(2)));
        note(std::to_string(driver.ActivateSheet("Data")));
        note(std::to_string(driver.FindSheet("Other")));
        note(std::to_string(driver.AddSheet("Sensor", 1)));
        note(std::to_string(driver.RenameSheet("Validity", 2)));
        note(std::to_string(driver.DeleteSheet(2)));
        note(std::to_string(driver.SetCellText(3, 4, "1.5")));
        // Row 0 is expected to be refused; the recording shows whether the refusal made any call
        // at all.
        note(std::to_string(driver.SetCellText(0, 1, "refused")));
        note(std::to_string(driver.SetCellColor(1, 1, 2, 3, 6)));
        note(std::to_string(driver.SetCellBorder(1, 1, 2, 3, 7, 1, 2, -1)));
        note(std::to_string(driver.SetCellBorder(1, 1, 2, 3, 8, 1, -4138, 5)));
        // Repeats the call of two lines above after a different border, so the recording shows
        // whether a repeat is sent again.
        note(std::to_string(driver.SetCellBorder(1, 1, 2, 3, 7, 1, 2, -1)));
        note(std::to_string(driver.SetCellFrame(4, 1, 5, 28, 1, 2, 3)));
        note(std::to_string(driver.SetNumberFormat(2, 2, "0.00")));
        // The test releases the range itself, so the recording shows that release as its own step.
        IDispatch* range = driver.GetRange(1, 1, 0, 0);
        note(std::to_string(range != nullptr));
        if (range)
            range->Release();
        COleVariant values[2] = {COleVariant(7L), COleVariant("a")};
        note(std::to_string(driver.RunMacro("'Trov.xla'!PlotLPTable", values, 2)));
        note(std::to_string(driver.SaveWorkbookAs("/out/book.xls", 43)));
        note(std::to_string(driver.SaveWorkbookAs(nullptr, 51)));
        note(std::string(driver.GetWorkbookFullName()));
        note(std::to_string(driver.SetDisplayAlerts(TRUE)));
        note(std::to_string(driver.OpenAddIn("/addins/Trov.xla")));
        note(std::to_string(driver.CloseWorkbook(TRUE, "/out/final.xlsx")));
        note(std::to_string(driver.OpenWorkbook("/in/book.xlsx")));
        note(std::to_string(driver.CloseWorkbook(FALSE)));
        note(std::to_string(driver.QuitAndTerminate()));
        note(std::to_string(driver.Start(TRUE)));
        note(std::to_string(driver.QuitExcel()));
        note(std::to_string(driver.Start(FALSE)));
    }
    const std::string actual = record.Text();
    // The whole text, with ids, arguments, named arguments and releases, is compared with the
    // golden recording in one comparison.
    EXPECT_EQ(actual, testsupport::GoldenFor(TROV_TEST_DATA_DIR "/recorded-calls.txt", actual));
}

} // namespace
