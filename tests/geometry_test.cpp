/*
 * Checks that odd screen sizes are made even before the view size, its centre and the handle
 * limits are derived from them.
 */
#include <gtest/gtest.h>

#include "app/state.h"

TEST(ViewGeometry, OddScreenIsRoundedDownToEven) {
    ViewGeometry g = ComputeViewGeometry(1365, 767);
    EXPECT_EQ(g.ScreenWidth, 1364);
    EXPECT_EQ(g.ScreenHeight, 766);
    EXPECT_EQ(g.ViewWidth, 964);
    EXPECT_EQ(g.ViewHeight, 666);
    EXPECT_EQ(g.ViewCentre[0], 482);
    EXPECT_EQ(g.ViewCentre[1], 333);
    EXPECT_EQ(g.handleMax[0], 958);
    EXPECT_EQ(g.handleMax[1], 660);
}
