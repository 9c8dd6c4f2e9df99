#include "views/parallelreader.h"

#include "data/biblemanager.h"
#include "style/palette.h"
#include "views/biblereader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const char16_t kCombinedText[] = u"VERSION 1 (%1):\n%2\n\nVERSION 2 (%3):\n%4";

const char kHalfLabelStyle[] = "QLabel { background-color: " THEME_PANEL "; color: " THEME_LINK "; "
                               "font-weight: bold; padding: 6px 10px; }";

QScrollBar *verticalBarOf(BibleReader *reader)
{
    auto *page = reader->findChild<QTextBrowser *>();
    return page ? page->verticalScrollBar() : nullptr;
}

bool hasChapter(const QString &translationName, int book, int chapter)
{
    const BibleTranslation *translation = BibleManager::instance()->getTranslation(translationName);
    return translation && translation->findChapter(book, chapter);
}

// A column: the translation's name above its reader.
void addHalf(QHBoxLayout *row, QWidget *parent, const QString &name, BibleReader *reader,
             const QString &objectName)
{
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The name comes from a translation file.
    auto *label = new QLabel(name, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QLatin1String(kHalfLabelStyle));
    column->addWidget(label);
    column->addWidget(reader, 1);
    row->addLayout(column, 1);
}

} // namespace

ParallelReader::ParallelReader(const QString &v1, const QString &v2, QWidget *parent)
    : QWidget(parent), m_version1(v1), m_version2(v2)
{
    // Setup halves
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_leftReader = new BibleReader(this);
    m_rightReader = new BibleReader(this);
    addHalf(layout, this, m_version1, m_leftReader, QStringLiteral("comparisonLeftLabel"));
    addHalf(layout, this, m_version2, m_rightReader, QStringLiteral("comparisonRightLabel"));

    // Setup scroll coupling: by verse, since the same verse sits at different heights in
    // two translations.
    if (QScrollBar *leftBar = verticalBarOf(m_leftReader)) {
        connect(leftBar, &QScrollBar::valueChanged, this,
                [this](int value) { follow(m_leftReader, m_rightReader, value); });
    }
    if (QScrollBar *rightBar = verticalBarOf(m_rightReader)) {
        connect(rightBar, &QScrollBar::valueChanged, this,
                [this](int value) { follow(m_rightReader, m_leftReader, value); });
    }

    // Setup joined navigation and the verse actions
    for (BibleReader *reader : {m_leftReader, m_rightReader}) {
        connect(reader, &BibleReader::navigateRequested, this, &ParallelReader::onNavigate);
        connect(reader, &BibleReader::verseSelected, this, &ParallelReader::verseSelected);
        connect(reader, &BibleReader::searchRequested, this, &ParallelReader::searchRequested);
    }
}

void ParallelReader::displayChapter(int book, int chapter)
{
    // A half that lacks the chapter keeps its page. When neither has it, the stored position
    // stays with what is on screen, so "prev" and "next" go on working from there.
    const bool available =
        hasChapter(m_version1, book, chapter) || hasChapter(m_version2, book, chapter);
    m_leftReader->displayChapter(m_version1, book, chapter, QString());
    m_rightReader->displayChapter(m_version2, book, chapter, QString());
    if (!available)
        return;
    m_book = book;
    m_chapter = chapter;
}

void ParallelReader::setFontSize(int size)
{
    m_leftReader->setFontSize(size);
    m_rightReader->setFontSize(size);
}

void ParallelReader::setFontFamily(const QString &family)
{
    m_leftReader->setFontFamily(family);
    m_rightReader->setFontFamily(family);
}

void ParallelReader::setZoom(int percent)
{
    m_leftReader->setZoom(percent);
    m_rightReader->setZoom(percent);
}

QString ParallelReader::currentText() const
{
    return QString::fromUtf16(kCombinedText)
        .arg(m_version1, m_leftReader->currentText(), m_version2, m_rightReader->currentText());
}

void ParallelReader::onNavigate(int direction)
{
    emit navigateRequested(m_version1, m_version2, m_book, m_chapter + direction);
}

void ParallelReader::follow(BibleReader *source, BibleReader *target, int sourceValue)
{
    // The target's own move must not be answered back: its verse at the top can differ by
    // one (a page end, a verse it lacks), which would pull the source away from the user.
    if (m_following)
        return;
    m_following = true;
    QScrollBar *targetBar = verticalBarOf(target);
    if (sourceValue == 0) {
        // Both show their heading.
        targetBar->setValue(0);
    } else if (const int verse = source->verseAtTop(); verse > 0) {
        target->scrollToVerse(verse);
    }
    m_following = false;
}
