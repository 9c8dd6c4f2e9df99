/*
 * Looks up a SermonBuilder's editor, one named line edit and its date edit with findChild by
 * object name, returning null when no child has that name and type.
 */
#include "support/sermonbuilderparts.h"

#include "views/sermonbuilder.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QTextEdit>

namespace TestUtil {

QTextEdit *editorOf(SermonBuilder &builder)
{
    return builder.findChild<QTextEdit *>(QStringLiteral("sermonEditor"));
}

QLineEdit *lineOf(SermonBuilder &builder, const char *name)
{
    return builder.findChild<QLineEdit *>(QLatin1String(name));
}

QDateEdit *dateOf(SermonBuilder &builder)
{
    return builder.findChild<QDateEdit *>(QStringLiteral("sermonDateEdit"));
}

} // namespace TestUtil
