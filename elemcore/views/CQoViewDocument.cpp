/*
 * Keeps a list of views that it does not own, with nulls and duplicates refused, and passes a
 * change to every listed view except the one that caused it. Also builds the title of a data
 * window.
 */
#include "elemcore/views/CQoViewDocument.h"

#include <algorithm>

CQoViewDocument::~CQoViewDocument() = default;

void CQoViewDocument::AddView(IQoDocumentView* view) {
    if (view && std::find(m_views.begin(), m_views.end(), view) == m_views.end())
        m_views.push_back(view);
}

void CQoViewDocument::RemoveView(IQoDocumentView* view) {
    // Removes every entry equal to `view`; nothing happens when it is not listed.
    std::erase(m_views, view);
}

void CQoViewDocument::UpdateAllViews(IQoDocumentView* sender, long hint) {
    // A view may close others while it updates: walk a copy and skip the gone.
    const std::vector<IQoDocumentView*> views = m_views;
    for (IQoDocumentView* view : views) {
        // Checks the live list again, so a view that an earlier OnUpdate removed is not called.
        if (view != sender && std::find(m_views.begin(), m_views.end(), view) != m_views.end())
            view->OnUpdate(sender, hint);
    }
}

QString QfxDataWindowTitle(const QString& name, const QString* parentName) {
    QString title = name;
    if (parentName)
        title += QStringLiteral(" - ") + *parentName;
    // A 95-character title becomes its first 80 characters plus "~", 81 in all; a title of exactly
    // 80 is left as it is.
    if (title.size() > 80)
        title = title.left(80) + QLatin1Char('~');
    return title;
}
