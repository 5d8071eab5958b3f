// The string table of the settings dialogs, entered in the resource chain
// while the library is loaded. Keep the ids ascending.
#include "checker/dialogs/DialogStrings.h"

#include <iterator>

#include "platform/core/Resources.h"

namespace {

const StringResource kDialogStrings[] = {
    {IDS_OPEN_EXCEL_FILE, "Excelファイルを開く"},
    {IDS_SENSOR_NO_SHEET_NAME, "出力シート名が入力されていません"},
    {IDS_SENSOR_BAD_RIM, "リム加振データの設定が正しくなされていません"},
    {IDS_SENSOR_NO_LOCAL_POINTS, "評価対象のローカルポイントの設定がされていません"},
    {IDS_SENSOR_EVAL_TARGET_COUNT,
     "評価対象に設定されているサブシステムの数が正しくありません。対称ペア設定では二個、"
     "それ以外では一個のサブシステムを評価対象に設定します。"},
    {IDS_SENSOR_NO_SUBSYSTEMS, "接続サブシステムが設定されていません。"},
    {IDS_SENSOR_LIST_EMPTY, "一つ以上の入力設定が必要です"},
    {IDS_RESULT_FILE_MISSING, "出力ファイル名を設定してください"},
};

const CStringTableRegistration kRegistration("checker_dialogs", kDialogStrings,
                                             static_cast<int>(std::size(kDialogStrings)));

} // namespace
