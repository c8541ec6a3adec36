// SPDX-License-Identifier: GPL-3.0-or-later
// Not reached from the commands: the command line lies above them.
#include "cli/cli_session.h"
