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
        if (!RunCommand(microscope_, code)) {
            // Nothing ran (often a wake-up left by such a dropped post): clear only the code
            // read, so a post that lands meanwhile is kept for the next round.
            state.PendingCommand.compare_exchange_strong(code, 0);
        } else if (!state.ProcedureAborted()) {
            // A post made while the procedure ran is dropped.
            state.PendingCommand.store(0);
        } else {
            // The device was lost under the procedure: what was posted for it goes, but a
            // connection asked for since (Connect, a microscope plugged in) runs next, as the
            // button was the user's again once the loss was said.
            const auto kept = [code](std::uint16_t pending) {
                return pending != code && (pending == CMD_CONNECT || pending == CMD_CONNECT_PORT);
            };
            std::uint16_t pending = state.PendingCommand.load();
            while (!kept(pending) && !state.PendingCommand.compare_exchange_strong(pending, 0)) { }
        }
        Suspend();
    }
}
