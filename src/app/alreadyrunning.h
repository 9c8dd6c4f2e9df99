#pragma once

class InstanceLock;
class QWidget;

// Takes the notes folder for this copy of the program. When another running copy holds it,
// tells the user so and returns false: this copy must not start.
bool claimNotesFolder(InstanceLock &lock, QWidget *parent = nullptr);
