#pragma once

#include "ai/shelfsources.h"
#include "data/preferences.h"

#include <QJsonArray>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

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
    // The user's own server: its address as typed, the model asked for, an optional key.
    void setServerAddress(const QString &address) { m_serverAddress = address; }
    QString serverAddress() const { return m_serverAddress; }
    void setServerModel(const QString &model) { m_serverModel = model; }
    void setServerKey(const QString &key) { m_serverKey = key; }
    // The own server's chat address the user agreed to reach without encryption (plain
    // http:// to another computer); any other such address is sent nothing.
    void setUnencryptedServer(const QString &endpoint) { m_unencryptedServer = endpoint; }
    // The translation an answer's references and quotations are checked against; none
    // when empty or not installed.
    void setCheckedTranslation(const QString &name) { m_checkedTranslation = name; }
    // Where the passages of the shelf a question goes with come from; none: no passages.
    using SourceProvider = std::function<QList<ShelfSource>(const QString &question)>;
    void setSourceProvider(SourceProvider provider) { m_sourceProvider = std::move(provider); }
    // "Use my shelf": questions go with passages of the shelf (when the provider finds any).
    void setUsesShelf(bool on) { m_usesShelf = on; }
    bool usesShelf() const { return m_usesShelf; }
    // The passages sent with the last question, and the id of the first in the conversation.
    QList<ShelfSource> lastSources() const { return m_sources.mid(m_lastSourcesFrom); }
    int lastSourcesFrom() const { return m_lastSourcesFrom; }
    // A passage sent in this conversation by its id (ShelfSources::idFromLink); null when none.
    const ShelfSource *source(int id) const
    {
        return id >= 0 && id < m_sources.size() ? &m_sources.at(id) : nullptr;
    }
    // How long a request may take in all; 0: the usual deadline of its kind. Tests shorten it.
    void setRequestDeadline(int ms) { m_deadlineMs = ms; }

    // What keeps a question from being sent in this mode (no key online or one no known
    // company issued; no usable address for the own server, or an unencrypted one not agreed
    // to), in words for the user; empty when nothing does.
    QString setupProblem() const;
    // Asks the own server whether it answers; ownServerChecked reports the outcome. A check
    // still on its way is dropped.
    void checkOwnServer();

    QJsonArray history() const { return m_history; }
    // The last question asked, trimmed, with its line breaks.
    QString lastQuestion() const { return m_lastQuestion; }
    // A request is on its way; no other is sent until it ends.
    bool isBusy() const { return !m_pendingReply.isNull(); }

    // Adds the question (with the open tab's text as context, and with the shelf in use the
    // passages the provider finds for it) to the history and sends the conversation. False when
    // nothing was sent: an empty question, a request still on its way, or a setup problem (then
    // errorOccurred is emitted at once and the history stays as it was).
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
    // reachable: the own server answered at all (any HTTP status); detail: why it did not.
    void ownServerChecked(bool reachable, const QString &detail);

public slots:
    void onReplyFinished(QNetworkReply *reply);

private:
    void onReplyProgress(qint64 bytesReceived, qint64 bytesTotal);
    void dropPendingReply();
    void dropPendingCheck();
    void onCheckAnswered();
    void onCheckFinished();

    QJsonArray m_history;
    QString m_lastQuestion;
    Preferences::AiMode m_aiMode = Preferences::AiMode::Local;
    QString m_apiKey;
    QString m_onlineModel = QString::fromLatin1(Preferences::kDefaultOnlineModel);
    int m_maxTokens = 1024;
    QString m_serverAddress;
    QString m_serverModel;
    QString m_serverKey;
    QString m_unencryptedServer;
    int m_deadlineMs = 0;
    QString m_checkedTranslation;
    SourceProvider m_sourceProvider;
    bool m_usesShelf = true;
    // Every passage sent in this conversation, numbered by their place in the list; the last
    // question's from m_lastSourcesFrom on.
    QList<ShelfSource> m_sources;
    int m_lastSourcesFrom = 0;

    QNetworkAccessManager *m_network = nullptr;
    QPointer<QNetworkReply> m_pendingReply;
    QPointer<QNetworkReply> m_pendingCheck;
};
