// The command thread: runs one posted command at a time, then waits for the next post.
#pragma once

#include <cstdint>

#include "platform/tthread.h"

class TCmdProcThread : public TThread {
public:
    TCmdProcThread();
    ~TCmdProcThread() override;

protected:
    void Execute() override;
};

// UI thread only: puts code into PendingCommand and, when resume is set, wakes the command
// thread. A post while a command runs is dropped when that command ends; a post that lands
// after the slot was cleared always runs.
void PostCommand(TCmdProcThread& thread, std::uint16_t code, bool resume = true);
