// The string table of elemcore, entered in the resource chain while the
// library is loaded. Keep the ids ascending.
#include "elemcore/tree/ElemcoreStrings.h"

#include <iterator>

#include "elemcore/data/CQoDataStrings.h"
#include "elemcore/solvers/SolverStrings.h"
#include "elemcore/tree/AutomationArgs.h"
#include "platform/core/Resources.h"

namespace {

// Pairs each id with its text. Entries using %1 and %2 are positional placeholders.
// IDS_FUNC_EXPORT_VALUE writes a tab, then a value with 17 significant digits, which is enough to
// read a double back exactly. The three IDS_DATA_DOMAIN_* texts spell the same keywords that the
// IDS_DATA_IMPORT_DOMAIN message lists, so renaming one keyword means editing both texts.
const StringResource kElemcoreStrings[] = {
    {IDS_SOLVER_PROGRESS_TITLE, "エネルギーを計算しています"},
    {IDS_DATA_NO_ETA_MATRIX, "データ「%1」に損失係数行列がありません。"},
    {IDS_DATA_NO_MODAL_DENSITY, "データ「%1」にモード密度がありません。"},
    {IDS_DATA_NO_CLF_DLF_MATRIX, "データ「%1」に結合・内部損失係数行列がありません。"},
    {IDS_DATA_CLF_NAME, "CLF[%1->%2]"},
    {IDS_DATA_INTRINSIC_DLF_NAME, "DLF[%1]"},
    {IDS_DATA_TOTAL_DLF_NAME, "TLF[%1]"},
    {IDS_DATA_NO_WAVE_NUMBER, "データ「%1」に波数がありません。"},
    {IDS_ELEMENT_LOAD_FAILED,
     "要素「%1」を読み込めませんでした。ファイルが壊れているか、対応していない形式です。"},
    {IDS_ELEMENT_STORE_FAILED, "要素「%1」を保存できませんでした。"},
    {IDS_FUNC_EXPORT_VALUE, "\t%.17g"},
    {IDS_FUNC_IMPORT_BAD_LINE, "関数「%1」を読み込めませんでした。次の行が正しくありません:\n%2"},
    {IDS_FUNC_IMPORT_FILE_ERROR, "関数「%1」の読み込み中にファイルエラーが発生しました:\n%2"},
    {IDS_DATA_IMPORT_FAILED,
     "データをテキストから読み込めませんでした。%1\n次の行が正しくありません：\n%2"},
    {IDS_DATA_IMPORT_NAME_LINE, "名前の行は「[名前]」の形で書いてください。"},
    {IDS_DATA_IMPORT_DOMAIN,
     "周波数領域のキーワードが正しくありません。ONE_THIRD_OCTAVE_FREQUENCY_DOMAIN、"
     "OCTAVE_FREQUENCY_DOMAIN、USER_DEFINED_FREQUENCY_DOMAIN のいずれかを書いてください。"},
    {IDS_DATA_IMPORT_NUMBER, "周波数は数値で書いてください。"},
    {IDS_DATA_IMPORT_LIMITS,
     "開始・終了周波数には、この周波数領域のバンド中心周波数を小さい順に書いてください。"},
    {IDS_DATA_IMPORT_BAND_LINE,
     "バンドの行は「中心周波数<TAB>下限周波数<TAB>上限周波数」の3つの数値で書き、"
     "終了周波数のバンドまで続けてください。"},
    {IDS_DATA_IMPORT_END_OF_FILE, "データをテキストから読み込めませんでした。ファイルが途中で"
                                  "終わっています（サブシステム名の後には空行が必要です）。"},
    {IDS_DATA_EXPORT_FAILED, "データ「%1」をテキストに書き出せません：%2"},
    {IDS_DATA_EXPORT_DOMAIN,
     "周波数領域にキーワードがないか、開始・終了周波数がバンド中心周波数ではありません。"},
    {IDS_DATA_EXPORT_NAME, "名前に改行が含まれているか、空のサブシステム名があります。"},
    {IDS_DATA_DOMAIN_THIRD_OCTAVE, "ONE_THIRD_OCTAVE_FREQUENCY_DOMAIN"},
    {IDS_DATA_DOMAIN_OCTAVE, "OCTAVE_FREQUENCY_DOMAIN"},
    {IDS_DATA_DOMAIN_USER_DEFINED, "USER_DEFINED_FREQUENCY_DOMAIN"},
    // Automation errors: printf formats, %d being the argument's position.
    {IDS_AUTO_BAD_VALUE, "引数 %d の値が正しくありません。"},
    {IDS_AUTO_BAD_INDEX, "引数 %d のインデックスが範囲外か、その位置に対象がありません。"},
    {IDS_AUTO_NULL_OBJECT, "引数 %d にオブジェクトが指定されていません。"},
    {IDS_AUTO_BAD_TYPE, "引数 %d の型が正しくありません。"},
    {IDS_AUTO_NO_RESULT_LIST, "結果を入れるリストを作成できませんでした。"},
    {IDS_AUTO_NO_TABLE, "サブシステムテーブルがないため、引数 %d を設定できません。"},
};

// A namespace-scope constant, so it is built when the library is initialised. Its count comes from
// std::size, so it follows the table as entries are added or removed.
const CStringTableRegistration kRegistration("elemcore", kElemcoreStrings,
                                             static_cast<int>(std::size(kElemcoreStrings)));

} // namespace
