/*
 * A Qt main window that loads one archived object and, when it is a CMElement, shows its tree with
 * name, id and class columns. A details table follows the current item, and activated functions or
 * tables open data windows in closable tabs. QfxLoadArchive reads the file while collecting
 * platform messages for the error text. QfxElementDetails builds the label and value rows, reading
 * typed attributes by probing GetValue overloads. The window owns the loaded object in m_pObject,
 * and m_pRootElement points into it. Clear therefore deletes the tabs first, then the tree items,
 * then the object.
 */
#include "elemcore/views/CElementViewer.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

#include "elemcore/data/CQoData.h"
#include "elemcore/data/CQoRpmSelFunc.h"
#include "elemcore/data/CQoTableData.h"
#include "elemcore/tree/CMElement.h"
#include "elemcore/tree/CQoSubsystemTable.h"
#include "elemcore/values/CQoStdData.h"
#include "elemcore/values/CQoStdDataList.h"
#include "elemcore/views/CMElementTreeView.h"
#include "elemcore/views/CQoENDData.h"
#include "elemcore/views/CQoRAVOData.h"
#include "elemcore/views/CQoSwAxisTable.h"
#include "platform/core/CArchive.h"
#include "platform/core/CFile.h"
#include "platform/qt/QtStrings.h"
#include "platform/ui/UiServices.h"

namespace {

QString ClassName(const CObject* object) {
    // Returns an empty string when the object or its runtime class is null.
    const CRuntimeClass* cls = object ? object->GetRuntimeClass() : nullptr;
    return cls ? QString::fromLatin1(cls->m_lpszClassName) : QString();
}

// A member class answers only the GetValue of its own type and leaves any
// other argument as it was: two different starting values that come back
// equal show that the attribute holds a T.
template <class T> bool ReadAs(const CQoStdData& data, T low, T high, T& value) {
    // For an int attribute probed as double, 0.0 and 1.0 come back unchanged and unequal, so
    // ReadAs returns false. Probed as int, both become the stored value, so it returns true.
    T a = low, b = high;
    data.GetValue(a);
    data.GetValue(b);
    if (!(a == b))
        return false;
    value = a;
    return true;
}

QString AttributeValue(const CQoStdData& data) {
    double d;
    float f;
    long long ll;
    unsigned long long ull;
    long l;
    unsigned long ul;
    int i;
    unsigned u;
    short s;
    unsigned short us;
    char c;
    unsigned char uc;
    bool b;
    // Types are tried in a fixed order and the first one that answers wins; doubles are shown with
    // 10 significant digits and floats with 7.
    if (ReadAs(data, 0.0, 1.0, d))
        return QString::number(d, 'g', 10);
    if (ReadAs(data, 0.0f, 1.0f, f))
        return QString::number(double(f), 'g', 7);
    if (ReadAs(data, 0LL, 1LL, ll))
        return QString::number(ll);
    if (ReadAs(data, 0ULL, 1ULL, ull))
        return QString::number(ull);
    if (ReadAs(data, 0L, 1L, l))
        return QString::number(l);
    if (ReadAs(data, 0UL, 1UL, ul))
        return QString::number(ul);
    if (ReadAs(data, 0, 1, i))
        return QString::number(i);
    if (ReadAs(data, 0U, 1U, u))
        return QString::number(u);
    if (ReadAs(data, short(0), short(1), s))
        return QString::number(s);
    if (ReadAs(data, static_cast<unsigned short>(0), static_cast<unsigned short>(1), us))
        return QString::number(us);
    // Printing through signed char makes a stored 0x9C show as -100, whatever the signedness of
    // char.
    if (ReadAs(data, char(0), char(1), c))
        return QString::number(int(static_cast<signed char>(c)));
    if (ReadAs(data, static_cast<unsigned char>(0), static_cast<unsigned char>(1), uc))
        return QString::number(uc);
    if (ReadAs(data, false, true, b))
        return b ? QStringLiteral("true") : QStringLiteral("false");
    // text stays null unless the attribute answers the string overload; a string attribute that
    // was reset answers with "" and shows as empty.
    const char* text = nullptr;
    data.GetValue(text);
    if (text)
        return QString::fromUtf8(text);
    // An attribute answering none of the probes is shown by its class name in parentheses.
    return QStringLiteral("(%1)").arg(ClassName(&data));
}

QString YesNo(BOOL value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

std::unique_ptr<CObject> QfxLoadArchive(const QString& path, QString& error) {
    error.clear();
    // While the scope lives, messages that the platform would show are recorded instead, so the
    // loader can add them to the error text.
    CRecordingUserInterface quiet;
    CUserInterfaceScope scope(quiet);
    const QString shown = QFileInfo(path).fileName();
    // Returns nullptr, which converts to an empty unique_ptr. Only the last recorded message is
    // appended, as one line, and only if the error does not already contain it.
    auto fail = [&](const QString& why) {
        error = QStringLiteral("Cannot load %1: %2").arg(shown, why);
        if (!quiet.m_messages.empty()) {
            QString told = ToQString(quiet.m_messages.back().text).simplified();
            if (!told.isEmpty() && !error.contains(told))
                error += QStringLiteral(" (") + told + QLatin1Char(')');
        }
        return nullptr;
    };
    CFile file;
    CFileException openError;
    const QByteArray name = path.toUtf8();
    if (!file.Open(name.constData(), CFile::modeRead | CFile::typeBinary, &openError))
        return fail(QString::fromUtf8(openError.what()));
    try {
        CArchive ar(&file, CArchive::load);
        // ReadObject(nullptr) accepts any class. The unique_ptr frees the object if a later check
        // fails or an exception is thrown.
        std::unique_ptr<CObject> object(ar.ReadObject(nullptr));
        // Read before Close: bytes left after the object reject the file even though an object was
        // loaded.
        const ULONGLONG left = ar.GetBytesLeft();
        ar.Close();
        if (left > 0)
            return fail(QStringLiteral("%1 bytes follow the object").arg(left));
        if (!object)
            return fail(QStringLiteral("the file holds no object"));
        return object;
    } catch (const std::exception& e) {
        return fail(QString::fromUtf8(e.what()));
    }
}

// Returns label and value rows, or none for a null element. The fixed rows come first, then rows
// for each kind the element matches, and one element can match several kinds.
std::vector<std::pair<QString, QString>> QfxElementDetails(const CMElement* element) {
    std::vector<std::pair<QString, QString>> rows;
    if (!element)
        return rows;
    rows.emplace_back(QStringLiteral("Name"), ToQString(element->GetName()));
    rows.emplace_back(QStringLiteral("ID"), QString::number(element->GetID()));
    rows.emplace_back(QStringLiteral("Class"), ClassName(element));
    rows.emplace_back(QStringLiteral("Children"), QString::number(element->GetChildCount()));
    rows.emplace_back(QStringLiteral("Name editable"), YesNo(element->CanEditName()));
    rows.emplace_back(QStringLiteral("Deletable"), YesNo(element->CanDelete()));
    // Only the CQoTableData branch reads through the non-const pointer.
    auto* mutableElement = const_cast<CMElement*>(element);
    if (auto* data = dynamic_cast<const CQoData*>(element)) {
        if (const CQoSubsystemTable* table = data->GetSubsystemTable())
            rows.emplace_back(QStringLiteral("Subsystems"), QString::number(table->GetCount()));
    }
    if (auto* table = dynamic_cast<CQoTableData*>(mutableElement)) {
        rows.emplace_back(QStringLiteral("Table data type"),
                          QString::number(table->GetTableDataType()));
        rows.emplace_back(QStringLiteral("Pages"), QString::number(table->GetTableIndexCount()));
        // Counts are taken from page 0 and reduced by one, with a floor of zero. A table reporting
        // 5 rows and 3 columns shows "4 x 2", and a count of 0 shows 0, not -1.
        rows.emplace_back(QStringLiteral("Rows x columns"),
                          QStringLiteral("%1 x %2")
                              .arg(std::max(0, table->GetTableRowCount(0) - 1))
                              .arg(std::max(0, table->GetTableColCount(0) - 1)));
    }
    if (auto* func = dynamic_cast<const CQoRpmSelFunc*>(element)) {
        QStringList rpms;
        for (int i = 0; i < func->GetRpmCount(); ++i)
            rpms << QString::asprintf("%g", func->GetRpm(i));
        rows.emplace_back(QStringLiteral("rpm"), rpms.join(QStringLiteral(", ")));
    }
    // Each non-null attribute gets a row labeled by its id, with its value and its class name in
    // brackets.
    if (auto* accessor = dynamic_cast<const IQoStdDataAccessor*>(element)) {
        const CQoStdDataList& list = accessor->GetQoStdDataList();
        for (int i = 0; i < list.GetSize(); ++i) {
            const CQoStdData* attribute = list[i];
            if (!attribute)
                continue;
            rows.emplace_back(QStringLiteral("Attribute %1").arg(attribute->GetID()),
                              AttributeValue(*attribute) + QStringLiteral("  [") +
                                  ClassName(attribute) + QLatin1Char(']'));
        }
    }
    return rows;
}

// ---------------------------------------------------------------------------

CElementViewerWindow::CElementViewerWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("elemcore-viewer"));
    auto* splitter = new QSplitter(Qt::Horizontal, this);

    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    // The tree and the error label share the left side; OpenFile shows exactly one of them.
    m_pTree = new CMElementTreeView(nullptr, left);
    // Columns 1 and 2 are filled by OpenFile after the tree has been built.
    m_pTree->setColumnCount(3);
    m_pTree->setHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("ID"), QStringLiteral("Class")});
    m_pTree->setHeaderHidden(false);
    m_pTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pError = new QLabel(left);
    m_pError->setWordWrap(true);
    m_pError->setStyleSheet(QStringLiteral("color: #a00000; padding: 12px;"));
    m_pError->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_pError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_pError->hide();
    leftLayout->addWidget(m_pTree);
    leftLayout->addWidget(m_pError);

    auto* right = new QSplitter(Qt::Vertical, splitter);
    // Details sit above the tabs on the right, with a 1 : 3 stretch.
    m_pDetails = new QTableWidget(0, 2, right);
    m_pDetails->setHorizontalHeaderLabels({QStringLiteral("Attribute"), QStringLiteral("Value")});
    m_pDetails->horizontalHeader()->setStretchLastSection(true);
    m_pDetails->verticalHeader()->hide();
    m_pDetails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pTabs = new QTabWidget(right);
    m_pTabs->setTabsClosable(true);
    m_pTabs->setDocumentMode(true);
    right->setStretchFactor(0, 1);
    right->setStretchFactor(1, 3);
    right->setSizes({200, 620});
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    splitter->setSizes({330, 1000});
    setCentralWidget(splitter);
    statusBar()->showMessage(
        QStringLiteral("Double-click a function to open its table and graph."));

    // Names of deeper elements are wider: the name column grows with them.
    QObject::connect(m_pTree, &QTreeWidget::itemExpanded, this,
                     [this] { m_pTree->resizeColumnToContents(0); });
    // GetElementOf may give null, and then the details table is emptied.
    QObject::connect(m_pTree, &QTreeWidget::currentItemChanged, this,
                     [this](QTreeWidgetItem* item) { ShowDetails(m_pTree->GetElementOf(item)); });
    // Styles differ in whether a double-click also activates: both open, and
    // a second request only brings the window forward.
    QObject::connect(m_pTree, &QTreeWidget::itemActivated, this,
                     [this](QTreeWidgetItem* item) { OnItemActivated(item); });
    QObject::connect(m_pTree, &QTreeWidget::itemDoubleClicked, this,
                     [this](QTreeWidgetItem* item) { OnItemActivated(item); });
    // Deleting the page widget also removes its tab.
    QObject::connect(m_pTabs, &QTabWidget::tabCloseRequested, this,
                     [this](int index) { delete m_pTabs->widget(index); });
}

CElementViewerWindow::~CElementViewerWindow() {
    // The data windows go before the data they show.
    Clear();
}

void CElementViewerWindow::Clear() {
    // The data windows are deleted while the element tree they show still exists.
    while (m_pTabs->count() > 0)
        delete m_pTabs->widget(0);
    m_pTree->clear();
    // The item table is reset after the tree is cleared so that no record keeps a deleted item.
    m_pTree->GetItemTable() = CMTreeItemTable();
    m_pDetails->setRowCount(0);
    // The root pointer is cleared before the object that holds it is released.
    m_pRootElement = nullptr;
    m_pObject.reset();
}

int CElementViewerWindow::OpenFile(const QString& path) {
    Clear();
    // Clear ran first, so a failed open leaves an empty window with only the error shown.
    std::unique_ptr<CObject> object = QfxLoadArchive(path, m_strError);
    auto* root = dynamic_cast<CMElement*>(object.get());
    // An object of another class is reported by its class name and freed when the function
    // returns.
    if (object && !root)
        m_strError = QStringLiteral("Cannot show %1: it holds a %2, not an element tree")
                         .arg(QFileInfo(path).fileName(), ClassName(object.get()));
    if (!root) {
        m_pTree->hide();
        m_pError->setText(m_strError);
        m_pError->show();
        setWindowTitle(QStringLiteral("elemcore-viewer"));
        statusBar()->showMessage(m_strError);
        return FALSE;
    }
    // Keeping the object alive keeps m_pRootElement valid.
    m_pObject = std::move(object);
    m_pRootElement = root;
    m_pError->hide();
    m_pTree->show();

    // Painting is held off while items are added and labeled.
    m_pTree->setUpdatesEnabled(false);
    m_pTree->OnInitialUpdate();
    // The root itself is the one top-level item, so that its name, id and
    // class are shown like every other element's.
    m_pTree->AddElement(root, FALSE);
    CMTreeItemTable& table = m_pTree->GetItemTable();
    // Every record in the item table, the root included, gets its id and class columns.
    for (int i = 0; i < table.GetNumberOfTreeItem(); ++i) {
        CMTreeItem* record = table.GetTreeItem(unsigned(i));
        QTreeWidgetItem* item = record->GetTreeItem().m_hTreeItem;
        const CMElement* element = record->GetAssociatedElement();
        item->setText(1, QString::number(element->GetID()));
        item->setText(2, ClassName(element));
    }
    // Item 0 is the root added above; only that first level is expanded.
    m_pTree->topLevelItem(0)->setExpanded(true);
    m_pTree->setUpdatesEnabled(true);
    // Widths are measured after updates are enabled again, once all texts are set.
    for (int column = 0; column < 3; ++column)
        m_pTree->resizeColumnToContents(column);
    m_pTree->HighlightItem(root);
    ShowDetails(root);
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" - elemcore-viewer"));
    statusBar()->showMessage(
        QStringLiteral("%1 elements. Double-click a function to open its table and graph.")
            .arg(table.GetNumberOfTreeItem()));
    return TRUE;
}

// The path is split on '/' with empty parts skipped, so "/a//b/" finds the same element as "a/b".
// An empty path gives the root, and the first name that is not found gives null.
CMElement* CElementViewerWindow::FindElement(const QString& path) const {
    CMElement* element = m_pRootElement;
    for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!element)
            break;
        const QByteArray utf8 = name.toUtf8();
        element = element->FindOneChild(utf8.constData(), TRUE);
    }
    return element;
}

void CElementViewerWindow::SelectElement(CMElement* element) {
    // An element with no tree record, or a record without an item, is ignored.
    CMTreeItem* record = m_pTree->GetItemTable().GetTreeItem(element);
    QTreeWidgetItem* item = record ? record->GetTreeItem().m_hTreeItem : nullptr;
    if (!item)
        return;
    // Ancestors are expanded so the item becomes visible before it is scrolled to.
    for (QTreeWidgetItem* parent = item->parent(); parent; parent = parent->parent())
        parent->setExpanded(true);
    m_pTree->ClearSelection();
    m_pTree->HighlightItem(element);
    m_pTree->scrollToItem(item);
    // Expanding may reveal wider names, so the columns are measured again.
    for (int column = 0; column < 3; ++column)
        m_pTree->resizeColumnToContents(column);
    ShowDetails(element);
}

void CElementViewerWindow::ShowDetails(const CMElement* element) {
    const auto rows = QfxElementDetails(element);
    // The row count follows the row list, so an empty list empties the table; the table takes
    // ownership of the new items.
    m_pDetails->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        m_pDetails->setItem(r, 0, new QTableWidgetItem(rows[std::size_t(r)].first));
        m_pDetails->setItem(r, 1, new QTableWidgetItem(rows[std::size_t(r)].second));
    }
    m_pDetails->resizeColumnToContents(0);
}

void CElementViewerWindow::OnItemActivated(QTreeWidgetItem* item) {
    CMElement* element = m_pTree->GetElementOf(item);
    // A null element is ignored; an element that opens no window gets a status message.
    if (element && !OpenDataWindow(element))
        statusBar()->showMessage(QStringLiteral("\"%1\" is no function: it has no table to show.")
                                     .arg(ToQString(element->GetName())));
}

CQoDataFrame* CElementViewerWindow::OpenDataWindow(CMElement* element) {
    CFrameWnd* shown = nullptr;
    auto* func = dynamic_cast<CQoRpmSelFunc*>(element);
    auto* table = dynamic_cast<CQoTableData*>(element);
    // The function check comes first, so an element that is both kinds is opened as a function.
    if (func)
        shown = func->GetThisFrameWnd();
    else if (table)
        shown = table->GetThisFrameWnd();
    else
        return nullptr;
    // An existing window is only brought forward. A frame that is null or not a CQoDataFrame leads
    // to a new window.
    if (auto* frame = dynamic_cast<CQoDataFrame*>(shown)) {
        m_pTabs->setCurrentWidget(frame);
        return frame;
    }
    CQoDataFrame* frame = nullptr;
    // Functions open an axis table on index 0. Tables of data type 1 open a RAVO table, and every
    // other type opens an END frame.
    if (func)
        frame = new CQoSwAxisTableFrame(func, 0);
    else if (table->GetTableDataType() == 1)
        frame = new CQoRAVODataTableFrame(table);
    else
        frame = new CQoENDDataFrame(table);
    // A function that goes away closes its window; the tab follows.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    // The tab is titled by the frame's document title.
    const int index = m_pTabs->addTab(frame, frame->GetDocumentBase()->GetTitle());
    m_pTabs->setCurrentIndex(index);
    return frame;
}
