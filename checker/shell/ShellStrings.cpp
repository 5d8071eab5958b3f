#include "checker/shell/ShellStrings.h"

#include <iterator>

#include "platform/core/Resources.h"

namespace {

const StringResource kStrings[] = {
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

// The program's own texts come first in the chain.
const CStringTableRegistration kRegistration("trovchecker", kStrings,
                                             static_cast<int>(std::size(kStrings)), true);

} // namespace
