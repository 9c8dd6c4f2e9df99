#pragma once

#include "data/workspace.h"

#include <QIcon>
#include <QList>
#include <QObject>
#include <QString>

struct Preferences;
class QWidget;
class TabContainer;

// What every tab does for the window: its entry in the saved workspace, what it gives the AI,
// taking new preferences, and the requests it sends out. A page object lives beside its
// widget (as the widget's child), so the widget classes know nothing of the window.
class TabPage : public QObject
{
    Q_OBJECT

public:
    explicit TabPage(QWidget *widget);
    ~TabPage() override = default;

    // The page of a tab's widget; null for a widget without one.
    static TabPage *of(QWidget *widget);

    QWidget *widget() const { return m_widget; }
    TabContainer *container() const { return m_container; }
    void setContainer(TabContainer *container) { m_container = container; }
    bool is(const char *kind) const { return this->kind() == QLatin1String(kind); }

    virtual QString kind() const = 0;
    virtual QString title() const = 0;
    virtual QIcon icon() const { return QIcon(); }
    // pages: the tabs being saved, in order, so a page can name another by its place.
    virtual WorkspaceTab workspaceEntry(const QList<TabPage *> &pages) const = 0;
    // Once every tab of a workspace is back: a page that names another finds it in pages.
    virtual void restoreLinks(const WorkspaceTab &entry, const QList<TabPage *> &pages);
    // The text the AI panel sees while the page is current.
    virtual QString aiContext() const { return QString(); }
    virtual void applyPreferences(const Preferences &preferences);
    // The translation the sidebar shows while the page is current; empty leaves it as it is.
    virtual QString sidebarTranslation() const { return QString(); }
    // Asked before the tab closes (quitting: the whole program); false keeps it open.
    virtual bool mayClose(bool quitting);

signals:
    void titleChanged(const QString &title);
    // Text for the sermon, where its cursor stands.
    void quotationChosen(const QString &html);
    // A chapter to show in the Bible tab (verse 0: the chapter's top).
    void chapterRequested(const QString &translation, int book, int chapter, int verse);
    void searchRequested(const QString &query);
    // An entry to show in the dictionary panel, a sermon file to open.
    void dictionaryEntryRequested(const QString &dictionary, const QString &term);
    void sermonRequested(const QString &path);
    // What the AI sees, or the place shown, changed.
    void contextChanged();
    void locationChanged();

private:
    QWidget *m_widget = nullptr;
    TabContainer *m_container = nullptr; // the container owns the widget, so outlives the page
};
