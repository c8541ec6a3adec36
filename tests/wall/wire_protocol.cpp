// SPDX-License-Identifier: GPL-3.0-or-later
// Reached through the wire library: its own header.
#include "link/protocol.h"
