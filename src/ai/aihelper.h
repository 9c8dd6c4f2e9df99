#pragma once

#include <QMap>
#include <QString>
#include <QWidget>

class QLabel;

// The AI assistant panel on the sidebar's AI page.
class AiHelper : public QWidget
{
    Q_OBJECT

public:
    explicit AiHelper(QWidget *parent = nullptr);
    ~AiHelper() override = default;

    void setCurrentTranslation(const QString &translation);
    void setFontSize(int size);
    void setAiMaxTokens(int tokens);
    void setContextText(const QString &text);

    QString currentTranslation() const { return m_currentTranslation; }
    QString contextText() const { return m_contextText; }
    int fontSize() const { return m_fontSize; }
    int aiMaxTokens() const { return m_aiMaxTokens; }

signals:
    void requestAppendToSermon(const QString &text);
    void requestUpdateSermonPrep(const QMap<QString, QString> &data, bool requested);
    void aiRequestingContext();
    void bibleReferenceClicked(const QString &reference);

private:
    QLabel *m_placeholder = nullptr;
    QString m_currentTranslation;
    QString m_contextText;
    int m_fontSize = 14;
    int m_aiMaxTokens = 1024;
};
