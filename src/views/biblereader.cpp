#include "views/biblereader.h"

#include "data/biblemanager.h"
#include "data/notemanager.h"
#include "data/references.h"
#include "ui/dialogs.h"
#include "ui/resourcepolicy.h"
#include "ui/safetextbrowser.h"
#include "views/chapterpage.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char kPageStyle[] = "QTextBrowser { background-color: #1e1e1e; color: #ffffff; border: "
                          "none; font-size: 16px; padding: 20px; }";
const char kPanelStyle[] = "background-color: #1e1e1e; border-left: 1px solid #333;";
const char kHeaderStyle[] = "background-color: #2d2d2d; border-bottom: 1px solid #3d3d3d;";
const char kTitleStyle[] = "color: #aaa; font-weight: bold; font-size: 10px;";
const char kCloseStyle[] = "QPushButton { border: none; color: #888; font-size: 18px; } "
                           "QPushButton:hover { color: white; background-color: #e81123; }";
const char kEditorStyle[] = "QTextEdit { background-color: #1e1e1e; color: #ffffff; border: "
                            "none; font-size: 16px; padding: 10px; }";
const char kHighlightColour[] = "#ffd700";

bool isVerseAnchor(const QString &href)
{
    return href.startsWith(QLatin1Char('v'));
}

// The navigation table's frame marks count as white space: a selection that reached into the
// table would take the whole table with it.
bool isTrailingSpace(QChar c)
{
    constexpr char16_t beginningOfFrame = 0xFDD0;
    constexpr char16_t endOfFrame = 0xFDD1;
    return c.isSpace() || c == QChar(beginningOfFrame) || c == QChar(endOfFrame);
}

} // namespace

BibleReader::BibleReader(QWidget *parent) : QWidget(parent)
{
    // Setup page
    m_page = new SafeTextBrowser;
    m_page->setObjectName(QStringLiteral("chapterPage"));
    m_page->setOpenExternalLinks(false);
    m_page->setOpenLinks(false);
    m_page->setContextMenuPolicy(Qt::CustomContextMenu);
    m_page->viewport()->setMouseTracking(true);
    m_page->setStyleSheet(QString::fromLatin1(kPageStyle));

    // Setup chapter-notes panel
    m_notesPanel = new QWidget;
    m_notesPanel->setObjectName(QStringLiteral("notesPanel"));
    m_notesPanel->setStyleSheet(QString::fromLatin1(kPanelStyle));
    auto *panelLayout = new QVBoxLayout(m_notesPanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);

    auto *header = new QWidget;
    header->setStyleSheet(QString::fromLatin1(kHeaderStyle));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(10, 5, 5, 5);
    auto *title = new QLabel(QStringLiteral("CHAPTER NOTES"));
    title->setStyleSheet(QString::fromLatin1(kTitleStyle));
    auto *closeButton = new QPushButton(QString(QChar(0x00D7)));
    closeButton->setObjectName(QStringLiteral("notesCloseButton"));
    closeButton->setFixedSize(24, 24);
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setStyleSheet(QString::fromLatin1(kCloseStyle));
    headerLayout->addWidget(title);
    headerLayout->addWidget(closeButton);
    panelLayout->addWidget(header);

    m_notesEditor = new QTextEdit;
    m_notesEditor->setObjectName(QStringLiteral("notesEditor"));
    m_notesEditor->setAcceptRichText(false);
    m_notesEditor->setStyleSheet(QString::fromLatin1(kEditorStyle));
    m_notesEditor->setPlaceholderText(QStringLiteral("Write your chapter notes here..."));
    panelLayout->addWidget(m_notesEditor);

    // Setup splitter
    m_splitter = new QSplitter(Qt::Horizontal);
    m_splitter->addWidget(m_page);
    m_splitter->addWidget(m_notesPanel);
    m_splitter->setStretchFactor(0, 3);
    m_splitter->setStretchFactor(1, 1);
    m_notesPanel->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);

    // Setup connections
    connect(m_page, &QTextBrowser::anchorClicked, this, &BibleReader::onAnchorClicked);
    connect(m_page, qOverload<const QUrl &>(&QTextBrowser::highlighted), this,
            &BibleReader::onHovered);
    connect(m_page, &QWidget::customContextMenuRequested, this, &BibleReader::showContextMenu);
    connect(m_notesEditor, &QTextEdit::textChanged, this, &BibleReader::saveChapterNote);
    connect(closeButton, &QPushButton::clicked, this, [this] { toggleAnnotations(false); });
}

void BibleReader::displayChapter(const QString &translation, int book, int chapter,
                                 const QString &query)
{
    BibleManager *bibles = BibleManager::instance();
    const BibleTranslation *record = bibles->getTranslation(translation);
    if (!record) {
        // A restored tab of a removed translation should say why it stays empty.
        if (!m_pageShown) {
            const QString notice = ChapterPage::unavailableHtml(
                translation, bibles->getTranslationNames().isEmpty(), m_fontSize);
            if (!notice.isEmpty())
                m_page->setHtml(notice);
        }
        return;
    }

    m_translation = record->name;
    m_book = book;
    m_chapter = chapter;

    const Book *shownBook = record->findBook(book);
    if (!shownBook)
        return;
    m_bookName = shownBook->name;

    const Chapter *shownChapter = shownBook->findChapter(chapter);
    if (!shownChapter)
        return;

    const NoteManager *notes = NoteManager::instance();
    const QString bookName = m_bookName;
    const QString chapterNote = notes->getNote(bookName, chapter, 0);
    const QString html = ChapterPage::buildChapterHtml(
        bookName, chapter, shownChapter->verses, int(shownBook->chapters.size()), m_fontSize, query,
        chapterNote, [notes, &bookName, chapter](int verse) {
            return notes->getHighlight(bookName, chapter, verse);
        });

    if (m_annotationsVisible) {
        // Loading the note is not an edit; it must not write the notes file.
        const QSignalBlocker blocker(m_notesEditor);
        m_notesEditor->setPlainText(chapterNote);
        m_notesEditor->show();
    } else {
        m_notesEditor->hide();
    }

    m_page->setHtml(html);
    m_pageShown = true;
}

void BibleReader::setFontSize(int size)
{
    m_fontSize = size;
    if (!m_translation.isEmpty())
        showAgain();
}

void BibleReader::toggleAnnotations(bool visible)
{
    m_annotationsVisible = visible;
    if (visible) {
        m_splitter->setSizes({600, 250});
        m_notesPanel->show();
    } else {
        m_notesPanel->hide();
    }
    showAgain();
}

QString BibleReader::currentText() const
{
    return m_page->toPlainText();
}

void BibleReader::showAgain()
{
    displayChapter(m_translation, m_book, m_chapter, QString());
}

void BibleReader::onAnchorClicked(const QUrl &url)
{
    const QString target = url.toString();
    if (target == QLatin1String("prev"))
        emit navigateRequested(-1);
    else if (target == QLatin1String("next"))
        emit navigateRequested(1);
    else if (target == QLatin1String("notes"))
        toggleAnnotations(true);
    else if (isVerseAnchor(target))
        selectVerse(target);
}

void BibleReader::selectVerse(const QString &anchor)
{
    const QTextDocument *document = m_page->document();
    int start = -1;
    int end = -1;
    for (QTextBlock block = document->begin(); block.isValid() && end < 0; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString href = fragment.charFormat().anchorHref();
            if (start < 0) {
                if (href == anchor)
                    start = fragment.position();
            } else if (isVerseAnchor(href) || href == QLatin1String("next")
                       || href == QLatin1String("prev")) {
                end = fragment.position();
                break;
            }
        }
    }
    if (start < 0)
        return;

    QTextCursor cursor(m_page->document());
    if (end < 0) {
        cursor.movePosition(QTextCursor::End);
        end = cursor.position();
    }
    while (end > start && isTrailingSpace(document->characterAt(end - 1)))
        --end;

    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    m_page->setTextCursor(cursor);
}

void BibleReader::onHovered(const QUrl &url)
{
    QString target = url.toString();
    // "John 3:16" is no valid URL, so Qt hands it over unreadable; take the link under the
    // pointer instead.
    if (target.isEmpty() && !url.isEmpty())
        target = m_page->anchorAt(m_page->viewport()->mapFromGlobal(QCursor::pos()));
    if (target.isEmpty()) {
        QToolTip::hideText();
        return;
    }
    const References::Preview preview =
        References::versePreview(*BibleManager::instance(), m_translation, target);
    if (preview.failed())
        return;
    // Verse text and link come from the translation file.
    const QString card = References::tooltipHtml(target, QString(), preview.html);
    QToolTip::showText(QCursor::pos(), ResourcePolicy::safeHtml(card));
}

int BibleReader::verseAt(const QPoint &pos) const
{
    const QString href = m_page->anchorAt(pos);
    if (isVerseAnchor(href))
        return href.mid(1).toInt();

    // Otherwise the verse whose number comes last before the point.
    const int position = m_page->cursorForPosition(pos).position();
    int verse = 0;
    const QTextDocument *document = m_page->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString fragmentHref = fragment.charFormat().anchorHref();
            if (isVerseAnchor(fragmentHref) && fragment.position() <= position)
                verse = fragmentHref.mid(1).toInt();
        }
    }
    return verse;
}

int BibleReader::versePosition(int verse) const
{
    const QString anchor = QStringLiteral("v%1").arg(verse);
    for (QTextBlock block = m_page->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().anchorHref() == anchor)
                return it.fragment().position();
        }
    }
    return -1;
}

void BibleReader::scrollToVerse(int verse)
{
    const int position = versePosition(verse);
    if (position < 0)
        return;
    QTextCursor cursor(m_page->document());
    cursor.setPosition(position);
    QScrollBar *bar = m_page->verticalScrollBar();
    bar->setValue(bar->value() + m_page->cursorRect(cursor).top());
}

int BibleReader::verseAtTop() const
{
    // Verses run on within a paragraph, so the top line may end one verse and begin the next:
    // the first verse whose number is not above the top edge is the one being read.
    for (QTextBlock block = m_page->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QString href = it.fragment().charFormat().anchorHref();
            if (!isVerseAnchor(href))
                continue;
            QTextCursor cursor(m_page->document());
            cursor.setPosition(it.fragment().position());
            if (m_page->cursorRect(cursor).top() >= 0)
                return href.mid(1).toInt();
        }
    }
    return 0;
}

void BibleReader::showContextMenu(const QPoint &pos)
{
    const QString selection = m_page->textCursor().selectedText();
    QMenu menu(this);

    if (!selection.isEmpty()) {
        connect(menu.addAction(QStringLiteral("Copy")), &QAction::triggered, m_page,
                &QTextBrowser::copy);
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Copy to Sermon Builder")), &QAction::triggered, this,
                [this, selection] {
                    emit verseSelected(ChapterPage::quotation(
                        selection, m_page->textCursor(), m_bookName, m_chapter, m_translation));
                });
        connect(menu.addAction(QStringLiteral("Find in Bible")), &QAction::triggered, this,
                [this, selection] { emit searchRequested(selection); });
        connect(menu.addAction(QStringLiteral("Highlight")), &QAction::triggered, this,
                [this, pos] {
                    const int verse = verseAt(pos);
                    if (verse <= 0)
                        return;
                    NoteManager::instance()->saveNote(m_bookName, m_chapter, verse, QString(),
                                                      QString::fromLatin1(kHighlightColour));
                    showAgain();
                });
        connect(menu.addAction(QStringLiteral("Remove Highlight")), &QAction::triggered, this,
                [this, pos] {
                    const int verse = verseAt(pos);
                    if (verse <= 0)
                        return;
                    NoteManager::instance()->saveNote(m_bookName, m_chapter, verse, QString(),
                                                      QString());
                    showAgain();
                });
        connect(menu.addAction(QStringLiteral("Add Margin Note")), &QAction::triggered, this,
                [this, pos] {
                    const QString href = m_page->anchorAt(pos);
                    if (!isVerseAnchor(href))
                        return;
                    const int verse = href.mid(1).toInt();
                    // Verse 0 is the chapter note; a margin note must never replace it.
                    if (verse <= 0)
                        return;
                    const QString text =
                        Dialogs::getText(this, QStringLiteral("Add Note"),
                                         QStringLiteral("Enter note for Verse %1:").arg(verse));
                    if (text.isEmpty())
                        return;
                    NoteManager::instance()->saveNote(m_bookName, m_chapter, verse, text,
                                                      QString());
                    showAgain();
                });
    }

    Dialogs::execMenu(&menu, m_page->viewport()->mapToGlobal(pos));
}

void BibleReader::saveChapterNote()
{
    if (m_bookName.isEmpty())
        return;
    NoteManager::instance()->saveNote(m_bookName, m_chapter, 0, m_notesEditor->toPlainText(),
                                      QString());
}
