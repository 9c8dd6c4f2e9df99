#include "ui/safetextbrowser.h"

#include "policy/resourcepolicy.h"

SafeTextBrowser::SafeTextBrowser(QWidget *parent) : QTextBrowser(parent)
{ }

QVariant SafeTextBrowser::loadResource(int type, const QUrl &name)
{
    // The document asks here before it would read a file of that name itself; a valid answer
    // ends the search.
    return ResourcePolicy::resource(type, name);
}
