/*
 * Builds the Sermons tab over a SermonsView and carries its two filters in and out of the saved
 * workspace entry. create reads them from the entry's place map, and workspaceEntry writes back
 * only those that hold more than spaces. The view's open requests are relayed unchanged as this
 * page's own signal, and edits in any of the view's line edits announce a context change.
 */
#include "app/sermonstabpage.h"

#include "app/tabcontainer.h"
#include "views/sermonsview.h"

#include <QLineEdit>

namespace {

const char *const kPassageKey = "passage";
const char *const kWordsKey = "words";

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

} // namespace

SermonsTabPage *SermonsTabPage::create(const WorkspaceTab &entry, TabContainer *tabs,
                                       SermonShelf *shelf)
{
    auto *view = new SermonsView(shelf, tabs);
    view->setFilters(entry.place.value(key(kPassageKey)), entry.place.value(key(kWordsKey)));
    return new SermonsTabPage(view);
}

SermonsTabPage::SermonsTabPage(SermonsView *view) : TabPage(view), m_view(view)
{
    connect(view, &SermonsView::openSermonRequested, this, &SermonsTabPage::openSermonRequested);
    // The AI panel sees the sermons listed, so it follows the filters.
    for (QLineEdit *filter : view->findChildren<QLineEdit *>())
        connect(filter, &QLineEdit::textChanged, this, &TabPage::contextChanged);
}

QString SermonsTabPage::title() const
{
    return tr("Sermons");
}

QIcon SermonsTabPage::icon() const
{
    return QIcon(QStringLiteral(":/sermon.png"));
}

WorkspaceTab SermonsTabPage::workspaceEntry(const QList<TabPage *> &) const
{
    WorkspaceTab tab = WorkspaceTab::of(kind());
    // A filter of only spaces is left out of the entry, so the restored tab finds no value under
    // that key and starts with the filter empty.
    const auto keep = [&tab](const char *name, const QString &value) {
        if (!value.trimmed().isEmpty())
            tab.place.insert(key(name), value);
    };
    keep(kPassageKey, m_view->passageFilter());
    keep(kWordsKey, m_view->wordsFilter());
    return tab;
}

QString SermonsTabPage::aiContext() const
{
    return m_view->currentText();
}
