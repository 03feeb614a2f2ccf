// Shared main of every GoogleTest program: the program's QApplication on the offscreen
// platform, so widget tests run without a display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "foundations/ui/gui_application.hpp"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A spectrometer driver made without an explicit address, here or in a program a test
    // starts, reaches only the local discard port, never the device's own network address.
    ::setenv("Q58_SPECTROMETER_ADDRESS", "127.0.0.1:9", 1);
    ::testing::InitGoogleTest(&argc, argv);
    q58::foundations::ui::GuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
