// Precompiled for the test programs of the widget libraries: the Qt set, Qt Test and GoogleTest.
#pragma once
#include "qt.hpp"

#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
