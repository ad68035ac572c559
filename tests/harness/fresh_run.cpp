// Linked into the in-process tiers: each of their tests starts from a fresh
// run record.
#include <gtest/gtest.h>

#include "driver/run_state.h"

namespace {

// Each test starts from a fresh run record, whatever the test before it
// left: a script of draws it never used, a lock it still held. Without this
// a test passes or fails by the order the tests happen to run in.
struct FreshRunPerTest : testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        ResetRunState();
        ResetRunState(); // a script outlasts one reset
    }
};

const bool FreshRunsListened = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new FreshRunPerTest);
    return true;
}();

} // namespace
