#include <gtest/gtest.h>

#include "engine/Scene.h"
#include "engine/ui/ScrollRect.h"
#include "support/TestHost.h"
#include "ui/ScrollView.h"

using namespace engine;

namespace {
// A 400-unit window over a content of item objects 100 apart, top-anchored as the song list has
// them; the content is moved by hand (no inertia, no edges) so every position is exact.
struct ListFixture {
    static constexpr float kPitch = 100;
    SceneObject* window = nullptr;
    ScrollRect* rect = nullptr;
    RectTransform* content = nullptr;
    std::vector<std::pair<RectTransform*, int>> refills;

    void Refill(RectTransform* c, int start) { refills.push_back({c, start}); }

    explicit ListFixture(int items) {
        window = SceneObject::Create("SongList");
        window->transform()->SetSizeDelta({600, 400});
        rect = window->AddComponent<ScrollRect>();
        rect->movementType = ScrollRect::MovementType::Unrestricted;
        rect->inertia = false;
        SceneObject* c = SceneObject::Create("Content", window);
        content = c->transform();
        content->SetAnchors({0, 1}, {1, 1});
        content->SetPivot({0.5f, 1});
        content->SetSizeDelta({0, 0});
        rect->content = content;
        for (int k = 0; k < items; ++k) {
            SceneObject* item = SceneObject::Create("Item" + std::to_string(k), c);
            item->transform()->SetAnchors({0.5f, 1}, {0.5f, 1});
            item->transform()->SetPivot({0.5f, 1});
            item->transform()->SetSizeDelta({500, kPitch});
            item->transform()->SetAnchoredPosition({0, -kPitch * float(k)});
        }
    }
    std::unique_ptr<ScrollView> Make(int items, int data) {
        return std::make_unique<ScrollView>(window->transform(), kPitch, items, data, ScrollType::BottomToTop,
                                            ScrollView::MoveCallBack(this, &ListFixture::Refill));
    }
    void MoveTo(float y) { rect->SetContentAnchoredPosition({0, y}); }
    float Extent() const { return content->sizeDelta().y; }
    std::string Order() const {
        std::string s;
        for (auto& ch : content->gameObject()->children()) s += ch->name().substr(4) + ",";
        return s;
    }
};
}  // namespace

TEST(ScrollView, StepsForwardAndBackOnlyPastTheStrictMargin) {
    TestHost t({false, 1080, 1920, ""});
    ListFixture f(6);
    auto view = f.Make(6, 20);
    EXPECT_EQ(view->initHeight, 700);
    EXPECT_FLOAT_EQ(view->paddingValue, 10);
    EXPECT_EQ(view->totalCount, 14);
    EXPECT_EQ(f.Extent(), 700);
    ASSERT_EQ(f.refills.size(), 1u);   // the first fill, at construction
    EXPECT_EQ(f.refills[0], std::make_pair(f.content, 0));

    // The window's top is at 200; the first item's bottom reaches 200 + 10 at y = 110.
    f.MoveTo(110);
    EXPECT_EQ(view->startIndex, 0);
    f.MoveTo(110.5f);
    EXPECT_EQ(view->startIndex, 1);
    EXPECT_EQ(f.Order(), "1,2,3,4,5,0,");
    EXPECT_EQ(f.content->gameObject()->GetChild(5)->transform()->anchoredPosition(), (Vector2{0, -600}));
    EXPECT_EQ(f.Extent(), 800);
    EXPECT_EQ(f.refills.back(), std::make_pair(f.content, 1));

    // Back: the new first item's top plus the margin must fall below the window's top.
    f.MoveTo(90);
    EXPECT_EQ(view->startIndex, 1);
    f.MoveTo(89.5f);
    EXPECT_EQ(view->startIndex, 0);
    EXPECT_EQ(f.Order(), "0,1,2,3,4,5,");
    EXPECT_EQ(f.content->gameObject()->GetChild(0)->transform()->anchoredPosition(), (Vector2{0, 0}));
    EXPECT_EQ(f.Extent(), 700);
    EXPECT_EQ(f.refills.size(), 3u);
}

TEST(ScrollView, StopsAtTheEndAndComesBackToTheTop) {
    TestHost t({false, 1080, 1920, ""});
    ListFixture f(6);
    auto view = f.Make(6, 9);   // three steps to the end
    float y = 0;
    for (int i = 0; i < 6; ++i) f.MoveTo(y += 100.5f);   // one wrap per movement at most
    EXPECT_EQ(view->startIndex, 3);
    EXPECT_EQ(f.Extent(), 900);   // down to the last item's bottom edge, no further
    EXPECT_EQ(f.refills.size(), 4u);

    // A fast fling back to the top catches up one item per movement.
    f.MoveTo(0);
    EXPECT_EQ(view->startIndex, 2);
    for (int i = 0; i < 5; ++i) f.MoveTo(i % 2 ? 0.f : -0.25f);
    EXPECT_EQ(view->startIndex, 0);
    EXPECT_EQ(f.Extent(), 700);
    EXPECT_EQ(f.Order(), "0,1,2,3,4,5,");
    f.MoveTo(-40);   // pulled past the top: never shorter than at the start
    EXPECT_EQ(f.Extent(), 700);
    EXPECT_EQ(view->startIndex, 0);
}

TEST(ScrollView, AsManyItemsAsDataIsAPlainList) {
    TestHost t({false, 1080, 1920, ""});
    ListFixture f(6);
    auto view = f.Make(6, 6);
    EXPECT_EQ(view->totalCount, 0);
    f.MoveTo(350);
    EXPECT_EQ(view->startIndex, 0);
    EXPECT_EQ(f.Order(), "0,1,2,3,4,5,");
    EXPECT_EQ(f.refills.size(), 1u);

    // A view that is gone no longer listens to its scroll rectangle.
    view.reset();
    f.MoveTo(0);
    f.MoveTo(450);
    EXPECT_EQ(f.refills.size(), 1u);
}

TEST(ScrollView, HorizontalListsGrowAlongX) {
    TestHost t({false, 1080, 1920, ""});
    ListFixture f(0);
    f.rect->horizontal = true;
    f.rect->vertical = false;
    f.content->SetAnchors({0, 0}, {0, 1});
    f.content->SetPivot({0, 0.5f});
    f.content->SetAnchoredPosition({0, 0});   // content's left edge on the window's left edge
    for (int k = 0; k < 5; ++k) {
        SceneObject* item = SceneObject::Create("Item" + std::to_string(k), f.content->gameObject());
        item->transform()->SetAnchors({0, 0.5f}, {0, 0.5f});
        item->transform()->SetPivot({0, 0.5f});
        item->transform()->SetSizeDelta({100, 100});
        item->transform()->SetAnchoredPosition({100.f * float(k), 0});
    }
    ScrollView view(f.window->transform(), 100, 5, 12, ScrollType::LeftToRight,
                    ScrollView::MoveCallBack(&f, &ListFixture::Refill));
    EXPECT_EQ(view.initHeight, 500);
    EXPECT_EQ(f.content->sizeDelta().x, 500);
    // The first item's right edge (−200) must pass 10 units beyond the window's left (−300).
    f.rect->SetContentAnchoredPosition({-110, 0});
    EXPECT_EQ(view.startIndex, 0);
    f.rect->SetContentAnchoredPosition({-110.5f, 0});
    EXPECT_EQ(view.startIndex, 1);
    EXPECT_EQ(f.content->gameObject()->GetChild(4)->transform()->anchoredPosition(), (Vector2{500, 0}));
    EXPECT_EQ(f.content->sizeDelta().x, 600);
}

TEST(ScrollView, JumpingLaysTheItemsOutFromThereAndStepsOnAsUsual) {
    TestHost t({false, 1080, 1920, ""});
    ListFixture f(6);
    auto view = f.Make(6, 20);
    view->JumpTo(7);
    EXPECT_EQ(view->startIndex, 7);
    EXPECT_EQ(f.refills.back(), std::make_pair(f.content, 7));
    EXPECT_EQ(f.content->anchoredPosition(), (Vector2{0, 700}));   // item 7 at the window's top
    EXPECT_EQ(f.content->gameObject()->GetChild(0)->transform()->anchoredPosition(), (Vector2{0, -700}));
    EXPECT_EQ(f.content->gameObject()->GetChild(5)->transform()->anchoredPosition(), (Vector2{0, -1200}));
    EXPECT_EQ(f.Extent(), 1400);
    size_t refills = f.refills.size();
    f.MoveTo(689.5f);   // a gap opens above: one step back
    EXPECT_EQ(view->startIndex, 6);
    EXPECT_EQ(f.refills.size(), refills + 1);
    view->JumpTo(99);   // past the end: the last items
    EXPECT_EQ(view->startIndex, 14);
    EXPECT_EQ(f.Extent(), 2000);
}
