#include "commands/cmd_proc_thread.h"

#include "commands/command_state.h"
#include "commands/commands.h"

TCmdProcThread::TCmdProcThread()
    : TThread("CmdProcThread")
{
}

TCmdProcThread::~TCmdProcThread()
{
    Stop();
}

void TCmdProcThread::Execute()
{
    while (!Terminated()) {
        BeginProcedure();
        std::uint16_t code = PendingCommand.load();
        if (RunCommand(code)) {
            // A post made while the procedure ran is dropped.
            PendingCommand.store(0);
        } else {
            // Nothing ran (often a wake-up left by such a dropped post): clear only the code
            // read, so a post that lands meanwhile is kept for the next round.
            PendingCommand.compare_exchange_strong(code, 0);
        }
        Suspend();
    }
}

void PostCommand(TCmdProcThread& thread, std::uint16_t code, bool resume)
{
    PendingCommand.store(code);
    if (resume)
        thread.Resume();
}
