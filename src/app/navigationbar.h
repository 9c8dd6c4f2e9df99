#pragma once

#include <QToolBar>

class QAction;
class QLabel;
class QLineEdit;

// The toolbar above the tabs for moving through the Bible: back and forward, the "go to" box
// for a typed reference, and the chapter notes of the reader in front.
class NavigationBar : public QToolBar
{
    Q_OBJECT

public:
    explicit NavigationBar(QWidget *parent = nullptr);
    ~NavigationBar() override = default;

    // Told each time the reader in front moves or another comes to the front; clears the
    // problem line, which belongs to the try before.
    void setHistoryState(bool canGoBack, bool canGoForward);
    // Only while a Bible tab is in front.
    void setReaderActionsEnabled(bool enabled);
    // A line beside the box saying why nothing was opened; empty clears it.
    void showProblem(const QString &message);
    QString problem() const;
    // Puts the cursor into the box with its text selected.
    void focusGoToBox();

signals:
    void backRequested();
    void forwardRequested();
    void goToRequested(const QString &reference);
    void chapterNotesRequested();

private:
    void onReturnPressed();

    QAction *m_back = nullptr;
    QAction *m_forward = nullptr;
    QAction *m_notes = nullptr;
    QLineEdit *m_goToBox = nullptr;
    QLabel *m_problem = nullptr;
};
