#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include "foundations/ui/gui_application.hpp"

using q58::foundations::ui::maximize_window;

TEST(MaximizeWindow, KeepsTheMinimumSizeAndAHiddenWindowHidden) {
    QWidget window;
    window.setMinimumSize(1280, 720);
    window.setFixedHeight(720);  // a fixed height made resizable again
    window.setMinimumSize(1280, 720);
    maximize_window(&window);
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window.minimumSize(), QSize(1280, 720));
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    window.show();
    EXPECT_TRUE(window.isMaximized());
}

TEST(MaximizeWindow, ServesNoEventsWhileItRuns) {
    // A timer due now must not run inside the call, as it would inside a caller's callback.
    QWidget window;
    window.show();
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    maximize_window(&window);
    EXPECT_FALSE(ran);
    EXPECT_TRUE(window.isVisible());
}
