// Reached through the JPEG codec library: its own header.
#include "pictures/jpeg_codec.h"
