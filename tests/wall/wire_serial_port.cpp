// SPDX-License-Identifier: GPL-3.0-or-later
// Not reached through the wire library: the rest of the link stays closed to the simulator.
#include "link/serial_port.h"
