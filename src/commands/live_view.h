// SPDX-License-Identifier: GPL-3.0-or-later
// The live picture: the microscope streams frames for as long as CMD_STREAM stays posted.
#pragma once

class TMicroscope;

// The procedure of CMD_STREAM: starts the stream, puts the controls into the busy state and
// stops the stream as soon as anything else is written into the command slot. It never
// re-enables the controls; whoever stopped it does. When the microscope stops it ends at once.
void StreamLive(TMicroscope& microscope);
