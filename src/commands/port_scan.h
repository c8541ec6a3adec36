// SPDX-License-Identifier: GPL-3.0-or-later
// What Connect's scan saw on each port, and how it is told to the user when no microscope
// answered: the reason a port would not open matters more to the user than the port itself.
#pragma once

#include <QString>

#include <span>
#include <string>
#include <vector>

#include "platform/port_holder.h"
#include "platform/serial_device.h"

struct TPortSeen {
    int portNumber = 0;
    // The device name the port was opened under.
    std::string name;
    // Why it would not open; None when it opened and nothing answered.
    platform::TSerialError reason = platform::TSerialError::None;
    // For a busy port: who holds it, as far as the system tells.
    std::vector<platform::TPortHolder> holders;
};

// A port that is simply not there: it needs no word to the user.
bool PortAbsent(platform::TSerialError reason);

// The lines that follow message 15, one per port that exists in the order seen, then the remedy
// for missing permission once; when every port was absent, the line that says so. Each text
// comes from the current language, in English where its file does not have it.
QString ExplainScan(std::span<const TPortSeen> seen);
