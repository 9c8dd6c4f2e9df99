#pragma once

#include <QByteArray>
#include <QString>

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
// Any difference from the running version counts as an update, older ones too, so a
// withdrawn release can be rolled back from the server.
bool isUpdate(const QString &currentVersion, const QString &latestVersion);

// The lower-case SHA-256 hex digest from a checksum file: either a bare digest or the usual
// "digest  filename" / "digest *filename" line. Empty when the file holds no valid digest.
QByteArray parseChecksumFile(const QByteArray &body);

// Whole percent received, or -1 when the total is unknown.
int downloadPercentage(qint64 received, qint64 total);

} // namespace UpdateRules
