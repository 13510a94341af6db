/*
 * Scrolls a long list with a few item objects by moving the item that left the window to the other
 * end of the row. Each scroll event leads to UpdateListView, which compares the first child with
 * the window and takes at most one step forward or backward; a step moves one child, resizes the
 * content and calls moveCallBack with the new startIndex. startIndex is the list index that child
 * 0 stands for, so child order must match item order. JumpTo sets the same state for a given index
 * at once.
 */
#include "ui/ScrollView.h"

#include <algorithm>

#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/ui/ScrollRect.h"

using namespace engine;

namespace {
bool Vertical(ScrollType t) { return t == ScrollType::BottomToTop || t == ScrollType::TopToBottom; }
}  // namespace

ScrollView::ScrollView(RectTransform* trans, float padding, int initCount, int total, ScrollType type,
                       MoveCallBack callBack)
    : scrollTrans(trans), itemPadding(padding), scrollType(type) {
    ScrollRect* rect = trans ? trans->gameObject()->GetComponent<ScrollRect>() : nullptr;
    scrollRect = rect;
    RectTransform* content = rect ? rect->content : nullptr;
    contentTrans = content;
    // Vertical lists get one padding more than the starting items, horizontal ones don't (set
    // below): with 8 items and a padding of 100, 900 against 800.
    initHeight = float(initCount + 1) * itemPadding;
    paddingValue = itemPadding * 0.1f;
    // The number of forward steps possible, not of items: 20 items with 8 objects give 12, and
    // startIndex 12 then covers items 12 to 19.
    totalCount = total - initCount;
    if (!Vertical(scrollType)) initHeight = float(initCount) * itemPadding;
    if (content) {
        contentPos_ = content->anchoredPosition();
        if (content->gameObject()->childCount() > 0)
            firstItemPos_ = content->gameObject()->GetChild(0)->transform()->anchoredPosition();
        // Measured before SetExtent changes the content's size, because FullExtent reads the
        // content's corners.
        fullExtent_ = FullExtent(content, total);
        SetExtent(content, ExtentAt(0));
    }
    if (rect) {
        // The listener gets only a weak handle, since a plain this would dangle in onValueChanged
        // if the scroll rectangle outlives the view.
        self_ = std::make_shared<ScrollView*>(this);
        std::weak_ptr<ScrollView*> weak = self_;
        rect->onValueChanged.push_back([weak](Vector2 p) {
            if (auto s = weak.lock()) (*s)->OnHandleValueChange(p);
        });
    }
    moveCallBack = std::move(callBack);
    if (moveCallBack && content) moveCallBack(content, 0);
}

ScrollView::~ScrollView() {
    if (self_) *self_ = nullptr;
    self_.reset();   // the listener left on the scroll rectangle does nothing from now on
}

void ScrollView::OnHandleValueChange(Vector2) { UpdateListView(); }

void ScrollView::SetExtent(RectTransform* content, float extent) const {
    Vector2 s = content->sizeDelta();
    content->SetSizeDelta(Vertical(scrollType) ? Vector2{s.x, extent} : Vector2{extent, s.y});
}

// A result of -1 makes ExtentAt apply no cap. With a first item ending 110 from the leading edge,
// a padding of 100 and 20 items, the result is 110 + 19 * 100 = 2010.
float ScrollView::FullExtent(const RectTransform* content, int total) const {
    if (total < 1 || content->gameObject()->childCount() == 0) return -1;
    // From the content's leading edge to the far edge of its first item, in the content's space.
    std::array<Vector2, 4> box = content->GetLocalCorners();
    std::array<Vector2, 4> item = content->gameObject()->GetChild(0)->transform()->GetWorldCorners();
    for (auto& c : item) c = content->InverseTransformPoint(c);
    float first = 0;
    switch (scrollType) {
        case ScrollType::BottomToTop: first = box[1].y - item[0].y; break;
        case ScrollType::TopToBottom: first = item[1].y - box[0].y; break;
        case ScrollType::LeftToRight: first = item[2].x - box[0].x; break;
        case ScrollType::RightToLeft: first = box[2].x - item[0].x; break;
    }
    return first + float(total - 1) * itemPadding;
}

// Grows by one padding per step up to the full list's size: from 900 with padding 100, start 3
// gives 1200, and start 12 gives 2100, cut to a fullExtent_ of 2010.
float ScrollView::ExtentAt(int start) const {
    float grown = initHeight + float(start) * itemPadding;
    return fullExtent_ > 0 ? std::min(grown, fullExtent_) : grown;
}

Vector2 ScrollView::Direction() const {
    switch (scrollType) {
        case ScrollType::BottomToTop: return {0, -1};
        case ScrollType::TopToBottom: return {0, 1};
        case ScrollType::LeftToRight: return {1, 0};
        case ScrollType::RightToLeft: return {-1, 0};
    }
    return {0, -1};
}

void ScrollView::UpdateListView() {
    RectTransform* window = scrollTrans.Get();
    RectTransform* content = contentTrans.Get();
    if (!window || !content || content->gameObject()->childCount() == 0) return;
    rectCorners = window->GetLocalCorners();
    RectTransform* first = content->gameObject()->GetChild(0)->transform();
    childCorners = first->GetWorldCorners();
    for (auto& c : childCorners) c = window->InverseTransformPoint(c);

    // Corners: 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right.
    const float m = paddingValue;
    const float winBottom = rectCorners[0].y, winTop = rectCorners[1].y;
    const float winLeft = rectCorners[0].x, winRight = rectCorners[2].x;
    const float itemBottom = childCorners[0].y, itemTop = childCorners[1].y;
    const float itemLeft = childCorners[0].x, itemRight = childCorners[2].x;
    bool forward = false, backward = false;
    // Forward means the first item is past the window's leading edge by more than the margin,
    // backward that a gap has opened before it. BottomToTop with winTop 300 and m 10: an item
    // bottom of 311 steps forward, an item top of 289 steps backward.
    switch (scrollType) {
        case ScrollType::BottomToTop:
            forward = itemBottom > winTop + m;
            backward = itemTop + m < winTop;
            break;
        case ScrollType::TopToBottom:
            forward = winBottom > itemTop + m;
            backward = itemBottom > winBottom + m;
            break;
        case ScrollType::LeftToRight:
            forward = winLeft > itemRight + m;
            backward = itemLeft > winLeft + m;
            break;
        case ScrollType::RightToLeft:
            forward = itemLeft > winRight + m;
            backward = itemRight + m < winRight;
            break;
    }
    if (forward)
        ForwardStep(content);
    else if (backward)
        BackwardStep(content);
}

void ScrollView::ForwardStep(RectTransform* content) {
    if (startIndex >= totalCount) return;
    ++startIndex;
    SceneObject* list = content->gameObject();
    SceneObject* first = list->GetChild(0);
    // Read before the reordering, after which the last child would be the moved item itself.
    Vector2 lastPos = list->GetChild(list->childCount() - 1)->transform()->anchoredPosition();
    first->SetAsLastSibling();
    first->transform()->SetAnchoredPosition(lastPos + Direction() * itemPadding);
    SetExtent(content, ExtentAt(startIndex));
    if (moveCallBack) moveCallBack(content, startIndex);
}

void ScrollView::BackwardStep(RectTransform* content) {
    if (startIndex <= 0) return;
    --startIndex;
    SceneObject* list = content->gameObject();
    SceneObject* last = list->GetChild(list->childCount() - 1);
    Vector2 firstPos = list->GetChild(0)->transform()->anchoredPosition();
    last->SetAsFirstSibling();
    last->transform()->SetAnchoredPosition(firstPos - Direction() * itemPadding);
    SetExtent(content, ExtentAt(startIndex));
    if (moveCallBack) moveCallBack(content, startIndex);
}

void ScrollView::JumpTo(int index) {
    RectTransform* content = contentTrans.Get();
    if (!content) return;
    SceneObject* list = content->gameObject();
    // The inner max keeps the upper bound at 0 when there are fewer items than objects, as
    // std::clamp needs a range that isn't reversed.
    startIndex = std::clamp(index, 0, std::max(totalCount, 0));
    // Children keep their order; child k takes the place of item startIndex + k, and the content
    // moves the opposite way below. BottomToTop with padding 100 and index 5: child 0 goes 500
    // below firstItemPos_ and the content 500 above contentPos_.
    for (int k = 0; k < list->childCount(); ++k)
        list->GetChild(k)->transform()->SetAnchoredPosition(firstItemPos_ + Direction() * (itemPadding * float(startIndex + k)));
    SetExtent(content, ExtentAt(startIndex));
    if (moveCallBack) moveCallBack(content, startIndex);
    if (ScrollRect* rect = scrollRect.Get()) {
        rect->StopMovement();
        rect->SetContentAnchoredPosition(contentPos_ - Direction() * (itemPadding * float(startIndex)));
    }
}
