#pragma once

#include <QString>

#include <functional>

// The rules for choosing another notes folder, apart from the dialogs that ask and the code
// that carries the files: whether the folder can be taken, and whether the user must be asked
// what to do with the notes already there.
namespace NotesFolderMove {

// Where a chosen folder lies against the one in use.
enum class Relation {
    Same,
    Inside, // the chosen folder lies inside the one in use
    Contains, // the one in use lies inside the chosen folder
    Apart,
};
// Compares the paths as written (made absolute and clean) and, where both exist, as the
// system resolves them, so a link to the folder in use counts as the same folder.
Relation relation(const QString &current, const QString &chosen);

enum class Step {
    Refuse, // the folder cannot be taken; the plan says why
    Move, // it holds nothing of ours: the current files move there
    Ask, // it holds notes or sermons of its own: adopt them or bring the current ones along
};

struct Plan
{
    Step step = Step::Refuse;
    QString reason; // for Refuse, for the user
};

// What changing from the folder in use to the chosen one takes.
Plan plan(const QString &current, const QString &chosen);

// What the user decided for a folder that holds files of its own (Move for one that does not).
enum class Choice {
    Move, // carry the current files there
    Adopt, // use the files there; the current ones stay where they are
    BringAlong, // carry the current ones there too, merged with the ones there
};

// How a change of folder ended. A change can succeed and still leave something to tell (a
// notes file that could not be merged stays where it was).
struct Outcome
{
    bool changed = false;
    QString problem;
};

// A name for relative (a path inside the notes folder) that taken() does not report: the name
// itself, else "name (2).ext", "name (3).ext", ... in the same folder.
QString freeName(const QString &relative, const std::function<bool(const QString &)> &taken);

} // namespace NotesFolderMove
