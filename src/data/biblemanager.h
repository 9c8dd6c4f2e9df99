#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QThreadPool>

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

#include <memory>

// A line printed with a verse that is not part of its text: a psalm's title above the
// psalm, or the name of who speaks in the Song of Solomon where the speech begins.
class WordTags;

struct Heading
{
    enum class Kind : quint8 { Title, Speaker };

    Kind kind = Kind::Title;
    // Characters (UTF-16 units) of the verse text that come before it: 0 for one printed
    // above the verse.
    int at = 0;
    QString text;
};

struct Verse
{
    int number = 0;
    QString text;
    // In file order. Initialised so that {number, text} needs no third member.
    QList<Heading> headings = {};
};

struct Chapter
{
    int number = 0;
    QList<Verse> verses;
};

struct Book
{
    int number = 0;
    QString name; // the English name; notes and highlights are kept under it
    QList<Chapter> chapters;
    // The name in the translation's own language; empty when the file gives none.
    QString shownName = {};

    // The name to show a reader: the translation's own, else the English one.
    const QString &displayName() const { return shownName.isEmpty() ? name : shownName; }

    // The chapter stored under this number, or null.
    const Chapter *findChapter(int chapterNumber) const;
};

struct BibleTranslation
{
    QString name;
    QString filePath;
    QList<Book> books;
    bool isLoaded = false;
    // When the books came from the parsed-translation cache, the verse texts point into this
    // read-only mapping of the cache file; every copy of the translation keeps it alive.
    std::shared_ptr<const void> storage;
    // The words' Strong's numbers, when the translation carries them; else null.
    std::shared_ptr<const WordTags> words;

    // The book with this canonical number, or null.
    const Book *findBook(int bookNumber) const;
    // The first book, in file order, whose English or own name equals bookName ignoring
    // case, or null.
    const Book *findBookByName(const QString &bookName) const;
    // The chapter stored under these numbers, or null.
    const Chapter *findChapter(int bookNumber, int chapterNumber) const;
};

// Process-wide store of the Bible translations found in the "bibles" folder. Pickers listen
// to translationsChanged instead of being refilled by whoever added a book.
class BibleManager : public QObject
{
    Q_OBJECT

public:
    struct ReferenceComponents
    {
        QString book;
        int chapter = -1;
        int verseStart = -1;
        int verseEnd = -1;
        int bookNumber = -1;
        bool isValid = false;
    };

    static BibleManager *instance();

    // Tests get a store of their own so that registrations never leak between cases.
    explicit BibleManager(QObject *parent = nullptr);
    ~BibleManager() override;

    // Where parsed translations are kept so that the next start maps them instead of parsing
    // the XML again; empty turns the cache off. A store made by its constructor has no cache,
    // instance() uses BibleCache::defaultFolder() unless told otherwise.
    void setCacheFolder(const QString &folder);
    QString cacheFolder() const;

    // Registers the files of the folder not registered yet; translationsChanged follows when
    // there are new ones.
    void scanTranslations(const QString &folderName);
    QStringList getTranslationNames() const;
    BibleTranslation *getTranslation(const QString &name);
    // Readies a translation for its first use without holding up the window: with a current
    // cache entry nothing is read until it is used (it maps in a moment then); a file not yet
    // parsed is parsed into the cache in the background. A translation used before that is
    // done is parsed on the spot, as without a cache.
    void preloadTranslation(const QString &name);
    // Lets the background parsing begin (once the window is up); until then it is queued.
    void startBackgroundWork();
    // Stops the background parsing and waits for the file in hand to be left (quit, tests).
    void stopBackgroundWork();

    // The verses a reference (as References::parse reads it, in the translation's own book
    // names too) names, as HTML. A whole chapter is no verse: "Reference not found.".
    QString getVersePreview(const QString &translation, const QString &reference) const;
    // A reference as References::parse reads it; verseStart and verseEnd are 0 for a whole
    // chapter.
    ReferenceComponents parseReference(const QString &reference) const;

    static QString getBookName(int number);
    static int getBookNumber(const QString &name);
    static QStringList getAllBookNames();
    static QString getFullTranslationName(const QString &code);

    // The translation name a file registers under (EnglishKJBible.xml -> "King James Version").
    static QString translationNameForFile(const QString &fileName);

signals:
    // Translations were registered; the names are read from getTranslationNames().
    void translationsChanged();

private:
    BibleTranslation *find(const QString &name);
    void loadFromFile(BibleTranslation &translation);
    // Reads a translation file into translation.books and the word tags block; false on an
    // XML error or when cancel was set. Touches nothing of the store, so any thread may call it.
    static bool parseFile(const QString &path, BibleTranslation &translation,
                          QByteArray &wordsBlock, bool yieldToEvents,
                          const std::atomic<bool> *cancel);

    // Parsing into the cache behind the window: one worker less than the machine has cores.
    QThreadPool m_background;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    QList<std::function<void()>> m_queued;
    bool m_backgroundStarted = false;

    QMap<QString, BibleTranslation> m_translations;
    QString m_cacheFolder;
    bool m_useDefaultCache = false;

    static const QMap<int, QString> m_bookMap;
    static const QMap<QString, QString> m_fullNamesMap;
};

// What getVersePreview answers instead of verses; callers tell them apart through
// References::Preview, never by comparing texts themselves.
inline const char *const kReferenceNotFound = "Reference not found.";
inline const char *const kTranslationNotFound = "Translation not found.";
