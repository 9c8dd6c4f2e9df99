#include "data/preferences.h"

#include "platform/secretstore.h"

#include <QSettings>

namespace {

const char kGroup[] = "Workspace";
const char kRetiredModel[] = "llama-3.1-70b-versatile";

} // namespace

QString Preferences::preferredTranslation(const QStringList &installed)
{
    const QString preferred = QStringLiteral("English Standard Version");
    if (installed.contains(preferred))
        return preferred;
    return installed.isEmpty() ? QString() : installed.first();
}

QString Preferences::quotationTranslationIn(const QStringList &installed) const
{
    if (!quotationTranslation.isEmpty() && installed.contains(quotationTranslation))
        return quotationTranslation;
    return preferredTranslation(installed);
}

bool Preferences::operator==(const Preferences &other) const
{
    return fontFamily == other.fontFamily && fontSize == other.fontSize
        && aiFontSize == other.aiFontSize && aiMaxTokens == other.aiMaxTokens
        && lowRam == other.lowRam && aiMode == other.aiMode && apiKey == other.apiKey
        && onlineModel == other.onlineModel && quotationTranslation == other.quotationTranslation;
}

Preferences Preferences::load(QSettings &settings)
{
    const Preferences defaults;
    Preferences p;
    settings.beginGroup(QLatin1String(kGroup));
    p.fontSize = settings.value(QStringLiteral("fontSize"), defaults.fontSize).toInt();
    p.aiFontSize = settings.value(QStringLiteral("aiFontSize"), defaults.aiFontSize).toInt();
    p.aiMaxTokens = settings.value(QStringLiteral("aiMaxTokens"), defaults.aiMaxTokens).toInt();
    p.aiMode = settings.value(QStringLiteral("aiMode"), 0).toInt() == int(AiMode::Online)
        ? AiMode::Online
        : AiMode::Local;
    p.onlineModel = settings.value(QStringLiteral("onlineModel"), defaults.onlineModel).toString();
    if (p.onlineModel == QLatin1String(kRetiredModel))
        p.onlineModel = defaults.onlineModel;
    p.fontFamily = settings.value(QStringLiteral("fontFamily"), defaults.fontFamily).toString();
    p.quotationTranslation = settings.value(QStringLiteral("quotationTranslation")).toString();
    settings.endGroup();
    return p;
}

void Preferences::save(QSettings &settings) const
{
    settings.beginGroup(QLatin1String(kGroup));
    settings.setValue(QStringLiteral("fontSize"), fontSize);
    settings.setValue(QStringLiteral("aiFontSize"), aiFontSize);
    settings.setValue(QStringLiteral("aiMaxTokens"), aiMaxTokens);
    settings.setValue(QStringLiteral("aiMode"), int(aiMode));
    settings.setValue(QStringLiteral("onlineModel"), onlineModel);
    settings.setValue(QStringLiteral("fontFamily"), fontFamily);
    settings.setValue(QStringLiteral("quotationTranslation"), quotationTranslation);
    settings.endGroup();
}

QString Preferences::loadApiKey(QSettings &settings, SecretStore &secrets)
{
    const SecretStore::ReadResult stored = secrets.read(SecretStore::apiKeyName());
    QString key = stored.status == SecretStore::Status::Ok ? stored.secret : QString();

    settings.beginGroup(QLatin1String(kGroup));
    const QString legacyName = QStringLiteral("apiKey");
    if (settings.contains(legacyName)) {
        const QString legacy = settings.value(legacyName).toString();
        if (key.isEmpty())
            key = legacy;
        if (legacy.isEmpty() || key != legacy
            || secrets.write(SecretStore::apiKeyName(), legacy) == SecretStore::Status::Ok)
            settings.remove(legacyName);
    }
    settings.endGroup();
    return key;
}

bool Preferences::storeApiKey(SecretStore &secrets, const QString &apiKey)
{
    const SecretStore::Status status = apiKey.isEmpty()
        ? secrets.remove(SecretStore::apiKeyName())
        : secrets.write(SecretStore::apiKeyName(), apiKey);
    return status == SecretStore::Status::Ok;
}
