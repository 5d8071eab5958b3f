#pragma once
// Numbers of the application window's texts and commands.
#include "platform/core/Types.h"

constexpr UINT IDR_MAINFRAME_TEMPLATE = 128; ///< the document template's strings
constexpr UINT IDS_HOST_TOO_OLD = 7004;      ///< %s host name, %s its version, %s required
constexpr UINT IDS_APP_NAME = 57344;         ///< "TrovChecker"
constexpr UINT IDS_SAVE_CHANGES = 7011;      ///< %s the document's title
constexpr UINT IDS_UNTITLED = 7012;          ///< title of a document never saved
constexpr UINT IDS_RESULT_MISSING = 7013;    ///< %s the result workbook's path
constexpr UINT IDS_RESULT_NO_OPENER = 7014;  ///< %s the result workbook's path
constexpr UINT IDS_NO_PRINTER = 7015;        ///< direct print without a printer

// Commands (menu, tool bar, accelerators); their status texts share the numbers.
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

/// The host version the checks need, and the host's name in messages.
inline constexpr const char* kRequiredHostVersion = "2.20.2 build(15440)";
inline constexpr const char* kHostName = "Vibrix";
/// Window title of the template: "<document> - 構造入力準備チェッカー".
inline constexpr const char* kWindowTitle = "構造入力準備チェッカー";
