// Main of the core test programs: no QApplication and no event loop, so a core that came to need
// one would fail here.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // A spectrometer driver made without an explicit address, here or in a program a test
    // starts, reaches only the local discard port, never the device's own network address.
    ::setenv("Q58_SPECTROMETER_ADDRESS", "127.0.0.1:9", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
