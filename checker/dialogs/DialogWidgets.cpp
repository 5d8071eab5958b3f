/*
 * Builds and reads the list boxes, drop-downs, OK and Cancel buttons, workbook file dialog and
 * threshold text that the settings dialogs share, converting between CString or CStringList and Qt
 * strings at each boundary. The list helpers find and move items by their exact text, never by a
 * remembered row, and keep no state of their own.
 */
#include "checker/dialogs/DialogWidgets.h"

#include <charconv>

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>

#include "checker/dialogs/EntryGrid.h"
#include "checker/resources/CheckerStrings.h"
#include "platform/qt/Translations.h"

QListWidget* CreateSortedList(QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Items added later go to their sorted place, so rows do not follow the order of insertion;
    // callers look items up by text instead.
    list->setSortingEnabled(true);
    return list;
}

void AddTexts(QListWidget& list, const CStringList& texts) {
    // GetNext returns the element at `pos` and advances it; the loop ends when `pos` becomes null,
    // so an empty list adds nothing.
    for (POSITION pos = texts.GetHeadPosition(); pos;)
        list.addItem(ToQString(texts.GetNext(pos)));
}

CStringList ListTexts(const QListWidget& list) {
    CStringList texts;
    for (int row = 0; row < list.count(); ++row)
        texts.AddTail(FromQString(list.item(row)->text()));
    return texts;
}

int FindExactRow(const QListWidget& list, const CString& text) {
    const QString wanted = ToQString(text);
    for (int row = 0; row < list.count(); ++row) {
        // Whole, case-sensitive text; with duplicates, the first row in sorted order wins.
        if (list.item(row)->text() == wanted)
            return row;
    }
    return -1;
}

void MoveSelected(QListWidget& from, QListWidget& to) {
    const QList<QListWidgetItem*> selected = from.selectedItems();
    if (selected.isEmpty())
        return;
    // Only the first selected item moves. Its text is copied first because the item is deleted
    // after takeItem, and `to` gets a new item at its own sorted place.
    const QString text = selected.front()->text();
    to.addItem(text);
    delete from.takeItem(from.row(selected.front()));
}

bool MoveByName(QListWidget& from, QListWidget& to, const CString& text) {
    const int row = FindExactRow(from, text);
    if (row < 0)
        return false;
    to.addItem(from.item(row)->text());
    delete from.takeItem(row);
    return true;
}

QComboBox* CreateDropDown(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setEditable(false);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

void FillDropDown(QComboBox& combo, const CStringList& items) {
    for (POSITION pos = items.GetHeadPosition(); pos;)
        combo.addItem(ToQString(items.GetNext(pos)));
}

void SelectExact(QComboBox& combo, const CString& text) {
    // findText gives -1 when no item matches, and index -1 clears the shown item.
    combo.setCurrentIndex(combo.findText(ToQString(text), Qt::MatchExactly));
}

CString CurrentText(const QComboBox& combo) {
    // Index -1 means nothing is chosen and gives an empty CString.
    return combo.currentIndex() < 0 ? CString() : FromQString(combo.currentText());
}

QDialogButtonBox* CreateOkCancel(QDialog& dialog) {
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(AfxTr("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    // The connection calls the virtual accept, so a dialog's own override, such as the sensor
    // dialog's validation, runs on OK.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    return buttons;
}

CString ChooseResultWorkbook(QWidget* parent, const CString& current) {
    const CString title = TrovLoadString(IDS_OPEN_EXCEL_FILE);
    QFileDialog dialog(parent, ToQString(title));
    // The result workbook is often written for the first time by the run,
    // so a name that does not exist yet is accepted.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({AfxTr("Excel ﾌｧｲﾙ(*.xlsx)"), AfxTr("全てのﾌｧｲﾙ(*)")});
    // With no current name, the dialog starts in its default place.
    if (!current.IsEmpty())
        dialog.selectFile(ToQString(current));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return CString();
    return FromQString(dialog.selectedFiles().front());
}

QString FormatThreshold(double value) {
    // "%g" without the locale: the application's locale may use a decimal
    // comma, which the reading side would not take back.
    char text[32];
    // Precision 6 in general form matches "%g": 0.5 gives "0.5", 3.0 gives "3" and 1234567 gives
    // "1.23457e+06". No terminator is written, so the length comes from result.ptr.
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return QString::fromLatin1(text, static_cast<int>(result.ptr - text));
}
