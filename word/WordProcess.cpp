/*
 * Forwards Word's process check and shutdown to OfficeProcesses, calling close and terminate only
 * while a process runs.
 */
#include "word/WordProcess.h"

#include "word/Dispatch.h"

bool IsWordRunning()
{
    return OfficeProcesses::Get().AnyRunning();
}

void PostCloseToWord()
{
    if (IsWordRunning())
        OfficeProcesses::Get().RequestClose();
}

void EndWord()
{
    if (IsWordRunning())
        OfficeProcesses::Get().Terminate();
    PostCloseToWord();
}

void KeepWordBetweenRepairs(bool keep)
{
    OfficeProcesses::Get().KeepBetweenRepairs(keep);
}
