#pragma once

#include "data/workspace.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QMainWindow;
class SavePrompts;
class SermonBuilder;
class SermonShelf;
class TabContainer;
class TabPage;

// Where text for a sermon goes, and the sermon tabs themselves: verses, AI answers and
// prep-sheet data land in the sermon tab in front, else the sermon edited last, else the first
// sermon tab from the left, else a new one.
class SermonDesk : public QObject
{
    Q_OBJECT

public:
    SermonDesk(TabContainer *tabs, SavePrompts *prompts, QMainWindow *window);
    ~SermonDesk() override = default;

    // The sermon kind's factory: a builder is made when a sermon tab is restored or opened,
    // never ahead of it.
    TabPage *restore(const WorkspaceTab &entry);
    // While set, loading sermons does not count as editing them. Once cleared, the sermon
    // files that could not be reopened are told about when control is back in the event loop.
    void setRestoring(bool restoring);

    SermonBuilder *builderForInput(bool switchToIt);
    void insertText(const QString &text);
    // A quotation from a reader goes where the manuscript's cursor stands.
    void insertQuotation(const QString &html);
    void fillPrepSheet(const QMap<QString, QString> &data, bool requested);

    // Every sermon in the notes folder, read in the background from the first call on.
    SermonShelf *shelf();
    // The notes folder moved: the list of sermons reads the new one.
    void followNotesFolder();
    // The Sermons kind's factory: the list over the shelf, opening what is chosen.
    TabPage *sermonsPage(const WorkspaceTab &entry);
    // A Bible page's chapter header names the shelf's sermons and opens them; other pages
    // pass through as they are.
    TabPage *withSermons(TabPage *page);
    // Shows the sermon tab of the file, else opens it in a new one; an unreadable file is
    // told about and opens nothing.
    void openSermon(const QString &path);

private:
    SermonBuilder *newBuilder();
    TabPage *pageOf(SermonBuilder *builder);
    // Says on the status line which sermon received text when more than one is open.
    void tellWhereInserted(SermonBuilder *builder);
    void tellNotReopened(const QStringList &paths);

    TabContainer *m_tabs = nullptr;
    SavePrompts *m_prompts = nullptr;
    QMainWindow *m_window = nullptr;
    // The sermon typed in, filled or loaded last; restoring the workspace does not count.
    QPointer<SermonBuilder> m_lastEdited;
    bool m_restoring = false;
    QStringList m_unreadable;
    SermonShelf *m_shelf = nullptr;
};
