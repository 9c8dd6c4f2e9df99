// The update server's version file and installer checksum file, from outside. The first
// input byte picks which one the rest is.
#include "fuzzsupport.h"

#include "update/updaterules.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::quietQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    if (data[0] & 1) {
        const QString version = UpdateRules::parseVersionFile(body);
        FUZZ_CHECK(version == version.trimmed(), "version [%s] not trimmed", qPrintable(version));
        FUZZ_CHECK(!UpdateRules::isUpdate(version, version), "the same version is an update");
        // Reading the file once more gives the same version (a byte-order mark is dropped
        // only at the very start).
        FUZZ_CHECK(version.startsWith(QChar(0xFEFF))
                       || UpdateRules::parseVersionFile(version.toUtf8()) == version,
                   "version [%s] reads differently the second time", qPrintable(version));
        return 0;
    }

    const QByteArray digest = UpdateRules::parseChecksumFile(body);
    if (digest.isEmpty())
        return 0;
    FUZZ_CHECK(digest.size() == 64, "digest of %lld characters", qint64(digest.size()));
    for (const char c : digest)
        FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'), "digest %s",
                   digest.constData());
    FUZZ_CHECK(body.toLower().contains(digest), "digest %s is not in the file", digest.constData());
    FUZZ_CHECK(UpdateRules::parseChecksumFile(digest) == digest,
               "the bare digest reads differently");
    return 0;
}
