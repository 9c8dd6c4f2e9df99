/*
 * Registers the commentary XML files found in the data folders under a display name and loads each
 * one only when it is first needed. Loading either happens on the calling thread through
 * getCommentary, yielding to the event loop, or on a worker thread that fills a private copy,
 * which the store then adopts on its own thread. Parsing leaves entries sorted by book, chapter,
 * verse and last verse, plus a chapters map from chapterKey to the range (first index, count) of
 * that chapter's entries. Both lookups rely on that map. m_syncLoading, m_loading and m_workers
 * track loads in progress, so a load is never started twice and no worker outlives the store.
 */
#include "data/commentarymanager.h"

#include "data/datafolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <QXmlStreamReader>

#include <memory>

#include <algorithm>

namespace {

// Book 43, chapter 3 gives 43003; entryFor, chapterEntries and the range building in parseEntries
// must all use this same key.
int chapterKey(int book, int chapter)
{
    return book * 1000 + chapter;
}

// A non-negative number attribute; -1 when missing or not a number.
int number(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    // A missing attribute fails toInt just as text does, so both give -1, and so does any negative
    // value.
    bool ok = false;
    const int value = attributes.value(name).toInt(&ok);
    return ok && value >= 0 ? value : -1;
}

} // namespace

// Within the chapter's range, entries are sorted by verse and then by lastVerse. upper_bound stops
// at the first entry starting after the verse, and the walk back returns the latest-starting entry
// that still covers it.
const CommentaryEntry *Commentary::entryFor(int book, int chapter, int verse) const
{
    const auto range = chapters.constFind(chapterKey(book, chapter));
    if (range == chapters.cend())
        return nullptr;
    const auto first = entries.cbegin() + range->first;
    const auto end = first + range->second;
    // The entries starting at or before the verse; the nearest one that reaches it wins.
    auto it = std::upper_bound(first, end, verse,
                               [](int v, const CommentaryEntry &entry) { return v < entry.verse; });
    // Example: entries 1-3, 4-6 and 4-10 with verse 8: upper_bound lands past 4-10, which covers 8
    // and wins. With verse 7 and only 1-3 and 4-6, neither covers it, so the result is null.
    while (it != first) {
        --it;
        if (it->lastVerse >= verse)
            return &*it;
    }
    return nullptr;
}

// The pointers point into commentary.entries, so they stop being valid once parseEntries or
// adoptLoaded rebuilds that list.
QList<const CommentaryEntry *> Commentary::chapterEntries(int book, int chapter) const
{
    QList<const CommentaryEntry *> result;
    const auto range = chapters.constFind(chapterKey(book, chapter));
    if (range == chapters.cend())
        return result;
    for (int i = range->first; i < range->first + range->second; ++i)
        result.append(&entries.at(i));
    return result;
}

// A function-local static, so its destructor runs at process exit and waits for any worker still
// reading.
CommentaryManager *CommentaryManager::instance()
{
    static CommentaryManager manager;
    return &manager;
}

CommentaryManager::CommentaryManager(QObject *parent) : QObject(parent)
{ }

CommentaryManager::~CommentaryManager()
{
    // A worker still reading must not outlive the store (or the process's static data).
    for (const QPointer<QThread> &worker : std::as_const(m_workers)) {
        if (worker) {
            // The QPointer is null for a worker that finished and was already deleted through
            // deleteLater; only live workers are waited for and deleted here.
            worker->wait();
            delete worker.data();
        }
    }
}

// Uses the name attribute of the first start element, simplified. If that attribute is blank, the
// file cannot be opened or the XML fails before any element, the file's base name is used instead.
QString CommentaryManager::commentaryNameForFile(const QString &filePath)
{
    QFile file(filePath);
    if (file.open(QIODevice::ReadOnly)) {
        // Only the root element is read; the entries wait for loading.
        QXmlStreamReader xml(&file);
        while (!xml.atEnd() && !xml.hasError()) {
            if (xml.readNext() == QXmlStreamReader::StartElement) {
                const QString name =
                    xml.attributes().value(QLatin1String("name")).toString().simplified();
                if (!name.isEmpty())
                    return name;
                break;
            }
        }
    }
    return QFileInfo(filePath).baseName();
}

// Remembers the folder for rescanCommentaries. It registers files only: no entries are parsed
// here.
void CommentaryManager::scanCommentaries(const QString &folderName)
{
    m_folderName = folderName;
    // A later scan (books added while the program runs) only adds new files.
    QSet<QString> registered;
    for (const Commentary &commentary : std::as_const(m_commentaries))
        registered.insert(commentary.filePath);

    bool added = false;
    for (const QString &folder : dataFolders(folderName)) {
        qDebug() << "Loading commentaries from:" << folder;

        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
        for (const QFileInfo &file : files) {
            if (registered.contains(file.absoluteFilePath()))
                continue;
            Commentary commentary;
            commentary.name = commentaryNameForFile(file.absoluteFilePath());
            // Two files of one module (a copy kept aside) must not hide each other.
            if (m_commentaries.contains(commentary.name))
                commentary.name += QStringLiteral(" (%1)").arg(file.baseName());
            if (m_commentaries.contains(commentary.name))
                continue;
            commentary.filePath = file.absoluteFilePath();
            m_commentaries.insert(commentary.name, commentary);
            added = true;
        }
    }
    // Emits only when a new file was registered, so a rescan that finds nothing new stays silent.
    if (added)
        emit commentariesChanged();
}

void CommentaryManager::rescanCommentaries()
{
    scanCommentaries(m_folderName);
}

QStringList CommentaryManager::getCommentaryNames() const
{
    return m_commentaries.keys();
}

// The returned pointer points into the store. It can still be unloaded when loadFromFile returns
// early because a load of the same file is already in progress further up the stack.
Commentary *CommentaryManager::getCommentary(const QString &name)
{
    auto it = m_commentaries.find(name);
    if (it == m_commentaries.end())
        return nullptr;
    if (!it->loaded)
        loadFromFile(*it);
    return &it.value();
}

void CommentaryManager::preloadCommentary(const QString &name)
{
    getCommentary(name);
}

const Commentary *CommentaryManager::findCommentary(const QString &name) const
{
    const auto it = m_commentaries.constFind(name);
    return it == m_commentaries.cend() ? nullptr : &it.value();
}

bool CommentaryManager::isLoaded(const QString &name) const
{
    const Commentary *commentary = findCommentary(name);
    return commentary && commentary->loaded;
}

void CommentaryManager::loadInBackground(const QString &name)
{
    // Does nothing for an unknown name, a loaded commentary or one already loading in the
    // background.
    const Commentary *registered = findCommentary(name);
    if (!registered || registered->loaded || m_loading.contains(name))
        return;
    // The worker fills a copy of its own; the store takes it over on this thread.
    auto result = std::make_shared<Commentary>(*registered);
    // The worker gets the shared copy and passes false for yielding, so processEvents is never
    // called off the main thread. The shared_ptr keeps the copy alive until the finished handler
    // has moved it out.
    QThread *worker = QThread::create([result] { readFile(*result, false); });
    m_loading.insert(name);
    m_workers.append(worker);
    // With this as the context object, the handler runs on the store's thread, so m_workers,
    // m_loading and m_commentaries are only touched there. commentaryLoaded is emitted even when
    // adoptLoaded kept the existing record.
    connect(worker, &QThread::finished, this, [this, worker, result, name] {
        m_workers.removeAll(worker);
        worker->deleteLater();
        m_loading.remove(name);
        adoptLoaded(name, std::move(*result));
        emit commentaryLoaded(name);
    });
    worker->start(QThread::LowPriority);
}

void CommentaryManager::adoptLoaded(const QString &name, Commentary &&loaded)
{
    auto it = m_commentaries.find(name);
    // Loaded on this thread meanwhile, or another file registered under the name: keep it.
    if (it == m_commentaries.end() || it->loaded || it->filePath != loaded.filePath
        || m_syncLoading == loaded.filePath)
        return;
    *it = std::move(loaded);
}

QString CommentaryManager::commentaryToOpen() const
{
    return commentaryToOpen(m_remembered, getCommentaryNames());
}

// Falls back to the first installed name; with none installed, value(0) gives an empty string.
QString CommentaryManager::commentaryToOpen(const QString &remembered, const QStringList &installed)
{
    if (!remembered.isEmpty() && installed.contains(remembered))
        return remembered;
    return installed.value(0);
}

const CommentaryEntry *CommentaryManager::entryFor(const QString &name, int book, int chapter,
                                                   int verse)
{
    const Commentary *commentary = getCommentary(name);
    return commentary ? commentary->entryFor(book, chapter, verse) : nullptr;
}

QList<const CommentaryEntry *> CommentaryManager::chapterEntries(const QString &name, int book,
                                                                 int chapter)
{
    const Commentary *commentary = getCommentary(name);
    return commentary ? commentary->chapterEntries(book, chapter)
                      : QList<const CommentaryEntry *>();
}

// Clears any earlier result first. A cancel flag set from another thread stops the loop before the
// next token, keeping the entries read so far.
QString CommentaryManager::parseEntries(const QByteArray &data, Commentary &commentary,
                                        bool yieldToEvents, const std::atomic<bool> *cancel)
{
    commentary.entries.clear();
    commentary.chapters.clear();
    QString error;
    QXmlStreamReader xml(data);
    bool rootSeen = false;
    qsizetype textSinceYield = 0;
    while (!xml.atEnd() && !xml.hasError() && !(cancel && *cancel)) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (!rootSeen) {
            rootSeen = true;
            if (xml.name() != u"commentary") {
                error = QStringLiteral("not a commentary file (its root element is <%1>)")
                            .arg(xml.name().toString());
                break;
            }
            commentary.module = xml.attributes().value(QLatin1String("module")).toString();
            continue;
        }
        if (xml.name() != u"entry")
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        CommentaryEntry entry;
        entry.book = number(attributes, QLatin1String("book"));
        entry.chapter = number(attributes, QLatin1String("chapter"));
        entry.verse = number(attributes, QLatin1String("verse"));
        // A "to" that is present but not a number gives -1, and the qMax below raises it to the
        // verse. Likewise, verse 5 with to 3 becomes 5-5.
        entry.lastVerse = attributes.hasAttribute(QLatin1String("to"))
            ? number(attributes, QLatin1String("to"))
            : entry.verse;
        entry.heading = attributes.value(QLatin1String("heading")).toString();
        entry.html = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        if (xml.hasError())
            break;
        // An entry that names no place in the 66 books cannot be shown anywhere.
        if (entry.book < 1 || entry.book > 66 || entry.chapter < 0 || entry.verse < 0
            || entry.html.isEmpty())
            continue;
        entry.lastVerse = qMax(entry.lastVerse, entry.verse);
        textSinceYield += entry.html.size();
        commentary.entries.append(entry);
        // Some commentaries have few but very long entries (a whole psalm in one).
        if (yieldToEvents
            && (commentary.entries.size() % 100 == 0 || textSinceYield > 500 * 1000)) {
            QCoreApplication::processEvents();
            textSinceYield = 0;
        }
    }
    // A premature end before any root element means the data held no element at all. That case
    // falls through to "the file is empty" rather than a line and column.
    if (error.isEmpty() && xml.hasError()
        && !(xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && !rootSeen)) {
        error = QStringLiteral("%1 at line %2 column %3")
                    .arg(xml.errorString(), QString::number(xml.lineNumber()),
                         QString::number(xml.columnNumber()));
    } else if (error.isEmpty() && !rootSeen) {
        error = QStringLiteral("the file is empty");
    }

    // Files are written in order, but a hand-edited one need not be.
    std::stable_sort(commentary.entries.begin(), commentary.entries.end(),
                     [](const CommentaryEntry &a, const CommentaryEntry &b) {
                         if (a.book != b.book)
                             return a.book < b.book;
                         if (a.chapter != b.chapter)
                             return a.chapter < b.chapter;
                         if (a.verse != b.verse)
                             return a.verse < b.verse;
                         return a.lastVerse < b.lastVerse;
                     });
    // Example: sorted entries for chapter 1 at indexes 0-2 and chapter 2 at 3-4 give ranges (0, 3)
    // and (3, 2).
    for (int i = 0; i < commentary.entries.size(); ++i) {
        const CommentaryEntry &entry = commentary.entries.at(i);
        auto &range = commentary.chapters[chapterKey(entry.book, entry.chapter)];
        if (range.second == 0)
            range.first = i;
        ++range.second;
    }
    return error;
}

void CommentaryManager::readFile(Commentary &commentary, bool yieldToEvents,
                                 const std::atomic<bool> *cancel)
{
    QFile file(commentary.filePath);
    // On an open failure, loaded stays false, so the next getCommentary tries the file again.
    if (!file.open(QIODevice::ReadOnly)) {
        commentary.error = file.errorString();
        return;
    }
    const QByteArray data = file.readAll();
    file.close();

    commentary.error = parseEntries(data, commentary, yieldToEvents, cancel);
    if (!commentary.error.isEmpty())
        qWarning().noquote() << "Commentary XML Error:" << commentary.error << "in"
                             << commentary.filePath;
    // Set even after a parse error, so a broken file is not re-read on every lookup; entries
    // parsed before the error stay usable.
    commentary.loaded = true;
}

void CommentaryManager::loadFromFile(Commentary &commentary)
{
    // Loading yields to the event loop; a lookup arriving meanwhile must not restart it.
    if (m_syncLoading == commentary.filePath)
        return;
    m_syncLoading = commentary.filePath;
    // Yielding is only possible when an application object exists.
    readFile(commentary, QCoreApplication::instance() != nullptr);
    m_syncLoading.clear();
    if (commentary.loaded)
        emit commentaryLoaded(commentary.name);
}
