#include "views/parallelreader.h"

#include "data/biblemanager.h"
#include "views/biblereader.h"

#include <QHBoxLayout>
#include <QScrollBar>
#include <QTextBrowser>

namespace {

const char16_t kCombinedText[] = u"VERSION 1 (%1):\n%2\n\nVERSION 2 (%3):\n%4";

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
    layout->addWidget(m_leftReader, 0);
    layout->addWidget(m_rightReader, 0);

    // Setup scroll coupling: the same pixel offset on both sides
    QScrollBar *leftBar = verticalBarOf(m_leftReader);
    QScrollBar *rightBar = verticalBarOf(m_rightReader);
    if (leftBar && rightBar) {
        connect(leftBar, &QScrollBar::valueChanged, this,
                [this, rightBar](int value) { follow(rightBar, value); });
        connect(rightBar, &QScrollBar::valueChanged, this,
                [this, leftBar](int value) { follow(leftBar, value); });
    }

    // Setup joined navigation
    connect(m_leftReader, &BibleReader::navigateRequested, this, &ParallelReader::onNavigate);
    connect(m_rightReader, &BibleReader::navigateRequested, this, &ParallelReader::onNavigate);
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

QString ParallelReader::currentText() const
{
    return QString::fromUtf16(kCombinedText)
        .arg(m_version1, m_leftReader->currentText(), m_version2, m_rightReader->currentText());
}

void ParallelReader::onNavigate(int direction)
{
    emit navigateRequested(m_version1, m_version2, m_book, m_chapter + direction);
}

void ParallelReader::follow(QScrollBar *target, int value)
{
    // The shorter page clamps the offset; echoing that back would pin the longer page
    // above its end.
    if (m_following)
        return;
    m_following = true;
    target->setValue(value);
    m_following = false;
}
