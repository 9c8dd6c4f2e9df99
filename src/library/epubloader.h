#pragma once

#include "library/epubcontent.h"
#include "library/epubpackage.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;
template<typename T> class QFutureWatcher;

// The parts of a book the reader shows: the page and the images it names.
struct EpubBook
{
    QString html;
    QHash<QString, QByteArray> images; // by EpubContent::imageName()
};

// Reads an EPUB in its reading order with unzip: the archive's member list, the container,
// the package, the contents list, then each chapter and each image the chapters show, one
// member and one process at a time, so nothing outside the archive and no member beyond its
// size limit is ever read. The chapters are made into the page on a worker thread. The
// processes are children of the loader and end with it.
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
    void bookRead(const EpubBook &book);
    // Not an archive, no chapter, or unzip could not be started.
    void failed();
    // The chapters hold more than DocumentRules::kMaxTextBytes.
    void tooLarge();

private:
    using Done = std::function<void(const QByteArray &output, bool whole)>;

    // Runs unzip with arguments; done gets its output, whole = false when it passed cap.
    void run(const QStringList &arguments, qint64 cap, Done done);
    void extract(const QString &member, qint64 cap, Done done);
    void stop(QProcess *process);

    void onListing(const QByteArray &listing, bool whole);
    void readPackage(const QString &opfPath);
    void plan(const EpubPackage::Package *package);
    void readChapter(qsizetype index);
    void buildPage();
    void onPageBuilt();
    void readImage(qsizetype index);

    QString m_archive;
    QString m_program;
    QProcessEnvironment m_environment;

    QPointer<QProcess> m_process; // the one running, if any
    QByteArray m_output;

    EpubPackage::Members m_members;
    EpubContent::ReadingPlan m_plan;
    qint64 m_textBytes = 0;
    QFutureWatcher<EpubContent::Page> *m_pageBuild = nullptr;
    QStringList m_imageMembers;
    EpubBook m_book;
    qint64 m_imageBytes = 0;
};
