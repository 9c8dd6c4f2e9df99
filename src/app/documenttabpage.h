#pragma once

#include "app/tabpage.h"

class DocumentReader;

// A study document's tab, one per file name, saved with the reader's place in the text.
class DocumentTabPage : public TabPage
{
    Q_OBJECT

public:
    // The open tab of a document with the same file name, else a new one.
    static TabPage *create(const WorkspaceTab &entry, TabContainer *tabs);
    static TabPage *open(TabContainer *tabs, const QString &filePath);

    DocumentTabPage(DocumentReader *reader, const QString &title);

    DocumentReader *reader() const { return m_reader; }

    QString kind() const override { return QString::fromLatin1(WorkspaceTab::Kind::Document); }
    QString title() const override { return m_title; }
    WorkspaceTab workspaceEntry(const QList<TabPage *> &pages) const override;
    QString aiContext() const override;

private:
    DocumentReader *m_reader = nullptr;
    QString m_title;
};
