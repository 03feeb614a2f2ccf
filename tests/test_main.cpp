// Shared main of every GoogleTest program: the program's QApplication on the offscreen
// platform, so widget tests run without a display.
#include "foundations/ui/gui_application.hpp"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    q58::foundations::ui::GuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
