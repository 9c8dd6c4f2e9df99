#pragma once

#include <QTextBrowser>

// The text browser for content from outside. Every image, background and style sheet its
// document asks for, and any page it is asked to open, is answered by the resource policy;
// it never reads a local file, a device or the network.
class SafeTextBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    explicit SafeTextBrowser(QWidget *parent = nullptr);
    ~SafeTextBrowser() override = default;

    QVariant loadResource(int type, const QUrl &name) override;
};
