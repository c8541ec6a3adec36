// SPDX-License-Identifier: GPL-3.0-or-later
// What Loupex notes for a field report, layer by layer: ports opened and closed with the system's
// reason, bytes skipped, stalls, time-outs, each procedure's start and end, saves with their
// paths. Never per byte or per frame. Qt-free, so every layer can note; the program's log installs
// the one listener, which gives each area its logging category and writes the log file.
#pragma once

#include <string_view>

namespace platform {

enum class TTraceArea { Platform, Link, Pictures, Commands, Ui };

class TTraceListener {
public:
    virtual ~TTraceListener() = default;
    // Called on the thread that notes, any thread.
    virtual void Note(TTraceArea area, std::string_view text) = 0;
};

// The process's one listener: the running program's log, for as long as it lives; null for none
// (tests, tools). A process-wide fact, as its log is.
void SetTraceListener(TTraceListener* listener);

// Hands text to the listener, if there is one.
void Trace(TTraceArea area, std::string_view text);

} // namespace platform
