/*
 * Keeps the list of sermon files under a folder, read on a worker thread and kept current by a
 * file system watcher. Watcher signals restart a single-shot timer, so a burst of changes leads to
 * one refresh once it settles. refresh hands the current list to readFolder, so files that have
 * not changed reuse their summaries. onRead takes the result, watches every folder and listed
 * sermon anew, and emits changed. A refresh asked for during a reading is remembered and started
 * when that reading ends, and a result for a folder that was replaced meanwhile is dropped.
 */
#include "sermon/sermonshelf.h"

#include "data/references.h"
#include "data/syncconflicts.h"
#include "sermon/odtfile.h"
#include "sermon/sermonfiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QLocale>
#include <QTextDocument>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Changes come in bursts (a save writes a file and renames it; a sync engine brings several
// files): the folder is read again once they have settled.
constexpr int kSettleMs = 500;

// Far beyond any manuscript saved as HTML or text.
constexpr qint64 kMaxPlainBytes = 32 * 1024 * 1024;

// %1 is the sermon's title and %2 the date of the copy's last change.
const char16_t kOtherVersion[] = u"%1 (other version, %2)";
// The same in every language, as the sermons' dates in the chapter header are written.
const char16_t kVersionDateFormat[] = u"d MMM yyyy";

bool isSermonFile(const QFileInfo &file)
{
    // OpenDocument files are recognised by their format, HTML files by suffix in any letter case,
    // so ".HTML" counts too.
    return SermonFiles::formatForPath(file.fileName()) == SermonFiles::Format::OpenDocument
        || file.suffix().compare(QLatin1String("html"), Qt::CaseInsensitive) == 0;
}

QStringList foldersUnder(const QString &folder)
{
    // The folder itself comes first; symbolic links to folders are not listed, so the watcher gets
    // only real folders of the tree.
    QStringList folders {folder};
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    return folders;
}

// Reads what changed since known; the rest is taken as it was.
QList<SermonSummary> readFolder(const QString &folder, const QHash<QString, SermonSummary> &known)
{
    QList<SermonSummary> out;
    QDirIterator it(folder, QDir::Files | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.next());
        if (!isSermonFile(file))
            continue;
        const auto same = known.constFind(file.filePath());
        // A summary is reused only when the path is known and its modification time is exactly the
        // same. Any other time, earlier or later, reads the file again.
        if (same != known.cend() && same->lastChanged == file.lastModified()) {
            out.append(*same);
            continue;
        }
        // A file that cannot be read is left out of the list.
        if (const std::optional<SermonSummary> read = SermonShelf::readSummary(file.filePath()))
            out.append(*read);
    }
    // An invalid QDate compares below any valid one, so undated sermons sort after every dated
    // one. Equal dates are ordered by their newest change first.
    std::sort(out.begin(), out.end(), [](const SermonSummary &a, const SermonSummary &b) {
        if (a.date != b.date)
            return a.date > b.date;
        return a.lastChanged > b.lastChanged;
    });
    return out;
}

} // namespace

SermonShelf::SermonShelf(const QString &folder, QObject *parent)
    : QObject(parent),
      m_folder(folder),
      m_watcher(new QFileSystemWatcher(this)),
      m_settle(new QTimer(this))
{
    // Each watcher signal restarts the timer, so refresh runs once, 500 ms after the last change
    // of a burst.
    m_settle->setSingleShot(true);
    m_settle->setInterval(kSettleMs);
    connect(m_settle, &QTimer::timeout, this, &SermonShelf::refresh);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_settle,
            qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_settle, qOverload<>(&QTimer::start));
    connect(&m_reading, &QFutureWatcher<QList<SermonSummary>>::finished, this,
            &SermonShelf::onRead);
    refresh();
}

void SermonShelf::setFolder(const QString &folder)
{
    if (folder == m_folder)
        return;
    m_folder = folder;
    // The list is cleared and changed is emitted at once, so views do not show the old folder's
    // sermons while the new one is read.
    m_sermons.clear();
    m_ready = false;
    // Nothing of the old folder is watched any more.
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    emit changed();
    refresh();
}

SermonShelf::~SermonShelf()
{
    // The reading holds no pointer to us, but its result has nowhere to go.
    m_reading.disconnect(this);
    // Waiting keeps the worker from outliving the shelf; QtConcurrent::run passed readFolder its
    // folder and known summaries as copies.
    m_reading.waitForFinished();
}

void SermonShelf::refresh()
{
    // Only one reading runs at a time. A later request sets m_readAgain, and onRead starts it when
    // the current reading ends.
    if (m_reading.isRunning()) {
        m_readAgain = true;
        return;
    }
    // Keying the current summaries by path lets the worker skip every file whose modification time
    // has not changed.
    QHash<QString, SermonSummary> known;
    for (const SermonSummary &sermon : std::as_const(m_sermons))
        known.insert(sermon.path, sermon);
    // The folder is remembered so that onRead can tell whether the result still belongs to
    // m_folder.
    m_readingFolder = m_folder;
    m_reading.setFuture(QtConcurrent::run(readFolder, m_folder, known));
}

void SermonShelf::onRead()
{
    if (m_readingFolder != m_folder) {
        // Read from a folder left meanwhile.
        m_readAgain = false;
        // The pending request is dropped because this refresh already reads the current folder.
        refresh();
        return;
    }
    m_sermons = m_reading.result();
    m_ready = true;
    // Every folder is watched for files coming and going, every sermon for changes in place.
    if (!m_watcher->directories().isEmpty())
        m_watcher->removePaths(m_watcher->directories());
    if (!m_watcher->files().isEmpty())
        m_watcher->removePaths(m_watcher->files());
    // A folder that does not exist is not watched; it is then read again only through refresh or
    // setFolder.
    if (QFileInfo::exists(m_folder))
        m_watcher->addPaths(foldersUnder(m_folder));
    QStringList files;
    for (const SermonSummary &sermon : std::as_const(m_sermons))
        files << sermon.path;
    if (!files.isEmpty())
        m_watcher->addPaths(files);
    emit changed();
    // A change that came in during the reading is read now, with the fresh list as the known
    // summaries.
    if (m_readAgain) {
        m_readAgain = false;
        refresh();
    }
}

QList<SermonSummary> SermonShelf::touching(int book, int chapter) const
{
    QList<SermonSummary> out;
    for (const SermonSummary &sermon : m_sermons) {
        // The result keeps the order of m_sermons, so the newest sermons come first.
        if (sermon.chapters.contains(qMakePair(book, chapter)))
            out.append(sermon);
    }
    return out;
}

std::optional<SermonSummary> SermonShelf::readSummary(const QString &path)
{
    const QFileInfo file(path);
    SermonSummary summary;
    summary.path = file.filePath();
    summary.lastChanged = file.lastModified();
    QTextDocument document;
    if (SermonFiles::formatForPath(path) == SermonFiles::Format::OpenDocument) {
        std::optional<SermonFiles::Metadata> record;
        // An OpenDocument file that cannot be read gives nothing. A file without the record keeps
        // empty fields and an invalid date, and its title then comes from the file name.
        if (!OdtFile::read(path, &document, &record))
            return std::nullopt;
        if (record) {
            summary.title = record->title.trimmed();
            summary.subject = record->subject.trimmed();
            summary.passage = record->passage.trimmed();
            summary.date = record->date;
        }
    } else {
        QFile html(path);
        // Every file that is not OpenDocument is read as UTF-8 HTML, and one larger than 32 MiB is
        // refused.
        if (!html.open(QIODevice::ReadOnly) || html.size() > kMaxPlainBytes)
            return std::nullopt;
        document.setHtml(QString::fromUtf8(html.readAll()));
    }
    // A name given here marks the file as a conflict copy; the fallback title and versionOf are
    // then taken from that name rather than the copy's own.
    const QString original = SyncConflicts::originalName(file.fileName());
    if (summary.title.isEmpty())
        summary.title = SermonFiles::titleFromFileName(original.isEmpty() ? path : original);
    if (!original.isEmpty()) {
        summary.versionOf = file.dir().filePath(original);
        summary.title = QString::fromUtf16(kOtherVersion)
                            .arg(summary.title,
                                 QLocale::c().toString(summary.lastChanged.date(),
                                                       QString::fromUtf16(kVersionDateFormat)));
    }
    summary.text = document.toPlainText();
    // The newline keeps a reference from running across the join: a passage "John 3" directly
    // followed by text starting "16" would otherwise read as chapter 316.
    summary.chapters = chaptersIn(summary.passage + QLatin1Char('\n') + summary.text);
    return summary;
}

QList<QPair<int, int>> SermonShelf::chaptersIn(const QString &text)
{
    QList<QPair<int, int>> chapters;
    QRegularExpressionMatchIterator it = References::dictionaryPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const int book = References::bookNumberInText(match.captured(1), match.captured(2));
        // A chapter capture that is not a number gives 0; that match is skipped, as is one whose
        // book is not recognised.
        const int chapter = match.captured(3).toInt();
        if (book > 0 && chapter > 0 && !chapters.contains(qMakePair(book, chapter)))
            chapters.append(qMakePair(book, chapter));
    }
    return chapters;
}

bool SermonShelf::matches(const SermonSummary &sermon, const QString &passage, const QString &words)
{
    const QString wanted = passage.simplified();
    if (!wanted.isEmpty()) {
        const References::Reference reference = References::parse(wanted);
        // A full reference gives book and chapter; otherwise the filter is tried as a bare book
        // name. "John" then touches any chapter of John, while "John 3" touches only chapter 3.
        const int book = reference.isValid() ? reference.book : References::bookNumber(wanted);
        bool touches = false;
        if (book > 0) {
            for (const auto &[b, c] : sermon.chapters)
                touches =
                    touches || (b == book && (!reference.isValid() || c == reference.chapter));
        } else {
            // When the filter is neither a reference nor a book, it is searched for in the passage
            // field, ignoring case.
            touches = sermon.passage.contains(wanted, Qt::CaseInsensitive);
        }
        if (!touches)
            return false;
    }
    const QString haystack = sermon.title + QLatin1Char('\n') + sermon.subject + QLatin1Char('\n')
        + sermon.passage + QLatin1Char('\n') + sermon.text;
    // Words are split on single spaces with empty parts dropped, so an empty or all-space string
    // gives no words and all_of returns true.
    const QStringList all = words.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return std::all_of(all.cbegin(), all.cend(), [&haystack](const QString &word) {
        return haystack.contains(word, Qt::CaseInsensitive);
    });
}
