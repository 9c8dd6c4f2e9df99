#pragma once

#include <QList>
#include <QString>

struct BibleTranslation;

// What an AI answer says about the Bible, checked against a translation the program has: a
// reference to a verse that does not exist ("John 22:5"), and a quotation in quotation marks
// that is not what the verse says.
namespace AnswerCheck {

struct Finding
{
    enum class Kind { NoSuchVerse, Misquoted };

    Kind kind = Kind::NoSuchVerse;
    qsizetype start = 0; // the reference, or the quotation with its marks
    qsizetype length = 0;
    QString reference; // as written for NoSuchVerse; with the book's full name for Misquoted
    // Why the reference does not exist ("John has 21 chapters.") or, for a quotation, the
    // verse as the translation gives it.
    QString detail;
};

// Every finding in answer, in text order, never overlapping. A translation that lacks a
// book is not taken as proof the book is missing; without a translation nothing is found.
QList<Finding> check(const QString &answer, const BibleTranslation *translation);

// Whether quotation is what verseText says, ignoring case, punctuation and blanks; an
// ellipsis ("..." or "\u2026") stands for left-out words, so each part must be there in order.
bool quotes(const QString &quotation, const QString &verseText);

} // namespace AnswerCheck
