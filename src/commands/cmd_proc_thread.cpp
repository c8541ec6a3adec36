// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/cmd_proc_thread.h"

#include "commands/commands.h"
#include "commands/microscope.h"

TCmdProcThread::TCmdProcThread(TMicroscope& microscope)
    : TThread("CmdProcThread")
    , microscope_(microscope)
{
}

TCmdProcThread::~TCmdProcThread()
{
    Stop();
}

void TCmdProcThread::Execute()
{
    TCommandState& state = microscope_.State();
    while (!Terminated()) {
        state.BeginProcedure();
        std::uint16_t code = state.PendingCommand.load();
        if (RunCommand(microscope_, code)) {
            // A post made while the procedure ran is dropped.
            state.PendingCommand.store(0);
        } else {
            // Nothing ran (often a wake-up left by such a dropped post): clear only the code
            // read, so a post that lands meanwhile is kept for the next round.
            state.PendingCommand.compare_exchange_strong(code, 0);
        }
        Suspend();
    }
}
