/*
 * Claims the notes folder through the instance lock; only when another running copy holds it does
 * it show a notice and return false.
 */
#include "app/alreadyrunning.h"

#include "platform/instancelock.h"
#include "ui/dialogs.h"

bool claimNotesFolder(InstanceLock &lock, QWidget *parent)
{
    // Any result other than HeldByOther lets this copy start.
    if (lock.acquire() != InstanceLock::Result::HeldByOther)
        return true;
    Dialogs::information(parent, QStringLiteral("Already Running"),
                         QStringLiteral("Verantis is already open with the notes in this folder; "
                                        "please switch to its window."));
    return false;
}
