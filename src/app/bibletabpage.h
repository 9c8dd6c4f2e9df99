#pragma once

#include "app/tabpage.h"
#include "data/versesearch.h"

class BibleReader;
class SermonShelf;

// A Bible tab: one translation's chapter, saved with the verse at the top of the page.
class BibleTabPage : public TabPage
{
    Q_OBJECT

public:
    static TabPage *create(const WorkspaceTab &entry, TabContainer *tabs);

    explicit BibleTabPage(BibleReader *reader);

    BibleReader *reader() const { return m_reader; }
    // Shows the chapter with the search's hits marked and the verse in view, as a search
    // result opens it.
    void showFound(const QString &translation, int book, int chapter, int verse,
                   const QString &query, SearchOptions options);

    QString kind() const override { return QString::fromLatin1(WorkspaceTab::Kind::Bible); }
    QString title() const override;
    WorkspaceTab workspaceEntry(const QList<TabPage *> &pages) const override;
    QString aiContext() const override;
    void applyPreferences(const Preferences &preferences) override;
    QString sidebarTranslation() const override;

    // The chapter's header names the shelf's sermons on the chapter, and follows the shelf.
    void setSermonShelf(SermonShelf *shelf);

signals:
    // A sermon the chapter's header names was clicked.
    void sermonOpenRequested(const QString &path);
    // A tagged word was clicked: its lexicon entry ("G25") for the dictionary panel.
    void lexiconEntryRequested(const QString &entry);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The reader turned the Strong's numbers on or off: kept for the next start, and every
    // Bible tab follows.
    void followStrongsNumbers(bool show);

    BibleReader *m_reader = nullptr;
    // The verse to bring to the top once the page is laid out (a tab restored behind others
    // gets its size only when it is first shown); 0 when none waits.
    int m_pendingVerse = 0;
    // The translation asked for: the tab is named after it while it is not installed.
    QString m_asked;
    SermonShelf *m_shelf = nullptr;
};
