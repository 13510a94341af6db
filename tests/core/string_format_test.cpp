#include <gtest/gtest.h>

#include "core/StringFormat.h"

TEST(StringFormat, NumberedPlacesAndNumberStyles) {
    EXPECT_EQ(Format("Loading...{0}", "42%"), "Loading...42%");
    EXPECT_EQ(Format("X{0}", 7), "X7");
    EXPECT_EQ(Format("{1}-{0}", "a", "b"), "b-a");
    EXPECT_EQ(Format("{0:P0}", 0.42f), "42%");
    EXPECT_EQ(Format("{0:P0}", 0.125), "13%");   // halves away from zero
    EXPECT_EQ(Format("{0:P0}", 1.0), "100%");
    EXPECT_EQ(Format("FPS:{0:f2}", 59.996), "FPS:60.00");
    EXPECT_EQ(Format("{{0}} {0}", 1), "{0} 1");
    EXPECT_EQ(Format("{3}", 1), "");   // a place with no value stays empty
}
