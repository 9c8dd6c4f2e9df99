#pragma once

#include "app/tabpage.h"

class SavePrompts;
class SermonBuilder;

// A Sermon Builder tab, saved with its sermon's file; closing it or quitting asks first when
// the sermon has changes.
class SermonTabPage : public TabPage
{
    Q_OBJECT

public:
    SermonTabPage(SermonBuilder *builder, SavePrompts *prompts);

    SermonBuilder *builder() const { return m_builder; }

    QString kind() const override { return QString::fromLatin1(WorkspaceTab::Kind::Sermon); }
    QString title() const override;
    WorkspaceTab workspaceEntry(const QList<TabPage *> &pages) const override;
    QString aiContext() const override;
    void applyPreferences(const Preferences &preferences) override;
    bool mayClose(bool quitting) override;

private:
    SermonBuilder *m_builder = nullptr;
    SavePrompts *m_prompts = nullptr;
};
