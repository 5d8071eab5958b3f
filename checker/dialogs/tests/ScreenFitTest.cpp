// Every settings dialog on a 1366×768 laptop screen: OK, Cancel and every
// other button can be reached, by scrolling where the screen is too small.
#include <QAbstractButton>
#include <QApplication>
#include <QScrollArea>

#include "checker/core/TrovCheckerCore.h"
#include "checker/dialogs/SensorInputDlg.h"
#include "checker/dialogs/SensorSettingListDlg.h"
#include "checker/dialogs/ValidityInputDlg.h"
#include "checker/dialogs/tests/DialogFixture.h"
#include "platform/qt/ScreenFit.h"

namespace {

// The screen rectangle every dialog is fitted to.
const QRect kLaptop(0, 0, 1366, 768);

bool InsideScrollArea(const QWidget& widget, const QWidget& dialog) {
    // Walks from the button's parent up to, but not including, the dialog. A scroll area on that
    // path means the button can be scrolled into view, so its place is not checked.
    for (const QWidget* w = widget.parentWidget(); w && w != &dialog; w = w->parentWidget())
        if (qobject_cast<const QScrollArea*>(w))
            return true;
    return false;
}

void ExpectEveryButtonReachable(QDialog& dialog, const char* name) {
    // The dialog is fitted, shown and then given one event pass, so the layout has set every
    // widget's geometry before anything is measured.
    AfxFitWindowTo(dialog, kLaptop);
    dialog.show();
    QApplication::processEvents();
    // The caption and frame of the window manager come on top.
    EXPECT_LE(dialog.height(), kLaptop.height() - 40) << name;
    EXPECT_LE(dialog.width(), kLaptop.width()) << name;
    int buttons = 0;
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        // Buttons hidden within the dialog are neither counted nor checked.
        if (!button->isVisibleTo(&dialog))
            continue;
        ++buttons;
        if (InsideScrollArea(*button, dialog))
            continue;
        // The button's rectangle in dialog coordinates must lie wholly inside the dialog's own
        // rectangle.
        const QRect place(button->mapTo(&dialog, QPoint(0, 0)), button->size());
        EXPECT_TRUE(dialog.rect().contains(place))
            << name << ": " << button->text().toStdString() << " at " << place.y();
    }
    // More than two buttons must be seen, so a dialog showing only OK and Cancel fails.
    EXPECT_GT(buttons, 2) << name;
    dialog.hide();
}

class DialogsOnALaptop : public DialogTest {
protected:
    DialogsOnALaptop() { FillDocument(m_doc); }
    CTrovCheckerDoc m_doc;
    // The setting list dialog takes a core as well as the document.
    CTrovCheckerCore m_core;
};

TEST_F(DialogsOnALaptop, KeepEveryButtonReachable) {
    CSensorInputDlg sensor(m_doc, *m_doc.AddSensorSetting(), nullptr, nullptr);
    // The dialog number is only a label for failure messages.
    ExpectEveryButtonReachable(sensor, "136");
    CSensorSettingListDlg list(m_doc, m_core, nullptr);
    ExpectEveryButtonReachable(list, "138");
    CValidityInputDlg validity(m_doc, nullptr);
    ExpectEveryButtonReachable(validity, "142");
}

TEST_F(DialogsOnALaptop, ShowTheSubsystemListsWithRoomForEightNames) {
    CSensorInputDlg sensor(m_doc, *m_doc.AddSensorSetting(), nullptr, nullptr);
    AfxFitWindowTo(sensor, kLaptop);
    sensor.show();
    for (const char* name : {"unused", "processing"}) {
        auto& list = Find<QListWidget>(sensor, name);
        // Measuring against the font's line height makes the check follow the font in use rather
        // than a pixel count.
        EXPECT_GE(list.viewport()->height(), 8 * list.fontMetrics().height()) << name;
    }
}

} // namespace
