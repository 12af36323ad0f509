// The real serial ports need a running application: events are processed inside every wait.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/scratch_home.h"

int main(int argc, char** argv) {
    const tevra::test::ScratchDataHome home;
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
