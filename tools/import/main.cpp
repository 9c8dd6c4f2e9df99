// verantis-import: converts installed SWORD Bible and lexicon modules into the program's
// own XML files, so the bundled translations and dictionaries are made at set-up time
// from Debian's public-domain packages instead of living in the repository.

#include "versetext.h"

#include "data/atomicfile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMap>
#include <QXmlStreamWriter>

#include <cstdio>
#include <functional>
#include <memory>

#include <swlog.h>
#include <swmgr.h>
#include <swmodule.h>
#include <versekey.h>

namespace {

const char *const kUsage =
    "Usage: verantis-import bible <Module> <out.xml>\n"
    "       verantis-import dict <Module> <out.xml>\n"
    "       verantis-import --list\n"
    "       verantis-import --help\n"
    "\n"
    "Converts an installed SWORD module into the XML files Verantis reads at start-up.\n"
    "Modules are named by their SWORD module name (see --list); any Bible or lexicon module\n"
    "installed for SWORD works, for example from Debian's sword-text-* and sword-dict-* packages.\n"
    "\n"
    "  bible   writes a Bible translation: the 66 books Genesis..Revelation as plain verse\n"
    "          text (notes, headings, Strong's numbers and other markup removed; books\n"
    "          outside the Protestant canon are left out). Put the file in the bibles/\n"
    "          folder next to the verantis executable. A file named English<CODE>Bible.xml\n"
    "          is shown under the translation's full name when the program knows the code\n"
    "          (EnglishKJBible.xml becomes \"King James Version\").\n"
    "  dict    writes a dictionary: one item per entry, the text as simple HTML with Bible\n"
    "          references written out (\"Exodus 6:16\") so the dictionary panel links them.\n"
    "          Put the file in the dict/ folder next to the verantis executable; the file\n"
    "          name up to its first dot is the dictionary's name.\n"
    "  --list  lists the installed modules by type with their descriptions.\n"
    "\n"
    "The output is written atomically: an existing file is only replaced once the new one is\n"
    "complete. The exit status is non-zero on an unknown module, a module of the wrong type,\n"
    "a module without text, or an output file that cannot be written.\n"
    "\n"
    "Examples, run in the folder that holds verantis and verantis-import:\n"
    "  mkdir -p bibles dict\n"
    "  ./verantis-import bible engKJV2006eb bibles/EnglishKJBible.xml\n"
    "  ./verantis-import bible engWEB2015eb bibles/EnglishWEBBible.xml\n"
    "  ./verantis-import dict Nave \"dict/Naves Topical Bible.xml\"\n";

void fail(const QString &message)
{
    std::fprintf(stderr, "verantis-import: %s\n", qPrintable(message));
}

QString fromSword(const char *text)
{
    return QString::fromUtf8(text ? text : "");
}

// Writes one output file atomically: the root element carries the module's name and
// description, body writes the rest. The document is put together in memory and written in
// one checked step, so a full disk leaves an older file as it was. False (after a one-line
// message) when it cannot be written.
bool writeOutput(const QString &outPath, const QString &root, const QString &moduleName,
                 const QString &description, const std::function<void(QXmlStreamWriter &)> &body)
{
    QByteArray document;
    QXmlStreamWriter xml(&document);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(root);
    xml.writeAttribute(QStringLiteral("module"), moduleName);
    xml.writeAttribute(QStringLiteral("name"), description);
    body(xml);
    xml.writeEndElement();
    xml.writeEndDocument();
    QString error;
    if (xml.hasError() || !writeFileAtomically(outPath, document, &error)) {
        fail(QStringLiteral("cannot write %1: %2").arg(outPath, error));
        return false;
    }
    return true;
}

// SWORD's module map is case-sensitive; accept a name that differs only in case.
sword::SWModule *findModule(sword::SWMgr &mgr, const QString &name)
{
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

int listModules(sword::SWMgr &mgr)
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
        {sword::SWMgr::MODTYPE_COMMENTARIES, "Commentaries (not convertible):"},
        {sword::SWMgr::MODTYPE_GENBOOKS, "General books (not convertible):"},
    };
    if (mgr.getModules().empty()) {
        std::printf(
            "No SWORD modules are installed (for example: apt-get install sword-text-kjv).\n");
        return 0;
    }
    bool first = true;
    for (const Group &group : groups) {
        QStringList lines;
        for (auto &entry : mgr.getModules()) {
            if (fromSword(entry.second->getType()) != QLatin1String(group.type))
                continue;
            lines << QStringLiteral("  %1  %2")
                         .arg(fromSword(entry.first.c_str()), -16)
                         .arg(fromSword(entry.second->getDescription()));
        }
        if (lines.isEmpty())
            continue;
        std::printf("%s%s\n%s\n", first ? "" : "\n", group.heading,
                    qPrintable(lines.join(QLatin1Char('\n'))));
        first = false;
    }
    return 0;
}

struct ChapterText
{
    QList<QPair<int, QString>> verses;
};

int importBible(sword::SWModule *module, const QString &moduleName, const QString &outPath)
{
    auto *key = dynamic_cast<sword::VerseKey *>(module->getKey());
    if (!key) {
        fail(QStringLiteral("module '%1' has no verse keys").arg(moduleName));
        return 1;
    }
    key->setIntros(false);

    // Book number -> chapter number -> verses, in key order.
    QMap<int, QMap<int, ChapterText>> books;
    int verseCount = 0;
    for ((*module) = sword::TOP; !module->popError(); (*module)++) {
        const int book = VerseText::bookNumber(fromSword(key->getOSISBookName()));
        if (book == 0)
            continue; // deuterocanon, glossary and other extra books
        const QString text = VerseText::cleanOsis(fromSword(module->getRawEntry()));
        if (text.isEmpty())
            continue;
        books[book][key->getChapter()].verses.append({key->getVerse(), text});
        ++verseCount;
    }
    if (verseCount == 0) {
        fail(QStringLiteral("module '%1' yields no verses of the 66 books").arg(moduleName));
        return 1;
    }

    int chapterCount = 0;
    const bool written = writeOutput(
        outPath, QStringLiteral("bible"), moduleName, fromSword(module->getDescription()),
        [&](QXmlStreamWriter &xml) {
            for (auto b = books.cbegin(); b != books.cend(); ++b) {
                xml.writeStartElement(QStringLiteral("book"));
                xml.writeAttribute(QStringLiteral("number"), QString::number(b.key()));
                for (auto c = b->cbegin(); c != b->cend(); ++c) {
                    ++chapterCount;
                    xml.writeStartElement(QStringLiteral("chapter"));
                    xml.writeAttribute(QStringLiteral("number"), QString::number(c.key()));
                    for (const auto &verse : c->verses) {
                        xml.writeStartElement(QStringLiteral("verse"));
                        xml.writeAttribute(QStringLiteral("number"), QString::number(verse.first));
                        xml.writeCharacters(verse.second);
                        xml.writeEndElement();
                    }
                    xml.writeEndElement();
                }
                xml.writeEndElement();
            }
        });
    if (!written)
        return 1;
    std::printf("%s: %d books, %d chapters, %d verses -> %s\n", qPrintable(moduleName),
                int(books.size()), chapterCount, verseCount,
                qPrintable(QFileInfo(outPath).absoluteFilePath()));
    return 0;
}

int importDictionary(sword::SWModule *module, const QString &moduleName, const QString &outPath)
{
    QList<QPair<QString, QString>> entries;
    for ((*module) = sword::TOP; !module->popError(); (*module)++) {
        const QString title = fromSword(module->getKeyText()).trimmed();
        if (title.isEmpty())
            continue;
        const QString html = VerseText::dictEntryHtml(fromSword(module->getRawEntry()));
        if (html.isEmpty())
            continue;
        entries.append({title, html});
    }
    if (entries.isEmpty()) {
        fail(QStringLiteral("module '%1' yields no entries").arg(moduleName));
        return 1;
    }

    const bool written =
        writeOutput(outPath, QStringLiteral("dictionary"), moduleName,
                    fromSword(module->getDescription()), [&entries](QXmlStreamWriter &xml) {
                        for (const auto &entry : std::as_const(entries)) {
                            xml.writeStartElement(QStringLiteral("item"));
                            xml.writeTextElement(QStringLiteral("title"), entry.first);
                            xml.writeTextElement(QStringLiteral("description"), entry.second);
                            xml.writeEndElement();
                        }
                    });
    if (!written)
        return 1;
    std::printf("%s: %d entries -> %s\n", qPrintable(moduleName), int(entries.size()),
                qPrintable(QFileInfo(outPath).absoluteFilePath()));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);

    if (args.isEmpty() || args.first() == QLatin1String("--help")
        || args.first() == QLatin1String("-h")) {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }

    // SWORD reports missing optional files on stderr; only our own errors belong there.
    sword::SWLog::getSystemLog()->setLogLevel(sword::SWLog::LOG_ERROR);
    sword::SWMgr mgr;

    if (args.first() == QLatin1String("--list"))
        return listModules(mgr);

    const QString command = args.first();
    if ((command != QLatin1String("bible") && command != QLatin1String("dict"))
        || args.size() != 3) {
        fail(QStringLiteral(
            "expected 'bible <Module> <out.xml>', 'dict <Module> <out.xml>', --list or --help"));
        return 2;
    }
    const QString name = args.at(1);
    const QString outPath = args.at(2);
    sword::SWModule *module = findModule(mgr, name);
    if (!module) {
        fail(QStringLiteral("no installed SWORD module named '%1' (see verantis-import --list)")
                 .arg(name));
        return 1;
    }
    const QString type = fromSword(module->getType());
    const bool wantBible = command == QLatin1String("bible");
    const char *expected =
        wantBible ? sword::SWMgr::MODTYPE_BIBLES : sword::SWMgr::MODTYPE_LEXDICTS;
    if (type != QLatin1String(expected)) {
        fail(QStringLiteral("module '%1' is of type '%2', not '%3'")
                 .arg(name, type, QLatin1String(expected)));
        return 1;
    }
    const QString moduleName = fromSword(module->getName());
    return wantBible ? importBible(module, moduleName, outPath)
                     : importDictionary(module, moduleName, outPath);
}
