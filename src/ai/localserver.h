#pragma once

#include "ai/serverlaunch.h"

#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>

class QTimer;

// The local model server as a child process: found in the AI folder, launched with
// arguments chosen from the machine's figures, its output logged and watched until it
// listens, and stopped again. It reports by signal; showing anything is left to its owner.
class LocalServer : public QObject
{
    Q_OBJECT

public:
    enum State { Stopped = 0, Starting = 1, Running = 2 };
    Q_ENUM(State)
    using HardwareInfo = ServerLaunch::HardwareInfo;

    explicit LocalServer(QObject *parent = nullptr);
    ~LocalServer() override;

    State state() const { return m_state; }
    // The .gguf file in the AI folder to load; empty: the first one found.
    void setModelFile(const QString &fileName) { m_modelFile = fileName; }
    // What would keep the server from starting now (no server, no model), in words for the
    // user; empty when it can be started.
    QString setupProblem() const;
    // Launches the server when none of ours runs, else stops it. lowRam adds "--mlock".
    void toggle(bool lowRam);
    void start(bool lowRam);
    // Ends the process (waiting up to 3 s) and closes the log.
    void stop();
    // The log of the last launch; empty before the first.
    QString logFileName() const { return m_logFile.fileName(); }

    // RAM, cores and the graphics adapter as far as the background adapter query has
    // answered; never waits for it.
    static HardwareInfo detectHardware();
    // Installed memory in whole GB, 0 when the system will not say.
    static int installedRamGB();

signals:
    void stateChanged(LocalServer::State state);
    // A line for the transcript about the launch or the end of the server.
    void noticeAdded(const QString &html);
    // Server output shown while it starts.
    void outputReceived(const QString &html);
    // The status line beyond what the state says; fallback: running without the GPU.
    void statusTextChanged(const QString &text, bool fallback);
    // message is the plain error text, html the transcript entry that shows it.
    void errorOccurred(const QString &message, const QString &html);

public slots:
    void onProcessOutput();
    void onProcessError(QProcess::ProcessError error);
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);

private:
    void setState(State state);
    // Starts the process once the adapter is known, or once the short wait for it is over.
    void launch();
    void cancelLaunch();
    void onProcessStarted();
    void forgetServer();

    State m_state = Stopped;
    QProcess *m_process = nullptr;
    QFile m_logFile;
    QString m_modelFile;
    QString m_folder;
    QString m_executable;
    qint64 m_pid = 0;
    bool m_stopping = false;
    // A launch waiting for the adapter query (state Starting, no process yet).
    bool m_launchPending = false;
    bool m_pendingLowRam = false;
    QString m_pendingModel;
    QTimer *m_adapterWait = nullptr;
    QMetaObject::Connection m_adapterAnswer;
    // This launch reported that the GPU cannot be used.
    bool m_vulkanFailed = false;
};
