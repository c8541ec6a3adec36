// SPDX-License-Identifier: GPL-3.0-or-later
// What the name of a COM port's device interface says of its device (Windows only).
#pragma once

#include <string_view>

#include "platform/device_watch.h"

namespace platform {

// From "\\?\USB#VID_10C4&PID_EA60#<instance>#{class}": the USB ids, and the instance part as the
// serial number, or as the by-path name when the system made it from the socket (it holds a '&'
// then). The node is not in the name: left empty.
DEVICE_EVENT InterfaceNameEvent(std::wstring_view interfaceName, TDeviceChange change);

} // namespace platform
