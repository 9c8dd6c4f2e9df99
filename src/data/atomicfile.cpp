/*
 * Replaces files so that a failure leaves the target as it was. writeFileAtomically writes into a
 * file that Platform creates beside the target and has Platform swap it in. replaceFileAtomically
 * copies a source through an unbuffered QSaveFile. Both pass their bytes through writeAll, in
 * chunks of at most 1 MiB, which turns any failed write into a reason for the user. Both also
 * check one shared test reason that makes them fail after the temporary file exists.
 */
#include "data/atomicfile.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// 1 MiB: neither a write nor a read moves more than this many bytes at once.
constexpr qint64 kChunkBytes = 1 << 20;

// A function-local static shared by both write paths. Empty means no failure is injected.
QString &injectedFailure()
{
    static QString reason;
    return reason;
}

bool fail(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

// Qt does not always say why (a name too long for the folder gives only "Unknown error").
QString reasonOf(const QFileDevice &file, const char *fallback)
{
    // A fresh QFile reports Qt's default message. A matching message therefore gives no real
    // reason, and the translated fallback is used instead.
    if (file.errorString().isEmpty() || file.errorString() == QFile().errorString())
        return QCoreApplication::translate("AtomicFile", fallback);
    return file.errorString();
}

// Writes the whole block or reports why not. A full disk may take part of a block first;
// the next write then tells the reason.
bool writeAll(QFileDevice &file, const char *data, qint64 size, QString *error)
{
    while (size > 0) {
        const qint64 written = file.write(data, qMin(size, kChunkBytes));
        // Zero or a negative count is treated as a failure, while a short positive count just
        // advances. For example, 3 MiB goes out as three 1 MiB writes. If the second write takes
        // only part, the loop retries the rest and the next call reports why.
        if (written <= 0)
            return fail(error,
                        reasonOf(file,
                                 QT_TRANSLATE_NOOP("AtomicFile",
                                                   "the data could not be written completely")));
        data += written;
        size -= written;
    }
    return true;
}

bool openTarget(QSaveFile &file, QString *error)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(error,
                    reasonOf(file,
                             QT_TRANSLATE_NOOP("AtomicFile",
                                               "no new file could be created in its folder")));
    // The injected failure comes after open, so it happens with a temporary file in place, as a
    // real one would. cancelWriting then drops that file.
    if (!injectedFailure().isEmpty()) {
        file.cancelWriting();
        return fail(error, injectedFailure());
    }
    return true;
}

bool commitTarget(QSaveFile &file, QString *error)
{
    if (file.commit())
        return true;
    return fail(error,
                reasonOf(file,
                         QT_TRANSLATE_NOOP("AtomicFile",
                                           "the new file could not take the old one's place")));
}

} // namespace

bool writeFileAtomically(const QString &path, const QByteArray &data, QString *error)
{
    // Kept from the behaviour of a save through QSaveFile: a file made read-only is not
    // replaced behind the user's back.
    const QFileInfo existing(path);
    // Links skip this check and are replaced by the new file itself.
    if (!existing.isSymLink() && existing.isFile() && !existing.isWritable())
        return fail(error,
                    QCoreApplication::translate("AtomicFile", "the file is write-protected"));

    QFile file;
    QString reason;
    if (!Platform::createFileBeside(file, path, &reason))
        return fail(error,
                    reason.isEmpty() ? QCoreApplication::translate(
                        "AtomicFile", "no new file could be created in its folder")
                                     : reason);
    // Used only before the swap. Once replaceWithFile runs, the temporary file is not removed
    // here.
    const auto discard = [&file] {
        file.close();
        file.remove();
    };
    if (!injectedFailure().isEmpty()) {
        discard();
        return fail(error, injectedFailure());
    }
    if (!writeAll(file, data.constData(), data.size(), error)) {
        discard();
        return false;
    }
    if (!Platform::replaceWithFile(file, path, &reason))
        return fail(error,
                    reason.isEmpty() ? QCoreApplication::translate(
                        "AtomicFile", "the new file could not take the old one's place")
                                     : reason);
    return true;
}

bool replaceFileAtomically(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, in.errorString());
    QSaveFile out(target);
    if (!openTarget(out, error))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunkBytes);
        // A read error stops the copy with the source's own message. cancelWriting then drops the
        // QSaveFile's temporary file, so the target is not touched.
        const bool ok = in.error() == QFileDevice::NoError
            ? writeAll(out, chunk.constData(), chunk.size(), error)
            : fail(error, in.errorString());
        if (!ok) {
            out.cancelWriting();
            return false;
        }
    }
    // Only a full copy reaches commit. A failed commit keeps the old target and reports why.
    return commitTarget(out, error);
}

void setAtomicWriteFailureForTesting(const QString &reason)
{
    injectedFailure() = reason;
}
