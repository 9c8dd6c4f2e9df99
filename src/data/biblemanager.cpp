#include "data/biblemanager.h"

#include "data/biblecache.h"
#include "data/references.h"
#include "data/wordtags.h"
#include "style/palette.h"

#include "data/datafolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>
#include <QXmlStreamReader>

#include <functional>
#include <utility>

const QMap<int, QString> BibleManager::m_bookMap = {
    {1, "Genesis"},
    {2, "Exodus"},
    {3, "Leviticus"},
    {4, "Numbers"},
    {5, "Deuteronomy"},
    {6, "Joshua"},
    {7, "Judges"},
    {8, "Ruth"},
    {9, "1 Samuel"},
    {10, "2 Samuel"},
    {11, "1 Kings"},
    {12, "2 Kings"},
    {13, "1 Chronicles"},
    {14, "2 Chronicles"},
    {15, "Ezra"},
    {16, "Nehemiah"},
    {17, "Esther"},
    {18, "Job"},
    {19, "Psalms"},
    {20, "Proverbs"},
    {21, "Ecclesiastes"},
    {22, "Song of Solomon"},
    {23, "Isaiah"},
    {24, "Jeremiah"},
    {25, "Lamentations"},
    {26, "Ezekiel"},
    {27, "Daniel"},
    {28, "Hosea"},
    {29, "Joel"},
    {30, "Amos"},
    {31, "Obadiah"},
    {32, "Jonah"},
    {33, "Micah"},
    {34, "Nahum"},
    {35, "Habakkuk"},
    {36, "Zephaniah"},
    {37, "Haggai"},
    {38, "Zechariah"},
    {39, "Malachi"},
    {40, "Matthew"},
    {41, "Mark"},
    {42, "Luke"},
    {43, "John"},
    {44, "Acts"},
    {45, "Romans"},
    {46, "1 Corinthians"},
    {47, "2 Corinthians"},
    {48, "Galatians"},
    {49, "Ephesians"},
    {50, "Philippians"},
    {51, "Colossians"},
    {52, "1 Thessalonians"},
    {53, "2 Thessalonians"},
    {54, "1 Timothy"},
    {55, "2 Timothy"},
    {56, "Titus"},
    {57, "Philemon"},
    {58, "Hebrews"},
    {59, "James"},
    {60, "1 Peter"},
    {61, "2 Peter"},
    {62, "1 John"},
    {63, "2 John"},
    {64, "3 John"},
    {65, "Jude"},
    {66, "Revelation"},
};

const QMap<QString, QString> BibleManager::m_fullNamesMap = {
    {"Amplified", "Amplified Bible"},
    {"AmplifiedClassic", "Amplified Bible, Classic Edition"},
    {"ASV", "American Standard Version"},
    {"Berean", "Berean Standard Bible"},
    {"CSB", "Christian Standard Bible"},
    {"Darby", "Darby Bible"},
    {"EASY", "Easy-to-Read Version"},
    {"ERV", "English Revised Version"},
    {"ESV", "English Standard Version"},
    {"GNT", "Good News Translation"},
    {"GW", "GOD'S WORD Translation"},
    {"HCSB", "Holman Christian Standard Bible"},
    {"KJ", "King James Version"},
    {"LSB", "Legacy Standard Bible"},
    {"MEV", "Modern English Version"},
    {"NASB", "New American Standard Bible"},
    {"NASU", "New American Standard Bible (1995 Update)"},
    {"NET", "New English Translation"},
    {"NIRV", "New International Reader's Version"},
    {"NIV", "New International Version"},
    {"NKJ", "New King James Version"},
    {"NLT", "New Living Translation"},
    {"NRSV", "New Revised Standard Version"},
    {"Passion", "The Passion Translation"},
    {"RSV", "Revised Standard Version"},
    {"TL", "The Living Bible"},
    {"Tyndale1537", "Tyndale Bible (1537)"},
    {"YLT", "Young's Literal Translation"},
};

namespace {

// A words element by where its verse stands (book, chapter, place in the chapter): the lists
// only grow while a file is read, so those stay true; verses are counted once the tree is
// whole.
struct PendingWords
{
    qsizetype book;
    qsizetype chapter;
    qsizetype verse;
    QString words;
};

QByteArray wordTagsBlock(const QList<Book> &books, const QList<PendingWords> &words)
{
    QList<QList<quint32>> chapterStart(books.size());
    quint32 verses = 0;
    for (qsizetype b = 0; b < books.size(); ++b) {
        for (const Chapter &chapter : books[b].chapters) {
            chapterStart[b].append(verses);
            verses += quint32(chapter.verses.size());
        }
    }
    WordTags::Builder builder;
    for (const PendingWords &w : words)
        builder.addVerse(chapterStart[w.book][w.chapter] + quint32(w.verse), w.words);
    return builder.isEmpty() ? QByteArray() : builder.block(verses);
}

// Like QXmlStreamReader::readElementText, but the usual single text token is copied at its
// exact size: readElementText's growing buffer leaves about half again as much unused.
QString readVerseText(QXmlStreamReader &xml)
{
    QString text;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            if (text.isEmpty())
                text = xml.text().toString();
            else
                text += xml.text();
            break;
        case QXmlStreamReader::EndElement:
            return text;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::StartElement:
            xml.raiseError(QCoreApplication::translate("QXmlStream", "Expected character data."));
            return text;
        default:
            if (xml.hasError())
                return text;
            break;
        }
    }
    return text;
}

// The text of a title or speaker element being read. Its child elements keep their text, but
// a book, chapter, verse or heading inside it ends it unread: those are read as they would be
// anywhere else.
struct OpenHeading
{
    bool open = false;
    int depth = 0;
    Heading heading;

    void start(QXmlStreamReader &xml, Heading::Kind kind)
    {
        open = true;
        depth = 0;
        heading = Heading {kind, qMax(0, xml.attributes().value(QLatin1String("at")).toInt()), {}};
    }

    // Whether the token was part of the heading; a finished heading goes to pending.
    bool take(QXmlStreamReader &xml, QXmlStreamReader::TokenType token, QList<Heading> &pending)
    {
        switch (token) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            heading.text += xml.text();
            return true;
        case QXmlStreamReader::StartElement: {
            const QStringView name = xml.name();
            if (name == u"book" || name == u"chapter" || name == u"verse" || name == u"title"
                || name == u"speaker") {
                open = false;
                return false;
            }
            ++depth;
            return true;
        }
        case QXmlStreamReader::EndElement:
            if (depth > 0) {
                --depth;
                return true;
            }
            open = false;
            heading.text = heading.text.simplified();
            if (!heading.text.isEmpty())
                pending.append(std::move(heading));
            return true;
        default:
            return true;
        }
    }
};

} // namespace

BibleManager::BibleManager(QObject *parent) : QObject(parent)
{
    m_background.setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
    // The quit does not wait for files nobody will read in this run.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &BibleManager::stopBackgroundWork);
}

BibleManager::~BibleManager()
{
    stopBackgroundWork();
}

void BibleManager::startBackgroundWork()
{
    m_backgroundStarted = true;
    for (std::function<void()> &task : m_queued)
        m_background.start(std::move(task));
    m_queued.clear();
}

void BibleManager::stopBackgroundWork()
{
    m_queued.clear();
    *m_cancel = true;
    m_background.clear();
    m_background.waitForDone();
}

BibleManager *BibleManager::instance()
{
    static BibleManager manager;
    static const bool configured = (manager.m_useDefaultCache = true);
    Q_UNUSED(configured);
    return &manager;
}

void BibleManager::setCacheFolder(const QString &folder)
{
    m_cacheFolder = folder;
    m_useDefaultCache = false;
}

QString BibleManager::cacheFolder() const
{
    // Looked up late: the cache location depends on the application's name.
    return m_useDefaultCache ? BibleCache::defaultFolder() : m_cacheFolder;
}

QString BibleManager::translationNameForFile(const QString &fileName)
{
    QString code = QFileInfo(fileName).baseName();
    if (code.startsWith(QLatin1String("English")) && code.endsWith(QLatin1String("Bible")))
        code = code.mid(7, code.length() - 12);
    return getFullTranslationName(code);
}

void BibleManager::scanTranslations(const QString &folderName)
{
    // A later scan (books added while the program runs) only adds: translations registered
    // before, loaded and pointed to by open views, stay as they are.
    const QStringList known = m_translations.keys();
    const QSet<QString> registered(known.cbegin(), known.cend());

    for (const QString &folder : dataFolders(folderName)) {
        qDebug() << "Loading bibles from:" << folder;

        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::NoSort);
        for (const QFileInfo &file : files) {
            BibleTranslation translation;
            translation.name = translationNameForFile(file.fileName());
            if (registered.contains(translation.name))
                continue;
            translation.filePath = file.absoluteFilePath();
            m_translations.insert(translation.name, translation);
        }
    }
    if (m_translations.size() != registered.size())
        emit translationsChanged();
}

QStringList BibleManager::getTranslationNames() const
{
    return m_translations.keys();
}

BibleTranslation *BibleManager::find(const QString &name)
{
    auto it = m_translations.find(name);
    if (it == m_translations.end())
        it = m_translations.find(getFullTranslationName(name));
    return it == m_translations.end() ? nullptr : &it.value();
}

BibleTranslation *BibleManager::getTranslation(const QString &name)
{
    BibleTranslation *translation = find(name);
    if (translation && !translation->isLoaded)
        loadFromFile(*translation);
    return translation;
}

void BibleManager::preloadTranslation(const QString &name)
{
    BibleTranslation *translation = find(name);
    if (!translation || translation->isLoaded)
        return;
    const QString cache = cacheFolder();
    if (cache.isEmpty()) {
        loadFromFile(*translation);
        return;
    }
    const QString path = translation->filePath;
    std::function<void()> task = [path, cache, cancel = m_cancel] {
        if (*cancel)
            return;
        const BibleFileStamp stamp = BibleFileStamp::of(path);
        // Current already, or made meanwhile by a first use on the window's thread.
        if (BibleCache::isCurrent(cache, stamp))
            return;
        BibleTranslation parsed;
        QByteArray words;
        if (parseFile(path, parsed, words, false, cancel.get()))
            BibleCache::save(cache, stamp, parsed, words);
    };
    // Behind the window: nothing starts before the window has been shown.
    if (m_backgroundStarted)
        m_background.start(std::move(task));
    else
        m_queued.append(std::move(task));
}

bool BibleManager::parseFile(const QString &path, BibleTranslation &translation,
                             QByteArray &wordsBlock, bool yieldToEvents,
                             const std::atomic<bool> *cancel)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    QXmlStreamReader xml(&file);
    Book *currentBook = nullptr;
    Chapter *currentChapter = nullptr;
    // Headings (title and speaker elements) belong to the verse element that follows them in
    // the same chapter; a reader that knows only books, chapters and verses skips them.
    OpenHeading heading;
    QList<Heading> pending;
    QList<PendingWords> words;

    while (!xml.atEnd() && !xml.hasError()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (heading.open && heading.take(xml, token, pending))
            continue;
        if (token == QXmlStreamReader::StartElement) {
            const QStringView name = xml.name();
            if (name == u"book") {
                const QXmlStreamAttributes attributes = xml.attributes();
                const int number = attributes.value(QLatin1String("number")).toInt();
                // "name", when there, is the book's name in the translation's language.
                translation.books.append(
                    Book {number,
                          getBookName(number),
                          {},
                          attributes.value(QLatin1String("name")).toString().simplified()});
                currentBook = &translation.books.last();
                pending.clear();
                // The current chapter deliberately survives: a verse before the new book's
                // first chapter still lands in the previous chapter.
            } else if (name == u"chapter") {
                if (currentBook) {
                    const int number = xml.attributes().value(QLatin1String("number")).toInt();
                    currentBook->chapters.append(Chapter {number, {}});
                    currentChapter = &currentBook->chapters.last();
                }
                pending.clear();
            } else if (name == u"verse") {
                if (currentChapter) {
                    const int number = xml.attributes().value(QLatin1String("number")).toInt();
                    currentChapter->verses.append(
                        Verse {number, readVerseText(xml), std::exchange(pending, {})});
                }
            } else if (name == u"words" && currentChapter && !currentChapter->verses.isEmpty()) {
                // After the verse it belongs to; any other is left out.
                const int number = xml.attributes().value(QLatin1String("verse")).toInt();
                if (currentChapter->verses.last().number == number) {
                    words.append({translation.books.size() - 1, currentBook->chapters.size() - 1,
                                  currentChapter->verses.size() - 1,
                                  xml.readElementText(QXmlStreamReader::SkipChildElements)});
                }
            } else if (currentChapter && (name == u"title" || name == u"speaker")) {
                heading.start(xml,
                              name == u"title" ? Heading::Kind::Title : Heading::Kind::Speaker);
            }
        }
        if (cancel && *cancel)
            return false;
        if (yieldToEvents && xml.lineNumber() % 300 == 0)
            QCoreApplication::processEvents();
    }

    if (xml.hasError()) {
        qDebug() << "XML Error:" << xml.errorString() << "in file" << path;
        return false;
    }
    if (!words.isEmpty())
        wordsBlock = wordTagsBlock(translation.books, words);
    return true;
}

void BibleManager::loadFromFile(BibleTranslation &translation)
{
    // The loader yields to the event loop; a lookup arriving meanwhile must not start the
    // same file a second time on top of the half-built tree.
    static QString loading;
    if (loading == translation.filePath)
        return;

    QFile file(translation.filePath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;

    // Taken before the parse: a file changed while it is read gets a new stamp next time.
    const QString cache = cacheFolder();
    const BibleFileStamp stamp =
        cache.isEmpty() ? BibleFileStamp() : BibleFileStamp::of(translation.filePath);
    if (BibleCache::load(cache, stamp, translation)) {
        translation.isLoaded = true;
        return;
    }
    loading = translation.filePath;
    file.close();

    QByteArray wordsBlock;
    const bool parsed = parseFile(translation.filePath, translation, wordsBlock,
                                  QCoreApplication::instance() != nullptr, nullptr);
    if (parsed && BibleCache::save(cache, stamp, translation, wordsBlock)) {
        // The mapped entry holds the same tree in a fraction of the memory: the texts stay
        // in the file's pages instead of the heap.
        BibleTranslation mapped;
        if (BibleCache::load(cache, stamp, mapped)) {
            translation.books = std::move(mapped.books);
            translation.words = std::move(mapped.words);
            translation.storage = std::move(mapped.storage);
        }
    }
    if (!translation.words && !wordsBlock.isEmpty()) {
        auto owner = std::make_shared<const QByteArray>(wordsBlock);
        translation.words =
            WordTags::fromBlock(owner->constData(), owner->size(), owner, translation.books);
    }

    translation.isLoaded = true;
    loading.clear();
}

QString BibleManager::getBookName(int number)
{
    return m_bookMap.value(number, QStringLiteral("Unknown"));
}

int BibleManager::getBookNumber(const QString &name)
{
    for (auto it = m_bookMap.cbegin(); it != m_bookMap.cend(); ++it) {
        if (it.value() == name)
            return it.key();
    }
    return -1;
}

QStringList BibleManager::getAllBookNames()
{
    return m_bookMap.values();
}

QString BibleManager::getFullTranslationName(const QString &code)
{
    return m_fullNamesMap.value(code, code);
}

BibleManager::ReferenceComponents BibleManager::parseReference(const QString &reference) const
{
    ReferenceComponents result;
    const References::Reference parsed = References::parse(reference);
    if (!parsed.isValid())
        return result;
    result.book = getBookName(parsed.book);
    result.bookNumber = parsed.book;
    result.chapter = parsed.chapter;
    result.verseStart = parsed.verse;
    result.verseEnd = parsed.lastVerse;
    result.isValid = true;
    return result;
}

QString BibleManager::getVersePreview(const QString &translationName,
                                      const QString &reference) const
{
    // A lazy load is a change of cached data only.
    const BibleTranslation *translation =
        const_cast<BibleManager *>(this)->getTranslation(translationName);
    if (!translation)
        return QString::fromLatin1(kTranslationNotFound);

    // Verses only: callers decide how much of a whole chapter to show.
    const References::Reference parsed = References::parse(reference, translation);
    const Book *book =
        parsed.isValid() && !parsed.isWholeChapter() ? translation->findBook(parsed.book) : nullptr;
    const int chapter = parsed.chapter;
    if (!book || chapter < 1 || chapter > book->chapters.size())
        return QString::fromLatin1(kReferenceNotFound);
    const int first = parsed.verse;
    const int last = parsed.lastVerse;

    QString result;
    for (const Verse &verse : book->chapters.at(chapter - 1).verses) {
        if (verse.number < first || verse.number > last)
            continue;
        if (!result.isEmpty())
            result += QLatin1Char(' ');
        // Verse text is text: markup written in a translation file shows as written.
        result += QStringLiteral("<span style='color: " THEME_MUTED_PANEL ";'>%1</span> %2")
                      .arg(QString::number(verse.number), verse.text.toHtmlEscaped());
    }
    return result.isEmpty() ? QString::fromLatin1(kReferenceNotFound) : result;
}

const Chapter *Book::findChapter(int chapterNumber) const
{
    for (const Chapter &chapter : chapters) {
        if (chapter.number == chapterNumber)
            return &chapter;
    }
    return nullptr;
}

const Book *BibleTranslation::findBook(int bookNumber) const
{
    for (const Book &book : books) {
        if (book.number == bookNumber)
            return &book;
    }
    return nullptr;
}

const Book *BibleTranslation::findBookByName(const QString &bookName) const
{
    for (const Book &book : books) {
        if (book.name.compare(bookName, Qt::CaseInsensitive) == 0
            || (!book.shownName.isEmpty()
                && book.shownName.compare(bookName, Qt::CaseInsensitive) == 0))
            return &book;
    }
    return nullptr;
}

const Chapter *BibleTranslation::findChapter(int bookNumber, int chapterNumber) const
{
    const Book *book = findBook(bookNumber);
    return book ? book->findChapter(chapterNumber) : nullptr;
}
