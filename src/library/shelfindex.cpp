// Xapian names a member "slots", which Qt's keywords would turn into something else.
#include <xapian.h>

#include "library/shelfindex.h"

#include "data/biblecache.h"
#include "data/biblemanager.h"
#include "data/bookshelf.h"
#include "data/cachefile.h"
#include "data/commentarymanager.h"
#include "data/datafolder.h"
#include "data/dictionarycache.h"
#include "data/dictionarymanager.h"
#include "data/notesfolder.h"
#include "data/preferences.h"
#include "library/documentrules.h"
#include "library/epubloader.h"
#include "sermon/sermonfiles.h"
#include "sermon/sermonshelf.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtConcurrent>

#include <algorithm>
#include <functional>

namespace {

// Metadata key prefix of a source: its value is the version, a line break and the source id.
constexpr char kSourceKeyPrefix[] = "source:";
// Boolean term prefixes: kind, language, source, and the chapter a commentary entry or a
// note is on.
constexpr char kKindPrefix[] = "K";
// Each document gets one boolean term per prefix, such as "L" followed by its language code, so
// queries can filter on it without it matching indexed words.
constexpr char kLanguagePrefix[] = "L";
constexpr char kSourcePrefix[] = "S";
constexpr char kChapterPrefix[] = "C";

// search() returns this in place of results when the reader cannot open the index or finds no
// matching format key.
const char *const kNotReadyText = "The search index is not built yet.";
const char *const kBadQueryText = "The search could not be read: %1";

// Private-use characters mark the hits inside Xapian's snippet; no text we index holds them.
const QString kMarkStart = QString(QChar(0xE000));
const QString kMarkEnd = QString(QChar(0xE001));
// A byte count of UTF-8 handed to Xapian, so text outside ASCII fits fewer characters into a
// snippet.
constexpr int kSnippetBytes = 260;

// A PDF's text may take a while, but never forever.
constexpr int kToolTimeoutMs = 120000;
// Inside one source, add() sends progress only after ten times this, one second, has passed since
// the last report.
constexpr int kProgressEveryMs = 100;
// After this many documents run() commits the open batch and opens another.
constexpr int kDocumentsPerCommit = 4000;

// Xapian takes and returns std::string bytes; these two helpers convert through UTF-8 in each
// direction.
std::string toStd(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

char kindLetter(ShelfIndex::Kind kind)
{
    // Indexes a six-letter string by the kind's enum value, so the string's order must follow the
    // enum's. The letter goes into both the kind term and a file source's id.
    return "bcdnsl"[int(kind)];
}

std::string kindTerm(ShelfIndex::Kind kind)
{
    return std::string(kKindPrefix) + kindLetter(kind);
}

std::string chapterTerm(int book, int chapter)
{
    // Builds a term such as "C43:3" for book 43, chapter 3. Writer adds it to commentary and note
    // documents, and passages() builds the same form to filter on.
    return kChapterPrefix + std::to_string(book) + ':' + std::to_string(chapter);
}

QString sourceHash(const QString &id)
{
    // First 32 hex digits of the SHA-1 of the UTF-8 id. This gives each source a term and a
    // metadata key of fixed length, however long its path is.
    return QString::fromLatin1(
        QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha1).toHex().left(32));
}

std::string sourceTerm(const QString &id)
{
    return kSourcePrefix + toStd(sourceHash(id));
}

std::string sourceKey(const QString &id)
{
    return kSourceKeyPrefix + toStd(sourceHash(id));
}

Xapian::Stem stemmerFor(const QString &language)
{
    // Only "es" gets the Spanish stemmer; every other code, unknown ones included, gets the
    // English one.
    return Xapian::Stem(language == QLatin1String("es") ? "spanish" : "english");
}

QString fileVersion(const QString &path)
{
    const CacheFileStamp stamp = CacheFileStamp::of(path);
    // A file's version is its size and its modification time in milliseconds, so a rewrite that
    // changes either one no longer matches the stored version.
    return QStringLiteral("%1:%2").arg(stamp.size).arg(stamp.modifiedMs);
}

QString notesVersion(const QMap<QString, UserNote> &notes)
{
    // Hashes each note's key and text with unit and record separators between them, so text moved
    // between notes, or between key and text, changes the hash. Notes holding only whitespace are
    // skipped, as readNotes skips them.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (auto it = notes.cbegin(); it != notes.cend(); ++it) {
        if (it->text.trimmed().isEmpty())
            continue;
        hash.addData(it.key().toUtf8());
        hash.addData(QByteArrayView("\x1f", 1));
        hash.addData(it->text.toUtf8());
        hash.addData(QByteArrayView("\x1e", 1));
    }
    return QString::fromLatin1(hash.result().toHex());
}

// A verse, chapter or book as a title names it: "John 3:3", "John 3:3-5", "John 3", "John".
QString placeText(const QString &bookName, int chapter, int verse, int lastVerse = 0)
{
    if (chapter <= 0)
        return bookName;
    if (verse <= 0)
        return QStringLiteral("%1 %2").arg(bookName).arg(chapter);
    // ("John", 3, 3, 5) gives "John 3:3-5". A lastVerse that is not above verse is ignored, so
    // ("John", 3, 3, 3) gives "John 3:3".
    if (lastVerse > verse)
        return QStringLiteral("%1 %2:%3-%4").arg(bookName).arg(chapter).arg(verse).arg(lastVerse);
    return QStringLiteral("%1 %2:%3").arg(bookName).arg(chapter).arg(verse);
}

// One document of the index: what opening it needs, its title and its text.
struct Doc
{
    // Everything needed to open the hit again. It is stored with the document through encodeDoc.
    ShelfIndex::Place place;
    QString title;
    QString text;
    // Indexed too, weighted above the text: a dictionary entry's title, a sermon's subject.
    QString heading;
};

std::string encodeDoc(const Doc &doc, const QString &language)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    const ShelfIndex::Place &p = doc.place;
    // decodeDoc must read the fields back in exactly this order. Integers go as fixed-width
    // qint32, so the layout does not depend on the platform's int.
    out << quint8(p.kind) << p.source << qint32(p.book) << qint32(p.chapter) << qint32(p.verse)
        << qint32(p.lastVerse) << p.key << qint32(p.page) << p.anchor << language << doc.title
        << doc.text;
    return std::string(bytes.constData(), size_t(bytes.size()));
}

bool decodeDoc(const std::string &data, Doc *doc, QString *language)
{
    // fromRawData wraps the string's bytes without copying them, so data must outlive the stream,
    // which it does inside this call.
    const QByteArray bytes = QByteArray::fromRawData(data.data(), qsizetype(data.size()));
    QDataStream in(bytes);
    quint8 kind = 0;
    qint32 book = 0, chapter = 0, verse = 0, lastVerse = 0, page = 0;
    ShelfIndex::Place &p = doc->place;
    in >> kind >> p.source >> book >> chapter >> verse >> lastVerse >> p.key >> page >> p.anchor
        >> *language >> doc->title >> doc->text;
    // Short or damaged data sets the stream's status, and a kind byte past Library is refused, so
    // callers skip the document rather than build an invalid Kind.
    if (in.status() != QDataStream::Ok || kind > quint8(ShelfIndex::Kind::Library))
        return false;
    p.kind = ShelfIndex::Kind(kind);
    p.book = book;
    p.chapter = chapter;
    p.verse = verse;
    p.lastVerse = lastVerse;
    p.page = page;
    return true;
}

// A source of documents as the worker finds it on the shelf.
struct Source
{
    ShelfIndex::Kind kind = ShelfIndex::Kind::Bible;
    QString id; // kind letter, a colon and the absolute path; "notes" for the notes
    QString path;
    // Compared in run() with the version stored in the index; any difference makes the source be
    // read again.
    QString version;
};

Source fileSource(ShelfIndex::Kind kind, const QString &path)
{
    Source source;
    source.kind = kind;
    // Using the absolute path gives one id to a file whether a folder was given in relative or
    // absolute form.
    source.path = QFileInfo(path).absoluteFilePath();
    source.id = QString(QLatin1Char(kindLetter(kind))) + QLatin1Char(':') + source.path;
    source.version = fileVersion(source.path);
    return source;
}

Source notesSource(const QMap<QString, UserNote> &notes)
{
    Source source;
    source.kind = ShelfIndex::Kind::Note;
    source.id = QStringLiteral("notes");
    source.version = notesVersion(notes);
    return source;
}

bool isSermonFile(const QFileInfo &file)
{
    // A sermon is an OpenDocument file as SermonFiles judges by the name, or any .html file in any
    // letter case.
    return SermonFiles::formatForPath(file.fileName()) == SermonFiles::Format::OpenDocument
        || file.suffix().compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
}

// The shelf's sources as the folders hold them now. Books are taken once per name, the first
// folder first, as the stores register them.
QList<Source> sourcesOf(const ShelfIndex::Shelf &shelf)
{
    QList<Source> sources;
    const auto books = [&](ShelfIndex::Kind kind, const QStringList &folders,
                           const std::function<QString(const QString &)> &nameOf) {
        // names holds the display names already taken. A later file mapping to the same name, in a
        // later folder or later in the same one, is skipped, and each folder lists its files in
        // name order.
        QSet<QString> names;
        for (const QString &folder : folders) {
            const QFileInfoList files =
                QDir(folder).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
            for (const QFileInfo &file : files) {
                const QString name = nameOf(file.absoluteFilePath());
                if (names.contains(name))
                    continue;
                names.insert(name);
                sources.append(fileSource(kind, file.absoluteFilePath()));
            }
        }
    };
    books(ShelfIndex::Kind::Bible, shelf.bibleFolders, [](const QString &path) {
        return BibleManager::translationNameForFile(QFileInfo(path).fileName());
    });
    books(ShelfIndex::Kind::Commentary, shelf.commentaryFolders,
          &CommentaryManager::commentaryNameForFile);
    books(ShelfIndex::Kind::Dictionary, shelf.dictionaryFolders, [](const QString &path) {
        return DictionaryManager::dictionaryNameForFile(QFileInfo(path).fileName());
    });
    // The notes are always one source, even with no notes. The version of no notes is the SHA-1 of
    // no bytes, so the source is still compared like any other.
    sources.append(notesSource(shelf.notes));
    if (!shelf.sermonsFolder.isEmpty()) {
        // Sermons are searched through all subfolders without following symbolic links, while the
        // library folder is read one level deep only.
        QDirIterator it(shelf.sermonsFolder, QDir::Files | QDir::NoSymLinks,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo file(it.next());
            if (isSermonFile(file))
                sources.append(fileSource(ShelfIndex::Kind::Sermon, file.absoluteFilePath()));
        }
    }
    if (!shelf.libraryFolder.isEmpty()) {
        const QFileInfoList files = QDir(shelf.libraryFolder).entryInfoList(QDir::Files);
        for (const QFileInfo &file : files) {
            if (DocumentRules::isLibraryDocument(file.fileName()))
                sources.append(fileSource(ShelfIndex::Kind::Library, file.absoluteFilePath()));
        }
    }
    return sources;
}

// ---- reading the sources; each gives its documents to add, and stops when add says no ----

using AddDoc = std::function<bool(const Doc &doc, const QString &language)>;

// Joins texts with spaces until the sample passes 4000 characters. The text that crosses the limit
// is kept whole, so the sample can run longer.
QString sampleOf(const QStringList &texts)
{
    QString sample;
    for (const QString &text : texts) {
        sample += text + QLatin1Char(' ');
        if (sample.size() > 4000)
            break;
    }
    return sample;
}

// The translation's books from the store's cache when it holds the file as it is, else from
// the XML (verses only: headings are no text of the verse). module is the root's attribute.
bool readBibleBooks(const QString &path, const QString &cacheFolder, QList<Book> *books,
                    std::shared_ptr<const void> *storage, QString *module)
{
    // The cache is used only when BibleCache::load accepts the file's current stamp. In that case
    // the module comes from BookShelf; otherwise it comes from the root element's attribute below.
    if (!cacheFolder.isEmpty()) {
        BibleTranslation cached;
        cached.filePath = path;
        if (BibleCache::load(cacheFolder, CacheFileStamp::of(path), cached)) {
            *books = std::move(cached.books);
            *storage = std::move(cached.storage);
            *module = BookShelf::moduleOfFile(path);
            return true;
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    Book *book = nullptr;
    Chapter *chapter = nullptr;
    // The first start element is taken as the root whatever its name, and only its module
    // attribute is read.
    bool root = true;
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.name();
        if (root) {
            *module = xml.attributes().value(QLatin1String("module")).toString().trimmed();
            root = false;
        } else if (name == u"book") {
            const QXmlStreamAttributes attributes = xml.attributes();
            const int number = attributes.value(QLatin1String("number")).toInt();
            books->append(Book {number,
                                BibleManager::getBookName(number),
                                {},
                                attributes.value(QLatin1String("name")).toString().simplified()});
            book = &books->last();
            // A new book clears chapter, so verses that come before the book's first chapter
            // element are not filed under the previous book.
            chapter = nullptr;
        } else if (name == u"chapter" && book) {
            book->chapters.append(
                Chapter {xml.attributes().value(QLatin1String("number")).toInt(), {}});
            chapter = &book->chapters.last();
        } else if (name == u"verse" && chapter) {
            const int number = xml.attributes().value(QLatin1String("number")).toInt();
            // IncludeChildElements keeps the text of elements nested in the verse, and the call
            // consumes the verse's end element.
            chapter->verses.append(
                Verse {number, xml.readElementText(QXmlStreamReader::IncludeChildElements)});
        }
    }
    // After an error the books read so far are kept, and the source still counts as read.
    if (xml.hasError())
        qWarning() << "Shelf index: XML Error:" << xml.errorString() << "in file" << path;
    return true;
}

bool readBible(const Source &source, const ShelfIndex::Shelf &shelf, const AddDoc &add)
{
    QList<Book> books;
    std::shared_ptr<const void> storage;
    QString module;
    if (!readBibleBooks(source.path, shelf.bibleCacheFolder, &books, &storage, &module))
        return true;
    const QString translation =
        BibleManager::translationNameForFile(QFileInfo(source.path).fileName());
    const QString shortName = Preferences::translationShortName(translation);

    QStringList sample;
    // Collects verses from the first chapter of each book in turn, stopping once more than 40 are
    // gathered. The inner break and the unconditional break both leave after one chapter.
    for (const Book &book : books) {
        for (const Chapter &chapter : book.chapters) {
            for (const Verse &verse : chapter.verses) {
                sample << verse.text;
                if (sample.size() > 40)
                    break;
            }
            break;
        }
        if (sample.size() > 40)
            break;
    }
    // A module code that languageOf recognises decides; otherwise the common words in the sample
    // decide.
    const QString language = ShelfIndex::languageOf(module, sampleOf(sample));

    Doc doc;
    doc.place.kind = ShelfIndex::Kind::Bible;
    doc.place.source = translation;
    for (const Book &book : books) {
        doc.place.book = book.number;
        for (const Chapter &chapter : book.chapters) {
            doc.place.chapter = chapter.number;
            for (const Verse &verse : chapter.verses) {
                doc.place.verse = verse.number;
                // For book name "John", chapter 3, verse 16 and short name "X", the title is "John
                // 3:16 (X)".
                doc.title = QStringLiteral("%1 (%2)").arg(
                    placeText(book.displayName(), chapter.number, verse.number), shortName);
                doc.text = verse.text;
                // add returns false only when the job is cancelled. The false goes up to run(),
                // which then drops the open batch.
                if (!add(doc, language))
                    return false;
            }
        }
    }
    return true;
}

bool readCommentary(const Source &source, const std::atomic<bool> &cancel, const AddDoc &add)
{
    Commentary commentary;
    commentary.filePath = source.path;
    // A large commentary takes a while to read; a quit does not wait for it.
    CommentaryManager::readFile(commentary, false, &cancel);
    // After a cancel the entries may be partial, so none are added.
    if (cancel)
        return false;
    const QString name = CommentaryManager::commentaryNameForFile(source.path);
    // The title shows the module the file declares when it has one, while place.source keeps the
    // name derived from the file.
    const QString label = commentary.module.isEmpty() ? name : commentary.module;

    QStringList sample;
    for (const CommentaryEntry &entry : commentary.entries) {
        sample << ShelfIndex::plainFromHtml(entry.html);
        if (sample.size() > 10)
            break;
    }
    const QString language = ShelfIndex::languageOf(commentary.module, sampleOf(sample));

    Doc doc;
    doc.place.kind = ShelfIndex::Kind::Commentary;
    doc.place.source = name;
    for (const CommentaryEntry &entry : commentary.entries) {
        doc.place.book = entry.book;
        doc.place.chapter = entry.chapter;
        doc.place.verse = entry.verse;
        doc.place.lastVerse = entry.lastVerse;
        doc.title =
            QStringLiteral("%1: %2").arg(label,
                                         placeText(BibleManager::getBookName(entry.book),
                                                   entry.chapter, entry.verse, entry.lastVerse));
        doc.text = ShelfIndex::plainFromHtml(entry.html);
        // doc is reused across entries, but each field is assigned on every pass, so an entry
        // without a heading clears the previous entry's heading.
        doc.heading = entry.heading;
        if (!add(doc, language))
            return false;
    }
    return true;
}

bool readDictionary(const Source &source, const ShelfIndex::Shelf &shelf,
                    const std::atomic<bool> &cancel, const AddDoc &add)
{
    Dictionary dictionary;
    dictionary.filePath = source.path;
    // The cache is tried first. With no cache folder, or a cache that load refuses, the raw file
    // is parsed.
    if (shelf.dictionaryCacheFolder.isEmpty()
        || !DictionaryCache::load(shelf.dictionaryCacheFolder, CacheFileStamp::of(source.path),
                                  dictionary)) {
        QFile file(source.path);
        // A file that cannot be opened counts as read with no entries, the same as an unreadable
        // Bible.
        if (!file.open(QIODevice::ReadOnly))
            return true;
        const QString error = DictionaryManager::parseEntries(file.readAll(), dictionary.entries,
                                                              false, nullptr, &cancel);
        if (cancel)
            return false;
        // A parse error is only logged, and the entries parsed before it are still indexed.
        if (!error.isEmpty())
            qWarning().noquote() << "Shelf index:" << error << "in" << source.path;
    }
    const QString name =
        DictionaryManager::dictionaryNameForFile(QFileInfo(source.path).fileName());

    QStringList sample;
    // std::as_const keeps the range loop on the const QMap, so iterating does not detach it.
    for (const DictionaryItem &item : std::as_const(dictionary.entries)) {
        sample << ShelfIndex::plainFromHtml(item.description);
        if (sample.size() > 20)
            break;
    }
    const QString language =
        ShelfIndex::languageOf(BookShelf::moduleOfFile(source.path), sampleOf(sample));

    Doc doc;
    doc.place.kind = ShelfIndex::Kind::Dictionary;
    doc.place.source = name;
    for (auto it = dictionary.entries.cbegin(); it != dictionary.entries.cend(); ++it) {
        // The map key is what opening the entry needs. The displayed title goes into both the
        // title and the weighted heading.
        doc.place.key = it.key();
        doc.title = QStringLiteral("%1: %2").arg(name, it->title);
        doc.heading = it->title;
        doc.text = ShelfIndex::plainFromHtml(it->description);
        if (!add(doc, language))
            return false;
    }
    return true;
}

bool readNotes(const QMap<QString, UserNote> &notes, const AddDoc &add)
{
    Doc doc;
    doc.place.kind = ShelfIndex::Kind::Note;
    for (const UserNote &note : notes) {
        // Notes holding only whitespace are skipped, in step with notesVersion.
        const QString text = note.text.trimmed();
        if (text.isEmpty())
            continue;
        // Notes hold the book by name. Its number feeds the chapter term, which Writer adds only
        // when the number is above zero.
        doc.place.book = BibleManager::getBookNumber(note.book);
        doc.place.chapter = note.chapter;
        doc.place.verse = note.verse;
        doc.title = placeText(note.book, note.chapter, note.verse);
        doc.text = text;
        // Notes carry no module, so each note's language is judged from its own text.
        if (!add(doc, ShelfIndex::languageOf(QString(), text)))
            return false;
    }
    return true;
}

bool readSermon(const Source &source, const AddDoc &add)
{
    // A file SermonShelf cannot read counts as done with no document, so it is not read again
    // until it changes.
    const std::optional<SermonSummary> sermon = SermonShelf::readSummary(source.path);
    if (!sermon)
        return true;
    Doc doc;
    doc.place.kind = ShelfIndex::Kind::Sermon;
    doc.place.source = source.path;
    doc.title = sermon->title;
    // Title, subject and passage together form the heading, which is indexed with extra weight.
    doc.heading =
        QStringList {sermon->title, sermon->subject, sermon->passage}.join(QLatin1Char(' '));
    doc.text = sermon->text.simplified();
    // One document per sermon; its language is judged from the first 4000 characters.
    return add(doc, ShelfIndex::languageOf(QString(), doc.text.left(4000)));
}

// A PDF's text by pages (pdftotext ends each with a form feed).
QStringList pdfPages(const QString &path, const QString &utilsFolder,
                     const std::atomic<bool> &cancel)
{
    QProcess process;
    QStringList arguments = DocumentRules::pdfTextArguments(path);
    // The reader keeps the columns; the index wants the words in reading order.
    arguments.removeAll(QStringLiteral("-layout"));
    process.setProgram(DocumentRules::toolProgram(QStringLiteral("pdftotext"), utilsFolder));
    process.setArguments(arguments);
    // Input comes from the null device and errors go to it, so only standard output reaches the
    // pipe read below.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted())
        return {};
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    while (process.state() != QProcess::NotRunning) {
        // Output is collected every 100 ms while the tool runs. Each pass checks for a cancel, the
        // byte limit and the two-minute timeout.
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
        if (cancel || output.size() > DocumentRules::kMaxTextBytes
            || clock.elapsed() > kToolTimeoutMs) {
            // Any of the three kills the tool and yields no pages, so the book gives no documents.
            process.kill();
            process.waitForFinished();
            return {};
        }
    }
    output += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    // Splitting on form feeds leaves one element after the last feed. readLibraryBook skips any
    // part that is empty after simplified().
    return QString::fromUtf8(output).split(QLatin1Char('\f'));
}

// An EPUB's chapters as the reader's page has them, by anchor, read with the reader's own
// loader in a local event loop; title is the package's title when it names one.
QList<QPair<QString, QString>> epubChapters(const QString &path, const QString &utilsFolder,
                                            const std::atomic<bool> &cancel, QString *title)
{
    QString archive = path;
    // The temporary folder and its link are removed when linkDir goes out of scope. It is declared
    // before the loader, so it outlives it.
    QTemporaryDir linkDir;
    if (DocumentRules::needsPrivateCopy(path)) {
        // unzip would read wildcards in the name: a link under a plain name.
        const QString link = linkDir.filePath(QStringLiteral("book.epub"));
        if (!linkDir.isValid() || !QFile::link(path, link))
            return {};
        archive = link;
    }
    QEventLoop loop;
    EpubLoader loader(archive, DocumentRules::toolProgram(QStringLiteral("unzip"), utilsFolder));
    QString html;
    // done covers a loader that finishes inside start(). Without it, exec() would wait for a quit
    // that has already been called.
    bool done = false;
    const auto finish = [&] {
        done = true;
        loop.quit();
    };
    QObject::connect(&loader, &EpubLoader::metadataRead, &loop,
                     [&](const QString &bookTitle, const QStringList &) { *title = bookTitle; });
    QObject::connect(&loader, &EpubLoader::bookRead, &loop, [&](const EpubContent::Book &book) {
        html = book.html;
        finish();
    });
    QObject::connect(&loader, &EpubLoader::failed, &loop, finish);
    QObject::connect(&loader, &EpubLoader::tooLarge, &loop, finish);
    QTimer watch;
    QElapsedTimer clock;
    clock.start();
    // Checks every 100 ms for a cancel or the two-minute limit. Either one clears the html, so no
    // chapters come back.
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        if (cancel || clock.elapsed() > kToolTimeoutMs) {
            html.clear();
            finish();
        }
    });
    watch.start(100);
    loader.start();
    if (!done)
        loop.exec();

    QList<QPair<QString, QString>> chapters;
    // Each chapter runs from the end of its opening div to the start of the next one, and the last
    // runs to the end: '<div id="c1">A<div id="c2">B' gives ("c1", "A") and ("c2", "B").
    static const QRegularExpression chapterStart(QStringLiteral("<div id=\"(c\\d+)\">"));
    QRegularExpressionMatchIterator it = chapterStart.globalMatch(html);
    QRegularExpressionMatch current;
    const auto take = [&](qsizetype end) {
        if (current.hasMatch())
            chapters.append({current.captured(1),
                             html.mid(current.capturedEnd(), end - current.capturedEnd())});
    };
    while (it.hasNext()) {
        const QRegularExpressionMatch next = it.next();
        take(next.capturedStart());
        current = next;
    }
    // The last take closes the final chapter at the end of the text. With no match, current is
    // empty and nothing is added.
    take(html.size());
    return chapters;
}

bool readLibraryBook(const Source &source, const ShelfIndex::Shelf &shelf,
                     const std::atomic<bool> &cancel, const AddDoc &add)
{
    Doc doc;
    doc.place.kind = ShelfIndex::Kind::Library;
    doc.place.source = source.path;
    const QString fileTitle = QFileInfo(source.path).completeBaseName();
    QList<QPair<int, QString>> parts; // page or chapter number, text
    QStringList anchors;
    QString title = fileTitle;
    const DocumentRules::DocumentType type = DocumentRules::documentType(source.path);
    if (type == DocumentRules::DocumentType::Pdf) {
        const QStringList pages = pdfPages(source.path, shelf.utilsFolder, cancel);
        for (int i = 0; i < pages.size(); ++i)
            parts.append({i + 1, pages.at(i).simplified()});
    } else if (type == DocumentRules::DocumentType::Epub) {
        QString bookTitle;
        const auto chapters = epubChapters(source.path, shelf.utilsFolder, cancel, &bookTitle);
        // A blank package title leaves the file's base name as the title.
        if (!bookTitle.trimmed().isEmpty())
            title = bookTitle.simplified();
        for (int i = 0; i < chapters.size(); ++i) {
            parts.append({i + 1, ShelfIndex::plainFromHtml(chapters.at(i).second)});
            anchors << chapters.at(i).first;
        }
    }
    // A cancel during pdftotext or the EPUB loader makes them return nothing. Without this check,
    // the book would be stored with its version and no documents.
    if (cancel)
        return false;
    QStringList sample;
    for (const auto &part : std::as_const(parts)) {
        sample << part.second;
        if (sample.size() > 10)
            break;
    }
    const QString language = ShelfIndex::languageOf(QString(), sampleOf(sample));
    for (int i = 0; i < parts.size(); ++i) {
        // Empty pages or chapters add no document, but the numbers still follow position, so page
        // 5 is titled page 5 even when page 4 was empty.
        if (parts.at(i).second.isEmpty())
            continue;
        if (type == DocumentRules::DocumentType::Pdf) {
            doc.place.page = parts.at(i).first;
            doc.title = QStringLiteral("%1, page %2").arg(title).arg(parts.at(i).first);
        } else {
            // For an EPUB, anchors were filled in step with parts, so index i names the same
            // chapter in both.
            doc.place.anchor = anchors.at(i);
            doc.title = QStringLiteral("%1, section %2").arg(title).arg(parts.at(i).first);
        }
        doc.text = parts.at(i).second;
        if (!add(doc, language))
            return false;
    }
    return true;
}

// ---- the database ----

// The index in folder, opened for writing: made when missing, removed and made again when it
// cannot be opened or has another format. Null when another program holds it or the folder
// cannot take it.
std::unique_ptr<Xapian::WritableDatabase> openForWriting(const QString &folder)
{
    const std::string path = toStd(folder);
    const std::string format = std::to_string(ShelfIndex::kFormatVersion);
    // Only the parent folder is made here; Xapian creates the database folder itself.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    try {
        auto db = std::make_unique<Xapian::WritableDatabase>(path, Xapian::DB_CREATE_OR_OPEN);
        const std::string found = db->get_metadata(ShelfIndex::kFormatKey);
        if (found == format)
            return db;
        // No format key, no documents and no metadata at all mean a database just created, which
        // is stamped and kept. Anything else without the current format is wiped.
        if (found.empty() && db->get_doccount() == 0
            && db->metadata_keys_begin() == db->metadata_keys_end()) {
            db->set_metadata(ShelfIndex::kFormatKey, format);
            db->commit();
            return db;
        }
        qWarning().noquote() << "Shelf index: format" << fromStd(found) << "found, building anew";
    } catch (const Xapian::DatabaseLockError &error) {
        qWarning().noquote() << "Shelf index: in use by another program:"
                             << fromStd(error.get_msg());
        // A lock held elsewhere returns before the removal below, so the folder is left as it is.
        return nullptr;
    } catch (const Xapian::Error &error) {
        qWarning().noquote() << "Shelf index: cannot open, building anew:"
                             << fromStd(error.get_description());
    }
    // The folder holds nothing but the index.
    QDir(folder).removeRecursively();
    // Reached after any other open error, or a format that does not match. The folder is emptied
    // and the database made again with the current format.
    try {
        auto db = std::make_unique<Xapian::WritableDatabase>(path, Xapian::DB_CREATE_OR_OVERWRITE);
        db->set_metadata(ShelfIndex::kFormatKey, format);
        db->commit();
        return db;
    } catch (const Xapian::Error &error) {
        qWarning().noquote() << "Shelf index: cannot create:" << fromStd(error.get_description());
        return nullptr;
    }
}

// Writes documents of one language after another with a term generator per language.
class Writer
{
public:
    explicit Writer(Xapian::WritableDatabase &db) : m_db(db) { }

    // The text is indexed first, then the heading, which adds 3 to a term's weight for each time
    // it occurs.
    void add(const Doc &doc, const QString &language, const std::string &source)
    {
        Xapian::TermGenerator &generator = generatorFor(language);
        Xapian::Document document;
        generator.set_document(document);
        generator.index_text(toStd(doc.text));
        if (!doc.heading.isEmpty()) {
            // Leaves a gap in term positions, so a phrase cannot match across the end of the text
            // and the start of the heading.
            generator.increase_termpos();
            generator.index_text(toStd(doc.heading), 3);
        }
        // Boolean terms carry no weight. Kind and language are for filtering, and the source term
        // lets one delete_document call drop all of a source's documents.
        document.add_boolean_term(kindTerm(doc.place.kind));
        document.add_boolean_term(kLanguagePrefix + toStd(language));
        document.add_boolean_term(source);
        // Only commentaries and notes with a book number above zero get a chapter term, which
        // passages() can restrict to.
        if ((doc.place.kind == ShelfIndex::Kind::Commentary
             || doc.place.kind == ShelfIndex::Kind::Note)
            && doc.place.book > 0)
            document.add_boolean_term(chapterTerm(doc.place.book, doc.place.chapter));
        // The stored data is the encoded Doc with its language. decodeDoc reads it back for the
        // title, the place and the snippet.
        document.set_data(encodeDoc(doc, language));
        m_db.add_document(document);
    }

private:
    Xapian::TermGenerator &generatorFor(const QString &language)
    {
        auto it = m_generators.find(language);
        if (it == m_generators.end()) {
            // One generator per language, made on first use and kept for the Writer's lifetime, so
            // each stemmer is set once.
            it = m_generators.insert(language, std::make_shared<Xapian::TermGenerator>());
            (*it)->set_stemmer(stemmerFor(language));
            (*it)->set_stemming_strategy(Xapian::TermGenerator::STEM_SOME);
        }
        return **it;
    }

    Xapian::WritableDatabase &m_db;
    QHash<QString, std::shared_ptr<Xapian::TermGenerator>> m_generators;
};

// The sources the index holds now: their versions by source id.
QHash<QString, QString> indexedSources(Xapian::WritableDatabase &db)
{
    QHash<QString, QString> versions;
    // Values are a version, a newline and an id: "1234:56\nb:/x.xml" gives version "1234:56" for
    // id "b:/x.xml". A removed source's key is empty, so it is left out. A source caught half way
    // holds a newline and its id, so it goes in with an empty version.
    for (auto it = db.metadata_keys_begin(kSourceKeyPrefix);
         it != db.metadata_keys_end(kSourceKeyPrefix); ++it) {
        const QString value = fromStd(db.get_metadata(*it));
        const qsizetype split = value.indexOf(QLatin1Char('\n'));
        // An empty version: the source was being read when the build stopped.
        if (split >= 0)
            versions.insert(value.mid(split + 1), value.left(split));
    }
    return versions;
}

void removeSource(Xapian::WritableDatabase &db, const QString &id)
{
    // Deleting the documents by source term and blanking the key take place in one transaction, so
    // both reach the index together.
    db.begin_transaction();
    db.delete_document(sourceTerm(id));
    db.set_metadata(sourceKey(id), std::string());
    db.commit_transaction();
}

// The ";" closing an entity that starts at the "&" at, or -1. Entities are short, and a
// text full of "&" without ";" must not be scanned to its end from each of them.
qsizetype entityEnd(const QString &text, qsizetype at)
{
    // Looks no more than ten characters past the "&", so "&hellip;" is found but a ";" eleven or
    // more characters later is not.
    const qsizetype found = QStringView(text).mid(at + 1, 10).indexOf(QLatin1Char(';'));
    return found < 0 ? -1 : at + 1 + found;
}

// The text of an entity's name ("amp", "#xE9", or decimal digits after the hash); a null
// string for one not known.
QString entityText(const QString &entity)
{
    // A small fixed set of names. Any other name gives a null string, which tells the callers to
    // keep the "&" as text.
    static const QHash<QString, QString> named {
        {QStringLiteral("amp"), QStringLiteral("&")},
        {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},
        {QStringLiteral("nbsp"), QStringLiteral(" ")},
        {QStringLiteral("mdash"), QString(QChar(0x2014))},
        {QStringLiteral("ndash"), QString(QChar(0x2013))},
        {QStringLiteral("hellip"), QString(QChar(0x2026))},
        {QStringLiteral("lsquo"), QString(QChar(0x2018))},
        {QStringLiteral("rsquo"), QString(QChar(0x2019))},
        {QStringLiteral("ldquo"), QString(QChar(0x201C))},
        {QStringLiteral("rdquo"), QString(QChar(0x201D))},
    };
    if (!entity.startsWith(QLatin1Char('#')))
        return named.value(entity);
    bool ok = false;
    // Hex after "#x" or "#X", decimal after "#": "#xE9" and "#233" both give 0xE9.
    const uint code = entity.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
        ? entity.mid(2).toUInt(&ok, 16)
        : entity.mid(1).toUInt(&ok, 10);
    // Zero, values past 0x10FFFF and surrogate code points are refused, as unknown names are.
    if (!ok || code == 0 || code > 0x10FFFF || QChar::isSurrogate(code))
        return QString();
    const char32_t unit = code;
    return QString::fromUcs4(&unit, 1);
}

QString sourceLabel(const Source &source)
{
    // Notes have no file, so their label is the kind's display name; every other source shows its
    // file's base name.
    if (source.kind == ShelfIndex::Kind::Note)
        return ShelfIndex::kindName(ShelfIndex::Kind::Note);
    return QFileInfo(source.path).completeBaseName();
}

} // namespace

// ---- the public face ----

struct ShelfIndex::Job
{
    // Build compares every source on the shelf with the index. Update looks only at the one source
    // given by kind and path.
    enum class Type { Build, Update } type = Type::Build;
    // A copy of the shelf taken when the job is queued, so the worker never reads m_shelf.
    Shelf shelf;
    Kind kind = Kind::Bible;
    QString path;
};

// Reads the managers' and folders' current state into one value. setShelf and the jobs keep copies
// of it.
ShelfIndex::Shelf ShelfIndex::Shelf::current()
{
    Shelf shelf;
    shelf.bibleFolders = dataFolders(QStringLiteral("bibles"));
    shelf.commentaryFolders = dataFolders(QStringLiteral("commentaries"));
    shelf.dictionaryFolders = dataFolders(QStringLiteral("dict"));
    shelf.bibleCacheFolder = BibleManager::instance()->cacheFolder();
    shelf.dictionaryCacheFolder = DictionaryManager::instance()->cacheFolder();
    shelf.notes = NoteManager::instance()->notes();
    shelf.sermonsFolder = NotesFolder::sermonsFolder();
    shelf.libraryFolder = NotesFolder::libraryFolder();
    shelf.utilsFolder = QCoreApplication::applicationDirPath() + QStringLiteral("/utils");
    return shelf;
}

QString ShelfIndex::defaultFolder()
{
    return CacheFile::defaultFolder(QStringLiteral("shelfindex"));
}

ShelfIndex::ShelfIndex(const QString &folder, QObject *parent) : QObject(parent), m_folder(folder)
{
    // A single thread runs the jobs one after another, so no two jobs write the database at the
    // same time.
    m_pool.setMaxThreadCount(1);
    // The worker may wait long for a book's tool; keep its thread.
    m_pool.setExpiryTimeout(-1);
}

ShelfIndex::~ShelfIndex()
{
    // clear() drops jobs not yet started, m_cancel stops the running job at its next check, and
    // waitForDone waits for it. After that, run() no longer uses this object.
    m_pool.clear();
    m_cancel = true;
    m_pool.waitForDone();
}

void ShelfIndex::setShelf(const Shelf &shelf)
{
    // Affects only jobs queued later; a queued or running job keeps its own copy.
    m_shelf = shelf;
}

void ShelfIndex::build()
{
    auto job = std::make_shared<Job>();
    job->type = Job::Type::Build;
    job->shelf = m_shelf;
    start(job);
}

void ShelfIndex::update(Kind kind, const QString &path)
{
    auto job = std::make_shared<Job>();
    job->type = Job::Type::Update;
    job->shelf = m_shelf;
    job->kind = kind;
    job->path = path;
    start(job);
}

void ShelfIndex::updateNotes(const QMap<QString, UserNote> &notes)
{
    // The notes replace the shelf's copy before update() copies the shelf into the job, so the job
    // indexes them.
    m_shelf.notes = notes;
    update(Kind::Note);
}

void ShelfIndex::start(const std::shared_ptr<Job> &job)
{
    // Counts jobs queued and running. finished() lowers the count through a queued call, and
    // ready() is emitted when it reaches zero.
    ++m_pendingJobs;
    // The pool finishes its jobs before this object goes, so the future is not kept.
    (void)QtConcurrent::run(&m_pool, [this, job] {
        run(job);
        // Queued, so finished() runs on this object's thread after run() has closed the database.
        QMetaObject::invokeMethod(this, &ShelfIndex::finished, Qt::QueuedConnection);
    });
}

void ShelfIndex::finished()
{
    // ready is emitted only when no job remains, so several updates in a row end in a single
    // ready.
    if (--m_pendingJobs == 0)
        emit ready();
}

void ShelfIndex::run(const std::shared_ptr<Job> &job)
{
    // Each job opens its own writer and closes it at the end. A null writer ends the job with only
    // the warning openForWriting logged.
    std::unique_ptr<Xapian::WritableDatabase> db = openForWriting(m_folder);
    if (!db)
        return;

    // What to read and what to drop.
    QList<Source> toRead;
    QStringList toDrop;
    try {
        const QHash<QString, QString> indexed = indexedSources(*db);
        if (job->type == Job::Type::Build) {
            QSet<QString> present;
            for (const Source &source : sourcesOf(job->shelf)) {
                present.insert(source.id);
                // A source whose stored version differs is read again. This covers a source never
                // indexed and one stopped half way, whose version is empty.
                if (indexed.value(source.id) != source.version)
                    toRead.append(source);
            }
            // Ids in the index that are not on the shelf now are dropped.
            for (auto it = indexed.cbegin(); it != indexed.cend(); ++it) {
                if (!present.contains(it.key()))
                    toDrop << it.key();
            }
        } else {
            Source source = job->kind == Kind::Note ? notesSource(job->shelf.notes)
                                                    : fileSource(job->kind, job->path);
            // For an update, a file that has gone is dropped rather than read. Notes have no file
            // and are only ever compared.
            if (job->kind != Kind::Note && !QFileInfo(source.path).isFile())
                toDrop << source.id;
            else if (indexed.value(source.id) != source.version)
                toRead.append(source);
        }
        for (const QString &id : std::as_const(toDrop))
            removeSource(*db, id);
    } catch (const Xapian::Error &error) {
        qWarning().noquote() << "Shelf index:" << fromStd(error.get_description());
        return;
    }

    // Progress goes to the window thread now and then, never once per document.
    QElapsedTimer sinceReport;
    sinceReport.start();
    // The values are captured by copy into the queued call, so progress is emitted on this
    // object's thread.
    const auto report = [this](int done, int total, const QString &what) {
        QMetaObject::invokeMethod(
            this, [this, done, total, what] { emit progress(done, total, what); },
            Qt::QueuedConnection);
    };

    Writer writer(*db);
    // Each batch of documents is a transaction, so a quit can drop the batch in hand instead
    // of writing it out, which takes a good part of a second.
    bool inBatch = false;
    // A flushed transaction: commit_transaction writes the batch to disk, where a reader opened on
    // the folder can see it.
    const auto beginBatch = [&] {
        db->begin_transaction(true);
        inBatch = true;
    };
    const auto commitBatch = [&] {
        inBatch = false;
        db->commit_transaction();
    };
    const int total = int(toRead.size());
    // m_cancel is checked here between sources. Inside a source, add checks it, and so do the
    // readers it is passed to.
    for (int i = 0; i < total && !m_cancel; ++i) {
        const Source &source = toRead.at(i);
        report(i, total, sourceLabel(source));
        sinceReport.restart();
        const std::string term = sourceTerm(source.id);
        try {
            // Until its last document is in, the source has no version: a build stopped half
            // way reads it again, or drops it when its file has gone. A small source goes in with
            // one commit; a large one in several, which keeps the writer's memory and each flush to
            // disk small.
            beginBatch();
            // The source's old documents are deleted in the same first batch as its new ones. If
            // that batch is cancelled, the old documents and the old version both stay in place.
            db->set_metadata(sourceKey(source.id), toStd(QLatin1Char('\n') + source.id));
            db->delete_document(term);
            int uncommitted = 0;
            const AddDoc add = [&](const Doc &doc, const QString &language) {
                if (m_cancel)
                    return false;
                writer.add(doc, language, term);
                // A source of 9000 documents is committed after 4000 and after 8000. Its last 1000
                // go in with the version.
                if (++uncommitted >= kDocumentsPerCommit) {
                    commitBatch();
                    beginBatch();
                    uncommitted = 0;
                }
                // Inside a long source, progress goes out at most about once a second, besides the
                // report at each source's start.
                if (sinceReport.elapsed() > kProgressEveryMs * 10) {
                    report(i, total, sourceLabel(source));
                    sinceReport.restart();
                }
                return true;
            };
            bool complete = true;
            switch (source.kind) {
            case Kind::Bible:
                complete = readBible(source, job->shelf, add);
                break;
            case Kind::Commentary:
                complete = readCommentary(source, m_cancel, add);
                break;
            case Kind::Dictionary:
                complete = readDictionary(source, job->shelf, m_cancel, add);
                break;
            case Kind::Note:
                complete = readNotes(job->shelf.notes, add);
                break;
            case Kind::Sermon:
                complete = readSermon(source, add);
                break;
            case Kind::Library:
                complete = readLibraryBook(source, job->shelf, m_cancel, add);
                break;
            }
            if (!complete) {
                // Stopped: the source has no version yet and is read again next time.
                if (m_cancel) {
                    // On a cancel the open batch is thrown away. A false without a cancel commits
                    // what was added, and the source is left without a version.
                    inBatch = false;
                    db->cancel_transaction();
                } else {
                    commitBatch();
                }
                // Leaves the whole job, not only this source.
                break;
            }
            // The version goes into the same batch as the last documents, so it becomes visible
            // only when all of them are committed.
            db->set_metadata(sourceKey(source.id),
                             toStd(source.version + QLatin1Char('\n') + source.id));
            commitBatch();
        } catch (const Xapian::Error &error) {
            qWarning().noquote() << "Shelf index:" << sourceLabel(source)
                                 << fromStd(error.get_description());
            // A Xapian error abandons only this source. Its open batch is cancelled, errors from
            // the cancel itself are ignored, and the loop goes on to the next source.
            if (inBatch) {
                inBatch = false;
                try {
                    db->cancel_transaction();
                } catch (const Xapian::Error &) { }
            }
        }
    }
    // After a cancel, the final report with done equal to total is not sent.
    if (!m_cancel)
        report(total, total, QString());
    try {
        db->close();
    } catch (const Xapian::Error &) { }
}

ShelfIndex::Result ShelfIndex::search(const QString &query, int limit)
{
    // The public call allows one retry when the database changes under the reader.
    return search(query, limit, true);
}

bool ShelfIndex::openReader(QString *message)
{
    const std::string format = std::to_string(kFormatVersion);
    // The worker commits as it goes and may have made the database anew: the reader is brought
    // to the latest state, or opened again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The first attempt opens a new reader or reopens the one held. If that throws, the reader
        // is reset and the second attempt opens a fresh one; a second failure gives the not-ready
        // message.
        try {
            if (!m_reader)
                m_reader = std::make_unique<Xapian::Database>(toStd(m_folder));
            else if (attempt == 0)
                m_reader->reopen();
            // A missing or different format key means the worker has not yet stamped this
            // database.
            if (m_reader->get_metadata(ShelfIndex::kFormatKey) != format) {
                *message = QString::fromLatin1(kNotReadyText);
                return false;
            }
            return true;
        } catch (const Xapian::Error &) {
            m_reader.reset();
        }
    }
    *message = QString::fromLatin1(kNotReadyText);
    return false;
}

ShelfIndex::Result ShelfIndex::search(const QString &query, int limit, bool retry)
{
    Result result;
    if (query.trimmed().isEmpty() || limit <= 0)
        return result;
    if (!openReader(&result.message))
        return result;

    try {
        Xapian::Database &db = *m_reader;
        Xapian::Query combined;
        // The query is parsed once for each language present in the index, with that language's
        // stemmer, and limited to documents of that language. The results are joined with OR.
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("es")}) {
            const std::string languageTerm = kLanguagePrefix + toStd(language);
            if (!db.term_exists(languageTerm))
                continue;
            Xapian::QueryParser parser;
            parser.set_database(db);
            parser.set_stemmer(stemmerFor(language));
            parser.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
            // Words with no operator must all appear, and a wildcard expands to at most the 200
            // most frequent matching terms.
            parser.set_default_op(Xapian::Query::OP_AND);
            parser.set_max_expansion(200, Xapian::Query::WILDCARD_LIMIT_MOST_FREQUENT);
            const Xapian::Query parsed = parser.parse_query(
                toStd(query),
                Xapian::QueryParser::FLAG_PHRASE | Xapian::QueryParser::FLAG_BOOLEAN
                    | Xapian::QueryParser::FLAG_LOVEHATE | Xapian::QueryParser::FLAG_WILDCARD);
            if (parsed.empty())
                continue;
            const Xapian::Query filtered(Xapian::Query::OP_FILTER, parsed,
                                         Xapian::Query(languageTerm));
            combined = combined.empty() ? filtered
                                        : Xapian::Query(Xapian::Query::OP_OR, combined, filtered);
        }
        if (combined.empty())
            return result;

        // One Enquire per kind, so each kind returns up to limit hits of its own. Kinds with no
        // match add no group.
        for (int kind = 0; kind <= int(Kind::Library); ++kind) {
            Xapian::Enquire enquire(db);
            enquire.set_query(Xapian::Query(Xapian::Query::OP_FILTER, combined,
                                            Xapian::Query(kindTerm(Kind(kind)))));
            const Xapian::MSet matches = enquire.get_mset(0, Xapian::doccount(limit));
            if (matches.empty())
                continue;
            Group group;
            group.kind = Kind(kind);
            group.estimated = int(matches.get_matches_estimated());
            for (auto it = matches.begin(); it != matches.end(); ++it) {
                Doc doc;
                QString language;
                // A document whose data cannot be decoded is skipped, and the group simply holds
                // fewer hits.
                if (!decodeDoc(it.get_document().get_data(), &doc, &language))
                    continue;
                Hit hit;
                hit.title = doc.title;
                hit.place = doc.place;
                // The snippet is made from the stored text with the document language's stemmer,
                // so stemmed matches are marked too. unmarkSnippet turns the private-use marks
                // into spans.
                const std::string snippet =
                    matches.snippet(toStd(doc.text), kSnippetBytes, stemmerFor(language),
                                    Xapian::MSet::SNIPPET_BACKGROUND_MODEL, toStd(kMarkStart),
                                    toStd(kMarkEnd), "…");
                hit.snippet = unmarkSnippet(fromStd(snippet), kMarkStart, kMarkEnd, &hit.marks);
                group.hits.append(hit);
            }
            result.groups.append(group);
        }
    } catch (const Xapian::QueryParserError &error) {
        // A query the parser cannot read gives no groups and the parser's own message.
        result.groups.clear();
        result.message = QString::fromLatin1(kBadQueryText).arg(fromStd(error.get_msg()));
    } catch (const Xapian::DatabaseModifiedError &) {
        // The worker committed so much while this read that the revision read is gone: once
        // more from the newest.
        result.groups.clear();
        // Retries once with a fresh reader. A second failure of this kind gives the not-ready
        // message.
        if (retry) {
            m_reader.reset();
            return search(query, limit, false);
        }
        result.message = QString::fromLatin1(kNotReadyText);
    } catch (const Xapian::Error &error) {
        result.groups.clear();
        // Any other error drops the reader, so the next search opens it again.
        m_reader.reset();
        qWarning().noquote() << "Shelf index: search failed:" << fromStd(error.get_description());
        result.message = QString::fromLatin1(kNotReadyText);
    }
    return result;
}

QList<ShelfIndex::Hit> ShelfIndex::passages(const QStringList &words, const QList<Kind> &kinds,
                                            int limit, int excerptBytes,
                                            const QList<ChapterId> &chapters)
{
    return passages(words, kinds, limit, excerptBytes, chapters, true);
}

QList<ShelfIndex::Hit> ShelfIndex::passages(const QStringList &words, const QList<Kind> &kinds,
                                            int limit, int excerptBytes,
                                            const QList<ChapterId> &chapters, bool retry)
{
    QList<Hit> hits;
    // Only letters and digits reach the parser, lower case, so nothing in them is an operator.
    QStringList plain;
    // Each word keeps only its letters and digits, lower-cased: "Born-Again!" becomes "bornagain".
    for (const QString &word : words) {
        QString kept;
        for (const QChar c : word) {
            if (c.isLetterOrNumber())
                kept += c.toLower();
        }
        if (!kept.isEmpty())
            plain << kept;
    }
    QString message;
    // With no words, a list of chapters is enough on its own; the query is then just the scope.
    if ((plain.isEmpty() && chapters.isEmpty()) || kinds.isEmpty() || limit <= 0
        || !openReader(&message))
        return hits;

    try {
        Xapian::Database &db = *m_reader;
        const auto anyOf = [](const std::vector<std::string> &terms) {
            return Xapian::Query(Xapian::Query::OP_OR, terms.begin(), terms.end());
        };
        std::vector<std::string> kindTerms;
        for (const Kind kind : kinds)
            kindTerms.push_back(kindTerm(kind));
        // The scope is any of the kinds, ANDed with any of the chapters when chapters are given.
        Xapian::Query scope = anyOf(kindTerms);
        if (!chapters.isEmpty()) {
            std::vector<std::string> chapterTerms;
            for (const ChapterId &chapter : chapters)
                chapterTerms.push_back(chapterTerm(chapter.first, chapter.second));
            scope = Xapian::Query(Xapian::Query::OP_AND, scope, anyOf(chapterTerms));
        }
        Xapian::Query combined;
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("es")}) {
            const std::string languageTerm = kLanguagePrefix + toStd(language);
            if (!db.term_exists(languageTerm))
                continue;
            Xapian::QueryParser parser;
            parser.set_database(db);
            parser.set_stemmer(stemmerFor(language));
            parser.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
            // Any of the words; the ranking puts passages holding more and rarer ones first,
            // and those holding two of them side by side ("born again") before the rest.
            parser.set_default_op(Xapian::Query::OP_OR);
            // For words born, again and water, the text is: born again water "born again" "again
            // water".
            QString text = plain.join(QLatin1Char(' '));
            for (qsizetype i = 1; i < plain.size(); ++i)
                text += QStringLiteral(" \"%1 %2\"").arg(plain.at(i - 1), plain.at(i));
            const Xapian::Query parsed =
                parser.parse_query(toStd(text), Xapian::QueryParser::FLAG_PHRASE);
            if (parsed.empty())
                continue;
            const Xapian::Query filtered(Xapian::Query::OP_FILTER, parsed,
                                         Xapian::Query(languageTerm));
            combined = combined.empty() ? filtered
                                        : Xapian::Query(Xapian::Query::OP_OR, combined, filtered);
        }
        // Words that parse to nothing in every language give no hits, rather than a search over
        // the whole scope.
        if (combined.empty() && !plain.isEmpty())
            return hits;
        Xapian::Enquire enquire(db);
        // OP_FILTER takes the ranking from the words alone; the scope only restricts.
        enquire.set_query(
            combined.empty() ? scope : Xapian::Query(Xapian::Query::OP_FILTER, combined, scope));
        const Xapian::MSet matches = enquire.get_mset(0, Xapian::doccount(limit));
        for (auto it = matches.begin(); it != matches.end(); ++it) {
            Doc doc;
            QString language;
            if (!decodeDoc(it.get_document().get_data(), &doc, &language))
                continue;
            Hit hit;
            hit.title = doc.title;
            hit.place = doc.place;
            const std::string text = toStd(doc.text);
            // An excerptBytes of zero or less still asks Xapian for a snippet of at least one
            // byte.
            const std::string snippet = matches.snippet(
                text, size_t(std::max(excerptBytes, 1)), stemmerFor(language),
                Xapian::MSet::SNIPPET_BACKGROUND_MODEL, toStd(kMarkStart), toStd(kMarkEnd), "…");
            QList<TextSpan> marks;
            const QString excerpt = unmarkSnippet(fromStd(snippet), kMarkStart, kMarkEnd, &marks);
            // Both sides count UTF-8 bytes, so excerptBytes compares directly with the stored
            // text's size.
            if (text.size() > size_t(excerptBytes)) {
                hit.snippet = excerpt;
                hit.marks = marks;
            } else {
                // Xapian leaves off words after the last match even where the whole text fits;
                // a passage that fits goes whole, its marks found again in it.
                hit.snippet = doc.text;
                qsizetype from = 0;
                // Each marked word is searched for starting after the previous find, so repeated
                // words map to successive places. A mark not found again is left out.
                for (const TextSpan &mark : marks) {
                    const qsizetype at =
                        doc.text.indexOf(excerpt.mid(mark.start, mark.length), from);
                    if (at < 0)
                        continue;
                    hit.marks.append({at, mark.length});
                    from = at + mark.length;
                }
            }
            hits.append(hit);
        }
    } catch (const Xapian::DatabaseModifiedError &) {
        hits.clear();
        if (retry) {
            m_reader.reset();
            return passages(words, kinds, limit, excerptBytes, chapters, false);
        }
    } catch (const Xapian::Error &error) {
        hits.clear();
        m_reader.reset();
        qWarning().noquote() << "Shelf index: search failed:" << fromStd(error.get_description());
    }
    return hits;
}

QString ShelfIndex::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Bible:
        return QStringLiteral("Bible");
    case Kind::Commentary:
        return QStringLiteral("Commentaries");
    case Kind::Dictionary:
        return QStringLiteral("Dictionaries");
    case Kind::Note:
        return QStringLiteral("My notes");
    case Kind::Sermon:
        return QStringLiteral("Sermons");
    case Kind::Library:
        return QStringLiteral("Library");
    }
    // Reached only for a value outside the enum.
    return QString();
}

QString ShelfIndex::languageOf(const QString &module, const QString &sample)
{
    // Module codes decide first: "spa", or "es" followed by an upper-case letter, is Spanish, and
    // "eng" is English. "esRV" gives es, while "esta" falls through to the word count.
    const QString code = module.left(3).toLower();
    if (code == QLatin1String("spa")
        || (code.startsWith(QLatin1String("es")) && module.size() > 2 && module.at(2).isUpper()))
        return QStringLiteral("es");
    if (code == QLatin1String("eng"))
        return QStringLiteral("en");

    // The commonest words of each language; the ones both share ("no", "a") are left out.
    static const QSet<QString> english {
        QStringLiteral("the"),  QStringLiteral("and"),  QStringLiteral("of"),
        QStringLiteral("to"),   QStringLiteral("that"), QStringLiteral("in"),
        QStringLiteral("he"),   QStringLiteral("is"),   QStringLiteral("for"),
        QStringLiteral("it"),   QStringLiteral("with"), QStringLiteral("his"),
        QStringLiteral("unto"), QStringLiteral("was"),  QStringLiteral("be")};
    static const QSet<QString> spanish {
        QStringLiteral("el"),  QStringLiteral("la"),  QStringLiteral("de"),   QStringLiteral("que"),
        QStringLiteral("y"),   QStringLiteral("en"),  QStringLiteral("los"),  QStringLiteral("las"),
        QStringLiteral("por"), QStringLiteral("con"), QStringLiteral("para"), QStringLiteral("del"),
        QStringLiteral("se"),  QStringLiteral("su"),  QStringLiteral("al"),   QStringLiteral("es")};
    int englishWords = 0, spanishWords = 0;
    static const QRegularExpression words(QStringLiteral("\\w+"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    // Counts the words of each list in the first 8000 characters. A tie, including a sample with
    // none of the words, gives English.
    QRegularExpressionMatchIterator it = words.globalMatch(sample.left(8000));
    while (it.hasNext()) {
        const QString word = it.next().captured().toLower();
        englishWords += english.contains(word);
        spanishWords += spanish.contains(word);
    }
    return spanishWords > englishWords ? QStringLiteral("es") : QStringLiteral("en");
}

QString ShelfIndex::plainFromHtml(const QString &html)
{
    // Tags in this set become a space, so words in neighbouring blocks do not run together. Any
    // other tag disappears without one.
    static const QSet<QString> blocks {
        QStringLiteral("p"),  QStringLiteral("div"),        QStringLiteral("br"),
        QStringLiteral("li"), QStringLiteral("h1"),         QStringLiteral("h2"),
        QStringLiteral("h3"), QStringLiteral("h4"),         QStringLiteral("h5"),
        QStringLiteral("h6"), QStringLiteral("tr"),         QStringLiteral("td"),
        QStringLiteral("th"), QStringLiteral("blockquote"), QStringLiteral("section"),
        QStringLiteral("ul"), QStringLiteral("ol"),         QStringLiteral("dt"),
        QStringLiteral("dd"), QStringLiteral("hr"),         QStringLiteral("table")};

    QString out;
    out.reserve(html.size());
    const qsizetype size = html.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('<')) {
            const qsizetype close = html.indexOf(QLatin1Char('>'), i + 1);
            // An unclosed "<" ends the output there, and the rest of the text is dropped.
            if (close < 0)
                break;
            // The tag's name, without a leading "/" and any attributes.
            qsizetype start = i + 1;
            if (start < close && html.at(start) == QLatin1Char('/'))
                ++start;
            qsizetype end = start;
            while (end < close && html.at(end).isLetterOrNumber())
                ++end;
            const QString name = html.mid(start, end - start).toLower();
            // A closing tag is never taken as the start of a style or script element.
            const bool opening = html.at(i + 1) != QLatin1Char('/');
            if (opening && (name == QLatin1String("style") || name == QLatin1String("script"))) {
                // Skips the element's contents up to its closing tag. With no closing tag, the
                // rest of the text is dropped.
                const qsizetype after =
                    html.indexOf(QStringLiteral("</") + name, close, Qt::CaseInsensitive);
                if (after < 0)
                    break;
                i = html.indexOf(QLatin1Char('>'), after);
                if (i < 0)
                    break;
                ++i;
                continue;
            }
            if (blocks.contains(name))
                out += QLatin1Char(' ');
            i = close + 1;
        } else if (c == QLatin1Char('&')) {
            const qsizetype semicolon = entityEnd(html, i);
            // Requires at least one character of name, so "&;" stays as text. "&amp;" at i finds
            // its ";" at i + 4 and gives "&".
            if (semicolon > i + 1) {
                const QString text = entityText(html.mid(i + 1, semicolon - i - 1));
                if (!text.isNull()) {
                    out += text;
                    i = semicolon + 1;
                    continue;
                }
            }
            out += c;
            ++i;
        } else {
            out += c;
            ++i;
        }
    }
    // simplified() collapses runs of whitespace, the spaces added for blocks included, and trims
    // both ends.
    return out.simplified();
}

QString ShelfIndex::unmarkSnippet(const QString &marked, const QString &start, const QString &end,
                                  QList<TextSpan> *marks)
{
    QString out;
    out.reserve(marked.size());
    qsizetype openAt = -1;
    qsizetype i = 0;
    while (i < marked.size()) {
        // Marks are matched before entities. Each span is measured in the output after decoding,
        // so "&amp;" inside a mark counts as one character.
        if (!start.isEmpty() && QStringView(marked).mid(i).startsWith(start)) {
            openAt = out.size();
            i += start.size();
        } else if (!end.isEmpty() && QStringView(marked).mid(i).startsWith(end)) {
            // An end mark with no start open, or with nothing between the two, adds no span.
            if (openAt >= 0 && marks && out.size() > openAt)
                marks->append(TextSpan {openAt, out.size() - openAt});
            openAt = -1;
            i += end.size();
        } else if (marked.at(i) == QLatin1Char('&')) {
            const qsizetype semicolon = entityEnd(marked, i);
            if (semicolon > i) {
                const QString text = entityText(marked.mid(i + 1, semicolon - i - 1));
                if (text.isNull()) {
                    // An unknown entity keeps its "&" as text, and the name after it is copied
                    // character by character.
                    out += marked.at(i++);
                    continue;
                }
                out += text;
                i = semicolon + 1;
            } else {
                out += marked.at(i++);
            }
        } else {
            out += marked.at(i++);
        }
    }
    return out;
}
