#include "data/dictionarymanager.h"

#include "data/datafolder.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

DictionaryManager *DictionaryManager::instance()
{
    static DictionaryManager manager;
    return &manager;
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
    const QString folder = resolveDataFolder(path);
    qDebug() << "Loading dictionaries from:" << folder;

    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.xml")}, QDir::Files, QDir::NoSort);
    for (const QFileInfo &file : files) {
        Dictionary dictionary;
        dictionary.name = dictionaryNameForFile(file.fileName());
        dictionary.filePath = file.absoluteFilePath();
        m_dictionaries.insert(dictionary.name, dictionary);
    }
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
    getDictionary(name);
}

QString DictionaryManager::parseEntries(const QByteArray &data,
                                        QMap<QString, DictionaryItem> &entries, bool yieldToEvents)
{
    QXmlStreamReader xml(data);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"item")
            continue;

        QString title;
        QString description;
        while (!xml.atEnd() && !xml.hasError()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::EndElement && xml.name() == u"item")
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == u"title") {
                title = xml.readElementText();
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

        if (!title.isEmpty())
            entries.insert(title.toLower(), DictionaryItem {title, description.trimmed()});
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
    loading = dictionary.filePath;
    const QByteArray data = file.readAll();
    file.close();

    dictionary.entries.clear();
    const QString error =
        parseEntries(data, dictionary.entries, QCoreApplication::instance() != nullptr);
    if (!error.isEmpty())
        qDebug().noquote() << error << "in" << dictionary.filePath;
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
    return QString();
}
