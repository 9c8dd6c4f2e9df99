#pragma once

#include <QDialog>

class QTextBrowser;

// The help guide: the compiled-in help page in a resizable, non-modal window. Closing it
// only hides it; its owner keeps it until the owner goes.
class HelpWindow : public QDialog
{
    Q_OBJECT

public:
    explicit HelpWindow(QWidget *parent = nullptr);
    ~HelpWindow() override = default;

private:
    QTextBrowser *m_browser = nullptr;
};
