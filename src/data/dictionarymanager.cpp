#include "data/dictionarymanager.h"

#include "data/datafolder.h"
#include "data/dictionarycache.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>

namespace {

// Edits (insert, delete, replace, swap of two neighbours) that turn a into b, or limit + 1
// when more are needed.
int editDistance(const QString &a, const QString &b, int limit)
{
    if (std::abs(a.size() - b.size()) > limit)
        return limit + 1;
    QList<int> beforePrevious(b.size() + 1);
    QList<int> previous(b.size() + 1);
    QList<int> current(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        previous[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        current[0] = int(i);
        int rowBest = current[0];
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int replace = previous[j - 1] + (a.at(i - 1) == b.at(j - 1) ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
            if (i > 1 && j > 1 && a.at(i - 1) == b.at(j - 2) && a.at(i - 2) == b.at(j - 1))
                current[j] = std::min(current[j], beforePrevious[j - 2] + 1);
            rowBest = std::min(rowBest, current[j]);
        }
        if (rowBest > limit)
            return limit + 1;
        std::swap(beforePrevious, previous);
        std::swap(previous, current);
    }
    return std::min(previous[b.size()], limit + 1);
}

// Whether word stands in text as a whole word or the start of one.
bool holdsWord(const QString &text, const QString &word)
{
    for (qsizetype at = text.indexOf(word); at >= 0; at = text.indexOf(word, at + 1)) {
        if (at == 0 || !text.at(at - 1).isLetterOrNumber())
            return true;
    }
    return false;
}

} // namespace

DictionaryManager::DictionaryManager(QObject *parent) : QObject(parent)
{
    m_background.setMaxThreadCount(1);
    // The quit does not wait for files nobody will read in this run.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DictionaryManager::stopBackgroundWork);
}

DictionaryManager::~DictionaryManager()
{
    stopBackgroundWork();
}

DictionaryManager *DictionaryManager::instance()
{
    static DictionaryManager manager;
    static const bool configured = (manager.m_useDefaultCache = true);
    Q_UNUSED(configured);
    return &manager;
}

void DictionaryManager::setCacheFolder(const QString &folder)
{
    m_cacheFolder = folder;
    m_useDefaultCache = false;
}

QString DictionaryManager::cacheFolder() const
{
    // Looked up late: the cache location depends on the application's name.
    return m_useDefaultCache ? DictionaryCache::defaultFolder() : m_cacheFolder;
}

QString DictionaryManager::dictionaryNameForFile(const QString &fileName)
{
    const QString base = QFileInfo(fileName).baseName();
    if (base.contains(QLatin1String("EASTON")))
        return QStringLiteral("Easton");
    if (base.contains(QLatin1String("TCT")))
        return QStringLiteral("Thompson Chain");
    return base;
}

void DictionaryManager::scanDictionaries(const QString &path)
{
    // A later scan (books added while the program runs) only adds: dictionaries registered
    // before, loaded and pointed to by open views, stay as they are.
    const QList<QString> known = m_dictionaries.keys();
    const QSet<QString> registered(known.cbegin(), known.cend());

    for (const QString &folder : dataFolders(path)) {
        qDebug() << "Loading dictionaries from:" << folder;

        const QFileInfoList files =
            QDir(folder).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::NoSort);
        for (const QFileInfo &file : files) {
            Dictionary dictionary;
            dictionary.name = dictionaryNameForFile(file.fileName());
            if (registered.contains(dictionary.name))
                continue;
            dictionary.filePath = file.absoluteFilePath();
            m_dictionaries.insert(dictionary.name, dictionary);
        }
    }
    if (m_dictionaries.size() != registered.size())
        emit dictionariesChanged();
}

QList<QString> DictionaryManager::getDictionaryNames() const
{
    return m_dictionaries.keys();
}

Dictionary *DictionaryManager::getDictionary(const QString &name)
{
    auto it = m_dictionaries.find(name);
    if (it == m_dictionaries.end())
        return nullptr;
    if (!it->loaded)
        loadFromFile(*it);
    return &it.value();
}

void DictionaryManager::preloadDictionary(const QString &name)
{
    // With its cache entry made, a dictionary maps in a moment when first used; a file not
    // yet parsed is parsed into the cache in the background. A dictionary used before that
    // is done is parsed on the spot, as without a cache.
    auto it = m_dictionaries.find(name);
    if (it == m_dictionaries.end() || it->loaded)
        return;
    const QString cache = cacheFolder();
    if (cache.isEmpty()) {
        loadFromFile(*it);
        return;
    }
    const QString path = it->filePath;
    std::function<void()> task = [path, cache, cancel = m_cancel] {
        if (*cancel)
            return;
        const CacheFileStamp stamp = CacheFileStamp::of(path);
        if (DictionaryCache::isCurrent(cache, stamp))
            return;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        Dictionary parsed;
        if (parseEntries(file.readAll(), parsed.entries, false, &parsed.aliases, cancel.get())
                .isEmpty()
            && !*cancel)
            DictionaryCache::save(cache, stamp, parsed);
    };
    // Behind the window: nothing starts before the window has been shown.
    if (m_backgroundStarted)
        m_background.start(std::move(task));
    else
        m_queued.append(std::move(task));
}

void DictionaryManager::startBackgroundWork()
{
    m_backgroundStarted = true;
    for (std::function<void()> &task : m_queued)
        m_background.start(std::move(task));
    m_queued.clear();
}

void DictionaryManager::stopBackgroundWork()
{
    m_queued.clear();
    *m_cancel = true;
    m_background.clear();
    m_background.waitForDone();
}

QString DictionaryManager::parseEntries(const QByteArray &data,
                                        QMap<QString, DictionaryItem> &entries, bool yieldToEvents,
                                        QHash<QString, QString> *aliases,
                                        const std::atomic<bool> *cancel)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd() && !xml.hasError() && !(cancel && *cancel)) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"item")
            continue;

        QString title;
        QString description;
        QStringList keys;
        while (!xml.atEnd() && !xml.hasError()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == u"item")
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"title") {
                title = xml.readElementText();
            } else if (xml.name() == u"key") {
                keys << xml.readElementText().simplified().toLower();
            } else if (xml.name() == u"description") {
                // Nested markup is dropped but its text kept, up to our own end tag.
                int depth = 1;
                while (depth > 0 && !xml.atEnd() && !xml.hasError()) {
                    switch (xml.readNext()) {
                    case QXmlStreamReader::StartElement:
                        ++depth;
                        break;
                    case QXmlStreamReader::EndElement:
                        --depth;
                        break;
                    case QXmlStreamReader::Characters:
                        description += xml.text();
                        break;
                    default:
                        break;
                    }
                }
            }
        }

        if (!title.isEmpty()) {
            entries.insert(title.toLower(), DictionaryItem {title, description.trimmed()});
            // The first entry to claim a name keeps it ("a" is alpha, not every later "a").
            for (const QString &key : std::as_const(keys)) {
                if (aliases && !key.isEmpty() && !aliases->contains(key))
                    aliases->insert(key, title.toLower());
            }
        }
        if (yieldToEvents && entries.size() % 100 == 0)
            QCoreApplication::processEvents();
    }

    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        return QStringLiteral("Dictionary XML Error: %1 at line %2 column %3")
            .arg(xml.errorString(), QString::number(xml.lineNumber()),
                 QString::number(xml.columnNumber()));
    }
    return QString();
}

void DictionaryManager::loadFromFile(Dictionary &dictionary)
{
    // Loading yields to the event loop; a lookup arriving meanwhile must not restart it.
    static QString loading;
    if (loading == dictionary.filePath)
        return;
    QFile file(dictionary.filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;

    // Taken before the parse: a file changed while it is read gets a new stamp next time.
    const QString cache = cacheFolder();
    const CacheFileStamp stamp =
        cache.isEmpty() ? CacheFileStamp() : CacheFileStamp::of(dictionary.filePath);
    if (DictionaryCache::load(cache, stamp, dictionary)) {
        dictionary.loaded = true;
        return;
    }

    loading = dictionary.filePath;
    const QByteArray data = file.readAll();
    file.close();

    dictionary.entries.clear();
    dictionary.aliases.clear();
    dictionary.storage.reset();
    const QString error = parseEntries(
        data, dictionary.entries, QCoreApplication::instance() != nullptr, &dictionary.aliases);
    if (!error.isEmpty()) {
        // Not cached: the broken file is read, and reported, on every start until it is fixed.
        qDebug().noquote() << error << "in" << dictionary.filePath;
    } else if (DictionaryCache::save(cache, stamp, dictionary)) {
        // The mapped entry holds the same entries with the texts in the file's pages instead
        // of the heap.
        Dictionary mapped;
        if (DictionaryCache::load(cache, stamp, mapped)) {
            dictionary.entries = std::move(mapped.entries);
            dictionary.aliases = std::move(mapped.aliases);
            dictionary.storage = std::move(mapped.storage);
        }
    }
    dictionary.loaded = true;
    loading.clear();
}

QString DictionaryManager::lookup(const QString &term)
{
    const QString key = term.toLower();
    for (auto it = m_dictionaries.begin(); it != m_dictionaries.end(); ++it) {
        if (!it->loaded)
            loadFromFile(*it);
        const auto entry = it->entries.constFind(key);
        if (entry != it->entries.cend())
            return entry->description;
    }
    // Only when no dictionary has the title: "aaron" is Nave's article before Strong's word.
    const QString name = term.simplified().toLower();
    for (const Dictionary &dictionary : std::as_const(m_dictionaries)) {
        const QString title = dictionary.aliases.value(name);
        if (!title.isEmpty())
            return dictionary.entries.value(title).description;
    }
    return QString();
}

QStringList DictionaryManager::closestTitles(const QString &term, int limit)
{
    const QString wanted = term.simplified().toLower();
    // One letter would start too many titles to be of use.
    if (wanted.size() < 2 || limit <= 0)
        return {};
    // Short words are one letter away from too many others.
    const int spellingLimit = wanted.size() < 4 ? 0 : wanted.size() < 8 ? 1 : 2;

    struct Candidate
    {
        int kind; // 0 starts with the term, 1 holds it as a word, 2 spelt nearly like it
        int distance;
        QString title;
    };
    QMap<QString, Candidate> candidates; // one per title, ignoring case
    for (auto it = m_dictionaries.begin(); it != m_dictionaries.end(); ++it) {
        if (!it->loaded)
            loadFromFile(*it);
        for (auto entry = it->entries.cbegin(); entry != it->entries.cend(); ++entry) {
            const QString title = entry.key().simplified();
            Candidate candidate {-1, 0, entry->title.simplified()};
            if (title.startsWith(wanted)) {
                candidate.kind = 0;
                candidate.distance = int(title.size() - wanted.size());
            } else if (holdsWord(title, wanted)) {
                candidate.kind = 1;
                candidate.distance = int(title.size());
            } else if (spellingLimit > 0) {
                const int distance = editDistance(title, wanted, spellingLimit);
                if (distance <= spellingLimit)
                    candidate = Candidate {2, distance, candidate.title};
            }
            if (candidate.kind >= 0 && !candidates.contains(title))
                candidates.insert(title, candidate);
        }
    }

    QList<Candidate> ranked = candidates.values();
    // A misspelling is only guessed at when the term stands in no title.
    const bool standsInTitles =
        std::any_of(ranked.cbegin(), ranked.cend(), [](const Candidate &c) { return c.kind < 2; });
    if (standsInTitles) {
        ranked.erase(std::remove_if(ranked.begin(), ranked.end(),
                                    [](const Candidate &c) { return c.kind == 2; }),
                     ranked.end());
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Candidate &a, const Candidate &b) {
        return a.kind != b.kind ? a.kind < b.kind : a.distance < b.distance;
    });
    QStringList titles;
    for (const Candidate &candidate : ranked) {
        if (titles.size() == limit)
            break;
        titles << candidate.title;
    }
    return titles;
}
