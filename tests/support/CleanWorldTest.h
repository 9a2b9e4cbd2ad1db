#pragma once

#include "battle/EventLog.h"
#include "battle/Statistics.h"
#include "model/World.h"

#include <gtest/gtest.h>

// A test that plays whole battles: each starts with zeroed run counters and
// an empty log, and leaves them so for the next.
class CleanWorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        zeroRunCounters();
        unhostedLogLines().clear();
    }
    void TearDown() override
    {
        zeroRunCounters();
        unhostedLogLines().clear();
    }
};
