/*
 * Reads book names in a module's language from SWORD locale files. localeFile picks a file for a
 * language code from a list of folders. fromLocaleFile reads that file with a size cap and passes
 * its bytes to fromLocaleText, which keeps the entries of the [Text] section. Keys are matched
 * through a lower-case table, built once, that holds both SWORD's English keys and VerseText's
 * names, so either spelling finds the same book.
 */
#include "booknames.h"

#include "versetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>

namespace BookNames {

namespace {

// SWORD's English key of a book: roman numbers in front, and the long name of Revelation.
QString swordName(int book)
{
    // A name longer than two characters that starts with a digit from 1 to 3 gets that digit
    // replaced by the numeral at index digit minus '1'; "2 Kings" becomes "II Kings".
    QString name = VerseText::bookName(book);
    static const char *const numerals[] = {"I", "II", "III"};
    if (name.size() > 2 && name.at(0) >= QLatin1Char('1') && name.at(0) <= QLatin1Char('3'))
        name.replace(0, 1, QLatin1String(numerals[name.at(0).unicode() - '1']));
    if (book == 66)
        name += QStringLiteral(" of John");
    return name;
}

// Lower-case key -> book, for SWORD's names and ours.
const QHash<QString, int> &bookKeys()
{
    // Where both spellings are equal, the second insert writes the same book again.
    static const QHash<QString, int> keys = [] {
        QHash<QString, int> table;
        for (int book = 1; book <= 66; ++book) {
            table.insert(swordName(book).toLower(), book);
            table.insert(VerseText::bookName(book).toLower(), book);
        }
        return table;
    }();
    return keys;
}

} // namespace

QString localeFile(const QStringList &folders, const QString &language)
{
    // The code names a file: letters, digits, "_" and "-" only.
    static const QRegularExpression plainCode(
        QStringLiteral("^[A-Za-z]{2,3}(?:[_-][A-Za-z0-9]{1,8})?$"));
    // The pattern excludes dots and path separators, so the code cannot leave the folder. Any code
    // starting with "en" also gets no file.
    if (!plainCode.match(language).hasMatch() || language.startsWith(QLatin1String("en")))
        return {};
    // Folders come first, so a plain ".conf" in an earlier folder wins over an "-utf8.conf" in a
    // later one.
    for (const QString &folder : folders) {
        for (const QString &name :
             {language + QStringLiteral("-utf8.conf"), language + QStringLiteral(".conf")}) {
            const QFileInfo file(QDir(folder).filePath(name));
            if (file.isFile() && file.isReadable())
                return file.absoluteFilePath();
        }
    }
    return {};
}

QMap<int, QString> fromLocaleFile(const QString &path)
{
    QFile file(path);
    // A locale file is a few kilobytes; anything far larger is no locale file.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return {};
    return fromLocaleText(file.readAll());
}

QMap<int, QString> fromLocaleText(const QByteArray &bytes)
{
    static const QRegularExpression encodingLine(
        QStringLiteral("^\\s*Encoding\\s*=\\s*UTF-?8\\s*$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    // The Encoding line is looked for in a Latin-1 reading, which accepts any bytes and keeps the
    // ASCII line intact. MultilineOption makes ^ and $ match at each line.
    const QString latin1 = QString::fromLatin1(bytes);
    const QString text = encodingLine.match(latin1).hasMatch() ? QString::fromUtf8(bytes) : latin1;

    QMap<int, QString> names;
    bool inText = false;
    for (const QString &rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Each header switches the state, so entries count only up to the next header.
            inText = line.compare(QLatin1String("[Text]"), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inText || equals <= 0 || line.startsWith(QLatin1Char('#')))
            continue;
        const int book = bookKeys().value(line.left(equals).simplified().toLower(), 0);
        const QString name = line.mid(equals + 1).simplified();
        // The first entry for a book wins, under either spelling. Names over 64 characters are
        // dropped.
        if (book > 0 && !name.isEmpty() && name.size() <= 64 && !names.contains(book))
            names.insert(book, name);
    }
    return names;
}

} // namespace BookNames
