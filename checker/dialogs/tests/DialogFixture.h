/*
 * Gives the dialog tests a shared base. Each test gets a recording user interface installed for
 * its lifetime, a document filled with a small fixed model, and helpers that find widgets by
 * object name and drive them as a user would. Items turns both kinds of list into vectors so they
 * compare with V(...) in a single expectation. MessagesShown maps recorded message texts back to
 * string ids.
 */
#pragma once
// What the dialog tests share: a document filled as if from a small host
// model, a recording user interface, and ways to reach the widgets.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTableWidgetItem>

#include <gtest/gtest.h>

#include "checker/dialogs/EntryGrid.h"
#include "checker/document/TrovCheckerDoc.h"
#include "checker/resources/CheckerStrings.h"
#include "checker/testsupport/StringLists.h"
#include "platform/ui/UiServices.h"

inline std::vector<CString> Items(const CStringList& list) {
    std::vector<CString> items;
    for (POSITION pos = list.GetHeadPosition(); pos;)
        items.push_back(list.GetNext(pos));
    return items;
}

inline std::vector<CString> Items(const QListWidget& list) {
    // Rows come out in the widget's display order. Every row is expected to have an item.
    std::vector<CString> items;
    items.reserve(static_cast<std::size_t>(list.count()));
    for (int row = 0; row < list.count(); ++row)
        items.push_back(FromQString(list.item(row)->text()));
    return items;
}

inline std::vector<CString> V(std::initializer_list<const char*> texts) {
    return {texts.begin(), texts.end()};
}

class DialogTest : public ::testing::Test {
protected:
    // m_scope is built from m_ui, which works because m_ui is declared before it; swapping the two
    // declarations would hand the scope an unconstructed interface.
    DialogTest() : m_scope(m_ui) {}

    /// A document as a new one of a small model would be.
    static void FillDocument(CTrovCheckerDoc& doc) {
        doc.m_strProjectPath = "/models/car.rvp";
        doc.m_strMainTarget = "Cabin";
        doc.m_inputSubsystems = testsupport::ListOf({"Door", "Floor", "Roof", "Dash"});
        doc.m_targetSubsystems = testsupport::ListOf({"Cabin", "Trunk"});
        // The band labels keep their leading spaces, so any text compared against them must
        // include the spaces too.
        doc.m_freqList = testsupport::ListOf({"   80", "  100", "  125", " 1000"});
    }

    template <class W> static W& Find(QWidget& dialog, const char* name) {
        W* widget = dialog.findChild<W*>(QString::fromUtf8(name));
        // A throw is used rather than an ASSERT because gtest's fatal assertions only work in
        // functions returning void, and this one returns a reference.
        if (!widget)
            throw std::runtime_error(std::string("no widget ") + name);
        return *widget;
    }

    static void Select(QListWidget& list, const char* text) {
        const QList<QListWidgetItem*> found =
            list.findItems(QString::fromUtf8(text), Qt::MatchExactly);
        // A failed ASSERT here leaves only Select, so the calling test goes on and fails at its
        // next check.
        ASSERT_EQ(found.size(), 1) << text;
        list.setCurrentItem(found.front());
    }

    static void Choose(QComboBox& combo, const char* text) {
        const int index = combo.findText(QString::fromUtf8(text));
        ASSERT_GE(index, 0) << text;
        combo.setCurrentIndex(index);
    }

    static void Click(QButtonGroup& group, int id) { group.button(id)->click(); }

    static void Type(QTableWidget& grid, int row, int column, const char* text) {
        // setItem replaces any item in the cell and takes ownership of the new one.
        grid.setItem(row, column, new QTableWidgetItem(QString::fromUtf8(text)));
    }

    /// The numbers of the messages shown so far, by their texts.
    std::vector<UINT> MessagesShown() const {
        std::vector<UINT> ids;
        for (const auto& message : m_ui.m_messages) {
            UINT found = 0;
            // Each recorded text is compared with the texts of string ids 61452 to 61458. The
            // last, and so highest, matching id is kept. A message matching none shows as 0.
            for (UINT id = 61452; id <= 61458; ++id) {
                CString text;
                text.LoadString(id);
                if (text == message.text)
                    found = id;
            }
            ids.push_back(found);
        }
        return ids;
    }

    CRecordingUserInterface m_ui;
    CUserInterfaceScope m_scope;
};
