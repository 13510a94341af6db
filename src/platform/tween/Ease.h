#pragma once
// Easing curves for tweens: progress 0..1 in, eased progress out (0 at 0, 1 at 1; back and
// elastic overshoot in between). The usual families, each as in, out and in-out.
namespace tween {

enum class Ease {
    Linear,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InSine, OutSine, InOutSine,
    InExpo, OutExpo, InOutExpo,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

// Tweens that set no easing use this one.
inline constexpr Ease kDefaultEase = Ease::OutQuad;

// `t` is clamped to 0..1.
float Evaluate(Ease ease, float t);

}  // namespace tween
