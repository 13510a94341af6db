#pragma once
// A recycling list on the engine's scroll rectangle: a few item objects show a long list. When the
// first item leaves the window at the leading end it moves to the far end (and back when a gap
// opens before it), the content grows or shrinks by one pitch, and the owner refills the items:
// child k of the content shows data item startIndex + k. At most one item wraps per scroll event.
// The content never reaches past the far edge of the last data item, so a list scrolled to its end
// rests with its last item at the window's edge.
// Owned by its screen; it stops listening to the scroll rectangle when it goes. Canvas units.
// Main thread only.
#include <array>
#include <memory>

#include "core/Delegate.h"
#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {
class RectTransform;
class ScrollRect;
}  // namespace engine

enum class ScrollType {
    BottomToTop = 0,   // vertical, each next item below the previous one
    TopToBottom = 1,   // vertical, each next item above the previous one
    LeftToRight = 2,   // horizontal, each next item right of the previous one
    RightToLeft = 3,   // horizontal, each next item left of the previous one
};

class ScrollView {
public:
    // (content, startIndex): refresh child k of the content with data item startIndex + k.
    using MoveCallBack = Delegate<engine::RectTransform*, int>;

    // `trans` carries the scroll rectangle; the owner has already placed `initCount` item objects
    // in its content, in data order, one pitch apart; `totalCount` is the number of data items.
    ScrollView(engine::RectTransform* trans, float itemPadding, int initCount, int totalCount, ScrollType scrollType,
               MoveCallBack callBack);
    ~ScrollView();
    ScrollView(const ScrollView&) = delete;
    ScrollView& operator=(const ScrollView&) = delete;

    engine::Handle<engine::RectTransform> scrollTrans;
    engine::Handle<engine::RectTransform> contentTrans;
    engine::Handle<engine::ScrollRect> scrollRect;
    std::array<engine::Vector2, 4> rectCorners{};    // the window, in its own space
    std::array<engine::Vector2, 4> childCorners{};   // the first item, in the window's space
    float itemPadding = 0;
    float initHeight = 0;    // the smallest content extent along the list
    int startIndex = 0;
    float paddingValue = 0;  // hysteresis margin, a tenth of the pitch
    MoveCallBack moveCallBack;
    ScrollType scrollType = ScrollType::BottomToTop;
    int totalCount = 0;      // the largest startIndex: data count minus item objects

    // One recycling step at most; runs on every scroll movement.
    void UpdateListView();
    // Brings data item `index` to the window's leading edge at once (as near as the end of the
    // list allows): the items are laid out again from there, refilled, and the movement stopped.
    void JumpTo(int index);

private:
    void OnHandleValueChange(engine::Vector2 position);
    void ForwardStep(engine::RectTransform* content);
    void BackwardStep(engine::RectTransform* content);
    // The content's extent with every data item laid out (-1 when unknown): measured from the
    // first item object as the owner placed it, one pitch per further item.
    float FullExtent(const engine::RectTransform* content, int total) const;
    // The content's extent while `start` is the first data item shown.
    float ExtentAt(int start) const;
    void SetExtent(engine::RectTransform* content, float extent) const;
    engine::Vector2 Direction() const;
    float fullExtent_ = -1;
    engine::Vector2 firstItemPos_, contentPos_;   // as they stood at construction (startIndex 0)
    std::shared_ptr<ScrollView*> self_;   // the scroll rectangle's listener reaches us through it
};
