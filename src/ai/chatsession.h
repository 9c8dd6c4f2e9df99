#pragma once

#include "data/preferences.h"

#include <QJsonArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

// One conversation with the assistant: the history sent with every request, the request a
// question becomes, and the entry its reply becomes. It talks to the local server or a cloud
// provider and reports by signal; showing anything is left to its owner.
class ChatSession : public QObject
{
    Q_OBJECT

public:
    explicit ChatSession(QObject *parent = nullptr);
    ~ChatSession() override;

    void setAiMode(Preferences::AiMode mode) { m_aiMode = mode; }
    Preferences::AiMode aiMode() const { return m_aiMode; }
    // Kept as given: a key with blanks is sent with them.
    void setApiKey(const QString &key) { m_apiKey = key; }
    QString apiKey() const { return m_apiKey; }
    void setOnlineModel(const QString &model) { m_onlineModel = model; }
    QString onlineModel() const { return m_onlineModel; }
    void setMaxTokens(int tokens) { m_maxTokens = tokens; }
    int maxTokens() const { return m_maxTokens; }

    QJsonArray history() const { return m_history; }
    // The last question asked, trimmed, with its line breaks.
    QString lastQuestion() const { return m_lastQuestion; }
    // A request is on its way; no other is sent until it ends.
    bool isBusy() const { return !m_pendingReply.isNull(); }

    // Adds the question (with the open tab's text as context) to the history and sends the
    // conversation. Online without a key nothing is sent and errorOccurred is emitted at
    // once, the question staying in the history. False when nothing was asked (an empty
    // question, or a request still on its way).
    bool ask(const QString &question, const QString &context);
    // Back to the system message alone; an answer still on its way is dropped.
    void reset();

signals:
    // html is the transcript entry; prepFields the preparation-sheet block cut out of the
    // answer (empty when there was none or it held no field), prepRequested whether the
    // question asked for the sheet.
    void answerReceived(const QString &html, const QMap<QString, QString> &prepFields,
                        bool prepRequested);
    // message is the plain error text, html the transcript entry that shows it.
    void errorOccurred(const QString &message, const QString &html);
    void busyChanged(bool busy);

public slots:
    void onReplyFinished(QNetworkReply *reply);

private:
    void onReplyProgress(qint64 bytesReceived, qint64 bytesTotal);
    void dropPendingReply();

    QJsonArray m_history;
    QString m_lastQuestion;
    Preferences::AiMode m_aiMode = Preferences::AiMode::Local;
    QString m_apiKey;
    QString m_onlineModel = QString::fromLatin1(Preferences::kDefaultOnlineModel);
    int m_maxTokens = 1024;

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_pendingReply;
};
