<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en_US">
    <context>
        <name>CommandLine</name>
        <message>
            <source>the document %s is busy: %s</source>
            <translation>ドキュメント %s は使用中です: %s</translation>
        </message>
        <message>
            <source>cannot open %s: %s</source>
            <translation>%s を開けません: %s</translation>
        </message>
        <message>
            <source>no host project file: %s</source>
            <translation>ホストプロジェクトファイルがありません: %s</translation>
        </message>
        <message>
            <source>cannot read %s: %s</source>
            <translation>%s を読み込めません: %s</translation>
        </message>
        <message>
            <source>%s: %s</source>
            <translation>%s: %s</translation>
        </message>
        <message>
            <source>suspect calibration: %s is off by %s dB</source>
            <translation>校正の疑い: %s が %s dB ずれています</translation>
        </message>
        <message>
            <source>modal densities:</source>
            <translation>モード密度:</translation>
        </message>
        <message>
            <source>TrovChecker: structural-input preparation checks of a Vibrix SEA model</source>
            <translation>TrovChecker: Vibrix SEA モデルの構造入力準備チェック</translation>
        </message>
        <message>
            <source>no progress display and no informational messages</source>
            <translation>進捗表示とお知らせのメッセージを出さない</translation>
        </message>
        <message>
            <source>a new document filled from the host's lists</source>
            <translation>ホストの一覧から新しいドキュメントを作る</translation>
        </message>
        <message>
            <source>host project (.rvp)</source>
            <translation>ホストプロジェクト (.rvp)</translation>
        </message>
        <message>
            <source>document to write (.trov)</source>
            <translation>書き出すドキュメント (.trov)</translation>
        </message>
        <message>
            <source>the settings as JSON</source>
            <translation>設定の JSON</translation>
        </message>
        <message>
            <source>every settings field as JSON</source>
            <translation>すべての設定項目を JSON で書き出す</translation>
        </message>
        <message>
            <source>document (.trov)</source>
            <translation>ドキュメント (.trov)</translation>
        </message>
        <message>
            <source>JSON file (default: standard output)</source>
            <translation>JSON ファイル (既定: 標準出力)</translation>
        </message>
        <message>
            <source>replace the settings; unknown keys are refused</source>
            <translation>設定を置き換える (知らないキーは受け付けない)</translation>
        </message>
        <message>
            <source>settings JSON</source>
            <translation>設定の JSON</translation>
        </message>
        <message>
            <source>apply the JSON as a merge patch (RFC 7386): keys left out stay</source>
            <translation>JSON をマージパッチ (RFC 7386) として適用する: 省略したキーはそのまま</translation>
        </message>
        <message>
            <source>check the settings against the host project; nothing is run or written</source>
            <translation>設定をホストプロジェクトと照合する。実行も書き込みもしない</translation>
        </message>
        <message>
            <source>only this check: validity or sensor</source>
            <translation>このチェックのみ: validity または sensor</translation>
        </message>
        <message>
            <source>run a check and save the document's new step</source>
            <translation>チェックを実施し、ドキュメントの新しい段階を保存する</translation>
        </message>
        <message>
            <source>validity or sensor</source>
            <translation>validity または sensor</translation>
        </message>
        <message>
            <source>also write each sheet the run wrote as DIR/&lt;sheet&gt;.csv (UTF-8)</source>
            <translation>実行で書いた各シートを DIR/&lt;シート名&gt;.csv (UTF-8) にも書き出す</translation>
        </message>
        <message>
            <source>out of memory</source>
            <translation>メモリが足りません</translation>
        </message>
        <message>
            <source>an unknown error ended the command</source>
            <translation>不明なエラーでコマンドが終了しました</translation>
        </message>
        <message>
            <source>no display for the window; the subcommands run without one (trovchecker --help)</source>
            <translation>ウィンドウを表示するディスプレイがありません。サブコマンドはディスプレイなしで動きます (trovchecker --help)</translation>
        </message>
        <message>
            <source>cannot read %s</source>
            <translation type="vanished">%s を読み込めません</translation>
        </message>
        <message>
            <source>the validity check has no result workbook (settings key validation/outputFile)</source>
            <translation type="vanished">妥当性チェックの結果ファイルが設定されていません (設定キー validation/outputFile)</translation>
        </message>
    </context>
</TS>
