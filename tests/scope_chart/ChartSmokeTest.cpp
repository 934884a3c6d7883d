/*
 * Checks that a default-constructed chart, attached to nothing, has no points.
 */
#include <gtest/gtest.h>
#include "scope/chart/RealTimeChart.h"
TEST(Chart, Builds) { CRealTimeChart c; EXPECT_EQ(c.GetPointCount(), 0); }
