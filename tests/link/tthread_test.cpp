// SPDX-License-Identifier: GPL-3.0-or-later
// The worker thread's life cycle: created suspended or running, Resume, Suspend (a Resume that
// finds the thread running is remembered), Stop joining from any state, and the thread's name.
#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <pthread.h>

#include "commands/microscope.h"
#include "link_fixture.h"
#include "platform/tthread.h"

namespace {

// Names of this process's threads as the system sees them.
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name))
            names.push_back(name);
    }
    return names;
}

bool ThreadNamed(const std::string& name)
{
    const std::vector<std::string> names = ThreadNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Counts its rounds; round k suspends only once Permits reaches k, so a test can hold the thread
// running between rounds.
class TProbeThread : public TThread {
public:
    explicit TProbeThread(std::string name = "ProbeThread")
        : TThread(std::move(name))
    {
    }
    ~TProbeThread() override { Stop(); }

    std::atomic<int> Rounds { 0 };
    std::atomic<int> Permits { INT_MAX };
    std::atomic<bool> Exited { false };
    std::string OwnName; // as the thread reads it; set before the first round is counted

protected:
    void Execute() override
    {
        char name[16] {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        OwnName = name;
        while (!Terminated()) {
            const int round = ++Rounds;
            while (Permits.load() < round && !Terminated())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Suspend();
        }
        Exited = true;
    }
};

class TSleeperThread : public TThread {
public:
    TSleeperThread()
        : TThread("SleeperThread")
    {
    }
    ~TSleeperThread() override { Stop(); }

    std::atomic<bool> ShortSleepCompleted { false };
    std::atomic<bool> Sleeping { false };
    std::atomic<bool> LongSleepCompleted { true };

protected:
    void Execute() override
    {
        ShortSleepCompleted = SleepFor(1);
        Sleeping = true;
        LongSleepCompleted = SleepFor(60 * 60 * 1000);
    }
};

TEST(TThread, CreatedSuspendedRunsNothingUntilResumed)
{
    auto thread = TThread::Create<TProbeThread>(true, "LateThread");
    EXPECT_TRUE(thread->Suspended());
    EXPECT_EQ(thread->Rounds.load(), 0);
    EXPECT_FALSE(ThreadNamed("LateThread"));

    thread->Resume();
    ASSERT_TRUE(WaitUntil([&] { return thread->Rounds.load() == 1 && thread->Suspended(); }));
    EXPECT_TRUE(ThreadNamed("LateThread"));
}

TEST(TThread, CreatedRunningStartsAtOnce)
{
    auto thread = TThread::Create<TProbeThread>(false);
    ASSERT_TRUE(WaitUntil([&] { return thread->Rounds.load() == 1 && thread->Suspended(); }));
    thread->Permits = 1; // round 2 holds before it suspends
    thread->Resume();
    // Resumed at once, before the thread has even woken: the poster can tell it has work.
    EXPECT_FALSE(thread->Suspended());
    thread->Permits = INT_MAX;
    ASSERT_TRUE(WaitUntil([&] { return thread->Rounds.load() == 2 && thread->Suspended(); }));
}

TEST(TThread, ResumeWhileRunningIsRemembered)
{
    auto thread = TThread::Create<TProbeThread>(true);
    thread->Permits = 0;
    thread->Resume();
    ASSERT_TRUE(WaitUntil([&] { return thread->Rounds.load() == 1; }));
    ASSERT_FALSE(thread->Suspended());

    thread->Resume(); // finds it running, between rounds
    thread->Permits = 1; // round 1 suspends and must come straight back
    ASSERT_TRUE(WaitUntil([&] { return thread->Rounds.load() == 2; }));

    thread->Permits = 2; // nothing pending now: round 2 stays suspended
    ASSERT_TRUE(WaitUntil([&] { return thread->Suspended(); }));
    EXPECT_EQ(thread->Rounds.load(), 2);
    thread->Resume();
    ASSERT_TRUE(WaitUntil([&] { return thread->Rounds.load() == 3; }));
}

TEST(TThread, StopJoinsASuspendedThread)
{
    auto thread = TThread::Create<TProbeThread>(false);
    ASSERT_TRUE(WaitUntil([&] { return thread->Suspended() && thread->Rounds.load() == 1; }));
    thread->Stop();
    EXPECT_TRUE(thread->Terminated());
    EXPECT_TRUE(thread->Exited.load());
    thread->Stop(); // again: harmless
    thread->Resume(); // after Stop: nothing runs
    EXPECT_EQ(thread->Rounds.load(), 1);
}

TEST(TThread, StopJoinsAThreadThatWasNeverStarted)
{
    auto thread = TThread::Create<TProbeThread>(true);
    thread->Stop();
    thread->Resume();
    EXPECT_EQ(thread->Rounds.load(), 0);
    EXPECT_FALSE(thread->Exited.load());
}

TEST(TThread, StopWakesASleepingThread)
{
    auto thread = TThread::Create<TSleeperThread>(false);
    ASSERT_TRUE(WaitUntil([&] { return thread->Sleeping.load(); }));
    thread->Stop();
    EXPECT_TRUE(thread->ShortSleepCompleted.load());
    EXPECT_FALSE(thread->LongSleepCompleted.load());
}

TEST(TThread, NamesItsThread)
{
    struct NAME_CASE {
        std::string Given, Seen;
    };
    const NAME_CASE cases[] = {
        { "ProbeThread", "ProbeThread" },
        { "AVeryLongThreadName", "AVeryLongThread" }, // the system keeps 15 characters
    };
    for (const NAME_CASE& nameCase : cases) {
        SCOPED_TRACE(nameCase.Given);
        auto thread = TThread::Create<TProbeThread>(false, nameCase.Given);
        ASSERT_TRUE(WaitUntil([&] { return thread->Rounds.load() == 1; }));
        EXPECT_EQ(thread->OwnName, nameCase.Seen);
        EXPECT_EQ(thread->Name(), nameCase.Given);
    }
}

TEST(WorkerThreadNames, AMicroscopesThreadsAreNamed)
{
    {
        TNoUiBridge ui;
        TMicroscope microscope(ui);
        microscope.Start();
        EXPECT_TRUE(WaitUntil([] { return ThreadNamed("DataProcThread"); }));
        EXPECT_TRUE(WaitUntil([] { return ThreadNamed("PortReader"); }));
        // The command thread starts with the first post; a code without a procedure runs nothing.
        microscope.Post(0);
        EXPECT_TRUE(WaitUntil([] { return ThreadNamed("CmdProcThread"); }));
    }
    // Joined threads leave the task list.
    for (const char* name : { "DataProcThread", "PortReader", "CmdProcThread" })
        EXPECT_TRUE(WaitUntil([name] { return !ThreadNamed(name); })) << name;
}

} // namespace
