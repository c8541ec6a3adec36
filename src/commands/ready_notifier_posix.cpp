// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/plug_watch.h"

#include <QSocketNotifier>

std::unique_ptr<QObject> NotifyWhenReady(
    platform::DeviceWatchHandle handle, std::function<void()> ready)
{
    // The descriptor is watched for reading; the notifier is also the connection's context, so
    // destroying it disconnects ready.
    auto notifier
        = std::make_unique<QSocketNotifier>(static_cast<qintptr>(handle), QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
        [ready = std::move(ready)] { ready(); });
    return notifier;
}
