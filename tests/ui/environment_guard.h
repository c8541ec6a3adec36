// SPDX-License-Identifier: GPL-3.0-or-later
// Puts environment variables back as they were when the test ends.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <initializer_list>
#include <vector>

// Records the named variables when it is built and puts each back when it is destroyed.
class TEnvironmentGuard {
public:
    TEnvironmentGuard(std::initializer_list<const char*> names)
    {
        // wasSet keeps an unset variable apart from one set to an empty value, which qgetenv alone
        // cannot show.
        for (const char* name : names)
            saved_.push_back({ name, qEnvironmentVariableIsSet(name), qgetenv(name) });
    }
    ~TEnvironmentGuard()
    {
        // Each variable gets its saved value if it was set, and is unset otherwise.
        for (const TSaved& variable : saved_)
            Set(variable.name, variable.wasSet ? variable.value.constData() : nullptr);
    }
    // Not copyable, so each variable is restored exactly once.
    TEnvironmentGuard(const TEnvironmentGuard&) = delete;
    TEnvironmentGuard& operator=(const TEnvironmentGuard&) = delete;

    // A null value unsets the variable.
    static void Set(const char* name, const char* value)
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

private:
    struct TSaved {
        // Only the pointer is kept, so the name's storage must outlive the guard.
        const char* name;
        bool wasSet;
        QByteArray value;
    };
    std::vector<TSaved> saved_;
};
