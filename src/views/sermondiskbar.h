#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;

// A message bar across the top of the sermon builder, like a browser's: one line of text
// with a few buttons and, where the message may simply be put away, a close cross. It tells
// about the sermon's file on disk without stopping the pastor's typing.
class SermonDiskBar : public QWidget
{
    Q_OBJECT

public:
    enum class Tone { Warning, Information };

    struct Button
    {
        QString id; // also the button's object name
        QString text;
    };

    explicit SermonDiskBar(QWidget *parent = nullptr);
    ~SermonDiskBar() override = default;

    // Shows text (plain) with the buttons in order; replaces what the bar said before.
    void showMessage(const QString &text, const QList<Button> &buttons, Tone tone, bool closable);
    QString text() const;

signals:
    // A button was pressed; the bar hides itself first.
    void triggered(const QString &id);
    // The close cross was pressed.
    void dismissed();

private:
    QFrame *m_frame = nullptr;
    QLabel *m_text = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    QPushButton *m_close = nullptr;
};
