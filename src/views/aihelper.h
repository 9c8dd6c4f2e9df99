#pragma once

#include "ai/chatsession.h"
#include "ai/localserver.h"
#include "data/preferences.h"
#include "library/shelfindex.h"

#include <QMap>
#include <QString>
#include <QWidget>

class QCheckBox;
class QEvent;
class QLabel;
class QPushButton;
class QTextBrowser;
class QTextEdit;
class QTimer;
class QUrl;

// The AI assistant panel on the sidebar's AI page: the local server's status row, the chat
// transcript, the question box and the copy buttons. The conversation is a ChatSession, the
// local model server a LocalServer; the panel shows what they report.
class AiHelper : public QWidget
{
    Q_OBJECT

public:
    explicit AiHelper(QWidget *parent = nullptr);
    ~AiHelper() override;

    // The AI part of the settings: answer length, low-RAM flag, API key, online model, own
    // server, local model, the translation previews are taken from, and the mode. The mode
    // is set last and, like setAiMode, clears the chat.
    void applyPreferences(const Preferences &preferences);

    void setContextText(const QString &text);
    void setFontSize(int size);
    void setCurrentTranslation(const QString &translation);
    void setLowRamMode(bool enabled);
    bool lowRamMode() const;
    void setAiMode(int mode);
    void setApiKey(const QString &key);
    void setOnlineModel(const QString &model);
    void setAiMaxTokens(int tokens);
    // "Use my shelf", which the panel remembers through useShelfToggled; left alone by
    // applyPreferences, whose value may be older than the box.
    void setUseShelf(bool on);
    bool usesShelf() const;
    // Where the passages of the shelf a question goes with come from.
    void setSourceProvider(ChatSession::SourceProvider provider);

    QString currentTranslation() const { return m_currentTranslation; }
    // The translation hover previews are taken from: the one chosen for quotations while it
    // is installed, else the preferred installed one.
    QString previewTranslation() const;
    QString contextText() const { return m_contextText; }
    int fontSize() const { return m_fontSize; }
    int aiMaxTokens() const;
    int aiMode() const;
    LocalServer::State state() const;

signals:
    void aiRequestingContext();
    void requestAppendToSermon(const QString &text);
    void bibleReferenceClicked(const QString &reference);
    void requestUpdateSermonPrep(const QMap<QString, QString> &data, bool requested);
    void useShelfToggled(bool on);
    // A source sent with a question was clicked, in the list under it or cited in an answer;
    // words is what it matched, for the find bar of a book.
    void shelfPlaceRequested(const ShelfIndex::Place &place, const QString &words);

public slots:
    void toggleServer();
    void sendMessage();
    void updateMemoryStats();
    void copyToClipboard();
    void copyToSermon();
    void resetChat();
    void onAnchorClicked(const QUrl &url);
    bool eventFilter(QObject *obj, QEvent *event) override;

private:
    void showExamples();
    void showSetupProblem(const QString &problem);
    Preferences::AiMode mode() const;
    void updateState(LocalServer::State state);
    void updateSendButton();
    void appendHtml(const QString &html);
    void scrollToBottom();

    // What the services report
    void onAnswerReceived(const QString &html, const QMap<QString, QString> &prepFields,
                          bool prepRequested);
    void onChatError(const QString &message, const QString &html);
    void onServerStatusText(const QString &text, bool fallback);
    void onServerOutput(const QString &html);
    void onServerError(const QString &message, const QString &html);
    void onOwnServerChecked(bool reachable, const QString &detail);
    void checkOwnServer();

    // Status row
    QPushButton *m_statusButton = nullptr;
    QCheckBox *m_lowRamCheck = nullptr;
    QLabel *m_statusLabel = nullptr;
    QLabel *m_ramLabel = nullptr;

    // Transcript and question
    QTextBrowser *m_chatDisplay = nullptr;
    QLabel *m_contextLabel = nullptr;
    QCheckBox *m_useShelfCheck = nullptr;
    QTextEdit *m_input = nullptr;
    QPushButton *m_sendButton = nullptr;
    QPushButton *m_copyButton = nullptr;
    QPushButton *m_copyToSermonButton = nullptr;
    QPushButton *m_clearButton = nullptr;

    // Services
    ChatSession *m_chat = nullptr;
    LocalServer *m_server = nullptr;
    QTimer *m_memoryTimer = nullptr;

    // Panel
    Preferences m_preferences;
    // Whether the user's own server answered the last check.
    enum class OwnServerStatus { Unknown, Checking, Reachable, Unreachable };
    OwnServerStatus m_ownServerStatus = OwnServerStatus::Unknown;
    QString m_contextText;
    QString m_currentTranslation = QStringLiteral("ESV");
    int m_fontSize = 14;
    QString m_pressedAnchor;
};
