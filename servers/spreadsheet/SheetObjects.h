#pragma once
// The automation object model of the stand-in spreadsheet: Application,
// Workbooks, Workbook, Worksheets, Worksheet, Range (and Cells), Interior,
// Borders, Border, ChartObjects and ChartObject, each member at the fixed
// dispatch id the spreadsheet client binds (and reachable by name).
//
// Errors of members reach the client as automation exceptions whose
// description says what was refused (a sheet name that breaks the rules, a
// file that is not a workbook, a save that failed with the path and cause).
// All objects are used on the server's one thread.
#include <memory>
#include <string>
#include <vector>

#include "platform/automation/CCmdTarget.h"
#include "servers/spreadsheet/SheetModel.h"

namespace sheet {

/// What the program's command line and environment set.
struct ApplicationOptions {
    std::string version = "16.0";
    /// The connection to the client; Quit stops reading from it so that the
    /// server ends after its reply. -1 in process (tests).
    int connectionFd = -1;
    /// File that receives one JSON line per macro run (empty: none).
    std::string macroLog;
    /// Whether Visible hands saved workbooks to the desktop (xdg-open).
    bool desktop = false;
};

/// The application object: the workbooks open in this process.
class CSheetApplication : public CCmdTarget {
    DECLARE_DYNAMIC(CSheetApplication)
    DECLARE_DISPATCH_MAP()
public:
    explicit CSheetApplication(ApplicationOptions options);
    ~CSheetApplication() override;
    CString GetAutomationSource() const override { return "Excel.Application"; }

    std::vector<std::shared_ptr<Workbook>>& Books() { return m_books; }
    /// The workbook the macros and ActiveSheet act on: the last one opened,
    /// added or activated that is not an add-in.
    std::shared_ptr<Workbook> ActiveBook() const;
    void SetActiveBook(const std::shared_ptr<Workbook>& book);
    /// A new workbook "BookN" with the sheets "Sheet1" to "Sheet3".
    std::shared_ptr<Workbook> AddBook();
    /// Opens `path` (or returns the open workbook of that file).
    std::shared_ptr<Workbook> OpenBook(const std::string& path);
    void CloseBook(const std::shared_ptr<Workbook>& book);
    /// Runs an add-in macro by its qualified name with the given arguments.
    void RunMacro(const std::string& name, const nlohmann::json& args);
    bool quitRequested = false;

    // Automation members.
    IDispatch* GetWorkbooks();
    CString GetCaption() { return m_caption; }
    void SetCaption(const CString& caption) { m_caption = caption; }
    bool GetDisplayAlerts() { return m_displayAlerts; }
    void SetDisplayAlerts(bool on) { m_displayAlerts = on; }
    void Quit();
    CString GetVersion() { return m_options.version.c_str(); }
    bool GetVisible() { return m_visible; }
    void SetVisible(bool on);
    IDispatch* GetActiveWorkbook();
    IDispatch* GetActiveSheet();
#define TROV_RUN_ARGS(X)                                                                           \
    X(1)                                                                                           \
    X(2)                                                                                           \
    X(3)                                                                                           \
    X(4)                                                                                           \
    X(5)                                                                                           \
    X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15) X(16) X(17) X(18) X(19) X(20) X(21)    \
        X(22) X(23) X(24) X(25) X(26) X(27) X(28) X(29) X(30)
#define TROV_RUN_PARAM(n) , const VARIANT& a##n
    VARIANT Run(const VARIANT& macro TROV_RUN_ARGS(TROV_RUN_PARAM));
#undef TROV_RUN_PARAM

private:
    void Show(const Workbook& book);

    ApplicationOptions m_options;
    std::vector<std::shared_ptr<Workbook>> m_books;
    std::weak_ptr<Workbook> m_active;
    CString m_caption = "TrovChecker Spreadsheet";
    bool m_displayAlerts = true;
    bool m_visible = false;
    int m_nextBook = 1;
    std::vector<std::string> m_shown;
};

/// The arguments of a macro call as JSON values: numbers and texts in
/// order, missing arguments left out. Throws SheetError for an argument of
/// another type.
nlohmann::json MacroArguments(const VARIANT* const* args, int count);

} // namespace sheet
