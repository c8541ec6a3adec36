// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the microscope: every COM port number in turn, one ping each.
#pragma once

#include <cstdint>
#include <vector>

#include "commands/port_scan.h"

class TMicroscope;

// Port numbers tried, in increasing order. Each port's device has TProcedureTimings::PingAnswer
// to answer the ping.
inline constexpr int ScannedPortCount = 256;

// The procedure of CMD_CONNECT: scans ports 0 to 255, keeps the first whose device answers the
// ping, tells the user (message 14, or 15 when none answered) and announces the connection to
// the device. The microscope found is told to stop streaming (an earlier run may have left it
// in the live view) and what it sent until then is dropped; a port that sent bytes but no answer
// is treated so too and asked once more.
void ConnectDevice(TMicroscope& microscope);

// The procedure of CMD_CONNECT_PORT: ConnectDevice with port TCommandState::ChosenPort alone.
// When it does not answer, message 15 with what was seen on it.
void ConnectChosenPort(TMicroscope& microscope);

// What each port that exists says, for a user looking for the microscope: every port number is
// tried as Connect tries it, and a port whose device answered is closed again (Answered set).
// Runs on the calling thread while no procedure runs and no port is open.
struct TPortSurvey {
    TPortSeen Seen;
    bool Answered = false;
};
std::vector<TPortSurvey> SurveyPorts(TMicroscope& microscope);
