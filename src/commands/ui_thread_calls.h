// SPDX-License-Identifier: GPL-3.0-or-later
// Calls handed to the UI thread by any thread, run there one per wake-up in the order they were
// handed over.
#pragma once

#include <QObject>

#include <deque>
#include <functional>
#include <mutex>

class TUiThreadCalls : public QObject {
    Q_OBJECT

public:
    // Any thread. The call runs on the thread this object lives on.
    void Post(std::function<void()> call);

    Q_INVOKABLE void RunNext();

private:
    std::mutex lock_; // guards calls_
    std::deque<std::function<void()>> calls_;
};
