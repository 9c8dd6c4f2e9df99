/*
 * Pure decision helpers for the update check, with no state and no network. They build the
 * version-file, installer and checksum addresses from the release server's base address. They read
 * the version file and the checksum file, compare dotted version numbers and turn byte counts into
 * a percentage or a too-slow verdict. Each function stands alone, so callers may use them in any
 * order.
 */
#include "update/updaterules.h"

#include <QList>
#include <QStringList>

#include <algorithm>
#include <limits>

namespace UpdateRules {

namespace {

QString withoutTrailingSlash(const QString &baseUrl)
{
    QString base = baseUrl;
    // Every trailing slash is dropped, so "host/" and "host//" both give "host" before a path is
    // added. A base made only of slashes becomes empty.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

bool isHexDigest(const QByteArray &token)
{
    // A SHA-256 digest is 32 bytes, so its hex form is exactly 64 characters. Either case is
    // accepted here; parseChecksumFile lowers the result.
    if (token.size() != 64)
        return false;
    for (const char c : token) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

} // namespace

QString versionFileUrl(const QString &baseUrl)
{
    return withoutTrailingSlash(baseUrl) + QStringLiteral("/raw/branch/master/version.txt");
}

QString installerUrl(const QString &baseUrl, const QString &version)
{
    return withoutTrailingSlash(baseUrl)
        + QStringLiteral("/releases/download/v%1/Verantis_Setup.exe").arg(version);
}

QString checksumUrl(const QString &installerUrl)
{
    return installerUrl + QStringLiteral(".sha256");
}

QString parseVersionFile(const QByteArray &body)
{
    // Editors on Windows like to start UTF-8 files with a byte-order mark.
    QString text = QString::fromUtf8(body);
    // The mark is removed before trimming because trimmed() treats only white space as removable,
    // and U+FEFF is not white space.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text.trimmed();
}

bool isVersionNumber(const QString &version)
{
    if (version.isEmpty())
        return false;
    // partHasDigit records whether the current part has a digit yet. A dot with none before it
    // rejects ".1" and "1..2", and the final return rejects "1.": "1.2" passes, "1." fails.
    bool partHasDigit = false;
    for (const QChar c : version) {
        if (c == QLatin1Char('.')) {
            if (!partHasDigit)
                return false;
            partHasDigit = false;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            partHasDigit = true;
        } else {
            return false;
        }
    }
    return partHasDigit;
}

std::optional<int> compareVersions(const QString &a, const QString &b)
{
    if (!isVersionNumber(a) || !isVersionNumber(b))
        return std::nullopt;
    const QStringList left = a.split(QLatin1Char('.'));
    const QStringList right = b.split(QLatin1Char('.'));
    const qsizetype parts = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < parts; ++i) {
        // As digit strings without leading zeros, so no part is too long for a number.
        auto value = [](const QStringList &list, qsizetype index) {
            QString part = list.value(index, QStringLiteral("0"));
            qsizetype zeros = 0;
            // The scan stops one character short of the end, so "000" keeps a single "0" while
            // "007" becomes "7".
            while (zeros < part.size() - 1 && part.at(zeros) == QLatin1Char('0'))
                ++zeros;
            return part.mid(zeros);
        };
        const QString x = value(left, i);
        const QString y = value(right, i);
        // Once leading zeros are gone, a longer digit string is the larger number: "10" against
        // "9" has sizes 2 and 1 and gives 1. Equal lengths fall to a character comparison, which
        // for digits is numeric order.
        if (x.size() != y.size())
            return x.size() < y.size() ? -1 : 1;
        const int order = x.compare(y);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

bool isUpdate(const QString &currentVersion, const QString &latestVersion)
{
    // An empty optional, where either text is not a version number, counts as no update, as does
    // an equal or older version.
    const std::optional<int> order = compareVersions(latestVersion, currentVersion);
    return order && *order > 0;
}

QByteArray parseChecksumFile(const QByteArray &body)
{
    const QList<QByteArray> lines = body.split('\n');
    for (const QByteArray &line : lines) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Only the first line with content counts; its first word is the digest.
        const QByteArray token = trimmed.simplified().split(' ').value(0);
        // The first line with content decides alone; if its first word is no digest, later lines
        // are not tried. simplified() collapses the double space of "digest  name" so that split('
        // ') puts the digest first.
        return isHexDigest(token) ? token.toLower() : QByteArray();
    }
    return QByteArray();
}

int downloadPercentage(qint64 received, qint64 total)
{
    if (total <= 0)
        return -1;
    if (received <= 0)
        return 0;
    if (received >= total)
        return 100;
    // When received * 100 would overflow, the total is divided first. Here total > received >
    // max/100, so total / 100 is never zero.
    if (received > std::numeric_limits<qint64>::max() / 100)
        return int(received / (total / 100));
    return int(received * 100 / total);
}

bool downloadTooSlow(qint64 elapsedMs, qint64 received, qint64 graceMs, qint64 minBytesPerSecond)
{
    // Nothing is judged during the grace time. With 40000 ms, 500000 bytes and a 20480 B/s
    // minimum, 500000 * 1000 = 5e8 is below 20480 * 40000 = 8.19e8, so the 12.5 KB/s download
    // counts as too slow.
    if (elapsedMs <= graceMs || elapsedMs <= 0 || minBytesPerSecond <= 0)
        return false;
    // received / (elapsedMs / 1000) < minBytesPerSecond, without dividing; the figures stay
    // far below the 64-bit limit (bytes of one installer, milliseconds of one download).
    return qMax<qint64>(received, 0) * 1000 < minBytesPerSecond * elapsedMs;
}

} // namespace UpdateRules
