#include <gtest/gtest.h>

#include <QtTest/QTest>

#include "app/app.hpp"

// The splash stands while the window builds; then the titled window is shown and the splash goes.
TEST(AppShell, SplashThenTheMainWindow) {
    q58::app::App app("/nonexistent");
    ASSERT_NE(app.splash(), nullptr);
    EXPECT_FALSE(app.root()->isVisible());
    EXPECT_EQ(app.root()->windowTitle(), "Q58 Spectrometer");
    QTRY_VERIFY_WITH_TIMEOUT(app.root()->isVisible(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(app.splash() == nullptr, 5000);
}
