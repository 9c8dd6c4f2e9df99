#pragma once

#include <QSplashScreen>

// Splash screen with a version line, a status line and a progress bar drawn over the image.
class VerantisSplash : public QSplashScreen
{
    Q_OBJECT

public:
    explicit VerantisSplash(const QPixmap &pixmap);
    ~VerantisSplash() override = default;

    // Both repaint at once: the caller goes on with blocking work right after.
    void setProgress(int value, const QString &message);
    void setVersion(const QString &version);

    int progress() const { return m_progress; }
    QString message() const { return m_message; }

protected:
    void drawContents(QPainter *painter) override;

private:
    int m_progress = 0;
    QString m_message;
    QString m_version;
};
