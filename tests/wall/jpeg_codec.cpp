// SPDX-License-Identifier: GPL-3.0-or-later
// Reached through the JPEG codec library: its own header.
#include "pictures/jpeg_codec.h"
