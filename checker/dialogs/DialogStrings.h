#pragma once
// Numbers of the settings dialogs' string resources. The texts live in
// DialogStrings.cpp.

constexpr unsigned IDS_SENSOR_NO_SHEET_NAME = 61452; ///< "出力シート名が入力されていません"
constexpr unsigned IDS_SENSOR_BAD_RIM = 61453;           ///< rim excitation not set correctly
constexpr unsigned IDS_SENSOR_NO_LOCAL_POINTS = 61454;   ///< evaluation local points not set
constexpr unsigned IDS_SENSOR_EVAL_TARGET_COUNT = 61455; ///< wrong number of evaluation targets
constexpr unsigned IDS_SENSOR_NO_SUBSYSTEMS = 61456;     ///< no connected subsystems
constexpr unsigned IDS_SENSOR_LIST_EMPTY = 61457; ///< "一つ以上の入力設定が必要です"
constexpr unsigned IDS_RESULT_FILE_MISSING = 61458; ///< "出力ファイル名を設定してください"
/// Title of the result workbook's file dialog.
constexpr unsigned IDS_OPEN_EXCEL_FILE = 57618;
