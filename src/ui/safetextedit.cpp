#include "ui/safetextedit.h"

#include "policy/resourcepolicy.h"

SafeTextEdit::SafeTextEdit(QWidget *parent) : QTextEdit(parent)
{ }

QVariant SafeTextEdit::loadResource(int type, const QUrl &name)
{
    // The document asks here before it would read a file of that name itself; a valid answer
    // ends the search.
    return ResourcePolicy::resource(type, name);
}
