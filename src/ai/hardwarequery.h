#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QProcess;
class QTimer;

// The system's listing of graphics adapters, asked for once per run in the background. The
// tool answers in milliseconds as a rule but may take up to half a minute; nothing waits for
// it: whoever needs the adapter takes the answer when it is there.
class HardwareQuery : public QObject
{
    Q_OBJECT

public:
    // The one query of the application; lives as long as the application object.
    static HardwareQuery *instance();
    ~HardwareQuery() override;

    // Starts the query unless it has answered or runs already.
    void start();
    bool isRunning() const { return m_process != nullptr; }
    bool hasAnswered() const { return m_answered; }
    // The adapter names once the query answered; nothing while it runs, and nothing after a
    // failure or a timeout.
    std::optional<QString> adapterText() const { return m_text; }

    // Ends a running query and forgets the answer, so the next start() asks again. For tests.
    void reset();

signals:
    // The query answered (also by failing); adapterText() holds the result.
    void answered();

private:
    explicit HardwareQuery(QObject *parent);
    void finish(const std::optional<QString> &text);
    void endProcess();

    QProcess *m_process = nullptr;
    QTimer *m_timeout = nullptr;
    bool m_answered = false;
    std::optional<QString> m_text;
};
