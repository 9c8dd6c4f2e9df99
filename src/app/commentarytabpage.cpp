/*
 * Wraps a CommentaryView in a tab page that can follow a Bible tab's reader. create restores the
 * commentary, chapter and verse from a saved WorkspaceTab, and workspaceEntry writes them back. It
 * also writes follows, the index of the followed Bible tab in the page list it is given.
 * restoreLinks turns that index back into a link, using a page list of the same order.
 */
#include "app/commentarytabpage.h"

#include "app/bibletabpage.h"
#include "app/tabcontainer.h"
#include "data/commentarymanager.h"
#include "data/preferences.h"
#include "views/biblereader.h"
#include "views/commentaryview.h"

namespace {

const char *const kCommentaryKey = "commentary";
const char *const kVerseKey = "verse";
const char *const kFollowsKey = "follows";

} // namespace

TabPage *CommentaryTabPage::create(const WorkspaceTab &entry, TabContainer *tabs)
{
    auto *view = new CommentaryView(tabs);
    const QString name = entry.place.value(QString::fromLatin1(kCommentaryKey));
    if (!name.isEmpty()) {
        // Its own commentary, without changing the one the next new view opens with.
        CommentaryManager *store = CommentaryManager::instance();
        const QString remembered = store->rememberedCommentary();
        view->setCommentary(name);
        store->setRememberedCommentary(remembered);
    }
    // A book or chapter of 0 or less falls back to 1; the saved verse is passed through as it is.
    view->showChapter(entry.book > 0 ? entry.book : 1, entry.chapter > 0 ? entry.chapter : 1,
                      entry.placeNumber(QString::fromLatin1(kVerseKey)));
    return new CommentaryTabPage(view);
}

TabPage *CommentaryTabPage::openFollowing(TabContainer *tabs)
{
    // The tab in front is used if it is a Bible tab, otherwise the first Bible tab; with neither,
    // the commentary opens without a link.
    auto *bible = qobject_cast<BibleTabPage *>(tabs->currentPage());
    if (!bible)
        bible = qobject_cast<BibleTabPage *>(tabs->firstPage(WorkspaceTab::Kind::Bible));
    TabPage *page =
        tabs->open(WorkspaceTab::of(QString::fromLatin1(WorkspaceTab::Kind::Commentary)));
    if (bible && page)
        static_cast<CommentaryTabPage *>(page)->m_view->followReader(bible->reader());
    return page;
}

CommentaryTabPage::CommentaryTabPage(CommentaryView *view) : TabPage(view), m_view(view)
{
    connect(view, &CommentaryView::chapterRequested, this, &TabPage::chapterRequested);
}

QString CommentaryTabPage::title() const
{
    return tr("Commentary");
}

WorkspaceTab CommentaryTabPage::workspaceEntry(const QList<TabPage *> &pages) const
{
    WorkspaceTab tab = WorkspaceTab::of(kind());
    tab.book = m_view->book();
    tab.chapter = m_view->chapter();
    if (!m_view->commentary().isEmpty())
        tab.place.insert(QString::fromLatin1(kCommentaryKey), m_view->commentary());
    if (m_view->verse() > 0)
        tab.place.insert(QString::fromLatin1(kVerseKey), QString::number(m_view->verse()));
    // i is the followed tab's position in pages. With no followed reader, or no page whose widget
    // is that reader, no follows key is written.
    for (int i = 0; i < pages.size(); ++i) {
        if (m_view->followedReader() && pages.at(i)->widget() == m_view->followedReader())
            tab.place.insert(QString::fromLatin1(kFollowsKey), QString::number(i));
    }
    return tab;
}

void CommentaryTabPage::restoreLinks(const WorkspaceTab &entry, const QList<TabPage *> &pages)
{
    bool known = false;
    // A missing or non-numeric value leaves known false. An index out of range gets null from
    // value(), and qobject_cast of null is null, so no link is made.
    const int follows = entry.place.value(QString::fromLatin1(kFollowsKey)).toInt(&known);
    auto *bible = known ? qobject_cast<BibleTabPage *>(pages.value(follows)) : nullptr;
    if (bible)
        m_view->followReader(bible->reader());
}

QString CommentaryTabPage::aiContext() const
{
    return m_view->currentText();
}

void CommentaryTabPage::applyPreferences(const Preferences &preferences)
{
    m_view->setQuotationTranslation(preferences.quotationTranslation);
}
