// Not reached from the commands: the command line lies above them.
#include "cli/cli_session.h"
