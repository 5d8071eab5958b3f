#pragma once
#include <QMainWindow>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "elemcore/views/ViewsExport.h"

class CMElement;
class CObject;
class CQoDataFrame;
class CMElementTreeView;
class QLabel;
class QTableWidget;
class QTabWidget;
class QTreeWidgetItem;

/// Loads the one object a data-core archive holds (a ".trov", a host
/// project ".rvp", any file the library writes). Returns null and sets
/// `error` to one line naming the file and the archive's reason when the
/// file cannot be read or does not decode, or bytes follow the object.
/// Messages the library would show while loading are kept from the user;
/// the last of them is added to `error` after the reason.
ELEMCORE_VIEWS_API std::unique_ptr<CObject> QfxLoadArchive(const QString& path, QString& error);

/// The attributes shown for an element in the details pane, as (label,
/// value) rows: name, id, class, children, the flags, what the data and
/// function classes add, and each typed attribute ("Attribute <id>" with
/// its value and type).
ELEMCORE_VIEWS_API std::vector<std::pair<QString, QString>>
QfxElementDetails(const CMElement* element);

/// The model browser: the element tree (name, id, class) on the left, the
/// details of the current element on the right above the data windows,
/// one tab each. A double-click on a function opens the window of the
/// family that fits it: SwAxis for an rpm-selection function, RAVO for a
/// matrix (table data type 1), END for any other table data. The windows
/// only show; nothing is written back.
class ELEMCORE_VIEWS_API CElementViewerWindow : public QMainWindow {
public:
    explicit CElementViewerWindow(QWidget* parent = nullptr);
    ~CElementViewerWindow() override;

    /// Replaces what is shown by the file's tree. FALSE when it does not
    /// load: the window then shows the error text in place of the tree
    /// (GetErrorText) and keeps nothing.
    int OpenFile(const QString& path);
    const QString& GetErrorText() const { return m_strError; }
    CMElement* GetRoot() const { return m_pRootElement; }
    CMElementTreeView* GetTreeView() const { return m_pTree; }
    QTableWidget* GetDetails() const { return m_pDetails; }
    QTabWidget* GetDataTabs() const { return m_pTabs; }

    /// The element reached from the root by child names separated by "/"
    /// (whole names, ASCII case folded; the first matching child at each
    /// step); the root for an empty path; null when a name is not found.
    CMElement* FindElement(const QString& path) const;
    /// Makes `element` the current item (its ancestors expanded, the item
    /// scrolled to) and shows its details.
    void SelectElement(CMElement* element);
    /// Shows the details of `element` (null clears them).
    void ShowDetails(const CMElement* element);
    /// Opens (or brings forward) the data window of `element`; null when the
    /// element is no function.
    CQoDataFrame* OpenDataWindow(CMElement* element);

private:
    void Clear();
    void OnItemActivated(QTreeWidgetItem* item);

    std::unique_ptr<CObject> m_pObject;
    CMElement* m_pRootElement = nullptr;
    CMElementTreeView* m_pTree = nullptr;
    QTableWidget* m_pDetails = nullptr;
    QTabWidget* m_pTabs = nullptr;
    QLabel* m_pError = nullptr;
    QString m_strError;
};
