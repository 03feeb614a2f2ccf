#pragma once
// Waits with the event loop running, as a person waits, until a condition holds.
//
// Qt Test's QTRY_* macros report a time-out only to Qt Test's own log and leave the function, so
// inside a GoogleTest test a wait that never comes true passes silently. These fail the test and
// leave the test body (or the void helper) as an ASSERT does.
#include <gtest/gtest.h>

#include <QString>
#include <QtTest/QTest>
#include <ostream>

// Lets GoogleTest print a QString as text when a comparison fails.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

#define Q58_ASSERT_WAIT(condition, timeout_ms)                                                         \
    ASSERT_TRUE(QTest::qWaitFor([&]() -> bool { return static_cast<bool>(condition); }, (timeout_ms))) \
        << "still false after " << (timeout_ms) << " ms: " #condition

// Waits until actual == expected, then compares them so that a time-out prints both values.
#define Q58_ASSERT_WAIT_EQ(actual, expected, timeout_ms)                                                    \
    do {                                                                                                    \
        static_cast<void>(QTest::qWaitFor([&]() -> bool { return (actual) == (expected); }, (timeout_ms))); \
        ASSERT_EQ((actual), (expected)) << "after waiting " << (timeout_ms) << " ms";                       \
    } while (false)
