#pragma once

class QObject;
class QProcess;

namespace ChildTool {

// Cuts process off from owner's slots and ends it: killed when it still runs and deleted once
// reaped, since deleting a process that still runs would wait for it right there.
void stop(QObject *owner, QProcess *process);

} // namespace ChildTool
