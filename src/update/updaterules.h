#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The update check's decisions, kept apart from the network so they can be tested alone.
namespace UpdateRules {

// Address of the one-line version file below the release server's base address.
QString versionFileUrl(const QString &baseUrl);
// Address of the installer of the given version below the base address.
QString installerUrl(const QString &baseUrl, const QString &version);
// The checksum is published beside the installer under the same name plus ".sha256".
QString checksumUrl(const QString &installerUrl);

// The version file's whole content, decoded as UTF-8, without surrounding white space.
QString parseVersionFile(const QByteArray &body);
// Whether the text is a dotted version number: digits, one or more parts ("2.0", "1.0.0.10").
bool isVersionNumber(const QString &version);
// Compares dotted version numbers part by part as numbers, so 1.0.0.10 is newer than
// 1.0.0.9; a missing part counts as 0 (2.0 equals 2.0.0.0). Negative, zero or positive as a
// is older than, equal to or newer than b; empty when either is not a version number.
std::optional<int> compareVersions(const QString &a, const QString &b);
// Only a published version numerically newer than the running one is an update: an older
// or unreadable one is never offered.
bool isUpdate(const QString &currentVersion, const QString &latestVersion);

// The lower-case SHA-256 hex digest from a checksum file: either a bare digest or the usual
// "digest  filename" / "digest *filename" line. Empty when the file holds no valid digest.
QByteArray parseChecksumFile(const QByteArray &body);

// Whole percent received, or -1 when the total is unknown.
int downloadPercentage(qint64 received, qint64 total);

// Whether a download has come too slowly to be worth waiting for: once graceMs have passed,
// fewer than minBytesPerSecond on average since it began. A server trickling bytes would
// otherwise keep it open for good, since each byte resets the wait for silence.
bool downloadTooSlow(qint64 elapsedMs, qint64 received, qint64 graceMs, qint64 minBytesPerSecond);

} // namespace UpdateRules
