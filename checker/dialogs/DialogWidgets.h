#pragma once
// Small widget helpers the settings dialogs share (not exported).
#include <QString>

#include "platform/core/CString.h"
#include "platform/core/CStringList.h"

class QComboBox;
class QDialogButtonBox;
class QListWidget;
class QWidget;

/// A list box that keeps its items sorted by character code, one selection.
QListWidget* CreateSortedList(QWidget* parent);
/// Appends every text of `texts` to `list` (sorted insertion).
void AddTexts(QListWidget& list, const CStringList& texts);
/// The texts of `list` in its order.
CStringList ListTexts(const QListWidget& list);
/// The row of the item whose text is exactly `text`, -1 when none.
int FindExactRow(const QListWidget& list, const CString& text);
/// Moves the selected item of `from` to `to`; nothing without a selection.
void MoveSelected(QListWidget& from, QListWidget& to);
/// Moves the item named exactly `text` from `from` to `to`; FALSE when
/// `from` has none.
bool MoveByName(QListWidget& from, QListWidget& to, const CString& text);

/// A drop-down list (no typing) of `items`.
QComboBox* CreateDropDown(QWidget* parent);
void FillDropDown(QComboBox& combo, const CStringList& items);
/// Shows the item equal to `text`, or nothing when the list has none.
void SelectExact(QComboBox& combo, const CString& text);
CString CurrentText(const QComboBox& combo);

/// The "OK" and "ｷｬﾝｾﾙ" buttons, wired to the dialog's accept and reject.
QDialogButtonBox* CreateOkCancel(class QDialog& dialog);

/// A save-or-open file dialog for the result workbook, starting at
/// `current`; the chosen full path, or "" when the user cancelled.
CString ChooseResultWorkbook(QWidget* parent, const CString& current);

/// "%g", as the dialogs show the thresholds.
QString FormatThreshold(double value);
