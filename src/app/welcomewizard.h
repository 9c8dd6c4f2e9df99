#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class QStackedWidget;

// The first-run tour: four slides with Back / Next, ending in "Get Started".
class WelcomeWizard : public QDialog
{
    Q_OBJECT

public:
    explicit WelcomeWizard(QWidget *parent = nullptr);
    ~WelcomeWizard() override = default;

    // One slide page: title, the picture (or a note naming the missing file) and the text.
    QWidget *createSlide(const QString &title, const QString &imagePath,
                         const QString &description);

public slots:
    void nextSlide();
    void prevSlide();

private:
    QStackedWidget *m_stack = nullptr;
    QPushButton *m_nextButton = nullptr;
    QPushButton *m_backButton = nullptr;
    QLabel *m_slideLabel = nullptr;
    int m_slideCount = 4;
};
