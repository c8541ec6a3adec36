#include "cmd_proc_thread.h"

#include "commands.h"

TCmdProcThread::TCmdProcThread()
    : TThread("CmdProcThread")
{
}

TCmdProcThread::~TCmdProcThread() { Stop(); }

void TCmdProcThread::Execute()
{
    while (!Terminated()) {
        RunCommand(PendingCommand.load());
        PendingCommand.store(0);
        Suspend();
    }
}

void PostCommand(TCmdProcThread& thread, std::uint16_t code, bool resume)
{
    PendingCommand.store(code);
    if (resume)
        thread.Resume();
}
