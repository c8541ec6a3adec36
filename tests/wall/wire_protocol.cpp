// Reached through the wire library: its own header.
#include "link/protocol.h"
