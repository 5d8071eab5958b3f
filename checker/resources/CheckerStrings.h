#pragma once
// Numbers of the checker's string resources, grouped by the folder that shows
// them. The texts live in CheckerStrings.cpp, one table for the whole
// checker; a number names one text only (the cancel message is shared by both
// checks and by the progress window of platform/qt, with the same text).
#include "checker/resources/Export.h"
#include "platform/core/CString.h"
#include "platform/core/Types.h"

/// The text of the string resource `id`, translated for the user's language;
/// empty when no table has it.
CHECKER_RESOURCES_API CString TrovLoadString(UINT id);

/// Defined beside the table. Every file that names the numbers below refers
/// to it, so that the linker keeps this library in every program that shows
/// the checker's texts: it drops a library nothing refers to (--as-needed),
/// and the table would be missing from the resource chain with it.
CHECKER_RESOURCES_API extern const int kTrovCheckerStringCount;
[[gnu::used]] static const int* const kTrovCheckerStringsKept = &kTrovCheckerStringCount;

// checker/document: the ".trov" file.
/// The file-open failure of a document; %1 is the file's path.
constexpr UINT IDS_TROV_DOC_OPEN_FAILED = 61697;
/// The save failure of a document; %1 is the file's path.
constexpr UINT IDS_TROV_DOC_SAVE_FAILED = 61698;
/// The open failure of a document that is no readable file (missing, a
/// folder, a FIFO); %1 is the file's path. The cause follows on a line of
/// its own.
constexpr UINT IDS_TROV_DOC_OPEN_NOT_READ = 61699;

// checker/core and checker/spreadsheet: starting the host and the spreadsheet,
// opening their files.
constexpr UINT IDS_HOST_OPEN_FAILED = 61446; ///< takes the project path (%s)
constexpr UINT IDS_HOST_START_FAILED = 61447;
constexpr UINT IDS_EXCEL_OPEN_FAILED = 61450; ///< "EXCELﾌｧｲﾙが開けませんでした。\n[%s]"
constexpr UINT IDS_EXCEL_START_FAILED = 61451; ///< "EXCELの起動に失敗しました。"

// checker/core: problems of the settings found before a run. %s arguments in
// the order of the comments.
constexpr UINT IDS_PROBLEM_NOT_SUBSYSTEM = 35401;  ///< value, project, choices
constexpr UINT IDS_PROBLEM_DID_YOU_MEAN = 35402;   ///< value, project, guess, choices
constexpr UINT IDS_PROBLEM_NOT_CAVITY = 35403;     ///< value, project, cavities
constexpr UINT IDS_PROBLEM_NO_BAND = 35404;        ///< value, band list
constexpr UINT IDS_PROBLEM_NO_WORKBOOK = 35405;    ///< (none)
constexpr UINT IDS_PROBLEM_IS_FOLDER = 35406;      ///< path
constexpr UINT IDS_PROBLEM_NO_FOLDER = 35407;      ///< path, folder
constexpr UINT IDS_PROBLEM_NOT_WRITABLE = 35408;   ///< path, folder
constexpr UINT IDS_PROBLEM_NO_SHEET = 35409;       ///< (none)
constexpr UINT IDS_PROBLEM_SHEET_TWICE = 35410;    ///< sheet, other setting
constexpr UINT IDS_PROBLEM_SHEET_RESERVED = 35411; ///< sheet
constexpr UINT IDS_PROBLEM_NO_EXPERIMENT = 35412;  ///< number, excited, response
constexpr UINT IDS_PROBLEM_RIM_NOT_NUMBER = 35413; ///< text
constexpr UINT IDS_PROBLEM_POINT_BEYOND = 35414;   ///< point, count, subsystem
constexpr UINT IDS_PROBLEM_ERROR = 35415;          ///< key, text
constexpr UINT IDS_PROBLEM_WARNING = 35416;        ///< key, text
constexpr UINT IDS_PROBLEM_NO_EVAL_TARGET = 35417; ///< (none)

// checker/checks: both checks and the run around them.
constexpr UINT IDS_CHECK_CANCELLED = 35305; ///< "処理が中断されました。"
constexpr UINT IDS_CHECK_DONE = 35307;      ///< "処理が終了しました。"
constexpr UINT IDS_CHECK_FAILED = 35308;    ///< "処理に失敗しました。"
constexpr UINT IDS_RUN_REFUSED = 35330;     ///< list of errors follows
constexpr UINT IDS_RUN_WARNINGS = 35331;    ///< list of warnings follows; go on?
constexpr UINT IDS_RUN_GO_ON = 35332;

// checker/checks: the validity check.
constexpr UINT IDS_VALIDITY_TITLE = 35309; ///< "構造入力妥当性チェッカー"
/// A range end that is not among the document's band labels; %s is the label.
constexpr UINT IDS_VALIDITY_BAND_MISSING = 35320;
/// A direction without measured ratios; %s: from, to, the pair's two names.
constexpr UINT IDS_VALIDITY_NOT_MEASURED = 35321;
/// A direction without a model ratio; %s as above.
constexpr UINT IDS_VALIDITY_NO_MODEL = 35322;
/// A measured array shorter than the range: from, to, %d bands, %d needed.
constexpr UINT IDS_VALIDITY_SHORT_ARRAY = 35323;
/// The host gave no measured data object.
constexpr UINT IDS_VALIDITY_NO_DAQ = 35324;
/// The host gave no model energy ratios.
constexpr UINT IDS_VALIDITY_NO_MODEL_DATA = 35325;

// checker/checks: the sensor-placement check.
constexpr UINT IDS_SENSOR_TITLE = 35310;     ///< "構造入力センサー配置チェッカー"
constexpr UINT IDS_SENSOR_PASS1 = 36156;     ///< "LP除去IE*ER計算中．．．%d/%d"
constexpr UINT IDS_SENSOR_PASS2 = 36157;     ///< "回り込み除去IE*ER計算中．．．%d/%d"
constexpr UINT IDS_SENSOR_NO_ADDIN = 36158;  ///< the add-in could not be opened
constexpr UINT IDS_SENSOR_NO_BAND = 36159;   ///< a range label not in the band list
constexpr UINT IDS_SENSOR_NO_OUTPUT = 36160; ///< no result workbook named
constexpr UINT IDS_SENSOR_NO_COPY = 36161;   ///< a working copy could not be saved
/// Pass 2 without a model ratio a path needs: %d step, %s from, %s to, %s sheet.
constexpr UINT IDS_SENSOR_NO_MODEL_ER = 36162;
constexpr UINT IDS_SENSOR_NO_DAQ = 36163;        ///< the host gave no measured data
constexpr UINT IDS_SENSOR_NO_MODEL_DATA = 36164; ///< the host gave no model ratios

// checker/dialogs: what the settings dialogs refuse.
constexpr UINT IDS_SENSOR_NO_SHEET_NAME = 61452; ///< "出力シート名が入力されていません"
constexpr UINT IDS_SENSOR_BAD_RIM = 61453;       ///< rim excitation not set correctly
constexpr UINT IDS_SENSOR_NO_LOCAL_POINTS = 61454;   ///< evaluation local points not set
constexpr UINT IDS_SENSOR_EVAL_TARGET_COUNT = 61455; ///< wrong number of evaluation targets
constexpr UINT IDS_SENSOR_NO_SUBSYSTEMS = 61456;     ///< no connected subsystems
constexpr UINT IDS_SENSOR_LIST_EMPTY = 61457; ///< "一つ以上の入力設定が必要です"
constexpr UINT IDS_RESULT_FILE_MISSING = 61458; ///< "出力ファイル名を設定してください"
/// Title of the result workbook's file dialog.
constexpr UINT IDS_OPEN_EXCEL_FILE = 57618;

// checker/shell: the application window.
constexpr UINT IDR_MAINFRAME_TEMPLATE = 128; ///< the document template's strings
constexpr UINT IDS_HOST_TOO_OLD = 7004;      ///< %s host name, %s its version, %s required
constexpr UINT IDS_APP_NAME = 57344;         ///< "TrovChecker"
constexpr UINT IDS_SAVE_CHANGES = 7011;      ///< %s the document's title
constexpr UINT IDS_UNTITLED = 7012;          ///< title of a document never saved
constexpr UINT IDS_RESULT_MISSING = 7013;    ///< %s the result workbook's path
constexpr UINT IDS_RESULT_NO_OPENER = 7014;  ///< %s the result workbook's path
constexpr UINT IDS_NO_PRINTER = 7015;        ///< direct print without a printer

// checker/shell: the commands (menu, tool bar, accelerators); their status
// texts share the numbers, the status line before the first line break and
// the tool tip after it.
constexpr UINT ID_FILE_NEW = 57600;
constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_SAVE = 57603;
constexpr UINT ID_FILE_SAVE_AS = 57604;
constexpr UINT ID_FILE_PRINT_SETUP = 57606;
constexpr UINT ID_FILE_PRINT = 57607;
constexpr UINT ID_FILE_PRINT_DIRECT = 57608;
constexpr UINT ID_FILE_PRINT_PREVIEW = 57609;
constexpr UINT ID_FILE_MRU_FILE1 = 57616;
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_NEXT_PANE = 57680;
constexpr UINT ID_PREV_PANE = 57681;
constexpr UINT ID_VIEW_TOOLBAR = 59392;
constexpr UINT ID_VIEW_STATUS_BAR = 59393;
