#pragma once

#include "library/epubcontent.h"
#include "library/epubpackage.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;
template<typename T> class QFutureWatcher;

// Reads an EPUB in its reading order with unzip: the archive's member list, the container,
// the package, the contents list, then the chapters and the images the chapters show, one
// process at a time and by exact member names, so nothing outside the archive and nothing
// beyond the size limits is ever read. Output is kept in the pieces it comes in and put
// together, like the page, on a worker thread. The processes are children of the loader and
// end with it.
class EpubLoader : public QObject
{
    Q_OBJECT

public:
    // archive: a path unzip takes literally (see DocumentRules::needsPrivateCopy); unzip: the
    // program to start.
    EpubLoader(const QString &archive, const QString &unzip, QObject *parent = nullptr);
    ~EpubLoader() override;

    void start();

    // Most bytes of a package file (container, package, contents list) that are read.
    static constexpr qint64 kMaxPackageFileBytes = 16 * 1024 * 1024;
    // Most bytes of all images of a book together.
    static constexpr qint64 kMaxImageBytes = 64 * 1024 * 1024;

signals:
    // Title and authors of the package, when it names any.
    void metadataRead(const QString &title, const QStringList &authors);
    void contentsRead(const QList<EpubContent::ContentsItem> &items);
    void bookRead(const EpubContent::Book &book);
    // Not an archive, no chapter, or unzip could not be started.
    void failed();
    // The chapters hold more than DocumentRules::kMaxTextBytes.
    void tooLarge();

private:
    // A tool's output in pieces, its size, and whether it came whole (within its cap).
    using Done = std::function<void(const QList<QByteArray> &pieces, qint64 bytes, bool whole)>;
    using ManyDone =
        std::function<void(const QList<EpubPackage::MemberOutput> &outputs, bool whole)>;
    struct Batches;

    // Runs unzip with arguments; done gets its output, whole = false when it passed cap.
    void run(const QStringList &arguments, qint64 cap, Done done);
    // One small member (a package file), joined.
    void extract(const QString &member, qint64 cap,
                 std::function<void(const QByteArray &bytes, bool whole)> done);
    // Many members, up to cap bytes together: a batch of them per unzip call (a process for
    // each would take seconds for a long book), one at a time where a batch's output does not
    // add up to the listed sizes.
    void extractMany(const QStringList &members, qint64 cap, ManyDone done);
    void nextBatch(const std::shared_ptr<Batches> &batches);
    void stop(QProcess *process);

    void onListing(const QByteArray &listing, bool whole);
    void readPackage(const QString &opfPath);
    void plan(const EpubPackage::Package *package);
    void readChapters();
    void buildPage(const QList<EpubPackage::MemberOutput> &chapters);
    void onPageBuilt();
    void readImages(const QStringList &images);

    QString m_archive;
    QString m_program;
    QProcessEnvironment m_environment;

    QPointer<QProcess> m_process; // the one running, if any
    QList<QByteArray> m_pieces;
    qint64 m_outputBytes = 0;

    EpubPackage::Members m_members;
    EpubContent::ReadingPlan m_plan;
    QFutureWatcher<EpubContent::Page> *m_pageBuild = nullptr;
    EpubContent::Book m_book;
};
