#pragma once

#include <QString>
#include <QWidget>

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
    explicit BibleReader(QWidget *parent = nullptr);
    ~BibleReader() override = default;

    void displayChapter(const QString &translation, int book, int chapter, const QString &query);
    void setFontSize(int size);
    void toggleAnnotations(bool visible);

    // Scrolls so that the verse starts at the top of the page (as near as the page allows).
    void scrollToVerse(int verse);
    // The first verse whose number is not above the top of the page; 0 when there is none.
    int verseAtTop() const;

    QString currentText() const;
    QString translation() const { return m_translation; }
    int book() const { return m_book; }
    int chapter() const { return m_chapter; }

signals:
    void verseSelected(const QString &verseText);
    void navigateRequested(int direction);
    void dictionaryLookupRequested(const QString &term);
    void searchRequested(const QString &query);

public slots:
    void onAnchorClicked(const QUrl &url);
    void onHovered(const QUrl &url);

private:
    void showContextMenu(const QPoint &pos);
    void selectVerse(const QString &anchor);
    int verseAt(const QPoint &pos) const;
    // Document position of the verse's number, -1 when the page does not show it.
    int versePosition(int verse) const;
    void saveChapterNote();
    void showAgain();

    // Widgets, owned through the parent chain
    QTextBrowser *m_page = nullptr;
    QTextEdit *m_notesEditor = nullptr;
    QWidget *m_notesPanel = nullptr;
    QSplitter *m_splitter = nullptr;

    // What is shown
    QString m_translation;
    int m_book = 1;
    int m_chapter = 1;
    QString m_bookName;
    int m_fontSize = 18;
    bool m_annotationsVisible = true;
    // Until the first chapter page, a notice may take its place.
    bool m_pageShown = false;
};
