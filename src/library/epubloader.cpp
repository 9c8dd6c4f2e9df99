#include "library/epubloader.h"

#include "library/documentrules.h"
#include "ui/resourcepolicy.h"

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

} // namespace

EpubLoader::EpubLoader(const QString &archive, const QString &unzip, QObject *parent)
    : QObject(parent),
      m_archive(archive),
      m_program(unzip),
      m_environment(QProcessEnvironment::systemEnvironment())
{
    // Member names come and go as UTF-8 whatever the desktop's locale.
    m_environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
}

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
        [this](const QByteArray &listing, bool whole) { onListing(listing, whole); });
}

void EpubLoader::run(const QStringList &arguments, qint64 cap, Done done)
{
    auto *process = new QProcess(this);
    process->setProgram(m_program);
    process->setArguments(arguments);
    process->setProcessEnvironment(m_environment);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    m_process = process;
    m_output.clear();

    // Taken as it comes, so a member that unpacks to far more than its limit is stopped as
    // soon as it passes it.
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process, cap, done] {
        m_output += process->readAllStandardOutput();
        if (m_output.size() > cap) {
            stop(process);
            done(std::exchange(m_output, {}), false);
        }
    });
    connect(process, &QProcess::finished, this, [this, process, done] {
        m_output += process->readAllStandardOutput();
        stop(process);
        done(std::exchange(m_output, {}), true);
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

void EpubLoader::extract(const QString &member, qint64 cap, Done done)
{
    run(EpubPackage::memberArguments(m_archive, member), cap, std::move(done));
}

void EpubLoader::stop(QProcess *process)
{
    disconnect(process, nullptr, this, nullptr);
    if (m_process == process)
        m_process = nullptr;
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    process->kill();
    // Deleted once reaped: deleting a process that still runs would wait for it right there.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

void EpubLoader::onListing(const QByteArray &listing, bool whole)
{
    m_members = EpubPackage::Members(EpubPackage::parseListing(listing));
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
        readChapter(0);
        return;
    }
    extract(m_plan.contentsPath, kMaxPackageFileBytes, [this](const QByteArray &bytes, bool whole) {
        if (whole) {
            const QList<EpubPackage::ContentsEntry> entries = m_plan.contentsIsNav
                ? EpubPackage::parseNav(bytes, m_plan.contentsPath)
                : EpubPackage::parseNcx(bytes, m_plan.contentsPath);
            emit contentsRead(EpubContent::contentsItems(
                entries, EpubContent::chapterNumbers(m_plan.chapters), m_members));
        }
        readChapter(0);
    });
}

void EpubLoader::readChapter(qsizetype index)
{
    while (index < m_plan.chapters.size() && m_plan.chapters.at(index).missing)
        ++index;
    if (index >= m_plan.chapters.size()) {
        buildPage();
        return;
    }
    extract(m_plan.chapters.at(index).path, DocumentRules::kMaxTextBytes - m_textBytes,
            [this, index](const QByteArray &bytes, bool whole) {
                if (!whole) {
                    m_plan.chapters.clear();
                    emit tooLarge();
                    return;
                }
                m_textBytes += bytes.size();
                m_plan.chapters[index].bytes = bytes;
                readChapter(index + 1);
            });
}

void EpubLoader::buildPage()
{
    if (m_textBytes == 0) {
        emit failed();
        return;
    }
    m_pageBuild = new QFutureWatcher<EpubContent::Page>(this);
    connect(m_pageBuild, &QFutureWatcherBase::finished, this, &EpubLoader::onPageBuilt);
    m_pageBuild->setFuture(
        QtConcurrent::run([chapters = std::exchange(m_plan.chapters, {}),
                           members = m_members](QPromise<EpubContent::Page> &promise) {
            promise.addResult(EpubContent::bookPage(chapters, members,
                                                    [&promise] { return promise.isCanceled(); }));
        }));
}

void EpubLoader::onPageBuilt()
{
    QFutureWatcher<EpubContent::Page> *build = std::exchange(m_pageBuild, nullptr);
    build->deleteLater();
    if (build->future().resultCount() == 0) {
        emit failed();
        return;
    }
    EpubContent::Page page = build->future().result();
    m_book.html = std::move(page.html);
    m_imageMembers = page.images;
    readImage(0);
}

void EpubLoader::readImage(qsizetype index)
{
    // Past the limit for all images together the rest stay blank.
    if (index >= m_imageMembers.size() || m_imageBytes >= kMaxImageBytes) {
        emit bookRead(std::exchange(m_book, {}));
        return;
    }
    const qint64 cap =
        std::min<qint64>(ResourcePolicy::kMaxEmbeddedBytes, kMaxImageBytes - m_imageBytes);
    extract(m_imageMembers.at(index), cap, [this, index](const QByteArray &bytes, bool whole) {
        if (whole && !bytes.isEmpty()) {
            m_imageBytes += bytes.size();
            m_book.images.insert(EpubContent::imageName(int(index)), bytes);
        }
        readImage(index + 1);
    });
}
