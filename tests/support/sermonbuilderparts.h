#pragma once

class QDateEdit;
class QLineEdit;
class QTextEdit;
class SermonBuilder;

// The builder's widgets that sermon tests fill in and read, found by their object names.
namespace TestUtil {

QTextEdit *editorOf(SermonBuilder &builder);
// One of the builder's line edits ("sermonTitleEdit", ...).
QLineEdit *lineOf(SermonBuilder &builder, const char *name);
QDateEdit *dateOf(SermonBuilder &builder);

} // namespace TestUtil
