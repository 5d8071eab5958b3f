// The checker's one string table, entered in the resource chain while this
// library is loaded. The numbers are named in CheckerStrings.h.
#include "checker/resources/CheckerStrings.h"

#include <iterator>

#include "platform/core/Resources.h"

namespace {

// Each row pairs a number from CheckerStrings.h with its text. The table test requires every named
// number to have exactly one row here and every row to have a name, so adding a message means
// adding a row and a constant together. Texts whose header comment names %1 take positional
// arguments. The others are printf-style, with %s and %d in the order the header lists, so a
// changed text must keep the kind, count and order of its placeholders. In command texts a line
// break splits the status-line text from the tool tip.
const StringResource kCheckerStrings[] = {
    // The project document.
    {IDS_TROV_DOC_OPEN_FAILED,
     "ファイル「%1」を開けませんでした。ファイルが壊れているか、対応していない形式です。"},
    {IDS_TROV_DOC_SAVE_FAILED, "ファイル「%1」を保存できませんでした。"},
    {IDS_TROV_DOC_OPEN_NOT_READ, "ファイル「%1」を開けませんでした。"},
    // Starting the host and the spreadsheet, opening their files.
    {IDS_HOST_OPEN_FAILED, "Vibrixﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙが開けませんでした。\n[%s]"},
    {IDS_HOST_START_FAILED, "Vibrixの起動に失敗しました。"},
    {IDS_EXCEL_OPEN_FAILED, "EXCELﾌｧｲﾙが開けませんでした。\n[%s]"},
    {IDS_EXCEL_START_FAILED, "EXCELの起動に失敗しました。"},
    // Problems of the settings found before a run.
    {IDS_PROBLEM_NOT_SUBSYSTEM, "\"%s\" is not a subsystem of %s (subsystems: %s)"},
    {IDS_PROBLEM_DID_YOU_MEAN,
     "\"%s\" is not a subsystem of %s; did you mean \"%s\"? (subsystems: %s)"},
    {IDS_PROBLEM_NOT_CAVITY, "\"%s\" is not a cavity of %s (cavities: %s)"},
    {IDS_PROBLEM_NO_BAND, "\"%s\" is not in the band list (bands: %s)"},
    {IDS_PROBLEM_NO_WORKBOOK, "no result workbook is given"},
    {IDS_PROBLEM_IS_FOLDER, "\"%s\" is a folder, not a workbook file"},
    {IDS_PROBLEM_NO_FOLDER, "the folder of \"%s\" does not exist (%s)"},
    {IDS_PROBLEM_NOT_WRITABLE, "the folder of \"%s\" is not writable (%s)"},
    {IDS_PROBLEM_NO_SHEET, "no output sheet name is given"},
    {IDS_PROBLEM_SHEET_TWICE, "sheet \"%s\" is also the output sheet of setting %s"},
    {IDS_PROBLEM_SHEET_RESERVED,
     "sheet \"%s\" is a sheet the checks write themselves (not \"Calc\", \"Output1\", "
     "\"Output2\" or \"   \")"},
    {IDS_PROBLEM_NO_EXPERIMENT, "experiment %s has no measured pair %s -> %s; the check skips it"},
    {IDS_PROBLEM_RIM_NOT_NUMBER,
     "\"%s\" is not an experiment number (1 to 99); the check skips it"},
    {IDS_PROBLEM_POINT_BEYOND,
     "local point %s is beyond the %s points measured on %s; the check cannot remove it"},
    {IDS_PROBLEM_ERROR, "error: %s: %s"},
    {IDS_PROBLEM_WARNING, "warning: %s: %s"},
    {IDS_PROBLEM_NO_EVAL_TARGET, "no evaluation target is given (subsystems: %s)"},
    // Both checks, the validity check and the run around them.
    {IDS_CHECK_CANCELLED, "処理が中断されました。"},
    {IDS_CHECK_DONE, "処理が終了しました。"},
    {IDS_CHECK_FAILED, "処理に失敗しました。"},
    {IDS_VALIDITY_TITLE, "構造入力妥当性チェッカー"},
    {IDS_VALIDITY_BAND_MISSING,
     "周波数範囲の帯域 [%s Hz] がバンドリストにありません。入力設定で範囲を選び直してください。"},
    {IDS_VALIDITY_NOT_MEASURED, "not measured: %s -> %s; pair %s-%s left out"},
    {IDS_VALIDITY_NO_MODEL, "no model energy ratio: %s -> %s; pair %s-%s left out"},
    {IDS_VALIDITY_SHORT_ARRAY,
     "GetExpEnergyRatio(%s, %s): the host gave %d bands, the range needs %d"},
    {IDS_VALIDITY_NO_DAQ, "the host project has no measured data (DAQData)"},
    {IDS_VALIDITY_NO_MODEL_DATA, "the host computed no model energy ratios (CalcMultiExpERs)"},
    {IDS_RUN_REFUSED, "The settings cannot be used; nothing was run:"},
    {IDS_RUN_WARNINGS, "The check will skip or leave empty what is listed here:"},
    {IDS_RUN_GO_ON, "Run the check all the same?"},
    // The sensor-placement check.
    {IDS_SENSOR_TITLE, "構造入力センサー配置チェッカー"},
    {IDS_SENSOR_PASS1, "LP除去IE*ER計算中．．．%d/%d"},
    {IDS_SENSOR_PASS2, "回り込み除去IE*ER計算中．．．%d/%d"},
    {IDS_SENSOR_NO_ADDIN, "構成ファイルが不足しています。再セットアップを実施してください。"},
    {IDS_SENSOR_NO_BAND, "周波数範囲の帯域が周波数リストにありません。\n[%s]"},
    {IDS_SENSOR_NO_OUTPUT, "出力ファイルが設定されていません。"},
    {IDS_SENSOR_NO_COPY, "作業用のプロジェクトファイルを保存できませんでした。\n[%s]"},
    {IDS_SENSOR_NO_MODEL_ER,
     "pass 2, step %d: the host has no model energy ratio %s -> %s (setting of sheet \"%s\")"},
    {IDS_SENSOR_NO_DAQ, "the host project has no measured data (DAQData)"},
    {IDS_SENSOR_NO_MODEL_DATA, "the host computed no model energy ratios (CalcMultiExpERs)"},
    // What the settings dialogs refuse.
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
    // The application window and the status texts of its commands.
    {IDR_MAINFRAME_TEMPLATE, "構造入力準備チェッカー\n\nTrovCh\nTrovCh ﾌｧｲﾙ (*.trov)\n.trov\n"
                             "TrovChecker.Document\nTrovCh Document"},
    {IDS_HOST_TOO_OLD, "古い%sのﾊﾞｰｼﾞｮﾝです：[%s]"
                       "\n\nこのDUNAを実行するためには、以下より新しいﾊﾞｰｼﾞｮﾝが必要です。\n[%s]"},
    {IDS_APP_NAME, "TrovChecker"},
    {IDS_SAVE_CHANGES, "%s への変更を保存しますか?"},
    {IDS_UNTITLED, "無題"},
    {IDS_RESULT_MISSING, "結果ﾌｧｲﾙがありません。計算を実施してください。\n[%s]"},
    {IDS_RESULT_NO_OPENER, "結果ﾌｧｲﾙを開けませんでした。このﾃﾞｽｸﾄｯﾌﾟには表計算ﾌｧｲﾙを開く"
                           "ﾌﾟﾛｸﾞﾗﾑがありません (xdg-open)。\n[%s]"},
    {IDS_NO_PRINTER, "ﾌﾟﾘﾝﾀが設定されていません。印刷設定でﾌﾟﾘﾝﾀを選んでください。"},
    {ID_FILE_NEW, "新規にﾌｧｲﾙを作成\n新規ﾌｧｲﾙ"},
    {ID_FILE_OPEN, "既存のﾌｧｲﾙを開く\n開く"},
    {ID_FILE_SAVE, "開いているﾄﾞｷｭﾒﾝﾄを上書きして保存\n上書き保存"},
    {ID_FILE_SAVE_AS, "開いているﾄﾞｷｭﾒﾝﾄを新しい名前で保存\n名前を付けて保存"},
    {ID_FILE_PRINT_SETUP, "ﾌﾟﾘﾝﾀおよび印刷ｵﾌﾟｼｮﾝの変更\n印刷設定"},
    {ID_FILE_PRINT, "開いているﾄﾞｷｭﾒﾝﾄを印刷\n印刷"},
    {ID_FILE_PRINT_DIRECT, "現在の設定でﾄﾞｷｭﾒﾝﾄを印刷\n直接印刷"},
    {ID_EDIT_COPY, "選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存\nｺﾋﾟｰ"},
    {ID_EDIT_CUT, "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに移動\n切り取り"},
    {ID_EDIT_PASTE, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付け\n貼り付け"},
    {ID_EDIT_UNDO, "直前の操作を元に戻す\n元に戻す"},
    {ID_NEXT_PANE, "次のﾍﾟｲﾝに切り替え\n次のﾍﾟｲﾝ"},
    {ID_PREV_PANE, "前のﾍﾟｲﾝに切り替え\n前のﾍﾟｲﾝ"},
    {ID_FILE_PRINT_PREVIEW, "ﾌﾙ ﾍﾟｰｼﾞ表示\n印刷ﾌﾟﾚﾋﾞｭｰ"},
    {ID_FILE_MRU_FILE1, "指定のﾌｧｲﾙを開く"},
    {ID_APP_ABOUT, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示\nﾊﾞｰｼﾞｮﾝ情報"},
    {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示\n終了"},
    {ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰの表示/非表示\nﾂｰﾙ ﾊﾞｰの表示切り替え"},
    {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰの表示/非表示\nｽﾃｰﾀｽ ﾊﾞｰの表示切り替え"},
};

// The checker's texts come before those of the libraries below it, as a
// program's own table does.
const CStringTableRegistration kRegistration("trovchecker", kCheckerStrings,
                                             static_cast<int>(std::size(kCheckerStrings)), true);

} // namespace

// Defined outside the anonymous namespace, so it has external linkage and the header's pointer can
// refer to it. std::size counts the rows at compile time, so the count follows the table with no
// other edit. The table test finds the header's constants by the pattern "constexpr UINT NAME =
// number;", so a constant written in another form escapes its checks.
const int kTrovCheckerStringCount = static_cast<int>(std::size(kCheckerStrings));

// AfxLoadString searches the resource chain, where this table is registered ahead of the
// libraries' tables. A number that is also in another table, such as the host client's two
// messages, therefore gets this table's text. The success flag is not checked: a number no table
// holds returns the CString as constructed, which the test for an absent number expects to be
// empty.
CString TrovLoadString(UINT id) {
    CString text;
    AfxLoadString(id, text);
    return text;
}
