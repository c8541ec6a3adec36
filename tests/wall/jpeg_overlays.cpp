// SPDX-License-Identifier: GPL-3.0-or-later
// Not reached through the JPEG codec library: the rest of the pictures stay closed.
#include "pictures/overlays.h"
