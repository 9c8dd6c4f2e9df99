/*
 * Reads and writes the user's preferences through QSettings and keeps the two AI keys in the
 * secret store. It also derives translation short names, citations, zoom steps and zoomed sizes.
 * load() reads the whole "Workspace" group and then the "Pulpit" group. save() writes only part of
 * the workspace fields, and the reading zoom, Strong's numbers, shelf choice, notes folder and
 * pulpit layout each have their own writer, so an older copy saved later cannot overwrite them.
 * Numbers read from the file are clamped into range before use, and an API key still found in the
 * settings file is moved to the secret store on load.
 */
#include "data/preferences.h"

#include "platform/secretstore.h"

#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace {

// The group every writer below opens and closes itself, so callers need not enter it first.
const char kGroup[] = "Workspace";
// A stored online model equal to this one is replaced by the default model on load.
const char kRetiredModel[] = "llama-3.1-70b-versatile";
const char kReadingZoomKey[] = "readingZoom";
const char kStrongsNumbersKey[] = "showStrongsNumbers";
const char kUseShelfKey[] = "useShelf";
const char kNotesFolderKey[] = "notesFolder";

// The steps a web browser zooms by; 100 is the page as set.
constexpr int kZoomSteps[] = {50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};

// Translations whose usual abbreviation is not the initials of their words.
const struct
{
    // Matched against the simplified translation name, ignoring case.
    const char *name;
    // Returned as written; two entries may share one short name.
    const char *shortName;
} kKnownShortNames[] = {
    {"Amplified Bible", "AMP"},
    {"Amplified Bible, Classic Edition", "AMPC"},
    {"Darby Bible", "DBY"},
    {"GOD'S WORD Translation", "GW"},
    {"New American Standard Bible (1995 Update)", "NASB1995"},
    {"New International Reader's Version", "NIRV"},
    {"Tyndale Bible (1537)", "TYN"},
    {"World English Bible", "WEB"},
    {"World English Bible with Deuterocanon", "WEB"},
};

} // namespace

// Falls back to the first name in the order given, and to an empty string when nothing is
// installed.
QString Preferences::preferredTranslation(const QStringList &installed)
{
    const QString preferred = QStringLiteral("English Standard Version");
    if (installed.contains(preferred))
        return preferred;
    return installed.isEmpty() ? QString() : installed.first();
}

// A chosen translation that is no longer installed is not cleared, only passed over, so it is used
// again once installed.
QString Preferences::quotationTranslationIn(const QStringList &installed) const
{
    if (!quotationTranslation.isEmpty() && installed.contains(quotationTranslation))
        return quotationTranslation;
    return preferredTranslation(installed);
}

QString Preferences::translationShortName(const QString &translation)
{
    // simplified() trims and collapses whitespace, so a name with stray spaces still matches the
    // table and splits cleanly.
    const QString name = translation.simplified();
    for (const auto &known : kKnownShortNames) {
        if (name.compare(QLatin1String(known.name), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(known.shortName);
    }
    static const QRegularExpression wordBreak(QStringLiteral("[\\s\\-]+"));
    // Spaces and hyphens both split words: "Reina-Valera 1909" gives "Reina", "Valera", "1909".
    const QStringList words = name.split(wordBreak, Qt::SkipEmptyParts);
    if (words.size() <= 1)
        return name;
    QString initials;
    for (const QString &word : words) {
        // Words beginning in lower case add nothing, so "Bible in Basic English" gives "BBE";
        // SkipEmptyParts guarantees front() has a character.
        if (word.front().isDigit())
            initials += word; // an edition year tells editions apart
        else if (word.front().isUpper())
            initials += word.front();
    }
    // A name made only of lower-case words has no initials and keeps its whole name.
    return initials.isEmpty() ? name : initials;
}

QString Preferences::quotationCitation(const QString &reference, const QString &shortName)
{
    return shortName.isEmpty() ? reference : reference + QStringLiteral(", ") + shortName;
}

// A field added to the struct must also be added here, or a change to it alone will not count as a
// change.
bool Preferences::operator==(const Preferences &other) const
{
    return fontFamily == other.fontFamily && fontSize == other.fontSize
        && aiFontSize == other.aiFontSize && aiMaxTokens == other.aiMaxTokens
        && lowRam == other.lowRam && aiMode == other.aiMode && apiKey == other.apiKey
        && onlineModel == other.onlineModel && serverAddress == other.serverAddress
        && serverModel == other.serverModel && serverKey == other.serverKey
        && unencryptedServer == other.unencryptedServer && localModel == other.localModel
        && quotationTranslation == other.quotationTranslation
        && nameTranslationInQuotations == other.nameTranslationInQuotations
        && commentary == other.commentary && notesFolder == other.notesFolder
        && readingZoom == other.readingZoom && showStrongsNumbers == other.showStrongsNumbers
        && useShelf == other.useShelf && pulpit == other.pulpit;
}

// Only the two known numbers map to themselves; any other stored number, negative or hand-edited,
// becomes Local.
Preferences::AiMode Preferences::aiModeFromNumber(int number)
{
    switch (number) {
    case int(AiMode::Online):
        return AiMode::Online;
    case int(AiMode::OwnServer):
        return AiMode::OwnServer;
    default:
        return AiMode::Local;
    }
}

Preferences Preferences::load(QSettings &settings)
{
    // A default-constructed value supplies every fallback, so the defaults are written only once,
    // in the header.
    const Preferences defaults;
    Preferences p;
    settings.beginGroup(QLatin1String(kGroup));
    p.fontSize = settings.value(QStringLiteral("fontSize"), defaults.fontSize).toInt();
    p.aiFontSize = settings.value(QStringLiteral("aiFontSize"), defaults.aiFontSize).toInt();
    p.aiMaxTokens = settings.value(QStringLiteral("aiMaxTokens"), defaults.aiMaxTokens).toInt();
    // The fallback 0 is Local, the same as the struct's default.
    p.aiMode = aiModeFromNumber(settings.value(QStringLiteral("aiMode"), 0).toInt());
    p.onlineModel = settings.value(QStringLiteral("onlineModel"), defaults.onlineModel).toString();
    if (p.onlineModel == QLatin1String(kRetiredModel))
        p.onlineModel = defaults.onlineModel;
    p.fontFamily = settings.value(QStringLiteral("fontFamily"), defaults.fontFamily).toString();
    // A missing text key reads as an empty string, which the fields treat as "use the default".
    p.quotationTranslation = settings.value(QStringLiteral("quotationTranslation")).toString();
    p.nameTranslationInQuotations =
        settings.value(QStringLiteral("nameTranslationInQuotations"), false).toBool();
    p.serverAddress = settings.value(QStringLiteral("serverAddress")).toString();
    p.serverModel = settings.value(QStringLiteral("serverModel")).toString();
    p.unencryptedServer = settings.value(QStringLiteral("unencryptedServer")).toString();
    p.localModel = settings.value(QStringLiteral("localModel")).toString();
    p.commentary = settings.value(QStringLiteral("commentary")).toString();
    p.notesFolder = settings.value(QLatin1String(kNotesFolderKey)).toString();
    // toInt(&ok) tells a missing or non-numeric value from a stored 0; only a real number is
    // clamped, anything else takes 100.
    bool zoomRead = false;
    const int zoom = settings.value(QLatin1String(kReadingZoomKey)).toInt(&zoomRead);
    p.readingZoom = zoomRead ? boundedZoom(zoom) : defaults.readingZoom;
    p.showStrongsNumbers =
        settings.value(QLatin1String(kStrongsNumbersKey), defaults.showStrongsNumbers).toBool();
    p.useShelf = settings.value(QLatin1String(kUseShelfKey), defaults.useShelf).toBool();
    settings.endGroup();
    // Read after endGroup(), because beginGroup() nests and the pulpit group is not inside
    // "Workspace".
    p.pulpit = Pulpit::load(settings);
    return p;
}

// lowRam, both keys, the notes folder, reading zoom, Strong's numbers, shelf choice and pulpit
// options are not written here, so the file keeps whatever their own writers last stored.
void Preferences::save(QSettings &settings) const
{
    settings.beginGroup(QLatin1String(kGroup));
    settings.setValue(QStringLiteral("fontSize"), fontSize);
    settings.setValue(QStringLiteral("aiFontSize"), aiFontSize);
    settings.setValue(QStringLiteral("aiMaxTokens"), aiMaxTokens);
    // Stored as the enum's number and read back through aiModeFromNumber().
    settings.setValue(QStringLiteral("aiMode"), int(aiMode));
    settings.setValue(QStringLiteral("onlineModel"), onlineModel);
    settings.setValue(QStringLiteral("fontFamily"), fontFamily);
    settings.setValue(QStringLiteral("quotationTranslation"), quotationTranslation);
    settings.setValue(QStringLiteral("nameTranslationInQuotations"), nameTranslationInQuotations);
    settings.setValue(QStringLiteral("serverAddress"), serverAddress);
    settings.setValue(QStringLiteral("serverModel"), serverModel);
    settings.setValue(QStringLiteral("unencryptedServer"), unencryptedServer);
    settings.setValue(QStringLiteral("localModel"), localModel);
    settings.setValue(QStringLiteral("commentary"), commentary);
    settings.endGroup();
}

int Preferences::boundedZoom(int percent)
{
    // Keeps a zoom between 50 and 300: 20 becomes 50, 400 becomes 300.
    return std::clamp(percent, kMinReadingZoom, kMaxReadingZoom);
}

int Preferences::zoomedIn(int percent)
{
    // The first step above the bounded zoom: 100 gives 110, 105 gives 110, and 300 has none above,
    // so it stays 300.
    const int from = boundedZoom(percent);
    for (const int step : kZoomSteps) {
        if (step > from)
            return step;
    }
    return from;
}

int Preferences::zoomedOut(int percent)
{
    // Scans the steps from the top for the first one below: 100 gives 90, 95 gives 90, and 50
    // stays 50.
    const int from = boundedZoom(percent);
    for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it) {
        if (*it < from)
            return *it;
    }
    return from;
}

int Preferences::zoomedSize(int size, int percent)
{
    // Computed in 64 bits so a large size times 300 cannot overflow; adding 50 before dividing
    // rounds half up: size 18 at 110 gives (1980 + 50) / 100 = 20.
    const qint64 scaled = (qint64(size) * boundedZoom(percent) + 50) / 100;
    // The lower clamp keeps a size at least 1: size 0 at any zoom gives 1.
    return int(std::clamp<qint64>(scaled, 1, std::numeric_limits<int>::max()));
}

void Preferences::saveReadingZoom(QSettings &settings, int percent)
{
    settings.beginGroup(QLatin1String(kGroup));
    settings.setValue(QLatin1String(kReadingZoomKey), boundedZoom(percent));
    settings.endGroup();
}

void Preferences::saveShowStrongsNumbers(QSettings &settings, bool show)
{
    settings.beginGroup(QLatin1String(kGroup));
    settings.setValue(QLatin1String(kStrongsNumbersKey), show);
    settings.endGroup();
}

void Preferences::saveUseShelf(QSettings &settings, bool use)
{
    settings.beginGroup(QLatin1String(kGroup));
    settings.setValue(QLatin1String(kUseShelfKey), use);
    settings.endGroup();
}

void Preferences::saveNotesFolder(QSettings &settings, const QString &folder)
{
    settings.beginGroup(QLatin1String(kGroup));
    // An empty folder removes the key rather than storing an empty value.
    if (folder.isEmpty())
        settings.remove(QLatin1String(kNotesFolderKey));
    else
        settings.setValue(QLatin1String(kNotesFolderKey), folder);
    settings.endGroup();
}

QString Preferences::loadApiKey(QSettings &settings, SecretStore &secrets)
{
    const SecretStore::ReadResult stored = secrets.read(SecretStore::apiKeyName());
    // A failed read leaves the key empty, so a legacy copy in the settings file, if any, is used
    // instead.
    QString key = stored.status == SecretStore::Status::Ok ? stored.secret : QString();

    settings.beginGroup(QLatin1String(kGroup));
    const QString legacyName = QStringLiteral("apiKey");
    if (settings.contains(legacyName)) {
        const QString legacy = settings.value(legacyName).toString();
        if (key.isEmpty())
            key = legacy;
        // The plain-text copy is removed when it is empty, when the store already held a different
        // key (the stored one wins), or once writing it to the store succeeds; if the write fails,
        // it stays in the file.
        if (legacy.isEmpty() || key != legacy
            || secrets.write(SecretStore::apiKeyName(), legacy) == SecretStore::Status::Ok)
            settings.remove(legacyName);
    }
    settings.endGroup();
    return key;
}

bool Preferences::storeApiKey(SecretStore &secrets, const QString &apiKey)
{
    // An empty key removes the stored entry instead of writing an empty secret.
    const SecretStore::Status status = apiKey.isEmpty()
        ? secrets.remove(SecretStore::apiKeyName())
        : secrets.write(SecretStore::apiKeyName(), apiKey);
    return status == SecretStore::Status::Ok;
}

QString Preferences::loadServerKey(SecretStore &secrets)
{
    const SecretStore::ReadResult stored = secrets.read(SecretStore::serverKeyName());
    // Unlike the API key, no copy in the settings file is looked for; a failed read gives an empty
    // key.
    return stored.status == SecretStore::Status::Ok ? stored.secret : QString();
}

bool Preferences::storeServerKey(SecretStore &secrets, const QString &serverKey)
{
    const SecretStore::Status status = serverKey.isEmpty()
        ? secrets.remove(SecretStore::serverKeyName())
        : secrets.write(SecretStore::serverKeyName(), serverKey);
    return status == SecretStore::Status::Ok;
}

// ---- pulpit layout ----

namespace {

const char kPulpitGroup[] = "Pulpit";

double boundedNumber(double value, double fallback, double low, double high)
{
    // NaN and infinities take the fallback, and finite values are clamped: a hand-edited margin of
    // -5 becomes 0, a text size of 100 becomes 48.
    return std::isfinite(value) ? std::clamp(value, low, high) : fallback;
}

} // namespace

Preferences::Pulpit Preferences::Pulpit::bounded() const
{
    const Pulpit defaults;
    Pulpit b = *this;
    b.textSize = boundedNumber(textSize, defaults.textSize, kMinTextSize, kMaxTextSize);
    b.lineSpacing =
        boundedNumber(lineSpacing, defaults.lineSpacing, kMinLineSpacing, kMaxLineSpacing);
    b.marginMm = boundedNumber(marginMm, defaults.marginMm, 0, kMaxMarginMm);
    return b;
}

bool Preferences::Pulpit::operator==(const Pulpit &other) const
{
    // The doubles are compared exactly, so a value that differs only by rounding counts as a
    // change.
    return textSize == other.textSize && lineSpacing == other.lineSpacing
        && marginMm == other.marginMm && pageNumbers == other.pageNumbers
        && heading == other.heading;
}

Preferences::Pulpit Preferences::Pulpit::load(QSettings &settings)
{
    const Pulpit defaults;
    const auto number = [&settings](const QString &key, double fallback) {
        bool ok = false;
        const double value = settings.value(key, fallback).toDouble(&ok);
        return ok ? value : fallback;
    };
    Pulpit p;
    settings.beginGroup(QLatin1String(kPulpitGroup));
    p.textSize = number(QStringLiteral("textSize"), defaults.textSize);
    p.lineSpacing = number(QStringLiteral("lineSpacing"), defaults.lineSpacing);
    p.marginMm = number(QStringLiteral("marginMm"), defaults.marginMm);
    p.pageNumbers = settings.value(QStringLiteral("pageNumbers"), defaults.pageNumbers).toBool();
    p.heading = settings.value(QStringLiteral("heading"), defaults.heading).toBool();
    settings.endGroup();
    // Values come out of the file unchecked, so they are brought into range before any caller sees
    // them.
    return p.bounded();
}

// Written as they are, without bounding; load() brings them into range when they are read back.
void Preferences::Pulpit::save(QSettings &settings) const
{
    settings.beginGroup(QLatin1String(kPulpitGroup));
    settings.setValue(QStringLiteral("textSize"), textSize);
    settings.setValue(QStringLiteral("lineSpacing"), lineSpacing);
    settings.setValue(QStringLiteral("marginMm"), marginMm);
    settings.setValue(QStringLiteral("pageNumbers"), pageNumbers);
    settings.setValue(QStringLiteral("heading"), heading);
    settings.endGroup();
}
