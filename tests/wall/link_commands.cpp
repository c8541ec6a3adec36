// SPDX-License-Identifier: GPL-3.0-or-later
// Not reached from the link: commands lie above it.
#include "commands/commands.h"
