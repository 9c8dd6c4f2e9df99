/*
 * Declares AiHelper, the sidebar's AI panel widget. Other code configures it through its setters
 * or applyPreferences and reads settings back through the inline getters. It reports outward only
 * through four signals: a request for context, text for the sermon, a clicked reference and
 * sermon-prep fields. State follows the local server from Stopped through Starting to Running.
 */
#pragma once

#include "ai/serverlaunch.h"
#include "data/preferences.h"

#include <QFile>
#include <QJsonArray>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QWidget>

class QCheckBox;
class QEvent;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTextBrowser;
class QTextEdit;
class QTimer;
class QUrl;

// The AI assistant panel on the sidebar's AI page: the local server's status row, the chat
// transcript, the question box and the copy buttons. The chat itself lives in
// aihelper_chat.cpp, the local server in aihelper_server.cpp.
class AiHelper : public QWidget
{
    Q_OBJECT

public:
    // Running is what sendMessage requires in mode 0, and what resetChat checks before showing the
    // ready note.
    enum State { Stopped = 0, Starting = 1, Running = 2 };
    Q_ENUM(State)
    using HardwareInfo = ServerLaunch::HardwareInfo;

    explicit AiHelper(QWidget *parent = nullptr);
    ~AiHelper() override;

    void setContextText(const QString &text);
    void setFontSize(int size);
    void setCurrentTranslation(const QString &translation);
    void setLowRamMode(bool enabled);
    bool lowRamMode() const;
    void setAiMode(int mode);
    void setApiKey(const QString &key);
    void setOnlineModel(const QString &model);
    void setAiMaxTokens(int tokens);
    // setAiMode resets the chat before the key and model are set here; resetChat reads neither of
    // them.
    void applyPreferences(const Preferences &p) { setAiMaxTokens(p.aiMaxTokens); setLowRamMode(p.lowRam); setAiMode(int(p.aiMode)); setApiKey(p.apiKey); setOnlineModel(p.onlineModel); }

    QString currentTranslation() const { return m_currentTranslation; }
    QString contextText() const { return m_contextText; }
    int fontSize() const { return m_fontSize; }
    int aiMaxTokens() const { return m_aiMaxTokens; }
    int aiMode() const { return m_aiMode; }
    State state() const { return m_state; }

signals:
    // Emitted at the start of every sendMessage, before the question is read and even if it is
    // then dropped. A receiver that calls setContextText directly supplies the context for this
    // question.
    void aiRequestingContext();
    void requestAppendToSermon(const QString &text);
    void bibleReferenceClicked(const QString &reference);
    // The flag is true when ChatReply::asksForPrepSheet finds that the last question asked for the
    // prep sheet.
    void requestUpdateSermonPrep(const QMap<QString, QString> &data, bool requested);

public slots:
    void toggleServer();
    void sendMessage();
    void onProcessOutput();
    void onProcessError(QProcess::ProcessError error);
    void onProcessFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onReplyFinished(QNetworkReply *reply);
    void updateMemoryStats();
    void copyToClipboard();
    void copyToSermon();
    void resetChat();
    void onAnchorClicked(const QUrl &url);
    // This is the QObject override, installed on the transcript's viewport in the constructor.
    bool eventFilter(QObject *obj, QEvent *event) override;

private:
    void showExamples();
    void stopServer();
    void updateState(State state);
    HardwareInfo detectHardware() const;
    void onProcessStarted();
    void forgetServer();
    void appendHtml(const QString &html);
    void scrollToBottom();
    void dropPendingReply();
    void onReplyProgress(qint64 bytesReceived, qint64 bytesTotal);

    // Status row
    QPushButton *m_statusButton = nullptr;
    QCheckBox *m_lowRamCheck = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_ramLabel = nullptr;

    // Transcript and question
    QTextBrowser *m_chatDisplay = nullptr;
    QLabel *m_contextLabel = nullptr;
    QTextEdit *m_input = nullptr;
    QPushButton *m_sendButton = nullptr;
    QPushButton *m_copyButton = nullptr;
    QPushButton *m_copyToSermonButton = nullptr;
    QPushButton *m_clearButton = nullptr;

    // Conversation
    QJsonArray m_history;
    QString m_systemPrompt;
    QString m_contextText;
    QString m_lastQuestion;
    // 0 uses the local server and 1 the cloud, as tested in resetChat, sendMessage and
    // onReplyFinished.
    int m_aiMode = 0;
    QString m_apiKey;
    QString m_onlineModel = QStringLiteral("llama-3.1-70b-versatile");
    int m_aiMaxTokens = 1024;
    QNetworkAccessManager *m_network = nullptr;
    // A QPointer reads null once the reply is deleted. A non-null value means an exchange is under
    // way, and sendMessage refuses another.
    QPointer<QNetworkReply> m_pendingReply;

    // Local server
    State m_state = Stopped;
    QProcess *m_serverProcess = nullptr;
    QFile m_logFile;
    QTimer *m_memoryTimer = nullptr;
    QString m_serverFolder;
    QString m_serverExecutable;
    qint64 m_serverPid = 0;
    bool m_stopping = false;

    // Panel
    QString m_currentTranslation = QStringLiteral("ESV");
    int m_fontSize = 14;
    // The link under the last mouse press in the transcript; onAnchorClicked uses it and clears
    // it.
    QString m_pressedAnchor;
};
