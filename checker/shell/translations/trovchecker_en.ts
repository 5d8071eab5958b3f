<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
    <context>
        <name>StringTable</name>
        <message>
            <source>ファイル「%1」を開けませんでした。ファイルが壊れているか、対応していない形式です。</source>
            <translation>The file "%1" could not be opened. It is damaged or of a format this program does not read.</translation>
        </message>
        <message>
            <source>ファイル「%1」を保存できませんでした。</source>
            <translation>The file "%1" could not be saved.</translation>
        </message>
        <message>
            <source>ファイル「%1」を開けませんでした。</source>
            <translation>The file "%1" could not be opened.</translation>
        </message>
        <message>
            <source>Vibrixﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙが開けませんでした。
[%s]</source>
            <translation>The Vibrix project file could not be opened.
[%s]</translation>
        </message>
        <message>
            <source>Vibrixの起動に失敗しました。</source>
            <translation>Vibrix could not be started.</translation>
        </message>
        <message>
            <source>EXCELﾌｧｲﾙが開けませんでした。
[%s]</source>
            <translation>The Excel file could not be opened.
[%s]</translation>
        </message>
        <message>
            <source>EXCELの起動に失敗しました。</source>
            <translation>Excel could not be started.</translation>
        </message>
        <message>
            <source>処理が中断されました。</source>
            <translation>The run was cancelled.</translation>
        </message>
        <message>
            <source>処理が終了しました。</source>
            <translation>The run is finished.</translation>
        </message>
        <message>
            <source>処理に失敗しました。</source>
            <translation>The run failed.</translation>
        </message>
        <message>
            <source>構造入力妥当性チェッカー</source>
            <translation>Structural Input Validity Checker</translation>
        </message>
        <message>
            <source>周波数範囲の帯域 [%s Hz] がバンドリストにありません。入力設定で範囲を選び直してください。</source>
            <translation>The band [%s Hz] of the frequency range is not in the band list. Please choose the range again in the input settings.</translation>
        </message>
        <message>
            <source>構造入力センサー配置チェッカー</source>
            <translation>Structural Input Sensor Placement Checker</translation>
        </message>
        <message>
            <source>LP除去IE*ER計算中．．．%d/%d</source>
            <translation>Computing IE*ER with LPs removed... %d/%d</translation>
        </message>
        <message>
            <source>回り込み除去IE*ER計算中．．．%d/%d</source>
            <translation>Computing IE*ER with flanking removed... %d/%d</translation>
        </message>
        <message>
            <source>構成ファイルが不足しています。再セットアップを実施してください。</source>
            <translation>A component file is missing. Please install the program again.</translation>
        </message>
        <message>
            <source>周波数範囲の帯域が周波数リストにありません。
[%s]</source>
            <translation>A band of the frequency range is not in the band list.
[%s]</translation>
        </message>
        <message>
            <source>出力ファイルが設定されていません。</source>
            <translation>No result file is set.</translation>
        </message>
        <message>
            <source>作業用のプロジェクトファイルを保存できませんでした。
[%s]</source>
            <translation>The working copy of the project could not be saved.
[%s]</translation>
        </message>
        <message>
            <source>Excelファイルを開く</source>
            <translation>Open Excel File</translation>
        </message>
        <message>
            <source>出力シート名が入力されていません</source>
            <translation>No output sheet name has been entered</translation>
        </message>
        <message>
            <source>リム加振データの設定が正しくなされていません</source>
            <translation>The rim excitation data are not set correctly</translation>
        </message>
        <message>
            <source>評価対象のローカルポイントの設定がされていません</source>
            <translation>The evaluation local points are not set</translation>
        </message>
        <message>
            <source>評価対象に設定されているサブシステムの数が正しくありません。対称ペア設定では二個、それ以外では一個のサブシステムを評価対象に設定します。</source>
            <translation>The number of subsystems set as evaluation target is wrong. Set two subsystems as evaluation targets for a symmetric pair, one otherwise.</translation>
        </message>
        <message>
            <source>接続サブシステムが設定されていません。</source>
            <translation>No connected subsystems are set.</translation>
        </message>
        <message>
            <source>一つ以上の入力設定が必要です</source>
            <translation>At least one input setting is needed</translation>
        </message>
        <message>
            <source>出力ファイル名を設定してください</source>
            <translation>Please set the result file name</translation>
        </message>
        <message>
            <source>構造入力準備チェッカー

TrovCh
TrovCh ﾌｧｲﾙ (*.trov)
.trov
TrovChecker.Document
TrovCh Document</source>
            <translation>Structural Input Preparation Checker

TrovCh
TrovCh Files (*.trov)
.trov
TrovChecker.Document
TrovCh Document</translation>
        </message>
        <message>
            <source>古い%sのﾊﾞｰｼﾞｮﾝです：[%s]

このDUNAを実行するためには、以下より新しいﾊﾞｰｼﾞｮﾝが必要です。
[%s]</source>
            <translation>This version of %s is too old: [%s]

This program needs a version newer than:
[%s]</translation>
        </message>
        <message>
            <source>%s への変更を保存しますか?</source>
            <translation>Save changes to %s?</translation>
        </message>
        <message>
            <source>無題</source>
            <translation>Untitled</translation>
        </message>
        <message>
            <source>結果ﾌｧｲﾙがありません。計算を実施してください。
[%s]</source>
            <translation>The result file does not exist. Please run the check first.
[%s]</translation>
        </message>
        <message>
            <source>結果ﾌｧｲﾙを開けませんでした。このﾃﾞｽｸﾄｯﾌﾟには表計算ﾌｧｲﾙを開くﾌﾟﾛｸﾞﾗﾑがありません (xdg-open)。
[%s]</source>
            <translation>The result file could not be opened: this desktop has no program to open spreadsheet files (xdg-open).
[%s]</translation>
        </message>
        <message>
            <source>ﾌﾟﾘﾝﾀが設定されていません。印刷設定でﾌﾟﾘﾝﾀを選んでください。</source>
            <translation>No printer is set. Please choose a printer in Print Setup.</translation>
        </message>
        <message>
            <source>新規にﾌｧｲﾙを作成
新規ﾌｧｲﾙ</source>
            <translation>Create a new document
New</translation>
        </message>
        <message>
            <source>既存のﾌｧｲﾙを開く
開く</source>
            <translation>Open an existing document
Open</translation>
        </message>
        <message>
            <source>開いているﾄﾞｷｭﾒﾝﾄを上書きして保存
上書き保存</source>
            <translation>Save the active document
Save</translation>
        </message>
        <message>
            <source>開いているﾄﾞｷｭﾒﾝﾄを新しい名前で保存
名前を付けて保存</source>
            <translation>Save the active document with a new name
Save As</translation>
        </message>
        <message>
            <source>ﾌﾟﾘﾝﾀおよび印刷ｵﾌﾟｼｮﾝの変更
印刷設定</source>
            <translation>Change the printer and printing options
Print Setup</translation>
        </message>
        <message>
            <source>開いているﾄﾞｷｭﾒﾝﾄを印刷
印刷</source>
            <translation>Print the active document
Print</translation>
        </message>
        <message>
            <source>現在の設定でﾄﾞｷｭﾒﾝﾄを印刷
直接印刷</source>
            <translation>Print the active document with the current settings
Quick Print</translation>
        </message>
        <message>
            <source>選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存
ｺﾋﾟｰ</source>
            <translation>Copy the selection to the clipboard
Copy</translation>
        </message>
        <message>
            <source>選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに移動
切り取り</source>
            <translation>Cut the selection to the clipboard
Cut</translation>
        </message>
        <message>
            <source>ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付け
貼り付け</source>
            <translation>Insert the clipboard contents
Paste</translation>
        </message>
        <message>
            <source>直前の操作を元に戻す
元に戻す</source>
            <translation>Undo the last action
Undo</translation>
        </message>
        <message>
            <source>次のﾍﾟｲﾝに切り替え
次のﾍﾟｲﾝ</source>
            <translation>Switch to the next pane
Next Pane</translation>
        </message>
        <message>
            <source>前のﾍﾟｲﾝに切り替え
前のﾍﾟｲﾝ</source>
            <translation>Switch to the previous pane
Previous Pane</translation>
        </message>
        <message>
            <source>ﾌﾙ ﾍﾟｰｼﾞ表示
印刷ﾌﾟﾚﾋﾞｭｰ</source>
            <translation>Display full pages
Print Preview</translation>
        </message>
        <message>
            <source>指定のﾌｧｲﾙを開く</source>
            <translation>Open this document</translation>
        </message>
        <message>
            <source>ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示
ﾊﾞｰｼﾞｮﾝ情報</source>
            <translation>Display program information, version number and copyright
About</translation>
        </message>
        <message>
            <source>ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示
終了</source>
            <translation>Quit the application; prompts to save documents
Exit</translation>
        </message>
        <message>
            <source>ﾂｰﾙ ﾊﾞｰの表示/非表示
ﾂｰﾙ ﾊﾞｰの表示切り替え</source>
            <translation>Show or hide the toolbar
Toggle Toolbar</translation>
        </message>
        <message>
            <source>ｽﾃｰﾀｽ ﾊﾞｰの表示/非表示
ｽﾃｰﾀｽ ﾊﾞｰの表示切り替え</source>
            <translation>Show or hide the status bar
Toggle Status Bar</translation>
        </message>
        <message>
            <source>エネルギーを計算しています</source>
            <translation>Computing energies</translation>
        </message>
        <message>
            <source>データ「%1」に損失係数行列がありません。</source>
            <translation>The data "%1" have no loss factor matrix.</translation>
        </message>
        <message>
            <source>データ「%1」にモード密度がありません。</source>
            <translation>The data "%1" have no modal density.</translation>
        </message>
        <message>
            <source>データ「%1」に結合・内部損失係数行列がありません。</source>
            <translation>The data "%1" have no coupling and internal loss factor matrix.</translation>
        </message>
        <message>
            <source>データ「%1」に波数がありません。</source>
            <translation>The data "%1" have no wave number.</translation>
        </message>
        <message>
            <source>要素「%1」を読み込めませんでした。ファイルが壊れているか、対応していない形式です。</source>
            <translation>The element "%1" could not be read. The file is damaged or of a format this program does not read.</translation>
        </message>
        <message>
            <source>要素「%1」を保存できませんでした。</source>
            <translation>The element "%1" could not be saved.</translation>
        </message>
        <message>
            <source>関数「%1」を読み込めませんでした。次の行が正しくありません:
%2</source>
            <translation>The function "%1" could not be read. This line is not valid:
%2</translation>
        </message>
        <message>
            <source>関数「%1」の読み込み中にファイルエラーが発生しました:
%2</source>
            <translation>A file error occurred while reading the function "%1":
%2</translation>
        </message>
        <message>
            <source>データをテキストから読み込めませんでした。%1
次の行が正しくありません：
%2</source>
            <translation>The data could not be read from the text. %1
This line is not valid:
%2</translation>
        </message>
        <message>
            <source>名前の行は「[名前]」の形で書いてください。</source>
            <translation>Write the name line as "[name]".</translation>
        </message>
        <message>
            <source>周波数領域のキーワードが正しくありません。ONE_THIRD_OCTAVE_FREQUENCY_DOMAIN、OCTAVE_FREQUENCY_DOMAIN、USER_DEFINED_FREQUENCY_DOMAIN のいずれかを書いてください。</source>
            <translation>The frequency domain keyword is not valid. Write one of ONE_THIRD_OCTAVE_FREQUENCY_DOMAIN, OCTAVE_FREQUENCY_DOMAIN and USER_DEFINED_FREQUENCY_DOMAIN.</translation>
        </message>
        <message>
            <source>周波数は数値で書いてください。</source>
            <translation>Write frequencies as numbers.</translation>
        </message>
        <message>
            <source>開始・終了周波数には、この周波数領域のバンド中心周波数を小さい順に書いてください。</source>
            <translation>Write band centre frequencies of this frequency domain, in rising order, as start and end frequencies.</translation>
        </message>
        <message>
            <source>バンドの行は「中心周波数&lt;TAB&gt;下限周波数&lt;TAB&gt;上限周波数」の3つの数値で書き、終了周波数のバンドまで続けてください。</source>
            <translation>Write each band line as the three numbers "centre&lt;TAB&gt;lower&lt;TAB&gt;upper frequency", up to the band of the end frequency.</translation>
        </message>
        <message>
            <source>データをテキストから読み込めませんでした。ファイルが途中で終わっています（サブシステム名の後には空行が必要です）。</source>
            <translation>The data could not be read from the text. The file ends too early (an empty line must follow the subsystem names).</translation>
        </message>
        <message>
            <source>データ「%1」をテキストに書き出せません：%2</source>
            <translation>The data "%1" cannot be written as text: %2</translation>
        </message>
        <message>
            <source>周波数領域にキーワードがないか、開始・終了周波数がバンド中心周波数ではありません。</source>
            <translation>The frequency domain has no keyword, or the start and end frequencies are not band centre frequencies.</translation>
        </message>
        <message>
            <source>名前に改行が含まれているか、空のサブシステム名があります。</source>
            <translation>A name contains a line break, or a subsystem name is empty.</translation>
        </message>
        <message>
            <source>引数 %d の値が正しくありません。</source>
            <translation>The value of argument %d is not valid.</translation>
        </message>
        <message>
            <source>引数 %d のインデックスが範囲外か、その位置に対象がありません。</source>
            <translation>The index of argument %d is out of range, or nothing is at that position.</translation>
        </message>
        <message>
            <source>引数 %d にオブジェクトが指定されていません。</source>
            <translation>Argument %d names no object.</translation>
        </message>
        <message>
            <source>引数 %d の型が正しくありません。</source>
            <translation>The type of argument %d is not valid.</translation>
        </message>
        <message>
            <source>結果を入れるリストを作成できませんでした。</source>
            <translation>The list for the results could not be created.</translation>
        </message>
        <message>
            <source>サブシステムテーブルがないため、引数 %d を設定できません。</source>
            <translation>Argument %d cannot be set: there is no subsystem table.</translation>
        </message>
        <message>
            <source>中断中．．．</source>
            <translation>Cancelling...</translation>
        </message>
        <message>
            <source>残り約 %02d:%02d:%02d，経過 %02d:%02d:%02d</source>
            <translation>About %02d:%02d:%02d left, %02d:%02d:%02d elapsed</translation>
        </message>
    </context>
    <context>
        <name>TrovChecker</name>
        <message>
            <source>構造入力準備チェッカー TrovChecker</source>
            <translation>Structural Input Preparation Checker TrovChecker</translation>
        </message>
        <message>
            <source>TrovCheckerのﾊﾞｰｼﾞｮﾝ情報</source>
            <translation>About TrovChecker</translation>
        </message>
        <message>
            <source>TrovCh ﾌｧｲﾙ (*.trov)</source>
            <translation>TrovCh Files (*.trov)</translation>
        </message>
        <message>
            <source>Vibrixファイル選択</source>
            <translation>Choose Vibrix File</translation>
        </message>
        <message>
            <source>開く</source>
            <translation>Open</translation>
        </message>
        <message>
            <source>ｷｬﾝｾﾙ</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>Vibrixﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙを開く</source>
            <translation>Open Vibrix Project File</translation>
        </message>
        <message>
            <source>Vibrix ﾌﾟﾛｼﾞｪｸﾄﾌｧｲﾙ (*.rvp)</source>
            <translation>Vibrix Project Files (*.rvp)</translation>
        </message>
        <message>
            <source>名前を付けて保存</source>
            <translation>Save As</translation>
        </message>
        <message>
            <source>ﾌｧｲﾙ(&amp;F)</source>
            <translation>&amp;File</translation>
        </message>
        <message>
            <source>新規作成(&amp;N)</source>
            <translation>&amp;New</translation>
        </message>
        <message>
            <source>開く(&amp;O)...</source>
            <translation>&amp;Open...</translation>
        </message>
        <message>
            <source>上書き保存(&amp;S)</source>
            <translation>&amp;Save</translation>
        </message>
        <message>
            <source>名前を付けて保存(&amp;A)...</source>
            <translation>Save &amp;As...</translation>
        </message>
        <message>
            <source>最近使ったﾌｧｲﾙ</source>
            <translation>Recent File</translation>
        </message>
        <message>
            <source>ｱﾌﾟﾘｹｰｼｮﾝの終了(&amp;X)</source>
            <translation>E&amp;xit</translation>
        </message>
        <message>
            <source>表示(&amp;V)</source>
            <translation>&amp;View</translation>
        </message>
        <message>
            <source>ﾂｰﾙ ﾊﾞｰ(&amp;T)</source>
            <translation>&amp;Toolbar</translation>
        </message>
        <message>
            <source>ｽﾃｰﾀｽ ﾊﾞｰ(&amp;S)</source>
            <translation>&amp;Status Bar</translation>
        </message>
        <message>
            <source>ﾍﾙﾌﾟ(&amp;H)</source>
            <translation>&amp;Help</translation>
        </message>
        <message>
            <source>ﾊﾞｰｼﾞｮﾝ情報(&amp;A)...</source>
            <translation>&amp;About TrovChecker...</translation>
        </message>
        <message>
            <source>印刷</source>
            <translation>Print</translation>
        </message>
        <message>
            <source>印刷ﾌﾟﾚﾋﾞｭｰ</source>
            <translation>Print Preview</translation>
        </message>
        <message>
            <source>印刷設定</source>
            <translation>Print Setup</translation>
        </message>
        <message>
            <source>直接印刷</source>
            <translation>Quick Print</translation>
        </message>
        <message>
            <source>ﾂｰﾙ ﾊﾞｰ</source>
            <translation>Toolbar</translation>
        </message>
        <message>
            <source>ﾚﾃﾞｨ</source>
            <translation>Ready</translation>
        </message>
        <message>
            <source>元に戻す</source>
            <translation>Undo</translation>
        </message>
        <message>
            <source>切り取り</source>
            <translation>Cut</translation>
        </message>
        <message>
            <source>コピー</source>
            <translation>Copy</translation>
        </message>
        <message>
            <source>貼り付け</source>
            <translation>Paste</translation>
        </message>
        <message>
            <source>次のﾍﾟｲﾝ</source>
            <translation>Next Pane</translation>
        </message>
        <message>
            <source>前のﾍﾟｲﾝ</source>
            <translation>Previous Pane</translation>
        </message>
        <message>
            <source>構造入力準備チェッカー プロジェクトファイル</source>
            <translation>Structural Input Preparation Checker Project File</translation>
        </message>
        <message>
            <source>新規ファイル</source>
            <translation>New File</translation>
        </message>
        <message>
            <source>既存のファイルを開く</source>
            <translation>Open Existing File</translation>
        </message>
        <message>
            <source>履歴から開く</source>
            <translation>Open Recent</translation>
        </message>
        <message>
            <source>バージョン情報</source>
            <translation>About</translation>
        </message>
        <message>
            <source>ファイル</source>
            <translation>File</translation>
        </message>
        <message>
            <source>フォルダ</source>
            <translation>Folder</translation>
        </message>
        <message>
            <source>構造入力妥当性チェッカー</source>
            <translation>Structural Input Validity Checker</translation>
        </message>
        <message>
            <source>計算実施</source>
            <translation>Run</translation>
        </message>
        <message>
            <source>結果表示</source>
            <translation>Show Results</translation>
        </message>
        <message>
            <source>構造入力センサー配置チェッカー</source>
            <translation>Structural Input Sensor Placement Checker</translation>
        </message>
        <message>
            <source>構造入力準備チェッカー</source>
            <translation>Structural Input Preparation Checker</translation>
        </message>
        <message>
            <source>Excel ﾌｧｲﾙ(*.xlsx)</source>
            <translation>Excel Files (*.xlsx)</translation>
        </message>
        <message>
            <source>全てのﾌｧｲﾙ(*)</source>
            <translation>All Files (*)</translation>
        </message>
        <message>
            <source>使用</source>
            <translation>Use</translation>
        </message>
        <message>
            <source>右</source>
            <translation>Right</translation>
        </message>
        <message>
            <source>左</source>
            <translation>Left</translation>
        </message>
        <message>
            <source>番号</source>
            <translation>No.</translation>
        </message>
        <message>
            <source>左右対称</source>
            <translation>Left-right symmetric</translation>
        </message>
        <message>
            <source>対称なし</source>
            <translation>Not symmetric</translation>
        </message>
        <message>
            <source>構造入力センサー配置チェッカー入力設定</source>
            <translation>Structural Input Sensor Placement Checker Input Settings</translation>
        </message>
        <message>
            <source>出力シート名</source>
            <translation>Output sheet name</translation>
        </message>
        <message>
            <source>ターゲット</source>
            <translation>Target</translation>
        </message>
        <message>
            <source>周波数範囲</source>
            <translation>Frequency range</translation>
        </message>
        <message>
            <source>～</source>
            <translation>to</translation>
        </message>
        <message>
            <source>閾値</source>
            <translation>Threshold</translation>
        </message>
        <message>
            <source>デフォルトのリム加振サブシステム</source>
            <translation>Default rim excitation subsystem</translation>
        </message>
        <message>
            <source>評価対象のローカルポイント</source>
            <translation>Evaluation local points</translation>
        </message>
        <message>
            <source>処理サブシステム</source>
            <translation>Processing subsystems</translation>
        </message>
        <message>
            <source>評価対象</source>
            <translation>Evaluation target</translation>
        </message>
        <message>
            <source>実験番号</source>
            <translation>Experiment number</translation>
        </message>
        <message>
            <source>ローカルポイント使用設定</source>
            <translation>Local point use</translation>
        </message>
        <message>
            <source>全て使用</source>
            <translation>Use all</translation>
        </message>
        <message>
            <source>個別設定</source>
            <translation>Set individually</translation>
        </message>
        <message>
            <source>リム加振サブシステム</source>
            <translation>Rim excitation subsystem</translation>
        </message>
        <message>
            <source>デフォルト</source>
            <translation>Default</translation>
        </message>
        <message>
            <source>構造入力センサー配置チェッカー設定一覧</source>
            <translation>Structural Input Sensor Placement Checker Settings</translation>
        </message>
        <message>
            <source>追加</source>
            <translation>Add</translation>
        </message>
        <message>
            <source>編集</source>
            <translation>Edit</translation>
        </message>
        <message>
            <source>削除</source>
            <translation>Delete</translation>
        </message>
        <message>
            <source>参照</source>
            <translation>Browse</translation>
        </message>
        <message>
            <source>評価対象1</source>
            <translation>Evaluation target 1</translation>
        </message>
        <message>
            <source>評価対象2</source>
            <translation>Evaluation target 2</translation>
        </message>
        <message>
            <source>結果出力ファイル</source>
            <translation>Result file</translation>
        </message>
        <message>
            <source>構造入力妥当性チェッカー入力設定</source>
            <translation>Structural Input Validity Checker Input Settings</translation>
        </message>
        <message>
            <source>差分[dB] &lt; </source>
            <translation>Difference [dB] &lt; </translation>
        </message>
        <message>
            <source>実験ER[dB] &gt; </source>
            <translation>Measured ER [dB] &gt; </translation>
        </message>
        <message>
            <source>ﾛｰﾄﾞ</source>
            <translation>Load</translation>
        </message>
        <message>
            <source>読み込み中...</source>
            <translation>Loading...</translation>
        </message>
        <message>
            <source>キャンセル</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>中止(&amp;A)</source>
            <translation>&amp;Abort</translation>
        </message>
        <message>
            <source>再試行(&amp;R)</source>
            <translation>&amp;Retry</translation>
        </message>
        <message>
            <source>無視(&amp;I)</source>
            <translation>&amp;Ignore</translation>
        </message>
        <message>
            <source>はい(&amp;Y)</source>
            <translation>&amp;Yes</translation>
        </message>
        <message>
            <source>いいえ(&amp;N)</source>
            <translation>&amp;No</translation>
        </message>
        <message>
            <source>警告</source>
            <translation>Warning</translation>
        </message>
    </context>
    <context>
        <name>CommandLine</name>
        <message>
            <source>残り約 %s，経過 %s</source>
            <translation>about %s left, %s elapsed</translation>
        </message>
    </context>
</TS>
