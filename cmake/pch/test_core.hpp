// Precompiled for the core test programs: the core set and GoogleTest.
#pragma once
#include "core.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
