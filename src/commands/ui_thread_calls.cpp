// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/ui_thread_calls.h"

#include <QMetaObject>

void TUiThreadCalls::Post(std::function<void()> call)
{
    {
        std::lock_guard guard(lock_);
        calls_.push_back(std::move(call));
    }
    // The call travels in our own list, under our own lock; Qt's event only says "run the next
    // one" and carries nothing, so every hand-over is one the thread sanitizer can follow.
    QMetaObject::invokeMethod(this, "RunNext", Qt::QueuedConnection);
}

void TUiThreadCalls::RunNext()
{
    std::function<void()> call;
    {
        std::lock_guard guard(lock_);
        if (calls_.empty())
            return;
        call = std::move(calls_.front());
        calls_.pop_front();
    }
    call();
}
