#include "data/notemanager.h"

#include "data/atomicfile.h"
#include "data/notesfolder.h"
#include "data/notesmerge.h"
#include "data/syncconflicts.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QRegularExpression>
#include <QTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

bool isXmlChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x20 && u != 0xFFFE && u != 0xFFFF) || u == '\t' || u == '\n' || u == '\r';
}

// Characters XML 1.0 cannot carry would make the whole file unreadable at the next start.
QString xmlSafe(const QString &text)
{
    auto clean = [&text](qsizetype i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate())
            return i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (c.isLowSurrogate())
            return i > 0 && text.at(i - 1).isHighSurrogate();
        return isXmlChar(c);
    };
    qsizetype i = 0;
    while (i < text.size() && clean(i))
        ++i;
    if (i == text.size())
        return text; // the usual case: nothing to drop, no copy
    QString out = text.left(i);
    for (; i < text.size(); ++i) {
        if (clean(i))
            out += text.at(i);
    }
    return out;
}

// One <note> element as it stands in the file.
QByteArray encodeNote(const UserNote &note)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartElement(QStringLiteral("note"));
    xml.writeAttribute(QStringLiteral("book"), xmlSafe(note.book));
    xml.writeAttribute(QStringLiteral("chapter"), QString::number(note.chapter));
    xml.writeAttribute(QStringLiteral("verse"), QString::number(note.verse));
    xml.writeAttribute(QStringLiteral("color"), xmlSafe(note.color));
    // Other readers of the file skip it; the merge of two machines' notes needs it.
    if (note.changed > 0)
        xml.writeAttribute(QStringLiteral("changed"), QString::number(note.changed));
    const QString text = xmlSafe(note.text);
    if (text.contains(QLatin1Char('\r'))) {
        // A raw carriage return would come back as a line feed.
        const QStringList parts = text.split(QLatin1Char('\r'));
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (i > 0)
                xml.writeEntityReference(QStringLiteral("#13"));
            xml.writeCharacters(parts.at(i));
        }
    } else {
        xml.writeCharacters(text);
    }
    xml.writeEndElement();
    return out;
}

} // namespace

NoteManager *NoteManager::instance()
{
    static NoteManager manager(NotesFolder::notesFile());
    return &manager;
}

namespace {

// Sync engines write in bursts (a temporary file, then a rename): the file is read once they
// have settled, well within the two seconds a change from outside may take to show.
constexpr int kSettleMs = 300;

qint64 now()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

NoteManager::NoteManager(const QString &filePath, QObject *parent)
    : QObject(parent),
      m_filePath(filePath),
      m_watcher(new QFileSystemWatcher(this)),
      m_settle(new QTimer(this))
{
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMs);
    connect(m_settle, &QTimer::timeout, this, &NoteManager::followDisk);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_settle, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle,
            qOverload<>(&QTimer::start));
    loadNotes();
    watch();
    // Conflict copies left while the program was closed.
    m_settle->start();
}

void NoteManager::useFile(const QString &filePath)
{
    m_settle->stop();
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    m_filePath = filePath;
    m_damagedCopyPath.clear();
    m_unsaved = false;
    m_unsavedReason.clear();
    m_writeFailureReported = false;
    loadNotes();
    watch();
    // Conflict copies already waiting beside the new file.
    m_settle->start();
}

void NoteManager::watch()
{
    // A file replaced by a rename is a new file to the system: watched again each time.
    const QString folder = QFileInfo(m_filePath).absolutePath();
    if (!m_watcher->directories().contains(folder) && QFileInfo(folder).isDir())
        m_watcher->addPath(folder);
    if (!m_watcher->files().contains(m_filePath) && QFileInfo::exists(m_filePath))
        m_watcher->addPath(m_filePath);
}

bool NoteManager::takeMerged(const QMap<QString, UserNote> &merged)
{
    if (merged == m_notes)
        return false;
    m_notes = merged;
    m_encoded.clear();
    return true;
}

void NoteManager::followDisk()
{
    watch();
    bool changedNotes = false;
    bool write = false;

    QFile file(m_filePath);
    if (!m_fileDamaged && file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        file.close();
        if (bytes != m_baseBytes) {
            bool damaged = false;
            const QMap<QString, UserNote> theirs = parseNotes(bytes, &damaged);
            // A file caught half-written, or damaged elsewhere, is neither merged nor
            // overwritten; the next change brings the whole one.
            if (!damaged) {
                const QMap<QString, UserNote> merged = NotesMerge::merge(m_base, m_notes, theirs);
                m_base = theirs;
                m_baseBytes = bytes;
                changedNotes = takeMerged(merged);
                write = merged != theirs;
            }
        }
    }

    // Conflict copies: merged with nothing taken as dropped, then kept aside, never deleted.
    const QFileInfo notesFile(m_filePath);
    const QDir folder = notesFile.absoluteDir();
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        if (SyncConflicts::originalName(name) != notesFile.fileName())
            continue;
        QFile copy(folder.filePath(name));
        if (!copy.open(QIODevice::ReadOnly))
            continue;
        bool damaged = false;
        const QMap<QString, UserNote> theirs = parseNotes(copy.readAll(), &damaged);
        copy.close();
        if (!damaged) {
            const bool merged = takeMerged(NotesMerge::merge({}, m_notes, theirs));
            changedNotes = changedNotes || merged;
            write = write || merged;
        }
        // A damaged copy is kept aside too, unmerged, so it is not read again and again.
        const QString keptFolder = folder.filePath(QStringLiteral("merged"));
        QDir().mkpath(keptFolder);
        QString kept = QDir(keptFolder).filePath(name);
        for (int n = 2; QFile::exists(kept); ++n)
            kept = QDir(keptFolder).filePath(QStringLiteral("%1-%2").arg(n).arg(name));
        if (!QFile::rename(copy.fileName(), kept))
            qWarning() << "Could not keep the merged conflict copy" << copy.fileName();
    }

    if (write)
        persist();
    if (changedNotes)
        emit notesReloaded();
}

bool NoteManager::importNotes(const QString &path, QString *reason)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *reason =
            tr("%1 could not be read: %2").arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    bool damaged = false;
    QString error;
    const QMap<QString, UserNote> theirs = parseNotes(file.readAll(), &damaged, &error);
    if (damaged) {
        *reason = tr("%1 is not a whole notes file (%2); nothing was imported.")
                      .arg(QDir::toNativeSeparators(path), error);
        return false;
    }
    if (takeMerged(NotesMerge::merge({}, m_notes, theirs))) {
        persist();
        emit notesReloaded();
    }
    return true;
}

QString NoteManager::key(const QString &book, int chapter, int verse)
{
    return QStringLiteral("%1|%2|%3").arg(book, QString::number(chapter), QString::number(verse));
}

void NoteManager::loadNotes()
{
    readFile();
    emit notesReloaded();
}

void NoteManager::readFile()
{
    m_notes.clear();
    m_encoded.clear();
    m_base.clear();
    m_baseBytes.clear();
    m_fileDamaged = false;
    m_loadProblem.clear();

    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString error;
    const QByteArray bytes = file.readAll();
    m_notes = parseNotes(bytes, &m_fileDamaged, &error);
    file.close();
    m_base = m_notes;
    m_baseBytes = bytes;
    // Whatever follows a parse error is not in memory; the first rewrite would drop it. We
    // never write an empty file, so an empty one lost its notes somewhere else.
    if (!m_fileDamaged)
        return;
    qWarning() << "Notes file is damaged:" << error << "in" << m_filePath;
    // Kept at once, so the user can be told where it is; then the file is written afresh
    // with what could be read, so the next start neither warns nor keeps another copy.
    if (keepDamagedOriginal() && !persist())
        m_writeFailureReported = false; // nobody listens yet; warn at the first change
    m_loadProblem = damagedMessage();
}

QMap<QString, UserNote> NoteManager::parseNotes(const QByteArray &bytes, bool *damaged,
                                                QString *error)
{
    QMap<QString, UserNote> notes;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"note")
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        UserNote note;
        note.book = attributes.value(QLatin1String("book")).toString();
        note.chapter = attributes.value(QLatin1String("chapter")).toInt();
        note.verse = attributes.value(QLatin1String("verse")).toInt();
        // The colour ends up in a style attribute; anything but a plain colour is dropped.
        note.color = checkedColour(attributes.value(QLatin1String("color")).toString());
        note.changed = attributes.value(QLatin1String("changed")).toLongLong();
        note.text = xml.readElementText();
        if (xml.hasError())
            break;
        notes.insert(key(note.book, note.chapter, note.verse), note);
    }
    *damaged = xml.hasError();
    if (error && xml.hasError())
        *error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
    return notes;
}

UserNote &NoteManager::entry(const QString &book, int chapter, int verse)
{
    UserNote &note = m_notes[key(book, chapter, verse)];
    note.book = book;
    note.chapter = chapter;
    note.verse = verse;
    note.changed = now();
    return note;
}

void NoteManager::changed(const QString &book, int chapter, int verse)
{
    m_encoded.remove(key(book, chapter, verse));
    persist();
    emit notesChanged(book, chapter, verse);
}

void NoteManager::saveNote(const QString &book, int chapter, int verse, const QString &text,
                           const QString &color)
{
    UserNote &note = entry(book, chapter, verse);
    if (verse == 0 || !text.isEmpty())
        note.text = text;
    if (text.isEmpty() || !color.isEmpty())
        note.color = checkedColour(color);
    changed(book, chapter, verse);
}

void NoteManager::setNoteText(const QString &book, int chapter, int verse, const QString &text)
{
    entry(book, chapter, verse).text = text;
    changed(book, chapter, verse);
}

void NoteManager::setHighlight(const QString &book, int chapter, int verse, const QString &color)
{
    entry(book, chapter, verse).color = checkedColour(color);
    changed(book, chapter, verse);
}

QString NoteManager::getNote(const QString &book, int chapter, int verse) const
{
    return m_notes.value(key(book, chapter, verse)).text;
}

QString NoteManager::getHighlight(const QString &book, int chapter, int verse) const
{
    return m_notes.value(key(book, chapter, verse)).color;
}

QString NoteManager::checkedColour(const QString &color)
{
    static const QRegularExpression plainColour(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    return plainColour.match(color).hasMatch() ? color : QString();
}

bool NoteManager::keepDamagedOriginal()
{
    QFile original(m_filePath);
    if (!original.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = original.readAll();
    if (original.error() != QFileDevice::NoError)
        return false;
    original.close();

    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString copy = m_filePath + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFile::exists(copy); ++n)
        copy = m_filePath + QStringLiteral(".damaged-%1-%2").arg(stamp).arg(n);
    QString error;
    if (!writeFileAtomically(copy, bytes, &error)) {
        qWarning() << "Could not keep the damaged notes file:" << error;
        return false;
    }
    m_damagedCopyPath = copy;
    m_fileDamaged = false;
    qWarning() << "Kept the damaged notes file as" << copy;
    return true;
}

QString NoteManager::damagedMessage() const
{
    const QString file = QDir::toNativeSeparators(m_filePath);
    if (!m_damagedCopyPath.isEmpty())
        return tr("Some of your notes could not be read from %1. The file as it was is kept "
                  "unchanged in %2.")
            .arg(file, QDir::toNativeSeparators(m_damagedCopyPath));
    return tr("Some of your notes could not be read from %1, and the file could not be backed "
              "up. It is left as it is and will not be overwritten.")
        .arg(file);
}

bool NoteManager::persist()
{
    QString failure;
    if (m_fileDamaged && QFile::exists(m_filePath) && !keepDamagedOriginal()) {
        // Without a copy the rewrite would destroy the notes we could not read.
        failure = tr("The damaged notes file %1 could not be backed up, so it was not "
                     "overwritten.")
                      .arg(QDir::toNativeSeparators(m_filePath));
    }

    if (failure.isEmpty()) {
        // The file is rewritten on every keystroke in the chapter notes, so each note keeps
        // its encoded element and only changed notes are encoded again.
        QByteArray data = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<notes>\n";
        for (auto it = m_notes.cbegin(); it != m_notes.cend(); ++it) {
            QByteArray &encoded = m_encoded[it.key()];
            if (encoded.isEmpty())
                encoded = encodeNote(it.value());
            data += "    ";
            data += encoded;
            data += '\n';
        }
        data += "</notes>\n";

        QString error;
        if (writeFileAtomically(m_filePath, data, &error)) {
            m_base = m_notes;
            m_baseBytes = data;
            watch();
            m_writeFailureReported = false;
            m_unsaved = false;
            m_unsavedReason.clear();
            return true;
        }
        failure = tr("Your notes could not be saved to %1: %2")
                      .arg(QDir::toNativeSeparators(m_filePath), error);
    }

    m_unsaved = true;
    m_unsavedReason = failure;
    if (!m_writeFailureReported) {
        m_writeFailureReported = true;
        qWarning() << "Notes not saved:" << failure;
        emit writeFailed(failure);
    }
    return false;
}
