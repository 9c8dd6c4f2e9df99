/*
 * Shows the study of one Strong's number in one translation: a bar with a translation picker above
 * a read-only page. showNumber sets the number and translation and refills the picker, and refresh
 * rebuilds the whole page from the dictionary entry and the verses where the number occurs, or
 * writes one sentence saying why no study can be shown. A new picker choice, a new font size or a
 * change in the installed translations leads back to refresh. Links on the page either show one
 * more page of verses or pass a verse to the owner through verseRequested.
 */
#include "views/wordstudyview.h"

#include "data/biblemanager.h"
#include "data/dictionarymanager.h"
#include "data/wordstudy.h"
#include "style/palette.h"
#include "ui/safetextbrowser.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const char kBarStyle[] =
    "background-color: " THEME_RAISED "; border-bottom: 1px solid " THEME_EDGE ";";
const char kLabelStyle[] = "color: " THEME_TEXT_SOFT "; font-size: 13px; border: none;";
const char kPickerStyle[] =
    "QComboBox { background-color: " THEME_CONTROL "; color: " THEME_TEXT_BRIGHT "; border: 1px "
    "solid " THEME_BORDER "; padding: 3px 8px; border-radius: 3px; min-width: 200px; }";
const char kPageStyle[] =
    "QTextBrowser { background-color: " THEME_BASE "; color: " THEME_TEXT_BRIGHT "; border: "
    "none; padding: 20px; }";

} // namespace

WordStudyView::WordStudyView(QWidget *parent) : QWidget(parent)
{
    // Setup translation picker
    auto *bar = new QWidget;
    bar->setStyleSheet(QString::fromLatin1(kBarStyle));
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(12, 6, 12, 6);
    auto *label = new QLabel(QStringLiteral("Translation:"));
    label->setStyleSheet(QString::fromLatin1(kLabelStyle));
    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("wordStudyTranslation"));
    m_picker->setStyleSheet(QString::fromLatin1(kPickerStyle));
    barLayout->addWidget(label);
    barLayout->addWidget(m_picker);
    barLayout->addStretch();

    // Setup page
    m_page = new SafeTextBrowser;
    m_page->setObjectName(QStringLiteral("wordStudyPage"));
    m_page->setOpenLinks(false);
    m_page->setOpenExternalLinks(false);
    m_page->setStyleSheet(QString::fromLatin1(kPageStyle));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_page);

    // Setup connections
    connect(m_picker, &QComboBox::currentTextChanged, this, [this](const QString &name) {
        // An empty name, or the translation already studied, changes nothing, so choosing the same
        // entry again does not reset the paging.
        if (name.isEmpty() || name == m_translation)
            return;
        m_translation = name;
        // Another translation starts the verse list again at one page.
        m_shownVerses = WordStudy::kVersesPerPage;
        refresh();
        emit studyChanged();
    });
    connect(m_page, &QTextBrowser::anchorClicked, this, &WordStudyView::onAnchorClicked);
    // The current translation may have been removed, or another may now carry numbers, so both the
    // picker and the page are rebuilt.
    connect(BibleManager::instance(), &BibleManager::translationsChanged, this, [this] {
        fillPicker();
        refresh();
    });
}

void WordStudyView::showNumber(const QString &number, const QString &translation)
{
    const quint32 code = Strongs::code(number);
    // A number that parses is kept in the form Strongs::name gives for its code; anything else is
    // kept trimmed, so refresh can quote it in its message.
    m_number = code ? Strongs::name(code) : number.trimmed();
    m_translation = translation;
    m_shownVerses = WordStudy::kVersesPerPage;
    fillPicker();
    // With no translation given, the first picker entry is taken; if the picker is empty this is
    // an empty name, and refresh then says that no translation carries numbers.
    if (m_translation.isEmpty())
        m_translation = m_picker->itemText(0);
    refresh();
    emit studyChanged();
}

void WordStudyView::setFontSize(int size)
{
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    refresh();
}

QString WordStudyView::pageText() const
{
    return m_page->toPlainText();
}

void WordStudyView::fillPicker()
{
    // The blocker keeps clearing and refilling from reaching the currentTextChanged handler, which
    // would replace m_translation and reset the paging. If m_translation is not listed, findText
    // gives -1 and nothing is selected.
    const QSignalBlocker blocker(m_picker);
    m_picker->clear();
    m_picker->addItems(WordStudy::translationsWithNumbers(*BibleManager::instance()));
    m_picker->setCurrentIndex(m_picker->findText(m_translation));
}

void WordStudyView::refresh()
{
    const quint32 code = Strongs::code(m_number);
    // A text that is no number is never looked up; the summary of an empty entry supplies the
    // lemma kept below.
    const QString entry =
        code ? DictionaryManager::instance()->lookup(WordStudy::entryTitle(code)) : QString();
    const WordStudy::LexiconSummary lexicon = WordStudy::summary(entry);
    m_lemma = lexicon.lemma;
    if (!code) {
        m_page->setHtml(WordStudy::noStudyHtml(
            QStringLiteral("\u201c%1\u201d is no Strong's number.").arg(m_number), m_fontSize));
        return;
    }
    BibleManager *bibles = BibleManager::instance();
    const BibleTranslation *translation = bibles->getTranslation(m_translation);
    if (!translation || !translation->words) {
        // Three cases: the picker is empty, the translation is installed but has no word data, or
        // no translation of that name is installed.
        const QString sentence = m_picker->count() == 0
            ? QStringLiteral("No installed translation carries Strong's numbers.")
            : translation ? QStringLiteral("The %1 carries no Strong's numbers; pick another "
                                           "translation.")
                                .arg(m_translation)
                          : QStringLiteral("The translation \u201c%1\u201d is not installed; pick "
                                           "another translation.")
                                .arg(m_translation);
        m_page->setHtml(WordStudy::noStudyHtml(sentence, m_fontSize));
        return;
    }
    // Uses the translation's own book name where it has the book, and the manager's name
    // otherwise.
    const auto bookName = [translation](int number) {
        const Book *book = translation->findBook(number);
        return book ? book->displayName() : BibleManager::getBookName(number);
    };
    const QList<WordStudy::Occurrence> occurrences = WordStudy::occurrences(*translation, code);
    m_page->setHtml(WordStudy::studyPageHtml(
        code, lexicon, translation->name, WordStudy::renderings(occurrences), occurrences, bookName,
        m_fontSize, m_shownVerses, WordStudy::placesAcross(*bibles, code)));
}

void WordStudyView::onAnchorClicked(const QUrl &url)
{
    const QString target = url.toString();
    if (target == QLatin1String(WordStudy::kMoreLink)) {
        // More verses below, where the reader was.
        const int scrolled = m_page->verticalScrollBar()->value();
        m_shownVerses += WordStudy::kVersesPerPage;
        refresh();
        m_page->verticalScrollBar()->setValue(scrolled);
        return;
    }
    if (!target.startsWith(QLatin1String(WordStudy::kVerseLinkPrefix)))
        return;
    // A link carries "book:chapter:verse" after the prefix; "43:3:16" gives book 43, chapter 3,
    // verse 16. A part that is not a number reads as 0 and is rejected below.
    const QStringList parts = target.mid(int(qstrlen(WordStudy::kVerseLinkPrefix))).split(':');
    if (parts.size() != 3)
        return;
    const int book = parts[0].toInt();
    const int chapter = parts[1].toInt();
    const int verse = parts[2].toInt();
    if (book > 0 && chapter > 0 && verse > 0)
        emit verseRequested(m_translation, book, chapter, verse);
}
