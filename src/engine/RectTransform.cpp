/*
 * Derives sizes, positions and matrices from the stored anchors, pivot, anchored position and size
 * delta. Nothing derived is cached: each query walks up the parents, so a change to a parent shows
 * in its children at once. Size comes first, the rectangle follows from size and pivot, and the
 * local position from the parent's rectangle. World values chain the local ones up to the root.
 * Setters for derived values solve the same formulas backwards and store the result.
 */
#include "engine/RectTransform.h"

#include "engine/SceneObject.h"

namespace engine {

RectTransform* RectTransform::parent() const {
    SceneObject* p = gameObject() ? gameObject()->parent() : nullptr;
    return p ? p->transform() : nullptr;
}

Vector2 RectTransform::size() const {
    Vector2 parentSize = parent() ? parent()->size() : Vector2{};
    // The anchors take a share of the parent and sizeDelta adds to it: parent width 200, anchors 0
    // to 1 and delta -20 give 180. Without a parent only sizeDelta counts.
    return {parentSize.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x,
            parentSize.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
}

Rect RectTransform::rect() const {
    Vector2 s = size();
    // The pivot is the origin: width 100 with pivot 0.5 starts at x = -50.
    return {-pivot_.x * s.x, -pivot_.y * s.y, s.x, s.y};
}

Vector2 RectTransform::AnchorReference() const {
    RectTransform* p = parent();
    if (!p) return {};
    Rect pr = p->rect();
    // With the anchors apart, the reference lies between them at the pivot's fraction.
    Vector2 a{Lerp(anchorMin_.x, anchorMax_.x, pivot_.x), Lerp(anchorMin_.y, anchorMax_.y, pivot_.y)};
    return {pr.x + pr.width * a.x, pr.y + pr.height * a.y};
}

Vector2 RectTransform::offsetMin() const {
    return {anchoredPosition_.x - sizeDelta_.x * pivot_.x, anchoredPosition_.y - sizeDelta_.y * pivot_.y};
}
Vector2 RectTransform::offsetMax() const {
    return {anchoredPosition_.x + sizeDelta_.x * (1 - pivot_.x),
            anchoredPosition_.y + sizeDelta_.y * (1 - pivot_.y)};
}
void RectTransform::SetOffsetMin(Vector2 v) {
    // Moves one edge and keeps the opposite one. With pivot 0.5, position 0 and delta 100 the
    // offsets are -50 and 50; setting the minimum to -30 gives d = 20, delta 80 and position 10,
    // so the maximum stays 50.
    Vector2 d = v - offsetMin();
    sizeDelta_ -= d;
    anchoredPosition_ += Vector2{d.x * (1 - pivot_.x), d.y * (1 - pivot_.y)};
}
void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 d = v - offsetMax();
    sizeDelta_ += d;
    anchoredPosition_ += Vector2{d.x * pivot_.x, d.y * pivot_.y};
}

void RectTransform::SetSizeWithCurrentAnchors(bool horizontal, float s) {
    Vector2 parentSize = parent() ? parent()->size() : Vector2{};
    if (horizontal)
        sizeDelta_.x = s - parentSize.x * (anchorMax_.x - anchorMin_.x);
    else
        sizeDelta_.y = s - parentSize.y * (anchorMax_.y - anchorMin_.y);
}

Vector3 RectTransform::localPosition() const {
    Vector2 p = anchoredPosition_ + AnchorReference();
    return {p.x, p.y, z_};
}

void RectTransform::SetLocalPosition(Vector3 p) {
    // The reference depends on anchors, pivot and parent size, so changing those afterwards moves
    // the object.
    anchoredPosition_ = Vector2{p.x, p.y} - AnchorReference();
    z_ = p.z;
}

Affine2 RectTransform::LocalMatrix() const {
    Vector3 lp = localPosition();
    return Affine2::TRS({lp.x, lp.y}, rotationZ_, {localScale_.x, localScale_.y});
}

Affine2 RectTransform::LocalToWorld() const {
    Affine2 m = LocalMatrix();
    // Parents multiply from the left, so a point goes through the innermost matrix first.
    for (RectTransform* p = parent(); p; p = p->parent()) m = p->LocalMatrix() * m;
    return m;
}

Vector3 RectTransform::position() const {
    Vector2 w = LocalToWorld().Apply({0, 0});
    float z = z_;
    // Depth is only scaled and shifted: z 3 under a parent at z 10 with scale 2 gives 16.
    for (RectTransform* p = parent(); p; p = p->parent()) z = p->z_ + z * p->localScale_.z;
    return {w.x, w.y, z};
}

void RectTransform::SetPosition(Vector3 world) {
    RectTransform* p = parent();
    Vector2 local = p ? p->WorldToLocal().Apply(world.xy()) : world.xy();
    float z = world.z;
    if (p) {
        Vector3 pz = p->position();
        Vector3 ps = p->lossyScale();
        // Undoes the depth chain, (16 - 10) / 2 = 3; a parent flattened to zero scale gives 0
        // instead of a division by zero.
        z = ps.z != 0 ? (world.z - pz.z) / ps.z : 0;
    }
    SetLocalPosition({local.x, local.y, z});
}

float RectTransform::rotation() const {
    float r = rotationZ_;
    for (RectTransform* p = parent(); p; p = p->parent()) r += p->rotationZ_;
    return r;
}

Vector3 RectTransform::lossyScale() const {
    Vector3 s = localScale_;
    for (RectTransform* p = parent(); p; p = p->parent())
        s = {s.x * p->localScale_.x, s.y * p->localScale_.y, s.z * p->localScale_.z};
    return s;
}

std::array<Vector2, 4> RectTransform::GetLocalCorners() const {
    Rect r = rect();
    return {Vector2{r.x, r.y}, Vector2{r.x, r.y + r.height}, Vector2{r.x + r.width, r.y + r.height},
            Vector2{r.x + r.width, r.y}};
}

std::array<Vector2, 4> RectTransform::GetWorldCorners() const {
    auto c = GetLocalCorners();
    Affine2 m = LocalToWorld();
    for (auto& v : c) v = m.Apply(v);
    return c;
}

Component* RectTransform::CloneInto(SceneObject& target) const {
    // Fills the transform the target already has and returns it; no component is added and the
    // target's parent stays as it is.
    RectTransform* t = target.transform();
    t->z_ = z_;
    t->anchorMin_ = anchorMin_;
    t->anchorMax_ = anchorMax_;
    t->pivot_ = pivot_;
    t->anchoredPosition_ = anchoredPosition_;
    t->sizeDelta_ = sizeDelta_;
    t->localScale_ = localScale_;
    t->rotationZ_ = rotationZ_;
    t->SetEnabled(enabled());
    return t;
}

}  // namespace engine
