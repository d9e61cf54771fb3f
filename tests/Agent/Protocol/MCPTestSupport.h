#pragma once

// Pieces the protocol server's in-process tests share: a latch that holds a fake tool until the test releases
// it, an event-loop wait, and a bare tool.

#include "Agent/Framework/AgentTool.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <coroutine>
#include <functional>
#include <utility>
#include <vector>

namespace vorlen::testing_mcp {

struct Latch {
    bool open = false;
    std::vector<std::coroutine_handle<>> waiters;
    void release()
    {
        open = true;
        for (const std::coroutine_handle<> waiter : std::exchange(waiters, {})) {
            waiter.resume();
        }
    }
    // Holds a plain pointer: g++ 12 destroys non-trivial members of a temporary awaiter twice.
    struct Wait {
        Latch* latch;
        bool await_ready() const noexcept { return latch->open; }
        void await_suspend(std::coroutine_handle<> waiter) { latch->waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };
    Wait wait() { return Wait{this}; }
};

// Runs the event loop until `condition` holds; false after a minute, far beyond what it takes on a busy machine.
inline bool waitUntil(const std::function<bool()>& condition)
{
    const QDeadlineTimer deadline(60000);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// A tool with only a name (its title the same).
inline AgentTool tool(const char* name)
{
    AgentTool made;
    made.name = QString::fromLatin1(name);
    made.title = made.name;
    return made;
}

} // namespace vorlen::testing_mcp
