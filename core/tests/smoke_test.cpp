/*
 * Checks that the core links and that makeID of an empty display list is an empty string.
 */
#include "tarnhold/display_configuration.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { EXPECT_EQ(tarnhold::DisplayConfiguration::makeID({}), ""); }
