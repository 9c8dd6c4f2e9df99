// The notes file: a store opened on any bytes, then one note saved. A note written reads back
// equal, and no entry that was read is ever lost from the file.
#include "fuzzsupport.h"

#include "data/notemanager.h"

#include <QDir>
#include <QMap>

namespace {

// What survives a trip through XML 1.0: characters outside its character set are dropped.
QString xmlChars(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += text.at(i);
            out += text.at(++i);
        } else if (u == 0x9 || u == 0xA || u == 0xD
                   || (u >= 0x20 && !QChar::isSurrogate(u) && u != 0xFFFE && u != 0xFFFF)) {
            out += text.at(i);
        }
    }
    return out;
}

// A carriage return in note text must survive a save and reload (the store writes it as a
// character reference, since a raw one comes back as a line feed); the crlf.xml seed guards it.
constexpr bool kCarriageReturnsSurvive = true;

QString lineEnds(QString text)
{
    if (!kCarriageReturnsSurvive)
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool sameNote(const UserNote &a, const UserNote &b)
{
    return a.book == b.book && a.chapter == b.chapter && a.verse == b.verse
        && lineEnds(a.text) == lineEnds(b.text) && a.color == b.color;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtMessages();
    fuzz::workDir();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString dir = fuzz::workDir();
    const QString path = dir + QStringLiteral("/user_notes.xml");
    fuzz::clearFolder(dir);
    fuzz::writeFile(path, data, size);

    bool damaged = false;
    const QMap<QString, UserNote> before = NoteManager::parseNotes(bytes, &damaged);

    // The new note is taken from the input too: odd first byte gives UTF-8 text, even gives
    // raw UTF-16 (lone surrogates, control characters).
    const QString text = (size > 0 && (data[0] & 1))
        ? QString::fromUtf8(bytes)
        : QString(reinterpret_cast<const QChar *>(data), qsizetype(size / 2));
    UserNote added;
    added.book = text.left(12);
    added.chapter = size > 1 ? qint8(data[1]) : 0;
    added.verse = size > 2 ? data[2] : 0;
    added.text = text.mid(12);
    added.color = (size % 3 == 0) ? QStringLiteral("#ffd700") : text.mid(3, 5);
    // One multi-arg call: a book name holding "%1" must not be filled again.
    const QString addedKey =
        QStringLiteral("%1|%2|%3")
            .arg(added.book, QString::number(added.chapter), QString::number(added.verse));

    UserNote kept = added;
    {
        NoteManager store(path);
        int checked = 0;
        for (const UserNote &note : before) {
            if (checked++ == 32)
                break;
            FUZZ_CHECK(store.getNote(note.book, note.chapter, note.verse) == note.text
                           && store.getHighlight(note.book, note.chapter, note.verse) == note.color,
                       "entry %s|%d|%d not read", qPrintable(note.book), note.chapter, note.verse);
        }
        store.saveNote(added.book, added.chapter, added.verse, added.text, added.color);
        // A verse's note text and highlight are kept apart, so what the entry holds now is
        // the store's answer, not simply what was saved.
        kept.text = store.getNote(added.book, added.chapter, added.verse);
        kept.color = store.getHighlight(added.book, added.chapter, added.verse);
        FUZZ_CHECK(kept.color.isEmpty() || kept.color == NoteManager::checkedColour(kept.color),
                   "an unchecked colour was kept: %s", qPrintable(kept.color));
    }

    bool damagedAfter = false;
    const QByteArray written = readAll(path);
    const QMap<QString, UserNote> after = NoteManager::parseNotes(written, &damagedAfter);
    FUZZ_CHECK(!damagedAfter, "the store wrote a file it cannot read:\n%s", written.constData());

    UserNote expected = kept;
    expected.book = xmlChars(kept.book);
    expected.text = xmlChars(kept.text);
    const QString expectedKey =
        QStringLiteral("%1|%2|%3")
            .arg(expected.book, QString::number(expected.chapter), QString::number(expected.verse));
    FUZZ_CHECK(after.contains(expectedKey) && sameNote(after.value(expectedKey), expected),
               "the saved note %s does not read back equal:\n%s", qPrintable(expectedKey),
               written.constData());

    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() == addedKey || it.key() == expectedKey)
            continue;
        FUZZ_CHECK(after.contains(it.key()) && sameNote(after.value(it.key()), it.value()),
                   "entry %s (text [%s], color [%s]) was read but is lost or changed in the "
                   "file:\n%s",
                   qPrintable(it.key()), qPrintable(it->text), qPrintable(it->color),
                   written.constData());
    }

    if (damaged) {
        // The unreadable rest must survive somewhere: a byte-exact copy of the original.
        const QStringList copies =
            QDir(dir).entryList({QStringLiteral("user_notes.xml.damaged-*")}, QDir::Files);
        FUZZ_CHECK(copies.size() == 1, "%lld copies of a damaged file", qint64(copies.size()));
        FUZZ_CHECK(readAll(dir + QLatin1Char('/') + copies.first()) == bytes,
                   "the damaged copy differs from the original");
    }

    // A new store on the written file sees the note.
    NoteManager reread(path);
    FUZZ_CHECK(lineEnds(reread.getNote(expected.book, expected.chapter, expected.verse))
                       == lineEnds(expected.text)
                   && reread.getHighlight(expected.book, expected.chapter, expected.verse)
                       == expected.color,
               "the saved note does not reload equal");
    return 0;
}
