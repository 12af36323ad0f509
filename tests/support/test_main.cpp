// The main of every test program without one of its own.
#include <gtest/gtest.h>

#include "support/scratch_home.h"

int main(int argc, char** argv) {
    const tevra::test::ScratchDataHome home;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
