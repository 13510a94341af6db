/*
 * Scrolls a content rectangle behind a view by dragging, gliding and springing back. While a drag
 * lasts, the handlers place the content from the point where it was grabbed; after it, LateUpdate
 * moves it by the velocity measured during the drag. CalculateOffset is shared by both: it gives
 * the shift that would bring the content back within its limits, zero when there is none to make.
 * Position changes go through SetContentAnchoredPosition, which holds locked axes still and tells
 * the listeners.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/ui/Camera.h"

namespace engine {
namespace {
// Turns an overshoot into a smaller one that nears viewSize but does not reach it. For 100 in a
// view of 500, 1 - 1 / 1.11 is about 0.099, so about 49.5 is shown.
float RubberDelta(float overStretching, float viewSize) {
    return (1 - 1 / (std::fabs(overStretching) * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.f : 1.f);
}
// One step of a critically damped spring, with e approximating exp(-x). The velocity is carried
// from call to call through the reference.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2 / smoothTime, x = omega * dt;
    float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when the step went past the target: it then lands exactly there and the velocity
    // becomes zero, so the content does not swing.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = (out - target) / std::max(dt, 1e-6f);
    }
    return out;
}
}  // namespace

void ScrollRect::RemapReferences(const CloneMap& map) {
    content = map.Map(content);
    viewport = map.Map(viewport);
}

// Measures the content in the view's local space by way of world corners, so scale and rotation
// are included. Content must not be null; the callers check.
void ScrollRect::ContentBounds(Vector2& mn, Vector2& mx) const {
    RectTransform* view = View();
    auto corners = content->GetWorldCorners();
    mn = {1e30f, 1e30f};
    mx = {-1e30f, -1e30f};
    for (auto& c : corners) {
        Vector2 p = view->InverseTransformPoint(c);
        mn = {std::min(mn.x, p.x), std::min(mn.y, p.y)};
        mx = {std::max(mx.x, p.x), std::max(mx.y, p.y)};
    }
    // Content smaller than the view is treated as filling it, kept at the content's pivot.
    Rect vr = view->rect();
    Vector2 size = mx - mn, excess{vr.width - size.x, vr.height - size.y};
    Vector2 pivot = content->pivot();
    // With a view 500 high and content 300 high, a pivot y of 1 puts all 200 of the excess below,
    // so a short list rests at the top.
    if (excess.x > 0) {
        mn.x -= excess.x * pivot.x;
        mx.x += excess.x * (1 - pivot.x);
    }
    if (excess.y > 0) {
        mn.y -= excess.y * pivot.y;
        mx.y += excess.y * (1 - pivot.y);
    }
}

// Answers for the content as if it had already moved by delta. Locked axes and unrestricted
// movement give zero.
Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (!content || movementType == MovementType::Unrestricted) return offset;
    Vector2 mn, mx;
    ContentBounds(mn, mx);
    Rect vr = View()->rect();
    Vector2 vmin{vr.x, vr.y}, vmax{vr.x + vr.width, vr.y + vr.height};
    if (horizontal) {
        mn.x += delta.x;
        mx.x += delta.x;
        // A gap has opened on the left: content from 20 to 1020 in a view from 0 to 500 gives -20.
        // ContentBounds makes the content at least as large as the view, so both sides cannot gap
        // at once.
        if (mn.x > vmin.x) offset.x = vmin.x - mn.x;
        else if (mx.x < vmax.x) offset.x = vmax.x - mx.x;
    }
    if (vertical) {
        mn.y += delta.y;
        mx.y += delta.y;
        if (mx.y < vmax.y) offset.y = vmax.y - mx.y;
        else if (mn.y > vmin.y) offset.y = vmin.y - mn.y;
    }
    return offset;
}

Vector2 ScrollRect::LocalCursor(const PointerEventData& d) const {
    Camera* cam = Camera::main;
    if (!cam) return {};
    // Uses the view's space, which stays still while the content moves; the content's own space
    // would shift under the pointer.
    return View()->InverseTransformPoint(cam->ScreenToWorldPoint(d.position));
}

// Pressing stops a glide at once, before a drag begins.
void ScrollRect::OnPointerDown(PointerEventData&) { velocity = {}; }

void ScrollRect::OnBeginDrag(PointerEventData& d) {
    if (!content) return;
    pointerStart_ = LocalCursor(d);
    contentStart_ = content->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& d) {
    if (!dragging_ || !content) return;
    // Counted from the start of the drag and not added up per event, so rounding and the rubber
    // effect do not build up.
    Vector2 delta = LocalCursor(d) - pointerStart_;
    Vector2 pos = contentStart_ + delta;
    // The offset is asked for relative to the current position, hence the subtraction.
    Vector2 offset = CalculateOffset(pos - content->anchoredPosition());
    pos += offset;
    if (movementType == MovementType::Elastic) {
        Rect vr = View()->rect();
        // The line above put the content at its limit; this lets part of the overshoot back in.
        // With offset -100 in a view of 500, the content stands about 49.5 past the edge.
        if (offset.x != 0) pos.x -= RubberDelta(offset.x, vr.width);
        if (offset.y != 0) pos.y -= RubberDelta(offset.y, vr.height);
    }
    SetContentAnchoredPosition(pos);
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::SetContentAnchoredPosition(Vector2 p) {
    if (!content) return;
    Vector2 cur = content->anchoredPosition();
    if (!horizontal) p.x = cur.x;
    if (!vertical) p.y = cur.y;
    // Without movement the listeners are not called.
    if (p == cur) return;
    content->SetAnchoredPosition(p);
    Notify();
}

void ScrollRect::Notify() {
    Vector2 n = normalizedPosition();
    // Runs on every scroll step, so the listeners are not copied. Room is kept for a few more,
    // so that a listener added while they are told does not move the one running.
    if (onValueChanged.capacity() - onValueChanged.size() < 4) onValueChanged.reserve(onValueChanged.size() + 8);
    // Listeners added during the calls wait for the next change, and the second test in the loop
    // covers listeners being removed.
    const size_t count = onValueChanged.size();
    for (size_t i = 0; i < count && i < onValueChanged.size(); ++i) onValueChanged[i](n);
}

void ScrollRect::LateUpdate() {
    if (!content) return;
    float dt = Time::unscaledDeltaTime;
    if (dt <= 0) return;
    Vector2 offset = CalculateOffset({});
    if (!dragging_ && (offset != Vector2{} || velocity != Vector2{})) {
        Vector2 pos = content->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float& p = axis ? pos.y : pos.x;
            float& v = axis ? velocity.y : velocity.x;
            float off = axis ? offset.y : offset.x;
            // Each axis is handled alone: one may spring back while the other still glides.
            if (movementType == MovementType::Elastic && off != 0) {
                p = SmoothDamp(p, p + off, v, elasticity, dt);
                if (std::fabs(v) < 1) v = 0;
            } else if (inertia) {
                // The power makes the slowdown independent of the frame rate: with a rate of 0.1,
                // a speed of 1000 is 100 after one second. Below 1 it is set to zero, since it
                // would otherwise never quite stop.
                v *= std::pow(decelerationRate, dt);
                if (std::fabs(v) < 1) v = 0;
                p += v * dt;
            } else {
                v = 0;
            }
        }
        // A glide may cross the limit within this step, so the new position is checked before it
        // is applied.
        if (movementType == MovementType::Clamped) pos += CalculateOffset(pos - content->anchoredPosition());
        SetContentAnchoredPosition(pos);
    }
    if (dragging_ && inertia && hasPrev_) {
        Vector2 newV = (content->anchoredPosition() - prevPosition_) / dt;
        // Blends towards the latest speed, by 20% for a 0.02 second frame. Holding the finger
        // still before lifting therefore lets the velocity die away.
        velocity = {Lerp(velocity.x, newV.x, std::min(1.f, dt * 10)), Lerp(velocity.y, newV.y, std::min(1.f, dt * 10))};
    }
    // Recorded outside drags too, so the first frame of a drag is compared with the frame just
    // before it.
    prevPosition_ = content->anchoredPosition();
    hasPrev_ = true;
}

Vector2 ScrollRect::normalizedPosition() const {
    if (!content) return {};
    Vector2 mn, mx;
    ContentBounds(mn, mx);
    Rect vr = View()->rect();
    auto axis = [](float cmin, float cmax, float vmin, float vsize) {
        float csize = cmax - cmin;
        // With nothing to scroll the division would be by about zero, so the answer is simply 0 or
        // 1.
        if (csize <= vsize + 1e-3f) return (vmin > cmin + 1e-3f) ? 1.f : 0.f;
        // The share of the hidden length that lies below or left of the view: content 1000 in a
        // view of 400, starting 300 before it, gives 300 / 600 = 0.5.
        return (vmin - cmin) / (csize - vsize);
    };
    return {axis(mn.x, mx.x, vr.x, vr.width), axis(mn.y, mx.y, vr.y, vr.height)};
}

void ScrollRect::SetNormalizedPosition(Vector2 n) {
    if (!content) return;
    Vector2 mn, mx;
    ContentBounds(mn, mx);
    Rect vr = View()->rect();
    Vector2 pos = content->anchoredPosition();
    float hidden = (mx.y - mn.y) - vr.height;
    // The reverse of normalizedPosition: with 600 hidden, 0.5 puts the content's lower edge 300
    // below the view's. An axis with nothing hidden keeps its position.
    if (vertical && hidden > 0) pos.y += (vr.y - n.y * hidden) - mn.y;
    float hiddenX = (mx.x - mn.x) - vr.width;
    if (horizontal && hiddenX > 0) pos.x += (vr.x - n.x * hiddenX) - mn.x;
    SetContentAnchoredPosition(pos);
}

void ScrollRect::SetVerticalNormalizedPosition(float v) { SetNormalizedPosition({normalizedPosition().x, v}); }

}  // namespace engine
