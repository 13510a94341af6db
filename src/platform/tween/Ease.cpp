/*
 * Maps a tween's progress to eased progress with one closed formula per curve. Evaluate settles
 * both ends first, so the formulas see only values strictly between 0 and 1. Most in-out curves
 * are built by InOut from their in curve, and the bounce family derives from OutBounce by
 * mirroring. Nothing is stored between calls.
 */
#include "platform/tween/Ease.h"

#include <cmath>

namespace tween {
namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kBack = 1.70158f;          // about 10% overshoot
// InOut halves its curve's output, so the constant is raised to about 2.595 to keep the dip near
// 10%.
constexpr float kBackInOut = kBack * 1.525f;

// Four parabolas of equal steepness, each shifted to its own centre. At t = 0.5 the second
// applies: t becomes about -0.045, giving 0.0156 + 0.75 = 0.7656.
float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) { t -= 1.5f / d; return n * t * t + 0.75f; }
    if (t < 2.5f / d) { t -= 2.25f / d; return n * t * t + 0.9375f; }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

// In-out from an in curve: the first half runs it forward, the second half mirrored.
template <class F>
float InOut(float t, F in) {
    // With a quadratic curve, t = 0.75 gives 1 - 0.25 / 2 = 0.875.
    return t < 0.5f ? in(2 * t) / 2 : 1 - in(2 - 2 * t) / 2;
}
}  // namespace

float Evaluate(Ease ease, float t) {
    if (!(t > 0)) return 0;   // also NaN
    // Needed for exact ends: OutExpo's formula would stop at about 0.999.
    if (t >= 1) return 1;
    auto pw = [](float x, int n) { float r = 1; while (n--) r *= x; return r; };
    switch (ease) {
    case Ease::Linear: return t;
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return 1 - pw(1 - t, 2);
    case Ease::InOutQuad: return InOut(t, [&](float x) { return pw(x, 2); });
    case Ease::InCubic: return pw(t, 3);
    case Ease::OutCubic: return 1 - pw(1 - t, 3);
    case Ease::InOutCubic: return InOut(t, [&](float x) { return pw(x, 3); });
    case Ease::InQuart: return pw(t, 4);
    case Ease::OutQuart: return 1 - pw(1 - t, 4);
    case Ease::InOutQuart: return InOut(t, [&](float x) { return pw(x, 4); });
    case Ease::InSine: return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine: return std::sin(t * kPi / 2);
    case Ease::InOutSine: return (1 - std::cos(t * kPi)) / 2;
    case Ease::InExpo: return std::exp2(10 * t - 10);
    case Ease::OutExpo: return 1 - std::exp2(-10 * t);
    case Ease::InOutExpo: return InOut(t, [](float x) { return std::exp2(10 * x - 10); });
    case Ease::InBack: return (kBack + 1) * pw(t, 3) - kBack * t * t;
    case Ease::OutBack: return 1 + (kBack + 1) * pw(t - 1, 3) + kBack * pw(t - 1, 2);
    case Ease::InOutBack:
        return InOut(t, [](float x) { return x * x * ((kBackInOut + 1) * x - kBackInOut); });
    case Ease::InElastic:
        return -std::exp2(10 * t - 10) * std::sin((10 * t - 10.75f) * (2 * kPi / 3));
    case Ease::OutElastic:
        return std::exp2(-10 * t) * std::sin((10 * t - 0.75f) * (2 * kPi / 3)) + 1;
    case Ease::InOutElastic:
        return InOut(t, [](float x) {
            return -std::exp2(10 * x - 10) * std::sin((10 * x - 10.75f) * (2 * kPi / 3));
        });
    case Ease::InBounce: return 1 - OutBounce(1 - t);
    case Ease::OutBounce: return OutBounce(t);
    case Ease::InOutBounce: return InOut(t, [](float x) { return 1 - OutBounce(1 - x); });
    }
    return t;
}

}  // namespace tween
