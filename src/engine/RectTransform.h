#pragma once
// Every scene object carries a rect transform (plain objects simply keep a zero size).
// Units: canvas units; rotation: degrees about z. The stored values are those of the engine's
// rect model (anchors, pivot, anchored position, size delta); local position is derived from
// them against the parent's rectangle, so stretched children follow a resized parent.
#include <array>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class RectTransform : public Component {
public:
    const char* TypeName() const override { return "RectTransform"; }
    unsigned FrameWork() const override { return 0; }   // on every object, with nothing per frame

    Vector2 anchorMin() const { return anchorMin_; }
    Vector2 anchorMax() const { return anchorMax_; }
    Vector2 pivot() const { return pivot_; }
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetAnchorMin(Vector2 v) { anchorMin_ = v; }
    void SetAnchorMax(Vector2 v) { anchorMax_ = v; }
    void SetAnchors(Vector2 mn, Vector2 mx) { anchorMin_ = mn; anchorMax_ = mx; }
    void SetPivot(Vector2 v) { pivot_ = v; }
    void SetAnchoredPosition(Vector2 v) { anchoredPosition_ = v; }
    void SetSizeDelta(Vector2 v) { sizeDelta_ = v; }

    Vector2 offsetMin() const;   // lower-left corner relative to the lower-left anchor
    Vector2 offsetMax() const;   // upper-right corner relative to the upper-right anchor
    void SetOffsetMin(Vector2 v);
    void SetOffsetMax(Vector2 v);

    // Size of the rectangle in its own units, and the rectangle relative to the pivot.
    Vector2 size() const;
    Rect rect() const;
    void SetSizeWithCurrentAnchors(bool horizontal, float size);

    Vector3 localPosition() const;
    void SetLocalPosition(Vector3 p);
    Vector3 localScale() const { return localScale_; }
    void SetLocalScale(Vector3 s) { localScale_ = s; }
    float localRotation() const { return rotationZ_; }   // degrees
    void SetLocalRotation(float degrees) { rotationZ_ = degrees; }

    // World space: canvases map their units into world units; see Canvas.
    Vector3 position() const;
    void SetPosition(Vector3 world);
    float rotation() const;   // world z rotation, degrees
    Vector3 lossyScale() const;

    Affine2 LocalMatrix() const;
    Affine2 LocalToWorld() const;
    Affine2 WorldToLocal() const { return LocalToWorld().Inverse(); }
    Vector2 TransformPoint(Vector2 local) const { return LocalToWorld().Apply(local); }
    Vector2 InverseTransformPoint(Vector2 world) const { return WorldToLocal().Apply(world); }

    // Corners in order lower-left, upper-left, upper-right, lower-right.
    std::array<Vector2, 4> GetLocalCorners() const;
    std::array<Vector2, 4> GetWorldCorners() const;

    RectTransform* parent() const;
    Component* CloneInto(SceneObject& target) const override;

private:
    Vector2 AnchorReference() const;   // anchor point of the pivot, in the parent's local space
    float z_ = 0;
    Vector2 anchorMin_{0.5f, 0.5f}, anchorMax_{0.5f, 0.5f}, pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_{}, sizeDelta_{100, 100};
    Vector3 localScale_{1, 1, 1};
    float rotationZ_ = 0;
};

}  // namespace engine
