#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

struct CommentaryEntry;
class BibleReader;
class CommentaryManager;
class QComboBox;
class QLabel;
class QPushButton;
class QTextBrowser;
class QUrl;

// One commentary's notes on a chapter: a picker of the installed commentaries, a header with
// the book and chapter, and the chapter's entries with the references in them linked (hover
// previews the verses in the quotation translation, a click asks for the chapter). It follows
// a chapter, marks the entry for the selected verse, and reads a commentary in the background
// the first time it is shown.
class CommentaryView : public QWidget
{
    Q_OBJECT

public:
    // The commentaries come from store, the program's store when none is given.
    explicit CommentaryView(QWidget *parent = nullptr, CommentaryManager *store = nullptr);
    ~CommentaryView() override = default;

    // Shows the notes on the chapter and marks the entry for verse (0: none). While the view
    // is hidden only the place is kept.
    void showChapter(int book, int chapter, int verse = 0);
    // Shows the reader's chapter and selected verse now and whenever they change, until the
    // reader is gone; then the view stays where it is.
    void followReader(BibleReader *reader);
    BibleReader *followedReader() const;

    // Switches to an installed commentary; other names are ignored.
    void setCommentary(const QString &name);
    QString commentary() const { return m_name; }
    int book() const { return m_book; }
    int chapter() const { return m_chapter; }
    int verse() const { return m_verse; }

    // The translation chosen for previews and links; empty means the preferred installed one.
    void setQuotationTranslation(const QString &chosen);
    QString previewTranslation() const;
    // The notes' text at this zoom, in percent of its usual size.
    void setZoom(int percent);
    int zoom() const { return m_zoom; }
    // A close button in the header that emits closeRequested (the reader's side panel).
    void setClosable(bool closable);

    // The label of the entry marked for the verse ("John 3:3"); empty when none is.
    QString markedEntryLabel() const { return m_markedLabel; }
    // What the view shows, as plain text.
    QString currentText() const;

    // "John 3:3", "John 3:1-8", "John 3" for a chapter's introduction, "Introduction to John"
    // for the book's.
    static QString entryLabel(const QString &bookName, const CommentaryEntry &entry);
    static QString noNotesText(const QString &commentary, const QString &bookName, int chapter);
    static QString loadingText(const QString &commentary);

signals:
    // A linked reference was clicked: its chapter, and its first verse (0 for a whole chapter).
    void chapterRequested(const QString &translation, int book, int chapter, int verse);
    void closeRequested();

public slots:
    // Takes the commentaries the store knows now into the picker, keeping the one shown.
    void refreshCommentaries();
    void onHovered(const QUrl &url);
    void onAnchorClicked(const QUrl &url);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onPicked(int index);
    void onCommentaryLoaded(const QString &name);
    void followReaderNow();
    // Renders once control is back in the event loop, so a chapter and then its verse cost one
    // page.
    void scheduleRender();
    void render();
    void showMessage(const QString &text);
    void scrollToMarked();

    // Widgets, owned through the parent chain
    QComboBox *m_picker = nullptr;
    QLabel *m_header = nullptr;
    QPushButton *m_closeButton = nullptr;
    QTextBrowser *m_text = nullptr;

    CommentaryManager *m_store = nullptr;

    // What is shown
    QString m_name;
    int m_book = 0;
    int m_chapter = 0;
    int m_verse = 0;
    QString m_quotationTranslation;
    int m_zoom = 100;
    QPointer<BibleReader> m_reader;
    QString m_markedLabel;
    QString m_markedAnchor;
    bool m_renderPending = false;
    bool m_stale = true;

    // The chapter's entries with their references linked, kept while only the verse changes
    QString m_linkedKey;
    QStringList m_linked;
    // The page on show (its chapter and marked entry); the same page is only scrolled to.
    QString m_pageKey;
};
