/*
 * Wraps a BibleReader in a tab page. create builds the reader from a saved WorkspaceTab, the
 * constructor relays the reader's signals as the page's own, and workspaceEntry writes the place
 * back. A verse saved with the tab waits in m_pendingVerse until the reader is first shown, when
 * eventFilter scrolls to it after layout. Any move by the reader, or a search hit, drops that
 * verse. The Strong's-number setting is shared: a new tab copies it from an open Bible tab, and a
 * toggle in any tab is stored in settings and pushed to the container's preferences and to every
 * Bible tab.
 */
#include "app/bibletabpage.h"

#include "app/tabcontainer.h"
#include "app/wordstudytabpage.h"
#include "data/preferences.h"
#include "sermon/sermonshelf.h"
#include "views/biblereader.h"

#include <QEvent>
#include <QPointer>
#include <QSettings>
#include <QTimer>

namespace {

// %1 is filled with the resolved font family in applyPreferences, so every child widget of the
// reader takes that family.
const char *const kReaderFontStyle = "QWidget { font-family: '%1'; }";
const char *const kVerseKey = "verse";

} // namespace

TabPage *BibleTabPage::create(const WorkspaceTab &entry, TabContainer *tabs)
{
    auto *reader = new BibleReader(tabs);
    // As the open Bible tabs show the numbers; with none open, as stored.
    const auto *open = qobject_cast<BibleTabPage *>(tabs->firstPage(WorkspaceTab::Kind::Bible));
    reader->setShowStrongsNumbers(open ? open->reader()->showsStrongsNumbers()
                                       : tabs->preferences().showStrongsNumbers);
    auto *page = new BibleTabPage(reader);
    page->m_asked = entry.translation;
    // A book or chapter of 0 or less falls back to 1, so an entry with no place opens book 1,
    // chapter 1.
    reader->displayChapter(entry.translation, entry.book > 0 ? entry.book : 1,
                           entry.chapter > 0 ? entry.chapter : 1, QString());
    reader->clearHistory(); // a new tab has nowhere to go back to
    // The verse is only stored here; eventFilter scrolls to it on the reader's first Show, once it
    // has its size.
    page->m_pendingVerse = entry.placeNumber(QString::fromLatin1(kVerseKey));
    return page;
}

BibleTabPage::BibleTabPage(BibleReader *reader) : TabPage(reader), m_reader(reader)
{
    reader->installEventFilter(this);
    connect(reader, &BibleReader::verseSelected, this, &TabPage::quotationChosen);
    connect(reader, &BibleReader::searchRequested, this, &TabPage::searchRequested);
    connect(reader, &BibleReader::chapterRequested, this, &TabPage::chapterRequested);
    connect(reader, &BibleReader::sermonOpenRequested, this, &BibleTabPage::sermonOpenRequested);
    connect(reader, &BibleReader::locationChanged, this, [this] {
        m_pendingVerse = 0; // moved on before the restored place was shown
        emit titleChanged(title());
        emit locationChanged();
    });
    connect(reader, &BibleReader::strongsEntryRequested, this,
            &BibleTabPage::lexiconEntryRequested);
    connect(reader, &BibleReader::wordStudyRequested, this,
            [this](const QString &number, const QString &translation) {
                if (container())
                    container()->open(WordStudyTabPage::entryFor(number, translation));
            });
    connect(reader, &BibleReader::showStrongsNumbersToggled, this,
            &BibleTabPage::followStrongsNumbers);
    // direction is added to the current chapter: for example, chapter 1 with -1 gives 0, which is
    // dropped. The request goes out through chapterRequested with verse 0 rather than moving this
    // reader directly.
    connect(reader, &BibleReader::navigateRequested, this, [this](int direction) {
        const int chapter = m_reader->chapter() + direction;
        if (chapter > 0)
            emit chapterRequested(m_reader->translation(), m_reader->book(), chapter, 0);
    });
}

void BibleTabPage::showFound(const QString &translation, int book, int chapter, int verse,
                             const QString &query, SearchOptions options)
{
    // Clearing the pending verse first keeps a later first Show from scrolling away from the hit.
    m_pendingVerse = 0;
    m_reader->displayChapter(translation, book, chapter, query, options);
    m_reader->clearHistory();
    m_reader->showVerse(verse);
    emit contextChanged();
}

QString BibleTabPage::title() const
{
    // The installed translation's name comes first; while the reader has none, the name that was
    // asked for is used, and the generic label only when neither exists.
    if (!m_reader->translation().isEmpty())
        return m_reader->translation();
    return m_asked.isEmpty() ? tr("Bible Reader") : m_asked;
}

WorkspaceTab BibleTabPage::workspaceEntry(const QList<TabPage *> &) const
{
    WorkspaceTab tab =
        WorkspaceTab::bible(m_reader->translation(), m_reader->book(), m_reader->chapter());
    // A restored verse not yet scrolled to is saved as it is, because verseAtTop would not show it
    // yet. A verse of 1 or less adds no key, since the chapter's top is the default.
    const int verse = m_pendingVerse > 0 ? m_pendingVerse : m_reader->verseAtTop();
    if (verse > 1)
        tab.place.insert(QString::fromLatin1(kVerseKey), QString::number(verse));
    return tab;
}

QString BibleTabPage::aiContext() const
{
    return m_reader->currentText();
}

void BibleTabPage::applyPreferences(const Preferences &preferences)
{
    m_reader->setFontSize(preferences.fontSize);
    m_reader->setFontFamily(preferences.fontFamily);
    m_reader->setStyleSheet(QString::fromLatin1(kReaderFontStyle)
                                .arg(BibleReader::resolvedFontFamily(preferences.fontFamily)));
    m_reader->setQuotationTranslation(preferences.quotationTranslation);
    m_reader->setNameTranslationInQuotations(preferences.nameTranslationInQuotations);
}

QString BibleTabPage::sidebarTranslation() const
{
    return m_reader->translation();
}

void BibleTabPage::setSermonShelf(SermonShelf *shelf)
{
    // The same shelf again needs nothing; reconnecting would add a second changed handler.
    if (shelf == m_shelf)
        return;
    // Drops every connection from the old shelf to this page, so its changes no longer refresh
    // this reader.
    if (m_shelf)
        disconnect(m_shelf, nullptr, this, nullptr);
    m_shelf = shelf;
    if (!shelf) {
        m_reader->setSermonLookup({});
        return;
    }
    // The lookup holds a QPointer, so once the shelf is destroyed it returns an empty list instead
    // of touching the shelf.
    m_reader->setSermonLookup([guard = QPointer<SermonShelf>(shelf)](int book, int chapter) {
        QList<ChapterPage::ChapterSermon> sermons;
        if (!guard)
            return sermons;
        for (const SermonSummary &sermon : guard->touching(book, chapter))
            sermons.append({sermon.title, sermon.date, sermon.path});
        return sermons;
    });
    connect(shelf, &SermonShelf::changed, this, [this] { m_reader->refreshSermons(); });
}

void BibleTabPage::followStrongsNumbers(bool show)
{
    // The setting is saved first, so the choice lasts even when the page has no container.
    QSettings settings(QStringLiteral("Verantis"), QStringLiteral("State"));
    Preferences::saveShowStrongsNumbers(settings, show);
    TabContainer *tabs = container();
    if (!tabs)
        return;
    Preferences preferences = tabs->preferences();
    preferences.showStrongsNumbers = show;
    tabs->setPreferences(preferences); // for the tabs opened later
    // This includes the page that raised the toggle; setting its reader again to the same value is
    // harmless here.
    for (TabPage *page : tabs->pages()) {
        if (auto *bible = qobject_cast<BibleTabPage *>(page))
            bible->m_reader->setShowStrongsNumbers(show);
    }
}

bool BibleTabPage::eventFilter(QObject *watched, QEvent *event)
{
    // Only the watched reader's Show counts, and only while a verse waits.
    if (watched == m_reader && event->type() == QEvent::Show && m_pendingVerse > 0) {
        // Laid out at its final size once the event loop has its turn.
        QTimer::singleShot(0, this, [this] {
            if (m_pendingVerse > 0 && m_reader->isVisible()) {
                m_reader->scrollToVerse(m_pendingVerse);
                m_pendingVerse = 0;
            }
        });
    }
    // The event is always passed on; this filter only watches.
    return TabPage::eventFilter(watched, event);
}
