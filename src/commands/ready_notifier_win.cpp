// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/plug_watch.h"

#include <QWinEventNotifier>

std::unique_ptr<QObject> NotifyWhenReady(
    platform::DeviceWatchHandle handle, std::function<void()> ready)
{
    // Fires when the event handle is signalled; the notifier is the connection's context, so its
    // destruction ends the calls.
    auto notifier = std::make_unique<QWinEventNotifier>(reinterpret_cast<HANDLE>(handle));
    QObject::connect(notifier.get(), &QWinEventNotifier::activated, notifier.get(),
        [ready = std::move(ready)] { ready(); });
    return notifier;
}
