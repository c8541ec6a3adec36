// SPDX-License-Identifier: GPL-3.0-or-later
// The situations a serial port meets and the error kind each must give, the same on every system.
// The POSIX tests (a pty in this process) and the Windows tests (a COM port under Wine) each bring
// the situation about their own way and check what they saw against this table.
#pragma once

#include "platform/serial_device.h"

enum class TPortSituation {
    Missing, // no device behind the name
    HeldByAnother, // another program has the port open
    Vanished, // the device went away while the port was open: every call on it fails
};

struct PORT_SITUATION_CASE {
    const char* Name;
    TPortSituation Situation;
    platform::TSerialError Expected;
};

inline constexpr PORT_SITUATION_CASE PortSituationCases[] = {
    { "a port that does not exist", TPortSituation::Missing, platform::TSerialError::NotFound },
    { "a port another program holds", TPortSituation::HeldByAnother,
        platform::TSerialError::Busy },
    { "a device that vanished", TPortSituation::Vanished, platform::TSerialError::Gone },
};
