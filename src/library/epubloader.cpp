/*
 * EpubLoader opens an EPUB by running the unzip program as a child process and chaining the steps
 * through callbacks: list the archive, read META-INF/container.xml, the package file, the contents
 * list, then the chapters. It then builds the page on a worker thread and reads the images the
 * page names. Each step ends in failed(), tooLarge() or the next step, and the last one emits
 * bookRead() with the whole Book. run() collects output in the shared m_pieces and m_outputBytes,
 * so each tool call is started only from the previous call's callback.
 */
#include "library/epubloader.h"

#include "library/childtool.h"
#include "library/documentrules.h"
#include "policy/resourcepolicy.h"

#include <QFutureWatcher>
#include <QProcess>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

namespace {

// How long a closing loader waits for a killed unzip to go.
constexpr int kEndToolMs = 3000;
// A member list of this size names hundreds of thousands of files; no book has that many.
constexpr qint64 kMaxListingBytes = 16 * 1024 * 1024;
// Members named in one unzip call: few enough, with their names short enough, for any
// platform's command line.
constexpr qsizetype kMaxBatchMembers = 200;
constexpr qsizetype kMaxBatchCharacters = 16000;

// Concatenates a tool's output pieces. A single piece is returned as it is, without building a new
// array.
QByteArray joined(const QList<QByteArray> &pieces)
{
    if (pieces.size() == 1)
        return pieces.first();
    QByteArray bytes;
    for (const QByteArray &piece : pieces)
        bytes += piece;
    return bytes;
}

} // namespace

// State of one extractMany() call, shared between its nextBatch() rounds and kept alive by their
// callbacks. left is the budget still open: with a cap of 10 MB and a first batch of 4 MB, the
// next batch runs with a cap of 6 MB.
struct EpubLoader::Batches
{
    QStringList pending; // read in batches
    QStringList single; // read one at a time
    QList<EpubPackage::MemberOutput> read;
    qint64 left = 0; // bytes that may still come
    ManyDone done;
};

EpubLoader::EpubLoader(const QString &archive, const QString &unzip, QObject *parent)
    : QObject(parent),
      m_archive(archive),
      m_program(unzip),
      m_environment(QProcessEnvironment::systemEnvironment())
{
    // Member names come and go as UTF-8 whatever the desktop's locale.
    m_environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
}

// The page build is disconnected before it is cancelled, so onPageBuilt() cannot run on a loader
// being destroyed. bookPage() sees the cancel only between chapters.
EpubLoader::~EpubLoader()
{
    if (m_pageBuild) {
        m_pageBuild->disconnect(this);
        m_pageBuild->future().cancel();
    }
    // Killed and reaped here: none of its notifications may reach a loader being taken apart.
    const QList<QProcess *> processes = findChildren<QProcess *>(Qt::FindDirectChildrenOnly);
    for (QProcess *process : processes) {
        disconnect(process, nullptr, this, nullptr);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(kEndToolMs);
        }
    }
}

void EpubLoader::start()
{
    run(EpubPackage::listingArguments(m_archive), kMaxListingBytes,
        [this](const QList<QByteArray> &pieces, qint64, bool whole) {
            onListing(joined(pieces), whole);
        });
}

// Each call makes a new QProcess owned by the loader and resets the shared output buffers. done
// gets whole=false when output passes cap and whole=true when the tool finishes. A tool that fails
// to start emits failed() instead of calling done.
void EpubLoader::run(const QStringList &arguments, qint64 cap, Done done)
{
    auto *process = new QProcess(this);
    process->setProgram(m_program);
    process->setArguments(arguments);
    process->setProcessEnvironment(m_environment);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    m_process = process;
    m_pieces.clear();
    m_outputBytes = 0;

    // Taken as it comes, so output far beyond its limit is stopped as soon as it passes it.
    auto take = [this, process] {
        QByteArray piece = process->readAllStandardOutput();
        m_outputBytes += piece.size();
        if (!piece.isEmpty())
            m_pieces.append(std::move(piece));
    };
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process, cap, done, take] {
        take();
        // The limit is exceeded, not merely reached: with a cap of 100, output of 100 bytes is
        // still whole, and 101 stops the tool.
        if (m_outputBytes > cap) {
            stop(process);
            done(std::exchange(m_pieces, {}), std::exchange(m_outputBytes, 0), false);
        }
    });
    connect(process, &QProcess::finished, this, [this, process, done, take] {
        // Takes any output still unread before handing everything on, so the tail is not lost.
        take();
        stop(process);
        done(std::exchange(m_pieces, {}), std::exchange(m_outputBytes, 0), true);
    });
    // A tool that never starts never finishes either.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        stop(process);
        emit failed();
    });
    process->start(QIODevice::ReadOnly);
}

// Partial output is discarded, so the caller gets an empty array with whole=false.
void EpubLoader::extract(const QString &member, qint64 cap,
                         std::function<void(const QByteArray &bytes, bool whole)> done)
{
    run(EpubPackage::memberArguments(m_archive, member), cap,
        [done](const QList<QByteArray> &pieces, qint64, bool whole) {
            done(whole ? joined(pieces) : QByteArray(), whole);
        });
}

void EpubLoader::stop(QProcess *process)
{
    // Clears m_process only when it is this process, so a newer process stored there is kept.
    if (m_process == process)
        m_process = nullptr;
    ChildTool::stop(this, process);
}

void EpubLoader::onListing(const QByteArray &listing, bool whole)
{
    m_members = EpubPackage::Members(EpubPackage::parseListing(listing));
    // A truncated or empty listing is fatal. A missing container only means there is no package to
    // go by.
    if (!whole || m_members.isEmpty()) {
        emit failed();
        return;
    }
    const QString container = m_members.find(QStringLiteral("META-INF/container.xml"));
    if (container.isEmpty()) {
        plan(nullptr);
        return;
    }
    extract(container, kMaxPackageFileBytes, [this](const QByteArray &xml, bool whole) {
        // A container that was not read whole gives readPackage() an empty path.
        readPackage(whole ? EpubPackage::rootfilePath(xml) : QString());
    });
}

void EpubLoader::readPackage(const QString &opfPath)
{
    const QString member = m_members.find(opfPath);
    if (member.isEmpty()) {
        plan(nullptr);
        return;
    }
    extract(member, kMaxPackageFileBytes, [this, member](const QByteArray &opf, bool whole) {
        if (!whole) {
            plan(nullptr);
            return;
        }
        const EpubPackage::Package package = EpubPackage::parsePackage(opf, member);
        // Metadata is emitted before planning, and only when the package gives a title or at least
        // one author.
        if (!package.title.isEmpty() || !package.authors.isEmpty())
            emit metadataRead(package.title, package.authors);
        plan(&package);
    });
}

void EpubLoader::plan(const EpubPackage::Package *package)
{
    m_plan = EpubContent::readingPlan(package, m_members);
    if (m_plan.chapters.isEmpty()) {
        emit failed();
        return;
    }
    if (m_plan.contentsPath.isEmpty()) {
        readChapters();
        return;
    }
    // A contents list that fails to read is not fatal: contentsRead() is emitted only for a whole
    // file, and the chapters are read either way.
    extract(m_plan.contentsPath, kMaxPackageFileBytes, [this](const QByteArray &bytes, bool whole) {
        if (whole) {
            const QList<EpubPackage::ContentsEntry> entries = m_plan.contentsIsNav
                ? EpubPackage::parseNav(bytes, m_plan.contentsPath)
                : EpubPackage::parseNcx(bytes, m_plan.contentsPath);
            emit contentsRead(EpubContent::contentsItems(
                entries, EpubContent::chapterNumbers(m_plan.chapters), m_members));
        }
        readChapters();
    });
}

void EpubLoader::readChapters()
{
    QStringList names;
    qint64 listed = 0;
    for (const EpubContent::Chapter &chapter : std::as_const(m_plan.chapters)) {
        // Missing chapters and repeated paths are skipped. A negative size from the listing counts
        // as 0 here.
        if (chapter.missing || names.contains(chapter.path))
            continue;
        names << chapter.path;
        listed += std::max<qint64>(0, m_members.size(chapter.path));
    }
    // Known from the listing: a book too long to open is not unpacked at all.
    if (listed > DocumentRules::kMaxTextBytes) {
        emit tooLarge();
        return;
    }
    // The real output is capped too, since the listing may understate sizes; output past the limit
    // reports the book as too large.
    extractMany(names, DocumentRules::kMaxTextBytes,
                [this](const QList<EpubPackage::MemberOutput> &chapters, bool whole) {
                    if (whole)
                        buildPage(chapters);
                    else
                        emit tooLarge();
                });
}

void EpubLoader::buildPage(const QList<EpubPackage::MemberOutput> &outputs)
{
    bool anyText = false;
    // At least one member must have produced output, or there is nothing to show.
    for (const EpubPackage::MemberOutput &output : outputs)
        anyText = anyText || !output.pieces.isEmpty();
    if (!anyText) {
        emit failed();
        return;
    }
    m_pageBuild = new QFutureWatcher<EpubContent::Page>(this);
    connect(m_pageBuild, &QFutureWatcherBase::finished, this, &EpubLoader::onPageBuilt);
    // The worker gets its own copies of members and outputs, and the chapters are moved out of
    // m_plan, so it never touches the loader.
    m_pageBuild->setFuture(
        QtConcurrent::run([chapters = std::exchange(m_plan.chapters, {}), members = m_members,
                           outputs = outputs](QPromise<EpubContent::Page> &promise) mutable {
            const QHash<QString, QByteArray> bytes = EpubPackage::memberBytes(outputs, members);
            // The raw outputs are no longer needed once they are split into bytes per member.
            outputs.clear();
            for (EpubContent::Chapter &chapter : chapters)
                chapter.bytes = bytes.value(chapter.path);
            promise.addResult(EpubContent::bookPage(chapters, members,
                                                    [&promise] { return promise.isCanceled(); }));
        }));
}

void EpubLoader::onPageBuilt()
{
    QFutureWatcher<EpubContent::Page> *build = std::exchange(m_pageBuild, nullptr);
    build->deleteLater();
    // A build that produced no result counts as a failure.
    if (build->future().resultCount() == 0) {
        emit failed();
        return;
    }
    EpubContent::Page page = build->future().result();
    m_book.html = std::move(page.html);
    readImages(page.images);
}

void EpubLoader::readImages(const QStringList &images)
{
    // Larger ones would not be shown anyway.
    QStringList wanted;
    // Only images with a known size within the embedded-image cap are read, each once.
    for (const QString &image : images) {
        const qint64 size = m_members.size(image);
        if (size >= 0 && size <= ResourcePolicy::kMaxEmbeddedBytes && !wanted.contains(image))
            wanted << image;
    }
    extractMany(wanted, kMaxImageBytes,
                [this, images](const QList<EpubPackage::MemberOutput> &outputs, bool) {
                    // Past the limit for all images together the rest stay blank.
                    m_book.images = images;
                    m_book.imageOutputs = outputs;
                    m_book.members = m_members;
                    emit bookRead(std::exchange(m_book, {}));
                });
}

void EpubLoader::extractMany(const QStringList &members, qint64 cap, ManyDone done)
{
    auto batches = std::make_shared<Batches>();
    batches->pending = members;
    batches->left = cap;
    batches->done = std::move(done);
    nextBatch(batches);
}

// Members that were returned for retry are read one per call before any new batch. A batch fills
// until it holds 200 members or its names reach 16000 characters. The test comes before each name
// is added, so the total can pass the limit: 15990 characters plus a 40-character name gives
// 16030.
void EpubLoader::nextBatch(const std::shared_ptr<Batches> &batches)
{
    QStringList batch;
    if (!batches->single.isEmpty()) {
        batch << batches->single.takeFirst();
    } else {
        qsizetype characters = 0;
        while (!batches->pending.isEmpty() && batch.size() < kMaxBatchMembers
               && characters < kMaxBatchCharacters) {
            characters += batches->pending.first().size() + 1;
            batch << batches->pending.takeFirst();
        }
    }
    // No members are left, so everything read so far is reported as whole.
    if (batch.isEmpty()) {
        batches->done(batches->read, true);
        return;
    }
    run(EpubPackage::memberArguments(m_archive, batch), batches->left,
        [this, batches, batch](const QList<QByteArray> &pieces, qint64 bytes, bool whole) {
            if (!whole) {
                batches->done(batches->read, false);
                return;
            }
            // When a batch's byte count does not add up to its members' listed sizes, its output
            // cannot be split by member. Those members are queued to be read one at a time.
            // Single-member output is taken as it comes. The budget is charged only for output
            // that is kept.
            if (batch.size() > 1 && !EpubPackage::outputAddsUp(bytes, batch, m_members)) {
                batches->single << batch;
            } else {
                batches->read << EpubPackage::MemberOutput {batch, pieces};
                batches->left -= bytes;
            }
            nextBatch(batches);
        });
}
