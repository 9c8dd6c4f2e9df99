/*
 * Builds the help dialog: a layout with no margins holds one text browser. The browser loads the
 * help page from the program's resources, is set to open external links, and gets a borderless
 * style in the theme's base colour, which is joined into the string when compiled.
 */
#include "app/helpwindow.h"

#include "style/palette.h"
#include "ui/safetextbrowser.h"

#include <QUrl>
#include <QVBoxLayout>

namespace {

const char kBrowserStyle[] = "QTextBrowser { border: none; background-color: " THEME_BASE "; }";
const char kHelpPage[] = "qrc:/help.html";

} // namespace

HelpWindow::HelpWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Verantis - Help Guide"));
    resize(800, 600);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_browser = new SafeTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    m_browser->setOpenExternalLinks(true);
    m_browser->setSource(QUrl(QString::fromLatin1(kHelpPage)));
    m_browser->setStyleSheet(QString::fromLatin1(kBrowserStyle));
    layout->addWidget(m_browser);
}
