#pragma once

#include "data/chapterpage.h"
#include "data/versesearch.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class CommentaryView;
class FindBar;
class QLabel;
class QMenu;
class QPoint;
class QSplitter;
class QTextBrowser;
class QTextEdit;
class QUrl;

// One chapter of one translation as a generated page, with the verse context menu and the
// chapter-notes side panel. It never moves between chapters by itself: "prev" and "next"
// only ask the owner through navigateRequested.
class BibleReader : public QWidget
{
    Q_OBJECT

public:
    // The sermons that touch a chapter (book number, chapter), for the chapter's header.
    using SermonLookup = std::function<QList<ChapterPage::ChapterSermon>(int book, int chapter)>;

    explicit BibleReader(QWidget *parent = nullptr);
    ~BibleReader() override = default;

    // Where the chapter's header finds its sermons; none set: the header names none.
    void setSermonLookup(SermonLookup lookup);
    // Asks the lookup again and shows the page again when the sermons named changed.
    void refreshSermons();
    // The sermons the chapter's header names now.
    QList<ChapterPage::ChapterSermon> shownSermons() const { return m_sermons; }

    // query: hits to mark on the page, found as the search with these options finds them.
    void displayChapter(const QString &translation, int book, int chapter, const QString &query,
                        SearchOptions searchOptions = {});
    void setFontSize(int size);
    // The family the page is set in; one that is not installed falls back to the system's
    // interface font.
    void setFontFamily(const QString &family);
    // The family itself when installed, else the system's interface font family.
    static QString resolvedFontFamily(const QString &family);
    // The reading text's zoom in percent of the font size, for the page and its commentary.
    void setZoom(int percent);
    int zoom() const { return m_zoom; }
    // The bar that finds words in the page (Find, Find Next and Find Previous keys).
    FindBar *findBar() const { return m_findBar; }
    void toggleAnnotations(bool visible);
    // Opens or closes the commentary side panel, which follows this reader.
    void toggleCommentary(bool visible);
    // Opens the commentary side panel at the verse of the chapter shown (0: the chapter).
    void showCommentary(int verse);
    CommentaryView *commentaryPanel() const { return m_commentaryPanel; }
    // The chosen quotation translation, for the references the commentary links.
    void setQuotationTranslation(const QString &chosen);
    // "Copy to Sermon Builder" names the translation after the reference.
    void setNameTranslationInQuotations(bool name) { m_nameTranslationInQuotations = name; }

    // Scrolls so that the verse starts at the top of the page (as near as the page allows).
    void scrollToVerse(int verse);
    // The first verse whose number is not above the top of the page; 0 when there is none.
    int verseAtTop() const;
    // Scrolls to the verse and marks the verses first..last (last 0: first alone) the way a
    // click on a verse number does.
    void showVerse(int first, int last = 0);

    // Chapters shown before and after this one, by any route.
    bool canGoBack() const { return !m_back.isEmpty(); }
    bool canGoForward() const { return !m_forward.isEmpty(); }
    void goBack();
    void goForward();
    void clearHistory();

    QString currentText() const;
    QString translation() const { return m_translation; }
    int book() const { return m_book; }
    int chapter() const { return m_chapter; }
    // The Strong's numbers under the tagged words (interlinear), for translations that carry them.
    void setShowStrongsNumbers(bool show);
    bool showsStrongsNumbers() const { return m_showStrongsNumbers; }
    // Whether the translation shown carries Strong's numbers.
    bool hasStrongsNumbers() const;
    // Turns the numbers on or off as the page's switch does, and says so.
    void toggleStrongsNumbers();

    // The verse selected last in this chapter (a click on its number, the verse menu, a
    // reference opened at it); 0 when none is.
    int selectedVerse() const { return m_selectedVerse; }

signals:
    void verseSelected(const QString &verseText);
    void navigateRequested(int direction);
    void dictionaryLookupRequested(const QString &term);
    void searchRequested(const QString &query);
    // Another chapter (or translation) is shown, or the history changed.
    void locationChanged();
    void selectedVerseChanged(int verse);
    // A reference in the commentary panel was clicked.
    void chapterRequested(const QString &translation, int book, int chapter, int verse);
    // A sermon named in the chapter's header was clicked: one of the lookup's own paths.
    void sermonOpenRequested(const QString &path);
    // A tagged word was clicked: the lexicon entry of its (first) number, "G25".
    void strongsEntryRequested(const QString &entry);
    // Every occurrence of a number ("G25") in the translation was asked for.
    void wordStudyRequested(const QString &number, const QString &translation);
    // The reader turned the numbers under the words on or off.
    void showStrongsNumbersToggled(bool show);

public slots:
    void onAnchorClicked(const QUrl &url);
    void onHovered(const QUrl &url);

private:
    struct Place
    {
        QString translation;
        int book = 0;
        int chapter = 0;
        int verse = 0; // the verse at the top of the page when it was left
    };

    void showContextMenu(const QPoint &pos);
    void addVerseActions(QMenu *menu, int verse);
    void addWordStudyActions(QMenu *menu, int verse);
    void selectVerse(const QString &anchor);
    void selectVerses(int first, int last);
    int verseAt(const QPoint &pos) const;
    void editMarginNote(int verse);
    // index: what follows "sermon:" in the link clicked.
    void openSermonLink(const QString &index);
    void highlight(int verse, const QString &colour);
    void moveInHistory(QList<Place> &from, QList<Place> &to);
    // Document position of the verse's number, -1 when the page does not show it.
    int versePosition(int verse) const;
    void saveChapterNote();
    void showAgain();

    // Widgets, owned through the parent chain
    QTextBrowser *m_page = nullptr;
    QTextEdit *m_notesEditor = nullptr;
    QWidget *m_notesPanel = nullptr;
    QSplitter *m_splitter = nullptr;
    QLabel *m_notesTitle = nullptr;
    CommentaryView *m_commentaryPanel = nullptr;
    FindBar *m_findBar = nullptr;

    // What is shown
    QString m_translation;
    bool m_nameTranslationInQuotations = false;
    int m_book = 1;
    int m_chapter = 1;
    QString m_bookName;
    int m_fontSize = 18;
    int m_zoom = 100;
    QString m_fontFamily; // resolved; empty until set
    bool m_annotationsVisible = true;
    bool m_showStrongsNumbers = false;
    int m_selectedVerse = 0;
    // Until the first chapter page, a notice may take its place.
    bool m_pageShown = false;
    // Set while this page writes its chapter note, which it need not show again.
    bool m_writingChapterNote = false;
    SermonLookup m_sermonLookup;
    // The sermons the header names, in the order of its links.
    QList<ChapterPage::ChapterSermon> m_sermons;

    // History
    QList<Place> m_back;
    QList<Place> m_forward;
    bool m_movingInHistory = false;
};
