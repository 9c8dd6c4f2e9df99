/*
 * Creates and finds the SermonBuilder instances behind the sermon tabs. newBuilder connects each
 * builder so that its edits make it the last edited one, and so that its open and new requests
 * make further tabs; pageOf wraps a builder in a SermonTabPage only once. Text from elsewhere goes
 * through builderForInput, which prefers the sermon in front, then the last edited one still in
 * the tabs, then the first sermon tab, then a new builder. A workspace restore runs between
 * setRestoring(true) and setRestoring(false), and files that failed to load in between are
 * reported together afterwards. The sermon shelf is created on first use and shared with the Bible
 * and sermons pages.
 */
#include "app/sermondesk.h"

#include "app/bibletabpage.h"
#include "app/saveprompts.h"
#include "app/sermonstabpage.h"
#include "app/sermontabpage.h"
#include "app/tabcontainer.h"
#include "data/notesfolder.h"
#include "data/preferences.h"
#include "sermon/sermonshelf.h"
#include "ui/dialogs.h"
#include "views/sermonbuilder.h"
#include "views/sermonprep.h"

#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QStatusBar>
#include <QTextEdit>
#include <QTimer>

#include <utility>

SermonDesk::SermonDesk(TabContainer *tabs, SavePrompts *prompts, QMainWindow *window)
    : QObject(window), m_tabs(tabs), m_prompts(prompts), m_window(window)
{ }

SermonBuilder *SermonDesk::newBuilder()
{
    auto *builder = new SermonBuilder(m_window);
    // Changes made while m_restoring is set do not count, so loading saved tabs does not choose
    // where inserted text goes.
    const auto edited = [this, builder] {
        if (!m_restoring)
            m_lastEdited = builder;
    };
    connect(builder, &SermonBuilder::titleChanged, this, edited);
    connect(builder->sermonPrep(), &SermonPrep::contentChanged, this, edited);
    // The editor is found by its object name; if it is not found, typing in the text alone does
    // not mark the builder as edited.
    if (auto *editor = builder->findChild<QTextEdit *>(QStringLiteral("sermonEditor")))
        connect(editor, &QTextEdit::textChanged, this, edited);
    connect(builder, &SermonBuilder::newSermonRequested, this,
            [this] { m_tabs->add(pageOf(newBuilder())); });
    // Another version of a sermon opens beside it, in a tab of its own; one open already is
    // brought to the front.
    connect(builder, &SermonBuilder::openSermonRequested, this, [this](const QString &path) {
        // Paths are compared here exactly as given, unlike openSermon, which compares absolute
        // paths.
        for (TabPage *page : m_tabs->pages()) {
            auto *open = qobject_cast<SermonTabPage *>(page);
            if (open && open->builder()->currentFilePath() == path) {
                m_tabs->showPage(page);
                return;
            }
        }
        SermonBuilder *other = newBuilder();
        if (other->loadSermon(path)) {
            m_tabs->add(pageOf(other));
            return;
        }
        // A builder that failed to load never reaches the tabs and is released once control
        // returns to the event loop.
        other->deleteLater();
        Dialogs::warning(m_window, tr("Sermon Not Opened"),
                         tr("The sermon %1 could not be opened: the file is missing or "
                            "unreadable.")
                             .arg(QDir::toNativeSeparators(path)));
    });
    return builder;
}

TabPage *SermonDesk::pageOf(SermonBuilder *builder)
{
    // TabPage::of gives the page that already holds the builder, so asking twice does not wrap the
    // builder a second time.
    TabPage *page = TabPage::of(builder);
    return page ? page : new SermonTabPage(builder, m_prompts);
}

TabPage *SermonDesk::restore(const WorkspaceTab &entry)
{
    SermonBuilder *builder = newBuilder();
    TabPage *page = pageOf(builder);
    if (!entry.filePath.isEmpty()) {
        // A builder that could not open its file stays empty.
        builder->loadSermon(entry.filePath);
        // Success is judged by the path the builder reports after loading; a fresh builder that
        // failed keeps a path different from the entry's.
        if (builder->currentFilePath() != entry.filePath)
            m_unreadable << entry.filePath;
    }
    return page;
}

void SermonDesk::setRestoring(bool restoring)
{
    m_restoring = restoring;
    // Only the end of a restore that had failures reports anything; turning restoring on leaves
    // the list untouched.
    if (restoring || m_unreadable.isEmpty())
        return;
    // exchange empties m_unreadable first, so a later restore reports only its own failures. The
    // warning waits for the event loop, so the restored tabs are already shown behind it.
    const QStringList unreadable = std::exchange(m_unreadable, {});
    QTimer::singleShot(0, this, [this, unreadable] { tellNotReopened(unreadable); });
}

void SermonDesk::tellNotReopened(const QStringList &paths)
{
    QStringList shown;
    for (const QString &path : paths)
        shown << QDir::toNativeSeparators(path);
    // With one path, the sentence names that sermon; with two or more, the paths are listed one
    // per line.
    const QString text = paths.size() == 1
        ? tr("The sermon %1 could not be reopened: the file is missing or unreadable. Its tab "
             "starts with an empty Sermon Builder.")
              .arg(shown.first())
        : tr("These sermons could not be reopened: the files are missing or unreadable. Their "
             "tabs start with an empty Sermon Builder.\n\n%1")
              .arg(shown.join(QLatin1Char('\n')));
    Dialogs::warning(m_window, tr("Sermon Not Reopened"), text);
}

SermonBuilder *SermonDesk::builderForInput(bool switchToIt)
{
    // currentWidget is the widget of the tab in front, which for a sermon tab is the builder
    // itself.
    auto *builder = qobject_cast<SermonBuilder *>(m_tabs->currentWidget());
    // An indexOf below zero means the tab of the last edited builder was closed, so that builder
    // is passed over.
    if (!builder && m_lastEdited && m_tabs->indexOf(m_lastEdited) >= 0)
        builder = m_lastEdited;
    if (!builder) {
        auto *first = qobject_cast<SermonTabPage *>(m_tabs->firstPage(WorkspaceTab::Kind::Sermon));
        builder = first ? first->builder() : newBuilder();
    }
    // add is called whatever the outcome, also for a builder that already has a tab, and
    // switchToIt decides whether that tab comes to the front.
    m_tabs->add(pageOf(builder), switchToIt);
    return builder;
}

void SermonDesk::tellWhereInserted(SermonBuilder *builder)
{
    // With a single sermon tab the target is obvious, so the status line names the sermon only
    // when there are two or more.
    if (m_tabs->countOf(WorkspaceTab::Kind::Sermon) > 1) {
        m_window->statusBar()->showMessage(
            tr("Added to '%1'.").arg(SavePrompts::sermonName(builder)), 5000);
    }
}

void SermonDesk::insertText(const QString &text)
{
    SermonBuilder *builder = builderForInput(true);
    builder->insertText(text);
    tellWhereInserted(builder);
}

void SermonDesk::insertQuotation(const QString &html)
{
    SermonBuilder *builder = builderForInput(true);
    builder->insertAtCursor(html);
    tellWhereInserted(builder);
}

void SermonDesk::fillPrepSheet(const QMap<QString, QString> &data, bool requested)
{
    SermonBuilder *builder = builderForInput(false);
    SermonPrep *sheet = builder->sermonPrep();
    const QStringList keys = SermonPrep::filledKeys(data);
    // When filledKeys finds nothing, the sheet is left as it is and no message appears.
    if (keys.isEmpty())
        return;
    const QString name = SavePrompts::sermonName(builder);
    // The pastor's own text is never replaced without a yes.
    if (sheet->fillReplacesText(data)) {
        m_tabs->setCurrentWidget(builder);
        builder->showPrepSheet();
        const QMessageBox::StandardButton answer =
            Dialogs::question(m_window, tr("Fill Prep Sheet"), SermonPrep::fillQuestion(name, keys),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        // Answering No, or closing the box, leaves every field unchanged.
        if (answer != QMessageBox::Yes)
            return;
    }
    sheet->updateFields(data);
    m_window->statusBar()->showMessage(SermonPrep::fillNotice(name, keys), 10000);
    // When no question was asked, the sheet comes to the front only on an explicit request.
    if (requested) {
        m_tabs->setCurrentWidget(builder);
        builder->showPrepSheet();
    }
}

SermonShelf *SermonDesk::shelf()
{
    // Reading starts in the background; the window does not wait for it.
    if (!m_shelf)
        m_shelf = new SermonShelf(NotesFolder::sermonsFolder(), this);
    return m_shelf;
}

void SermonDesk::followNotesFolder()
{
    // A shelf that has not been created yet reads the current folder when it is first made.
    if (m_shelf)
        m_shelf->setFolder(NotesFolder::sermonsFolder());
}

TabPage *SermonDesk::sermonsPage(const WorkspaceTab &entry)
{
    SermonsTabPage *page = SermonsTabPage::create(entry, m_tabs, shelf());
    connect(page, &SermonsTabPage::openSermonRequested, this, &SermonDesk::openSermon);
    return page;
}

TabPage *SermonDesk::withSermons(TabPage *page)
{
    if (auto *bible = qobject_cast<BibleTabPage *>(page)) {
        bible->setSermonShelf(shelf());
        // Qt::UniqueConnection lets the same Bible page pass through withSermons again without a
        // single request opening a sermon twice.
        connect(bible, &BibleTabPage::sermonOpenRequested, this, &SermonDesk::openSermon,
                Qt::UniqueConnection);
    }
    return page;
}

void SermonDesk::openSermon(const QString &path)
{
    // Absolute paths let a relative path match the open tab of the same file, and builders without
    // a file are skipped so that an empty path never matches.
    const QString wanted = QFileInfo(path).absoluteFilePath();
    for (TabPage *page : m_tabs->pages()) {
        auto *open = qobject_cast<SermonTabPage *>(page);
        if (open && !open->builder()->currentFilePath().isEmpty()
            && QFileInfo(open->builder()->currentFilePath()).absoluteFilePath() == wanted) {
            m_tabs->showPage(page);
            return;
        }
    }
    SermonBuilder *builder = newBuilder();
    builder->loadSermon(path);
    // As in restore, success means the builder reports exactly the requested path.
    if (builder->currentFilePath() != path) {
        delete builder; // never shown
        Dialogs::warning(m_window, tr("Sermon Not Opened"),
                         tr("The sermon %1 could not be opened: the file is missing or "
                            "unreadable.")
                             .arg(QDir::toNativeSeparators(path)));
        return;
    }
    m_tabs->add(pageOf(builder));
}
