// Not reached from the link: commands lie above it.
#include "commands/commands.h"
