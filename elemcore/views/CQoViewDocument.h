#pragma once
#include <QString>
#include <vector>

#include "elemcore/views/ViewsExport.h"

class CQoViewDocument;

/// A window that shows a document and follows its changes.
class ELEMCORE_VIEWS_API IQoDocumentView {
public:
    virtual ~IQoDocumentView() = default;
    /// `sender` is the view that caused the change (null: the document);
    /// `hint` says what changed (a position, or −1 for "everything").
    virtual void OnUpdate(IQoDocumentView* sender, long hint) = 0;
};

/// What the views of one data window share: the title, the modified flag
/// and the list of views to tell about a change. The document owns none of
/// its views; a view removes itself when it is destroyed.
class ELEMCORE_VIEWS_API CQoViewDocument {
public:
    CQoViewDocument() = default;
    virtual ~CQoViewDocument();
    CQoViewDocument(const CQoViewDocument&) = delete;
    CQoViewDocument& operator=(const CQoViewDocument&) = delete;

    const QString& GetTitle() const { return m_strTitle; }
    void SetTitle(const QString& title) { m_strTitle = title; }
    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(int modified = 1) { m_bModified = modified != 0; }

    void AddView(IQoDocumentView* view);
    void RemoveView(IQoDocumentView* view);
    const std::vector<IQoDocumentView*>& GetViews() const { return m_views; }
    /// Calls OnUpdate of every view but `sender`.
    void UpdateAllViews(IQoDocumentView* sender, long hint = -1);

private:
    QString m_strTitle;
    bool m_bModified = false;
    std::vector<IQoDocumentView*> m_views;
};

/// The title of a data window: `name`, then " - " and `parentName` unless
/// `parentName` is null; cut to 80 characters with "~" appended when longer.
ELEMCORE_VIEWS_API QString QfxDataWindowTitle(const QString& name, const QString* parentName);
