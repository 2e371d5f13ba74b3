#pragma once

// A suite whose tests share one started game: made before the suite's first test and ended after
// its last, since starting the game costs far more than any one test.

#include "support/UnitTestGame.h"

#include <gtest/gtest.h>

class CSharedUnitTestGame : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_pGame = new CUnitTestGame(); }
    static void TearDownTestSuite()
    {
        delete s_pGame;
        s_pGame = nullptr;
    }

    static inline CUnitTestGame* s_pGame = nullptr;
};
