/*
 * Runs external tools one document at a time to read each document's title, authors and page
 * count. read replaces the queue and next takes its first path, choosing pdfinfo or a two-step
 * unzip chain by the suffix. run starts each process with the shared single-shot timer and an
 * output cap, and its done callback either starts the next step or calls finish. finish clears the
 * current path, the output and any link folder, emits infoRead and calls next, so a new tool
 * starts only after the previous document is reported.
 */
#include "library/documentinforeader.h"

#include "library/childtool.h"
#include "library/epubpackage.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <utility>

namespace {

constexpr int kEndToolMs = 3000;
constexpr qint64 kMaxPdfInfoBytes = 1024 * 1024;
constexpr qint64 kMaxPackageBytes = 16 * 1024 * 1024;

} // namespace

DocumentInfoReader::DocumentInfoReader(const QString &utilsFolder, QObject *parent)
    : QObject(parent),
      m_utilsFolder(utilsFolder),
      m_environment(QProcessEnvironment::systemEnvironment())
{
    // Forces the C locale with UTF-8 so the tools' output does not vary with the user's locale
    // settings.
    m_environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    m_timeout = new QTimer(this);
    m_timeout->setSingleShot(true);
    m_timeout->setInterval(kToolTimeoutMs);
    // Fires when a tool runs past kToolTimeoutMs (10 s): the tracked tool, if any, is stopped and
    // the current document is reported with empty info.
    connect(m_timeout, &QTimer::timeout, this, [this] {
        if (m_process)
            stop(m_process);
        finish({});
    });
}

DocumentInfoReader::~DocumentInfoReader()
{
    // These processes are children of this object and are deleted only after this body runs. Each
    // one is disconnected first so no slot reaches the half-destroyed reader, and each one still
    // running is killed and given up to kEndToolMs (3 s) to end.
    const QList<QProcess *> processes = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
    for (QProcess *process : processes) {
        disconnect(process, nullptr, this, nullptr);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(kEndToolMs);
        }
    }
}

void DocumentInfoReader::read(const QStringList &paths)
{
    m_queue = paths;
    next();
}

void DocumentInfoReader::next()
{
    // A call while a document is in progress, or with nothing queued, does nothing; finish calls
    // back here to take the next one.
    if (!m_current.isNull() || m_queue.isEmpty())
        return;
    m_current = m_queue.takeFirst();
    switch (DocumentRules::documentType(m_current)) {
    case DocumentRules::DocumentType::Pdf:
        run(QStringLiteral("pdfinfo"), DocumentRules::pdfInfoArguments(m_current), kMaxPdfInfoBytes,
            [this](const QByteArray &output) { finish(DocumentRules::parsePdfInfo(output)); });
        return;
    case DocumentRules::DocumentType::Epub: {
        // The archive path may be a link in a temporary folder; an empty path falls through to the
        // empty result below.
        const QString archive = archivePath(m_current);
        if (archive.isEmpty())
            break;
        // Two steps on the same archive: container.xml names the package file, which a second
        // unzip run then reads. Each step may produce at most kMaxPackageBytes (16 MB).
        run(QStringLiteral("unzip"),
            EpubPackage::memberArguments(archive, QStringLiteral("META-INF/container.xml")),
            kMaxPackageBytes, [this, archive](const QByteArray &container) {
                const QString opf = EpubPackage::rootfilePath(container);
                if (opf.isEmpty()) {
                    finish({});
                    return;
                }
                run(QStringLiteral("unzip"), EpubPackage::memberArguments(archive, opf),
                    kMaxPackageBytes, [this, opf](const QByteArray &bytes) {
                        const EpubPackage::Package package = EpubPackage::parsePackage(bytes, opf);
                        // The package gives no page count, so pages stays 0 for an EPUB.
                        finish({package.title, package.authors, 0});
                    });
            });
        return;
    }
    case DocumentRules::DocumentType::Other:
        break;
    }
    // Other types, and EPUBs for which no archive path could be made, are reported at once with
    // empty info.
    finish({});
}

void DocumentInfoReader::run(const QString &tool, const QStringList &arguments, qint64 cap,
                             Done done)
{
    // Parented to this reader so the destructor finds it among its direct children.
    auto *process = new QProcess(this);
    process->setProgram(DocumentRules::toolProgram(tool, m_utilsFolder));
    process->setArguments(arguments);
    process->setProcessEnvironment(m_environment);
    // The tool reads end of file at once from standard input, and its error output is discarded,
    // so only standard output is collected.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // This is the process the timeout stops; QPointer clears it if the process is deleted first.
    m_process = process;
    m_output.clear();
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process, cap] {
        m_output += process->readAllStandardOutput();
        // Output past the cap stops the tool and reports empty info: for example, pdfinfo writing
        // more than 1 MB.
        if (m_output.size() > cap) {
            stop(process);
            finish({});
        }
    });
    // The last output is read before stop disconnects. std::exchange hands the output to done and
    // leaves m_output empty for any step that done starts.
    connect(process, &QProcess::finished, this, [this, process, done] {
        m_output += process->readAllStandardOutput();
        stop(process);
        done(std::exchange(m_output, {}));
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A crash still emits finished, which ends the step there; a failed start emits no
        // finished, so it is handled here.
        if (error != QProcess::FailedToStart)
            return;
        stop(process);
        finish({});
    });
    // Started before the process, so the limit covers starting too.
    m_timeout->start();
    process->start(QIODevice::ReadOnly);
}

void DocumentInfoReader::stop(QProcess *process)
{
    // Stopping the timer here keeps a late timeout from finishing the following document.
    // m_process is cleared only when it still points at this process.
    m_timeout->stop();
    if (m_process == process)
        m_process = nullptr;
    ChildTool::stop(this, process);
}

void DocumentInfoReader::finish(const DocumentRules::DocumentInfo &info)
{
    // The path is taken out before the signal, so a slot, or the next call below, sees no document
    // in progress.
    const QString path = std::exchange(m_current, QString());
    m_output.clear();
    // Removes the temporary folder and its link, if this document needed one.
    m_linkDir.reset();
    emit infoRead(path, info);
    next();
}

QString DocumentInfoReader::archivePath(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!DocumentRules::needsPrivateCopy(absolute))
        return absolute;
    // unzip would read wildcards in the name; a link under a plain name costs nothing,
    // unlike the copy the reader makes.
    m_linkDir = std::make_unique<QTemporaryDir>();
    // If the temporary folder or the link cannot be made, the path is empty, and next then reports
    // the document with empty info.
    if (!m_linkDir->isValid())
        return QString();
    const QString link = m_linkDir->filePath(QStringLiteral("book.epub"));
    // The link must lead to a regular file; QFileInfo::isFile follows the link to check.
    return QFile::link(absolute, link) && QFileInfo(link).isFile() ? link : QString();
}
