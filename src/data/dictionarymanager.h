#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

struct DictionaryItem
{
    QString title;
    QString description;
};

struct Dictionary
{
    QString name;
    QString filePath;
    QMap<QString, DictionaryItem> entries; // key: title in lower case
    // Further names an entry is found by (a lexicon's "26" or "agape" for G26), in lower
    // case, to the entry's key.
    QHash<QString, QString> aliases;
    bool loaded = false;
    // When the entries came from the parsed-dictionary cache, their texts point into this
    // read-only mapping of the cache file; every copy of the dictionary keeps it alive.
    std::shared_ptr<const void> storage;
};

// Process-wide store of the Bible dictionaries found in the "dict" folder. Pickers listen to
// dictionariesChanged.
class DictionaryManager : public QObject
{
    Q_OBJECT

public:
    static DictionaryManager *instance();

    // Tests get a store of their own so that registrations never leak between cases.
    explicit DictionaryManager(QObject *parent = nullptr);
    ~DictionaryManager() override;

    // Where parsed dictionaries are kept so that later starts need not read the XML again;
    // empty turns the cache off. A store made by its constructor has no cache, instance()
    // uses DictionaryCache::defaultFolder() unless told otherwise.
    void setCacheFolder(const QString &folder);
    QString cacheFolder() const;

    // Registers the files of the folder not registered yet; dictionariesChanged follows when
    // there are new ones.
    void scanDictionaries(const QString &path);
    QList<QString> getDictionaryNames() const;
    Dictionary *getDictionary(const QString &name);
    // Readies a dictionary for its first use without holding up the window: with a current
    // cache entry nothing is read until it is used; a file not yet parsed is parsed into the
    // cache in the background.
    void preloadDictionary(const QString &name);
    // Lets the background parsing begin (once the window is up); until then it is queued.
    void startBackgroundWork();
    // Stops the background parsing and waits for the file in hand (quit, tests).
    void stopBackgroundWork();
    void loadFromFile(Dictionary &dictionary);
    QString lookup(const QString &term);
    // Titles close to a term that no dictionary holds, best first, at most limit of them:
    // titles that start with it ("Grace" -> "GRACE OF GOD"), then titles holding it as a
    // word; only when there are none, titles spelt nearly like it. Letter case and extra
    // blanks do not count.
    QStringList closestTitles(const QString &term, int limit = 8);

    // The display name a file registers under (EASTON.xml -> "Easton").
    static QString dictionaryNameForFile(const QString &fileName);
    // Reads dictionary XML into entries (and an item's <key> names into aliases when given);
    // returns the error line to log, or empty.
    // A set cancel stops the reading between items.
    static QString parseEntries(const QByteArray &data, QMap<QString, DictionaryItem> &entries,
                                bool yieldToEvents = false,
                                QHash<QString, QString> *aliases = nullptr,
                                const std::atomic<bool> *cancel = nullptr);

signals:
    // Dictionaries were registered; the names are read from getDictionaryNames().
    void dictionariesChanged();

private:
    QMap<QString, Dictionary> m_dictionaries;
    // Parsing into the cache behind the window, one file at a time.
    QThreadPool m_background;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    QList<std::function<void()>> m_queued;
    bool m_backgroundStarted = false;
    QString m_cacheFolder;
    bool m_useDefaultCache = false;
};
