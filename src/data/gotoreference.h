#pragma once

#include <QString>

class BibleManager;

// What the "go to" box understands: a reference as References::parse reads it (in the
// translation's own book names too), checked against one translation.
namespace GoToReference {

struct Target
{
    int book = 0; // 0 when the text names nothing the translation holds
    int chapter = 0;
    int verse = 0; // 0 for a whole chapter
    int lastVerse = 0; // equals verse when a single verse was asked for

    bool isValid() const { return book > 0; }
};

// "Rom 8:28", "jn 3:16", "Ps 23", "1 Cor 13", "1cor 13:4-7", "Song of Solomon 2:1", "I John 4:8".
Target resolve(BibleManager &bibles, const QString &translation, const QString &typed);

// The line shown when resolve found nothing: "No such reference: Jn 30:1".
QString notFoundMessage(const QString &typed);

} // namespace GoToReference
