#pragma once
// Shared by the spreadsheet client's tests: reading what the server holds
// by name (members the client itself never reads), and the folder of the
// programs (spreadsheet-server, Trov.xla).
#include <unistd.h>

#include <filesystem>
#include <string>

#include "checker/spreadsheet/AcquireExcel.h"
#include "checker/spreadsheet/ExcelDriver.h"
#include "platform/automation/OleAuto.h"

namespace sheettest {

inline std::string ProgramFolder() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

/// A member's result by name, with up to two integer or text arguments.
inline COleVariant Get(IDispatch* object, const char* member) {
    CDispatch d(object, FALSE);
    return d.GetPropertyVariant(member);
}

inline CDispatch Child(IDispatch* object, const char* member, int index1 = 0, int index2 = 0) {
    CDispatch d(object, FALSE);
    const int count = index2 ? 2 : index1 ? 1 : 0;
    CDispParams args(count);
    if (count > 0)
        args.SetI4(0, index1);
    if (count > 1)
        args.SetI4(1, index2);
    return CDispatch(d.GetPropertyDispatch(member, count ? &args : nullptr), TRUE);
}

inline CDispatch ChildNamed(IDispatch* object, const char* member, const char* text) {
    CDispatch d(object, FALSE);
    CDispParams args(1);
    args.SetString(0, text);
    return CDispatch(d.GetPropertyDispatch(member, &args), TRUE);
}

/// Sheet `index` (1-based) of the workbook `book`.
inline CDispatch SheetOf(IDispatch* book, int index) {
    CDispatch sheets = Child(book, "Worksheets");
    return Child(sheets.m_lpDispatch, "Item", index);
}

/// Names of the workbook's sheets, "|"-joined in order.
inline std::string SheetNames(IDispatch* book) {
    CDispatch sheets = Child(book, "Worksheets");
    const long count = sheets.GetPropertyI4("Count");
    std::string names;
    for (long i = 1; i <= count; ++i) {
        CDispatch s = Child(sheets.m_lpDispatch, "Item", int(i));
        names += (i > 1 ? "|" : "") + s.GetPropertyString("Name").str();
    }
    return names;
}

} // namespace sheettest
