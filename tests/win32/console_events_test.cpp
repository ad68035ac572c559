// The console's events on Windows: only those that end this program end the
// run. A log-off comes to a BBS run as a service for any user's log-off,
// while its callers play on.
#include <gtest/gtest.h>

#include "platform/windows/signals.h"

namespace {

TEST(ConsoleEvents, OnlyTheEventsThatEndTheProgramEndTheRun) {
    const struct {
        const char* what;
        DWORD event;
        bool ends;
    } rows[] = {
        {"Ctrl-C", CTRL_C_EVENT, true},
        {"Ctrl-Break", CTRL_BREAK_EVENT, true},
        {"the console closed", CTRL_CLOSE_EVENT, true},
        {"the machine shutting down", CTRL_SHUTDOWN_EVENT, true},
        {"a user logging off", CTRL_LOGOFF_EVENT, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ConsoleEventEnds(row.event), row.ends) << row.what;

    // The handler hands a log-off on and the run goes on: no ending request,
    // no wait woken.
    EXPECT_FALSE(OnConsoleEvent(CTRL_LOGOFF_EVENT));
    EXPECT_FALSE(EndSignalled());
    EXPECT_EQ(WaitForSingleObject(EndEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

} // namespace
