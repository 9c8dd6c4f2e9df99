// verantis-import: converts installed SWORD Bible, commentary and lexicon modules into the
// program's own XML files, so the bundled translations, commentaries and dictionaries are
// made at set-up time from Debian's public-domain packages instead of living in the
// repository.

#include "booknames.h"
#include "commentarytext.h"
#include "lexicontext.h"
#include "moduleindex.h"
#include "versetext.h"

#include "data/atomicfile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QXmlStreamWriter>

#include <cstdio>
#include <functional>
#include <memory>

#include <unistd.h>

#include <listkey.h>
#include <swld.h>
#include <swlog.h>
#include <swmgr.h>
#include <swmodule.h>
#include <versekey.h>

namespace {

// Usage text, printed on standard output with status 0 for --help or -h, and on standard error
// with status 2 when the tool is run with no arguments at all.
const char *const kUsage =
    "Usage: verantis-import [--progress] [--] bible <Module> <out.xml>\n"
    "       verantis-import [--progress] [--] commentary <Module> <out.xml>\n"
    "       verantis-import [--progress] [--] dict <Module> <out.xml>\n"
    "       verantis-import --list [--tsv]\n"
    "       verantis-import --help\n"
    "\n"
    "Converts an installed SWORD module into the XML files Verantis reads at start-up.\n"
    "Modules are named by their SWORD module name (see --list); any Bible, commentary or\n"
    "lexicon module installed for SWORD works, for example from Debian's sword-text-*,\n"
    "sword-comm-* and sword-dict-* packages.\n"
    "\n"
    "  bible   writes a Bible translation: the 66 books Genesis..Revelation as plain verse\n"
    "          text (notes, section headings and other markup removed; books outside the\n"
    "          Protestant canon are left out). Canonical titles (a psalm's title) and\n"
    "          speaker labels (the Song of Solomon's) are kept as <title> and <speaker>\n"
    "          elements before their verse. Strong's numbers (and morphology) of the words\n"
    "          follow their verse in a <words> element. A translation in another language\n"
    "          gets its book names from SWORD's locale files (libsword-common) as a \"name\"\n"
    "          attribute of each book element. Put the file in the bibles/\n"
    "          folder next to the verantis executable. A file named English<CODE>Bible.xml\n"
    "          is shown under the translation's full name when the program knows the code\n"
    "          (EnglishKJBible.xml becomes \"King James Version\").\n"
    "  commentary\n"
    "          writes a commentary: one entry per comment, keyed by book number (1-66),\n"
    "          chapter and first and last verse (verse 0 is a chapter's introduction,\n"
    "          chapter 0 a book's); verses that share a comment become one entry. The text\n"
    "          is simple HTML (paragraphs, bold, italics, short headings) with Bible\n"
    "          references written out (\"John 3:5\"). Put the file in the commentaries/\n"
    "          folder next to the verantis executable; the module's description is the\n"
    "          commentary's name. A module whose .conf names the zCom4 driver while its\n"
    "          index files are zCom (as Debian's MHCC) is read with zCom, and the tool says so.\n"
    "  dict    writes a dictionary: one item per entry, the text as simple HTML with Bible\n"
    "          references written out (\"Exodus 6:16\") so the dictionary panel links them.\n"
    "          Put the file in the dict/ folder next to the verantis executable; the file\n"
    "          name up to its first dot is the dictionary's name. Strong's lexicons\n"
    "          (StrongsGreek, StrongsHebrew) get entries titled G26 / H157 that show the\n"
    "          word, its transliteration and pronunciation, then the definition; other\n"
    "          lookups (26, 00026, agape, the Greek or Hebrew word) are written as <key>\n"
    "          elements, and references to other numbers as links\n"
    "          <a href=\"strongs:G25\">G25</a>.\n"
    "  --list  lists the installed modules by type with their descriptions. With --tsv, one\n"
    "          line per convertible module for programs to read: the kind (bible, dict or\n"
    "          commentary), a tab, the module name, a tab, the description; nothing at all\n"
    "          when no module is installed.\n"
    "  --      ends the options: every argument after it is the command, the module or the\n"
    "          output file, so a module named \"-x\" or \"--list\" is converted, not read as\n"
    "          an option.\n"
    "  --progress\n"
    "          also prints lines \"progress <percent>\" (0 to 100) on standard output while\n"
    "          converting, for a program that shows the import's progress.\n"
    "\n"
    "The output is written atomically: an existing file is only replaced once the new one is\n"
    "complete. The exit status is non-zero on an unknown module, a module of the wrong type,\n"
    "a module without text, or an output file that cannot be written.\n"
    "\n"
    "Examples, run in the folder that holds verantis and verantis-import:\n"
    "  mkdir -p bibles dict\n"
    "  ./verantis-import bible engKJV2006eb bibles/EnglishKJBible.xml\n"
    "  ./verantis-import bible engWEB2015eb bibles/EnglishWEBBible.xml\n"
    "  ./verantis-import dict Nave \"dict/Naves Topical Bible.xml\"\n"
    "  ./verantis-import dict StrongsGreek \"dict/Strongs Greek.xml\"\n"
    "  mkdir -p commentaries\n"
    "  ./verantis-import commentary Scofield commentaries/Scofield.xml\n";

// Our own error lines; SWORD's complaints go elsewhere (see SwordNoise).
FILE *g_errors = stderr;

// Writes to g_errors, which reaches the real standard error even while SwordNoise sends file
// descriptor 2 into its temporary file. The flush makes each message appear at once, in order with
// anything printed before it.
void fail(const QString &message)
{
    std::fprintf(g_errors, "verantis-import: %s\n", qPrintable(message));
    std::fflush(g_errors);
}

// SWORD prints read errors of damaged or misdescribed modules straight to stderr, one line
// per verse ("Error reading ulCompOffset"), tens of thousands of them. They are caught in a
// temporary file while the tool runs and summed up in one line instead.
class SwordNoise
{
public:
    // Standard error is flushed first so text already buffered still reaches the terminal. The
    // original descriptor 2 is kept with dup, and then the temporary file is put in its place with
    // dup2. Anything SWORD writes to standard error, through stdio or the raw descriptor, then
    // lands in that file. If any step fails, descriptor 2 is left as it was and g_errors stays
    // stderr, so lines() later reports 0.
    SwordNoise()
    {
        std::fflush(stderr);
        m_file = std::tmpfile();
        const int saved = ::dup(STDERR_FILENO);
        if (!m_file || saved < 0 || ::dup2(::fileno(m_file), STDERR_FILENO) < 0) {
            if (saved >= 0)
                ::close(saved);
            return;
        }
        // A new stream on the saved original descriptor, so fail() still reaches the user. If
        // fdopen fails, descriptor 2 is given back its original file and redirection is abandoned.
        g_errors = ::fdopen(saved, "w");
        if (!g_errors) {
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
            g_errors = stderr;
        }
    }
    // g_errors differing from stderr marks that redirection happened. Pending SWORD text is
    // flushed into the temporary file, then the original descriptor is copied back onto 2. Only
    // after that is the saved stream closed: closing it first would leave nothing to copy back.
    ~SwordNoise()
    {
        if (g_errors != stderr) {
            std::fflush(stderr);
            ::dup2(::fileno(g_errors), STDERR_FILENO);
            std::fclose(g_errors);
            g_errors = stderr;
        }
        if (m_file)
            std::fclose(m_file);
    }
    // Copies are forbidden because two objects would restore and close the same descriptors twice.
    SwordNoise(const SwordNoise &) = delete;
    SwordNoise &operator=(const SwordNoise &) = delete;

    // Lines SWORD has printed so far.
    int lines() const
    {
        // Without redirection, SWORD's output never reached the temporary file, so 0 is the count.
        if (!m_file || g_errors == stderr)
            return 0;
        // The temporary file and descriptor 2 share one file offset because of dup2. The file is
        // read from the start, and then the offset is moved back to the end so later SWORD output
        // is appended instead of overwriting what is already there. Only complete lines count:
        // "a\nb\n" gives 2, and a last line without a newline is not counted. The count covers
        // everything since construction, not just the current module.
        std::fflush(stderr);
        std::rewind(m_file);
        int count = 0;
        for (int c; (c = std::fgetc(m_file)) != EOF;)
            count += c == '\n';
        std::fseek(m_file, 0, SEEK_END);
        return count;
    }

private:
    // Null when tmpfile failed; the destructor and lines() both check for this.
    FILE *m_file = nullptr;
};

// Reads the module set like SWORD does, but checks every verse-keyed compressed module's
// index files against the driver its .conf names: Debian's MHCC says zCom4 (12-byte index
// entries) while its files are zCom (10 bytes), which shifts every comment to a wrong verse.
class ImportManager : public sword::SWMgr
{
public:
    // The base class is built with autoload off, and load() runs here instead. While the base
    // constructor runs, a virtual call would reach SWMgr's own createModule; only after it has
    // finished does the override below take effect for every module.
    ImportManager() : sword::SWMgr(nullptr, nullptr, false) { load(); }

    // Module name -> the line that tells which driver was used instead of the stated one.
    QMap<QString, QString> corrections;

protected:
    // Called once per module while load() runs. checkedDriver compares the stated driver with the
    // sizes of the index files and the number of entries the versification needs. When it agrees,
    // the module is created as usual. Otherwise a message is stored in corrections under the
    // module name, and the module is created with the checked driver.
    sword::SWModule *createModule(const char *name, const char *driver,
                                  sword::ConfigEntMap &section) override
    {
        const QString stated = QString::fromUtf8(driver);
        const QString checked =
            ModuleIndex::checkedDriver(stated, indexSizes(section), expectedEntries(section));
        if (checked == stated)
            return sword::SWMgr::createModule(name, driver, section);
        const QString moduleName = QString::fromUtf8(name);
        corrections.insert(
            moduleName,
            QStringLiteral("%1: the module's .conf names the %2 driver, but its index files hold "
                           "%3 entries; reading it with %3")
                .arg(moduleName, stated, checked));
        // The QByteArray lives until the call returns, so the pointer from constData stays valid
        // for the base createModule.
        const QByteArray newDriver = checked.toUtf8();
        return sword::SWMgr::createModule(name, newDriver.constData(), section);
    }

private:
    // A key missing from the .conf section gives an empty string. For a key that appears several
    // times, find returns one of its entries.
    static QString value(sword::ConfigEntMap &section, const char *key)
    {
        const auto it = section.find(key);
        return it == section.end() ? QString() : QString::fromUtf8(it->second.c_str());
    }

    // AbsoluteDataPath is used as it stands. Otherwise DataPath is taken relative to the manager's
    // prefixPath: with prefix "/usr/share/sword", "./modules/texts/ztext/kjv/" becomes
    // "/usr/share/sword/modules/texts/ztext/kjv/". The result always ends in '/', so a file name
    // can be appended directly.
    QString dataFolder(sword::ConfigEntMap &section) const
    {
        QString path = value(section, "AbsoluteDataPath");
        if (path.isEmpty()) {
            path = value(section, "DataPath");
            if (path.startsWith(QLatin1String("./")))
                path = path.mid(2);
            if (!path.startsWith(QLatin1Char('/')))
                path = QString::fromUtf8(prefixPath ? prefixPath : "") + QLatin1Char('/') + path;
        }
        return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    }

    // Bytes of the old and new testament index files (0 when missing).
    QList<qint64> indexSizes(sword::ConfigEntMap &section) const
    {
        // The index files are named <testament>.<letter>zv, with the letter taken from BlockType
        // (b, c or v). An unknown or missing BlockType tries b, then c, then v, and the first file
        // that exists wins. The list always has two sizes, old testament first, with 0 where no
        // file exists, as in a module that covers only one testament.
        const QString folder = dataFolder(section);
        const QString block = value(section, "BlockType").toUpper();
        QString letters = QStringLiteral("bcv");
        if (block == QLatin1String("BOOK"))
            letters = QStringLiteral("b");
        else if (block == QLatin1String("CHAPTER"))
            letters = QStringLiteral("c");
        else if (block == QLatin1String("VERSE"))
            letters = QStringLiteral("v");
        QList<qint64> sizes;
        for (const char *testament : {"ot", "nt"}) {
            qint64 size = 0;
            for (const QChar letter : std::as_const(letters)) {
                const QFileInfo file(folder + QLatin1String(testament) + QLatin1Char('.') + letter
                                     + QStringLiteral("zv"));
                if (file.exists()) {
                    size = file.size();
                    break;
                }
            }
            sizes.append(size);
        }
        return sizes;
    }

    // Index entries of each testament in the module's versification, introductions included.
    static QList<qint64> expectedEntries(sword::ConfigEntMap &section)
    {
        // An empty Versification leaves VerseKey's default system in place. The key is recreated
        // for each testament so settings from the first do not carry over.
        const QString v11n = value(section, "Versification");
        QList<qint64> entries;
        for (char testament = 1; testament <= 2; ++testament) {
            sword::VerseKey key;
            if (!v11n.isEmpty())
                key.setVersificationSystem(v11n.toUtf8().constData());
            // Introductions are included because the index files hold entries for book and chapter
            // introductions too.
            key.setIntros(true);
            key.setTestament(testament);
            // The order matters: each maximum depends on the book and chapter set just before it.
            // That places the key on the last verse of the testament's last chapter. Its testament
            // index counts from 0, hence the +1.
            key.setBook(char(key.getBookMax()));
            key.setChapter(key.getChapterMax());
            key.setVerse(key.getVerseMax());
            entries.append(key.getTestamentIndex() + 1);
        }
        return entries;
    }
};

// A null pointer from SWORD is read as an empty string, so callers never dereference null.
QString fromSword(const char *text)
{
    return QString::fromUtf8(text ? text : "");
}

// "progress <percent>" lines for a program that runs the tool and shows a progress bar
// (--progress). Reading the module is most of the work and counts up to 90; the written
// file makes 100. Each percent is printed once, flushed at once since stdout is a pipe.
class Progress
{
public:
    // Set by main before any Progress exists; while it is false, every print is skipped.
    static void enable() { s_enabled = true; }

    // Prints 0 at once, before any work, so the reader sees the import start.
    explicit Progress(long total) : m_total(total) { print(0); }

    // done is clamped to 0..m_total and scaled to 0..90: a total of 31102 with done 15551 prints
    // 15551*90/31102 = 45. With a total of 0 or less, only 0 and the final 100 appear.
    void at(long done)
    {
        if (m_total > 0)
            print(int(qBound(0L, done, m_total) * 90 / m_total));
    }
    // Called only after the file has been written, so 100 always means the output exists.
    void finished() { print(100); }

private:
    // m_last holds the highest percent printed so far and starts at -1, so 0 prints first and a
    // repeated or lower value is dropped. Each line is flushed so a reading program sees it
    // immediately.
    void print(int percent)
    {
        if (!s_enabled || percent <= m_last)
            return;
        m_last = percent;
        std::printf("progress %d\n", percent);
        std::fflush(stdout);
    }

    static inline bool s_enabled = false;
    long m_total = 0;
    int m_last = -1;
};

// How far a verse-keyed module reaches: the index of its last key.
long lastVerseIndex(sword::SWModule *module, sword::VerseKey *key)
{
    (*module) = sword::BOTTOM;
    // Moving the module to BOTTOM moves its key, which is the same key the caller holds, so the
    // key's index is the last one. The module is left at the end; both callers reset it to TOP
    // before reading.
    return key->getIndex();
}

// Writes one output file atomically: the root element carries the module's name and
// description, body writes the rest. The document is put together in memory and written in
// one checked step, so a full disk leaves an older file as it was. False (after a one-line
// message) when it cannot be written.
bool writeOutput(const QString &outPath, const QString &root, const QString &moduleName,
                 const QString &description, const std::function<void(QXmlStreamWriter &)> &body)
{
    // The whole document is built in memory first and only then handed to writeFileAtomically. A
    // failure while writing therefore leaves the existing file untouched.
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    // Elements are indented by one space each to keep large outputs small.
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(root);
    xml.writeAttribute(QStringLiteral("module"), moduleName);
    xml.writeAttribute(QStringLiteral("name"), description);
    // body writes everything between the root's attributes and its end tag.
    body(xml);
    xml.writeEndElement();
    xml.writeEndDocument();
    QString error;
    // On failure, the one-line message names the path and the error text writeFileAtomically
    // reported.
    if (xml.hasError() || !writeFileAtomically(outPath, document, &error)) {
        fail(QStringLiteral("cannot write %1: %2").arg(outPath, error));
        return false;
    }
    return true;
}

// SWORD's module map is case-sensitive; accept a name that differs only in case.
sword::SWModule *findModule(sword::SWMgr &mgr, const QString &name)
{
    // An exact match is tried first. Otherwise every module is scanned case-insensitively, so
    // "kjv" finds "KJV". Two modules differing only in case make the name ambiguous, and null is
    // returned, which main reports as an unknown module.
    if (sword::SWModule *module = mgr.getModule(name.toUtf8().constData()))
        return module;
    sword::SWModule *found = nullptr;
    for (auto &entry : mgr.getModules()) {
        if (fromSword(entry.first.c_str()).compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                return nullptr; // ambiguous
            found = entry.second;
        }
    }
    return found;
}

// One line per convertible module, "kind<TAB>module<TAB>description", for programs.
int listModulesTsv(ImportManager &mgr)
{
    // Maps SWORD's module type strings to the tool's command names. A type not listed here, such
    // as general books, gives an empty kind and is skipped.
    static const QMap<QString, QString> kinds = {
        {QLatin1String(sword::SWMgr::MODTYPE_BIBLES), QStringLiteral("bible")},
        {QLatin1String(sword::SWMgr::MODTYPE_LEXDICTS), QStringLiteral("dict")},
        {QLatin1String(sword::SWMgr::MODTYPE_COMMENTARIES), QStringLiteral("commentary")},
    };
    // Modules come in the module map's order. With none installed, nothing at all is printed, so a
    // reading program sees an empty list.
    for (auto &entry : mgr.getModules()) {
        const QString kind = kinds.value(fromSword(entry.second->getType()));
        if (kind.isEmpty())
            continue;
        // A description is one line of a .conf file; tabs would split the columns.
        QString description = fromSword(entry.second->getDescription());
        description.replace(QLatin1Char('\t'), QLatin1Char(' '));
        description.replace(QLatin1Char('\r'), QLatin1Char(' '));
        description.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // The three columns are separated by tabs; the description has already lost its tabs and
        // line breaks and is trimmed.
        std::printf("%s\t%s\t%s\n", qPrintable(kind), qPrintable(fromSword(entry.first.c_str())),
                    qPrintable(description.trimmed()));
    }
    return 0;
}

// Prints up to four groups in a fixed order. General books are listed for information even though
// no command converts them.
int listModules(ImportManager &mgr)
{
    struct Group
    {
        const char *type;
        const char *heading;
    };
    const Group groups[] = {
        {sword::SWMgr::MODTYPE_BIBLES, "Bibles (verantis-import bible <Module> <out.xml>):"},
        {sword::SWMgr::MODTYPE_LEXDICTS,
         "Lexicons / dictionaries (verantis-import dict <Module> <out.xml>):"},
        {sword::SWMgr::MODTYPE_COMMENTARIES,
         "Commentaries (verantis-import commentary <Module> <out.xml>):"},
        {sword::SWMgr::MODTYPE_GENBOOKS, "General books (not convertible):"},
    };
    // An empty installation is not an error: it prints a hint and exits with status 0.
    if (mgr.getModules().empty()) {
        std::printf(
            "No SWORD modules are installed (for example: apt-get install sword-text-kjv).\n");
        return 0;
    }
    bool first = true;
    // A group with no modules prints nothing. first makes a blank line appear only between printed
    // groups, never before the first.
    for (const Group &group : groups) {
        QStringList lines;
        for (auto &entry : mgr.getModules()) {
            if (fromSword(entry.second->getType()) != QLatin1String(group.type))
                continue;
            const QString name = fromSword(entry.first.c_str());
            // The -16 field width left-aligns the name in 16 characters: "KJV" is followed by 13
            // spaces and then the two-space gap before the description. A longer name pushes the
            // description to the right.
            QString line = QStringLiteral("  %1  %2")
                               .arg(name, -16)
                               .arg(fromSword(entry.second->getDescription()));
            // Marks modules whose driver ImportManager replaced while loading.
            if (mgr.corrections.contains(name))
                line += QStringLiteral(" (index checked: read with another driver)");
            lines << line;
        }
        if (lines.isEmpty())
            continue;
        std::printf("%s%s\n%s\n", first ? "" : "\n", group.heading,
                    qPrintable(lines.join(QLatin1Char('\n'))));
        first = false;
    }
    return 0;
}

// Verse numbers with their cleaned text, in the order the module yields them.
struct ChapterText
{
    QList<QPair<int, VerseText::CleanVerse>> verses;
};

// Written as an XML comment at the top of the output. The leading and trailing blanks separate the
// text from the comment's markers.
const char *const kBibleComment =
    " A Bible translation: book (1-66), chapter and verse elements, each verse's text as plain "
    "text. A title element (a psalm's title) or speaker element (who speaks next, in the Song "
    "of Solomon) belongs to the verse element after it; its \"at\" attribute, when present, "
    "counts the characters of that verse's text that come before it. A book's \"name\" "
    "attribute, when present, is its name in the translation's language. A words element after "
    "a verse (its \"verse\" attribute names it) lists the verse's words that carry Strong's "
    "numbers, separated by blanks, each as at:length:numbers, or at:length:numbers:morphology: "
    "the characters of the verse text before the word, its length, and its numbers (G for "
    "Greek, H for Hebrew) joined by '+'. ";

// Reads every verse into memory, grouped by book and chapter, then writes the whole document in
// one step. Returns 1 after a message on a module without verse keys, without any of the 66 books'
// verses, or on a write failure, and 0 on success.
int importBible(sword::SWModule *module, const QString &moduleName, const QString &outPath)
{
    auto *key = dynamic_cast<sword::VerseKey *>(module->getKey());
    if (!key) {
        fail(QStringLiteral("module '%1' has no verse keys").arg(moduleName));
        return 1;
    }
    // Without introductions, the walk visits only real verses, never the verse-0 entries of books
    // and chapters.
    key->setIntros(false);

    // Book number -> chapter number -> verses, in key order.
    QMap<int, QMap<int, ChapterText>> books;
    int verseCount = 0;
    int titleCount = 0;
    int speakerCount = 0;
    // The total is the last key's index; during the walk the current key index is reported, so
    // progress follows the position in the versification.
    Progress progress(lastVerseIndex(module, key));
    // popError turns non-zero once the increment runs past the last entry, which ends the walk.
    for ((*module) = sword::TOP; !module->popError(); (*module)++) {
        progress.at(key->getIndex());
        // bookNumber gives 0 for any book outside the 66.
        const int book = VerseText::bookNumber(fromSword(key->getOSISBookName()));
        if (book == 0)
            continue; // deuterocanon, glossary and other extra books
        // A verse whose text is empty after cleaning is dropped together with its headings, so a
        // chapter with no text gets no element at all.
        VerseText::CleanVerse verse = VerseText::cleanVerse(fromSword(module->getRawEntry()));
        if (verse.text.isEmpty())
            continue;
        for (const VerseText::Heading &heading : std::as_const(verse.headings))
            ++(heading.speaker ? speakerCount : titleCount);
        // QMap keeps books and chapters sorted by number whatever order the module uses; verses
        // stay in walk order.
        books[book][key->getChapter()].verses.append({key->getVerse(), std::move(verse)});
        ++verseCount;
    }
    // No verses from the 66 books means nothing worth writing, so no file is created.
    if (verseCount == 0) {
        fail(QStringLiteral("module '%1' yields no verses of the 66 books").arg(moduleName));
        return 1;
    }

    // Book names in the module's language, from SWORD's own locale files.
    const QMap<int, QString> bookNames = BookNames::fromLocaleFile(
        BookNames::localeFile({QString::fromLatin1(BookNames::kLocaleFolder)},
                              fromSword(module->getConfigEntry("Lang")).trimmed()));

    // These two counts are filled inside the writer callback, so they hold their values only after
    // writeOutput returns.
    int chapterCount = 0;
    int taggedVerses = 0;
    // Book names come from SWORD's locale file for the module's Lang entry; when that gives no
    // name for a book, its element has no "name" attribute.
    const bool written = writeOutput(
        outPath, QStringLiteral("bible"), moduleName, fromSword(module->getDescription()),
        [&](QXmlStreamWriter &xml) {
            xml.writeComment(QLatin1String(kBibleComment));
            for (auto b = books.cbegin(); b != books.cend(); ++b) {
                xml.writeStartElement(QStringLiteral("book"));
                xml.writeAttribute(QStringLiteral("number"), QString::number(b.key()));
                if (bookNames.contains(b.key()))
                    xml.writeAttribute(QStringLiteral("name"), bookNames.value(b.key()));
                for (auto c = b->cbegin(); c != b->cend(); ++c) {
                    ++chapterCount;
                    xml.writeStartElement(QStringLiteral("chapter"));
                    xml.writeAttribute(QStringLiteral("number"), QString::number(c.key()));
                    for (const auto &verse : c->verses) {
                        for (const VerseText::Heading &heading : verse.second.headings) {
                            xml.writeStartElement(heading.speaker ? QStringLiteral("speaker")
                                                                  : QStringLiteral("title"));
                            // An "at" of 0 means the heading comes before the start of the verse's
                            // text, so the attribute is left out.
                            if (heading.at > 0)
                                xml.writeAttribute(QStringLiteral("at"),
                                                   QString::number(heading.at));
                            xml.writeCharacters(heading.text);
                            xml.writeEndElement();
                        }
                        xml.writeStartElement(QStringLiteral("verse"));
                        xml.writeAttribute(QStringLiteral("number"), QString::number(verse.first));
                        xml.writeCharacters(verse.second.text);
                        xml.writeEndElement();
                        // A words element follows only verses in which at least one word carries
                        // Strong's numbers; taggedVerses counts those verses.
                        if (!verse.second.words.isEmpty()) {
                            ++taggedVerses;
                            xml.writeStartElement(QStringLiteral("words"));
                            xml.writeAttribute(QStringLiteral("verse"),
                                               QString::number(verse.first));
                            xml.writeCharacters(VerseText::wordsText(verse.second.words));
                            xml.writeEndElement();
                        }
                    }
                    xml.writeEndElement();
                }
                xml.writeEndElement();
            }
        });
    // On a failed write, neither 100 nor the summary is printed.
    if (!written)
        return 1;
    progress.finished();
    // The summary comes after the progress lines on standard output, and names the output by its
    // absolute path.
    std::printf("%s: %d books, %d chapters, %d verses, %d titles, %d speaker labels -> %s\n",
                qPrintable(moduleName), int(books.size()), chapterCount, verseCount, titleCount,
                speakerCount, qPrintable(QFileInfo(outPath).absoluteFilePath()));
    std::printf("%s: %d verses with Strong's numbers\n", qPrintable(moduleName), taggedVerses);
    return 0;
}

// 'G' or 'H' for a Strong's lexicon (its .conf lists the GreekDef or HebrewDef feature).
QChar strongsPrefix(sword::SWModule *module)
{
    // The .conf may hold several Feature entries, all of which are checked; the first GreekDef or
    // HebrewDef wins. Any other dictionary gets a null QChar, which selects the generic conversion
    // in importDictionary.
    const sword::ConfigEntMap &config = module->getConfig();
    for (auto it = config.lower_bound("Feature"); it != config.upper_bound("Feature"); ++it) {
        if (it->second == "GreekDef")
            return QLatin1Char('G');
        if (it->second == "HebrewDef")
            return QLatin1Char('H');
    }
    return QChar();
}

// Written only for Strong's lexicons, which are the only dictionaries whose items have key
// elements and strongs: links.
const char *const kLexiconComment =
    " A Strong's lexicon. Each item has its title (G26 / H157), further <key> elements to "
    "look it up by (the number, the module key, the word and its transliteration without "
    "accents), and a description in simple HTML. References to other entries are links "
    "<a href=\"strongs:G25\">G25</a>: \"strongs:\", G or H, the number without leading "
    "zeros. ";

// Walks every entry of a lexicon or dictionary module, converts each into a title, extra keys and
// HTML, then writes them all in one step. Strong's lexicons go through LexiconText and other
// dictionaries through VerseText::dictEntryHtml. Returns 1 when nothing usable is found or the
// file cannot be written.
int importDictionary(sword::SWModule *module, const QString &moduleName, const QString &outPath,
                     const SwordNoise &noise)
{
    struct Item
    {
        QString title;
        QStringList keys;
        QString html;
    };
    const QChar strongs = strongsPrefix(module);
    QList<Item> entries;
    // Only an SWLD reports how many entries it holds. For any other module the total is 0, so
    // progress shows just 0 and 100.
    const auto *lexicon = dynamic_cast<sword::SWLD *>(module);
    Progress progress(lexicon ? lexicon->getEntryCount() : 0);
    long done = 0;
    for ((*module) = sword::TOP; !module->popError(); (*module)++) {
        // done counts every entry visited, skipped ones included, so progress matches the position
        // in the module.
        progress.at(done++);
        // Keys are trimmed; an entry whose key is blank is skipped entirely.
        const QString key = fromSword(module->getKeyText()).trimmed();
        if (key.isEmpty())
            continue;
        const QString raw = fromSword(module->getRawEntry());
        // For Strong's modules, entries without text are dropped. A duplicate is dropped only when
        // it matches the entry just before it in both title and HTML, so duplicates that are not
        // adjacent are kept.
        if (!strongs.isNull()) {
            const LexiconText::Entry entry = LexiconText::toEntry(key, strongs, raw);
            // StrongsHebrew holds H2200 twice.
            const bool repeated = !entries.isEmpty() && entries.last().title == entry.title
                && entries.last().html == entry.html;
            if (!entry.html.isEmpty() && !repeated)
                entries.append({entry.title, entry.keys, entry.html});
            continue;
        }
        // Other dictionaries keep the module key as the title and get no extra lookup keys.
        const QString html = VerseText::dictEntryHtml(raw);
        if (!html.isEmpty())
            entries.append({key, {}, html});
    }
    // No usable entry means no file is written, with status 1.
    if (entries.isEmpty()) {
        fail(QStringLiteral("module '%1' yields no entries").arg(moduleName));
        return 1;
    }

    // entries is captured by reference and strongs by value; the callback runs before writeOutput
    // returns.
    const bool written = writeOutput(
        outPath, QStringLiteral("dictionary"), moduleName, fromSword(module->getDescription()),
        [&entries, strongs](QXmlStreamWriter &xml) {
            if (!strongs.isNull())
                xml.writeComment(QLatin1String(kLexiconComment));
            for (const auto &entry : std::as_const(entries)) {
                xml.writeStartElement(QStringLiteral("item"));
                xml.writeTextElement(QStringLiteral("title"), entry.title);
                for (const QString &key : entry.keys)
                    xml.writeTextElement(QStringLiteral("key"), key);
                xml.writeTextElement(QStringLiteral("description"), entry.html);
                xml.writeEndElement();
            }
        });
    if (!written)
        return 1;
    progress.finished();
    std::printf("%s: %d entries -> %s\n", qPrintable(moduleName), int(entries.size()),
                qPrintable(QFileInfo(outPath).absoluteFilePath()));
    // The count covers everything SWORD printed since the tool started, including while loading
    // modules, and is reported only when it is not zero.
    if (const int errors = noise.lines())
        std::printf("%s: SWORD reported %d read errors in the module's files\n",
                    qPrintable(moduleName), errors);
    return 0;
}

// The first place of a reference in a module's own notation, read by SWORD's parser.
CommentaryText::Point swordPoint(const QString &reference)
{
    // expandRange is false, so a range comes back as one bounded key; its lower bound is taken as
    // the first place.
    sword::VerseKey parser;
    sword::ListKey list = parser.parseVerseList(reference.toUtf8().constData(), nullptr, false);
    // Text SWORD cannot read as a reference gives an empty Point.
    if (list.getCount() == 0)
        return {};
    const auto *key = dynamic_cast<const sword::VerseKey *>(list.getElement(0));
    if (!key)
        return {};
    const sword::VerseKey first = key->isBoundSet() ? key->getLowerBound() : *key;
    CommentaryText::Point point;
    // A key without testament or book, such as a module or testament heading, also gives an empty
    // Point.
    if (first.getTestament() == 0 || first.getBook() == 0)
        return point;
    // A book outside the 66 gives book 0, and chapter and verse are left unset.
    point.book = VerseText::bookNumber(fromSword(first.getOSISBookName()));
    if (point.book > 0) {
        point.chapter = first.getChapter();
        point.verse = first.getVerse();
    }
    return point;
}

// The commentary's counterpart of kBibleComment, written at the top of the output.
const char *const kCommentaryComment =
    " A commentary. Each entry covers book (1-66), chapter, verse to last (verse 0: the "
    "chapter's introduction; chapter 0: the book's); heading is the entry's first title. The "
    "text is simple HTML (p, b, i, h4, br) with Bible references written out. ";

// Walks every verse key, introductions included, and builds one item per comment through
// CommentaryText::addVerse and toHtml. The items are then widened by their headings and written in
// one step. Returns 1 on a module without verse keys, without comments on the 66 books, or on a
// write failure.
int importCommentary(sword::SWModule *module, const QString &moduleName, const QString &outPath,
                     const SwordNoise &noise)
{
    auto *key = dynamic_cast<sword::VerseKey *>(module->getKey());
    if (!key) {
        fail(QStringLiteral("module '%1' has no verse keys").arg(moduleName));
        return 1;
    }
    key->setIntros(true); // introductions to books and chapters are comments too

    QList<CommentaryText::Comment> items;
    QSet<int> books;
    // Progress follows the key index, which counts introductions too because they were switched on
    // above.
    Progress progress(lastVerseIndex(module, key));
    for ((*module) = sword::TOP; !module->popError(); (*module)++) {
        progress.at(key->getIndex());
        // Module and testament headings have no book (and no book name to ask for).
        if (key->getTestament() == 0 || key->getBook() == 0)
            continue;
        // bookNumber is asked only after the check above, since headings without a book have no
        // OSIS name.
        const int book = VerseText::bookNumber(fromSword(key->getOSISBookName()));
        if (book == 0)
            continue; // books outside the 66
        // Entries that are only whitespace carry no comment.
        const QString raw = fromSword(module->getRawEntry());
        if (raw.trimmed().isEmpty())
            continue;
        // When addVerse returns true, the last item belongs to this verse and is filled in below;
        // when it returns false, nothing more is done for this verse. getVerseMax gives addVerse
        // the number of verses in the current chapter.
        if (!CommentaryText::addVerse(items, book, key->getChapter(), key->getVerse(),
                                      key->getVerseMax(), raw))
            continue;
        // swordPoint resolves the references found in the text with SWORD's own parser, so they
        // can be written out.
        const CommentaryText::Entry entry = CommentaryText::toHtml(raw, &swordPoint);
        if (entry.html.isEmpty()) {
            // An item whose text converts to nothing is removed, so no empty entry reaches the
            // output.
            items.removeLast();
            continue;
        }
        items.last().heading = entry.heading;
        items.last().html = entry.html;
        books.insert(book);
    }
    if (items.isEmpty()) {
        fail(QStringLiteral("module '%1' yields no comments on the 66 books").arg(moduleName));
        return 1;
    }
    // The returned count is the number of entries over several verses, reported in the summary.
    const int ranges = CommentaryText::widenByHeadings(items);
    // The raw text is not written and nothing after this point reads it, so it is freed before the
    // document is built in memory.
    for (CommentaryText::Comment &item : items)
        item.raw.clear();

    const bool written = writeOutput(
        outPath, QStringLiteral("commentary"), moduleName, fromSword(module->getDescription()),
        [&items](QXmlStreamWriter &xml) {
            xml.writeComment(QLatin1String(kCommentaryComment));
            for (const CommentaryText::Comment &item : std::as_const(items)) {
                xml.writeStartElement(QStringLiteral("entry"));
                xml.writeAttribute(QStringLiteral("book"), QString::number(item.book));
                xml.writeAttribute(QStringLiteral("chapter"), QString::number(item.chapter));
                xml.writeAttribute(QStringLiteral("verse"), QString::number(item.verse));
                xml.writeAttribute(QStringLiteral("to"), QString::number(item.last));
                // A heading attribute is cut to its first 120 characters; an empty heading is left
                // out.
                if (!item.heading.isEmpty())
                    xml.writeAttribute(QStringLiteral("heading"), item.heading.left(120));
                xml.writeCharacters(item.html);
                xml.writeEndElement();
            }
        });
    if (!written)
        return 1;
    progress.finished();
    std::printf("%s: %d books, %d entries (%d over several verses) -> %s\n", qPrintable(moduleName),
                int(books.size()), int(items.size()), ranges,
                qPrintable(QFileInfo(outPath).absoluteFilePath()));
    if (const int errors = noise.lines())
        std::printf("%s: SWORD reported %d read errors in the module's files\n",
                    qPrintable(moduleName), errors);
    return 0;
}

} // namespace

// Sorts the arguments into options and positionals, handles help and --list, then checks the
// command, finds the module, checks its type and runs the matching import. The exit status is 2
// for bad usage, 1 for an unknown or unsuitable module or a failed write, and otherwise what the
// import returns.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Options, then the command, the module and the path. After "--" every argument is one of
    // those, so a module whose name starts with "-" is still a name.
    QStringList options;
    QStringList args;
    bool optionsEnded = false;
    // A lone "-" is longer than nothing but not longer than one character, so it counts as an
    // argument rather than an option.
    for (const QString &arg : app.arguments().mid(1)) {
        if (!optionsEnded && arg == QLatin1String("--"))
            optionsEnded = true;
        else if (!optionsEnded && arg.size() > 1 && arg.startsWith(QLatin1Char('-')))
            options << arg;
        else
            args << arg;
    }
    // --progress is removed so the checks below see only the other options; it works with any
    // command.
    if (options.removeAll(QLatin1String("--progress")) > 0)
        Progress::enable();

    // Without any arguments, the usage text goes to standard error with status 2. --help or -h
    // sends it to standard output with status 0. "--progress" on its own counts as no arguments.
    if ((args.isEmpty() && options.isEmpty()) || options.contains(QLatin1String("--help"))
        || options.contains(QLatin1String("-h"))) {
        std::fputs(kUsage, options.isEmpty() ? stderr : stdout);
        return options.isEmpty() ? 2 : 0;
    }

    // Redirection begins before the manager loads modules, so SWORD's complaints while loading are
    // caught too. Being declared first, it is destroyed last, after the manager.
    SwordNoise noise;
    sword::SWLog::getSystemLog()->setLogLevel(sword::SWLog::LOG_ERROR);
    ImportManager mgr;

    // --list must be the first option and no positional arguments may follow. Exactly "--list
    // --tsv" gives the tab-separated list and "--list" alone the readable one. Any other mix falls
    // through to the usage error below.
    if (options.value(0) == QLatin1String("--list") && args.isEmpty()) {
        if (options.size() == 2 && options.at(1) == QLatin1String("--tsv"))
            return listModulesTsv(mgr);
        if (options.size() == 1)
            return listModules(mgr);
    }

    // Maps each command to the SWORD type the module must have.
    static const QMap<QString, const char *> commands = {
        {QStringLiteral("bible"), sword::SWMgr::MODTYPE_BIBLES},
        {QStringLiteral("commentary"), sword::SWMgr::MODTYPE_COMMENTARIES},
        {QStringLiteral("dict"), sword::SWMgr::MODTYPE_LEXDICTS},
    };
    const QString command = args.value(0);
    // Any remaining option, an unknown command or a wrong argument count is a usage error with
    // status 2.
    if (!options.isEmpty() || !commands.contains(command) || args.size() != 3) {
        fail(QStringLiteral("expected 'bible <Module> <out.xml>', 'commentary <Module> "
                            "<out.xml>', 'dict <Module> <out.xml>', --list or --help"));
        return 2;
    }
    const QString name = args.at(1);
    const QString outPath = args.at(2);
    // The lookup accepts a name that differs only in case, when it is unique.
    sword::SWModule *module = findModule(mgr, name);
    if (!module) {
        fail(QStringLiteral("no installed SWORD module named '%1' (see verantis-import --list)")
                 .arg(name));
        return 1;
    }
    const QString type = fromSword(module->getType());
    const char *expected = commands.value(command);
    // A module of another type, such as a commentary given to bible, is refused with status 1.
    if (type != QLatin1String(expected)) {
        fail(QStringLiteral("module '%1' is of type '%2', not '%3'")
                 .arg(name, type, QLatin1String(expected)));
        return 1;
    }
    // The module's own name, which may differ in case from what was typed, is used because
    // corrections is keyed by it and it names the module in the output.
    const QString moduleName = fromSword(module->getName());
    if (mgr.corrections.contains(moduleName))
        std::printf("%s\n", qPrintable(mgr.corrections.value(moduleName)));
    // The command was already checked, so anything that is neither bible nor commentary is dict.
    if (command == QLatin1String("bible"))
        return importBible(module, moduleName, outPath);
    if (command == QLatin1String("commentary"))
        return importCommentary(module, moduleName, outPath, noise);
    return importDictionary(module, moduleName, outPath, noise);
}
