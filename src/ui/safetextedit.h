#pragma once

#include <QTextEdit>

// The text editor for content from outside (an opened sermon, text pasted from anywhere).
// Every image, background and style sheet its document asks for, also when the document is
// printed or saved as OpenDocument, is answered by the resource policy; it never reads a
// local file, a device or the network.
class SafeTextEdit : public QTextEdit
{
    Q_OBJECT

public:
    explicit SafeTextEdit(QWidget *parent = nullptr);
    ~SafeTextEdit() override = default;

    QVariant loadResource(int type, const QUrl &name) override;
};
