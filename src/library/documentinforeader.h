#pragma once

#include "library/documentrules.h"

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QProcess;
class QTemporaryDir;
class QTimer;

// Reads what documents say about themselves, one document and one tool at a time in the
// background: a PDF's Title and page count from pdfinfo, an EPUB's title and authors from its
// package (unzip, the container, then the package file). Every tool has a time limit and a
// limit on its output; a document that gives nothing is reported with an empty info.
class DocumentInfoReader : public QObject
{
    Q_OBJECT

public:
    // utilsFolder: where bundled tools are looked for first (see DocumentRules::toolProgram).
    explicit DocumentInfoReader(const QString &utilsFolder, QObject *parent = nullptr);
    ~DocumentInfoReader() override;

    // Reads these documents in order; the ones still waiting from an earlier call are dropped.
    void read(const QStringList &paths);

    static constexpr int kToolTimeoutMs = 10000;

signals:
    void infoRead(const QString &path, const DocumentRules::DocumentInfo &info);

private:
    using Done = std::function<void(const QByteArray &output)>;

    void next();
    void run(const QString &tool, const QStringList &arguments, qint64 cap, Done done);
    void stop(QProcess *process);
    void finish(const DocumentRules::DocumentInfo &info);
    // A path unzip reads literally; empty when none could be made.
    QString archivePath(const QString &path);

    QString m_utilsFolder;
    QProcessEnvironment m_environment;
    QStringList m_queue;
    QString m_current;
    QPointer<QProcess> m_process;
    QTimer *m_timeout = nullptr;
    QByteArray m_output;
    std::unique_ptr<QTemporaryDir> m_linkDir;
};
