/*
 * Checks tween::Evaluate, which turns an ease and a progress t into an eased value. One test puts
 * each ease through the end points and out-of-range input, one compares chosen curves with known
 * values, and one checks the relations between the in, out and in-out forms of a family. The loops
 * cast integers to Ease, so they depend on the order of the enum.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/tween/Ease.h"

using tween::Ease;
using tween::Evaluate;

namespace {
// InOutBounce has to stay the last enumerator: an ease added after it would be left out of the
// loops below.
constexpr int kEaseCount = int(Ease::InOutBounce) + 1;
}

TEST(Ease, EveryCurveRunsFromZeroToOneAndClampsOutside) {
    for (int i = 0; i < kEaseCount; ++i) {
        Ease e = Ease(i);
        EXPECT_FLOAT_EQ(Evaluate(e, 0), 0) << i;
        EXPECT_FLOAT_EQ(Evaluate(e, 1), 1) << i;
        EXPECT_FLOAT_EQ(Evaluate(e, -0.5f), 0) << i;
        EXPECT_FLOAT_EQ(Evaluate(e, 2), 1) << i;
        // NaN fails both t < 0 and t > 1, so a clamp made of those two tests alone would let it
        // through.
        EXPECT_FLOAT_EQ(Evaluate(e, NAN), 0) << i;
        // Close to the ends the curve is close to its end values (no jump at either end).
        EXPECT_NEAR(Evaluate(e, 1e-4f), 0, 0.01) << i;
        EXPECT_NEAR(Evaluate(e, 1 - 1e-4f), 1, 0.01) << i;
    }
}

TEST(Ease, MidValues) {
    struct Case {
        Ease ease;
        float t, expected;
    } cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutSine, 0.5f, std::sqrt(0.5f)},
        {Ease::OutExpo, 0.5f, 0.96875f},
        {Ease::InBack, 0.5f, -0.0876975f},    // dips below the start first
        {Ease::OutElastic, 0.5f, 1.015625f},  // overshoots the end
        {Ease::OutBounce, 0.5f, 0.765625f},
    };
    for (const Case& c : cases) EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5) << int(c.ease) << " at " << c.t;
}

TEST(Ease, OutMirrorsInAndInOutIsSymmetric) {
    // From InQuad on, the enum must run in triples of in, out and in-out.
    for (int family = int(Ease::InQuad); family < kEaseCount; family += 3) {
        Ease in = Ease(family), out = Ease(family + 1), inOut = Ease(family + 2);
        EXPECT_NEAR(Evaluate(inOut, 0.5f), 0.5f, 1e-5) << family;
        for (float t : {0.1f, 0.35f, 0.6f, 0.9f}) {
            EXPECT_NEAR(Evaluate(out, t), 1 - Evaluate(in, 1 - t), 1e-5) << family << " at " << t;
            EXPECT_NEAR(Evaluate(inOut, t), 1 - Evaluate(inOut, 1 - t), 1e-5) << family << " at " << t;
            // The first half is the in curve at double speed (back's in-out overshoots harder).
            if (t < 0.5f && in != Ease::InBack) {
                // For InOutQuad at 0.25 this is InQuad(0.5) / 2 = 0.125.
                EXPECT_NEAR(Evaluate(inOut, t), Evaluate(in, 2 * t) / 2, 1e-5) << family << " at " << t;
            }
        }
    }
}
