#pragma once

#include <QtGlobal>

// Resident memory of this process from /proc/self/status (Linux only; bench code).
struct ProcMemory
{
    qint64 rssKb = -1; // VmRSS: resident now
    qint64 hwmKb = -1; // VmHWM: peak resident since start or the last resetPeak()
    qint64 anonKb = -1; // RssAnon: resident private memory (heap, stacks)
    qint64 fileKb = -1; // RssFile: resident pages of mapped files (shared, clean, reclaimable)
};

ProcMemory readProcMemory();
// Starts a new peak from the current resident size (/proc/self/clear_refs, value 5).
bool resetPeak();
// Bytes the heap has handed out and not taken back (glibc), free of page-size effects.
qint64 heapInUseBytes();
// Gives freed heap pages back to the system so "resident" means "still in use".
void releaseFreeHeap();
