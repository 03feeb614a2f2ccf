// Main of the display tests: the program's QApplication on the xcb platform, on the X server
// that DISPLAY names (scripts/display_tests.sh starts one). Listing the tests needs no server.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "foundations/ui/gui_application.hpp"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    // A driver made without an explicit address reaches only the local discard port.
    ::setenv("Q58_SPECTROMETER_ADDRESS", "127.0.0.1:9", 1);
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "display tests: no X server (DISPLAY is not set); run scripts/display_tests.sh\n");
        return 1;
    }
    q58::foundations::ui::GuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
