// SPDX-License-Identifier: GPL-3.0-or-later
// The command thread: runs one posted command at a time, then waits for the next post.
#pragma once

#include "platform/tthread.h"

class TMicroscope;

class TCmdProcThread : public TThread {
public:
    // Runs the commands posted into microscope's command slot (TMicroscope::Post).
    explicit TCmdProcThread(TMicroscope& microscope);
    ~TCmdProcThread() override;

protected:
    void Execute() override;

private:
    TMicroscope& microscope_;
};
