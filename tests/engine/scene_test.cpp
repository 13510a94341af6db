/*
 * Checks the engine's object tree, rectangle layout, templates and pointer input from the outside.
 * Most tests start a TestHost, build objects in the shared Scene, advance frames with Step and
 * read the result back, which separates what a call does at once from what waits for a frame.
 * Template tests go from JSON text to a tree and its copies; input tests go from taps or raw
 * touches to click counters and scroll position.
 */
#include <gtest/gtest.h>

#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Template.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/Input.h"
#include "engine/InputScript.h"
#include "support/FixtureTemplate.h"
#include "support/TestHost.h"

using namespace engine;

namespace {
// Records each hook by name in a list owned by the test, so one comparison covers both which hooks
// ran and their order. The hooks don't check the pointer for null, so it must be set before any of
// them can run.
struct Probe : ComponentOf<Probe> {
    std::vector<std::string>* events = nullptr;
    void Awake() override { events->push_back("awake"); }
    void OnEnable() override { events->push_back("enable"); }
    void Start() override { events->push_back("start"); }
    void OnDisable() override { events->push_back("disable"); }
    void OnDestroy() override { events->push_back("destroy"); }
};
}  // namespace

TEST(SceneObjects, LifecycleHooksAndDeferredDestroys) {
    TestHost t({false, 1080, 1920, ""});
    std::vector<std::string> ev;
    SceneObject* obj = SceneObject::Create("A");
    obj->SetActive(false);
    auto probe = std::make_unique<Probe>();
    // Has to come before Attach, which takes ownership; after the move, probe is empty and can't
    // be used to reach the component.
    probe->events = &ev;
    obj->Attach(std::move(probe));
    EXPECT_TRUE(ev.empty());   // inactive: nothing yet
    obj->SetActive(true);
    t.Step();
    EXPECT_EQ(ev, (std::vector<std::string>{"awake", "enable", "start"}));

    Handle<SceneObject> h(obj);
    Destroy(obj);
    EXPECT_TRUE(h);   // still there until the end of the frame
    t.Step();
    EXPECT_FALSE(h);
    EXPECT_EQ(ev.back(), "destroy");

    SceneObject* later = SceneObject::Create("Later");
    Handle<SceneObject> hl(later);
    Destroy(later, 0.2f);
    t.Step(17);   // 0.189 s
    EXPECT_TRUE(hl);
    // Makes 19 steps in all. With 17 steps taking 0.189 s, one is about 0.0111 s, so 19 reach
    // about 0.211 s and pass the 0.2 s delay.
    t.Step(2);
    EXPECT_FALSE(hl);

    SceneObject* now = SceneObject::Create("Now");
    SceneObject* child = SceneObject::Create("Child", now);
    Handle<SceneObject> hc(child);
    // No Step follows: the object and its child must both be gone when the call returns.
    DestroyImmediate(now);
    EXPECT_FALSE(hc);
    EXPECT_EQ(Scene::Get().Find("Now"), nullptr);
}

TEST(SceneObjects, FindByPathAndSiblingOrder) {
    TestHost t({false, 1080, 1920, ""});
    SceneObject* root = SceneObject::Create("Root");
    SceneObject* a = SceneObject::Create("A", root);
    SceneObject* b = SceneObject::Create("B", root);
    SceneObject* c = SceneObject::Create("C", a);
    EXPECT_EQ(Scene::Get().Find("Root/A/C"), c);
    EXPECT_EQ(root->Find("A/C"), c);
    EXPECT_EQ(Scene::Get().Find("Root/X"), nullptr);
    EXPECT_EQ(c->Path(), "Root/A/C");
    a->SetAsLastSibling();
    EXPECT_EQ(root->GetChild(0), b);
    EXPECT_EQ(root->GetChild(1), a);
    c->SetParent(b);
    EXPECT_EQ(Scene::Get().Find("Root/B/C"), c);
    // C now hangs under B, which hangs under Root, so this would make Root its own ancestor.
    root->SetParent(c);   // a cycle is refused
    EXPECT_EQ(root->parent(), nullptr);
}

// Inputs for one child with results worked out by hand for a 400 by 200 parent. Size is the span
// between the anchors plus sizeDelta, and the rect starts at minus pivot times size.
struct RectCase {
    const char* what;
    Vector2 anchorMin, anchorMax, pivot, anchoredPos, sizeDelta;
    Rect expectRect;           // own rect, relative to the pivot
    Vector2 expectLocalPos;    // pivot in the parent's space
};

TEST(RectTransformGeometry, AnchorsPivotAndOffsets) {
    TestHost t({false, 1080, 1920, ""});
    SceneObject* parent = SceneObject::Create("Parent");
    parent->transform()->SetSizeDelta({400, 200});   // centred pivot: parent rect (-200,-100)-(200,100)
    // For top-left, both anchors sit at the parent's corner (-200, 100), so adding (5, -5) puts
    // the pivot at (-195, 95). For stretched, the anchors span 400 by 200 and sizeDelta (-20, -10)
    // leaves 380 by 190.
    const RectCase cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, 20}, {100, 50}, {-50, -25, 100, 50}, {10, 20}},
        {"stretched", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -10}, {-190, -95, 380, 190}, {0, 0}},
        {"top-left", {0, 1}, {0, 1}, {0, 1}, {5, -5}, {60, 40}, {0, -40, 60, 40}, {-195, 95}},
        {"bottom strip", {0, 0}, {1, 0}, {0.5f, 0}, {0, 30}, {0, 60}, {-200, 0, 400, 60}, {0, -70}},
    };
    for (const auto& c : cases) {
        SceneObject* o = SceneObject::Create(c.what, parent);
        RectTransform* rt = o->transform();
        rt->SetAnchors(c.anchorMin, c.anchorMax);
        rt->SetPivot(c.pivot);
        rt->SetAnchoredPosition(c.anchoredPos);
        rt->SetSizeDelta(c.sizeDelta);
        Rect r = rt->rect();
        EXPECT_FLOAT_EQ(r.x, c.expectRect.x) << c.what;
        EXPECT_FLOAT_EQ(r.y, c.expectRect.y) << c.what;
        EXPECT_FLOAT_EQ(r.width, c.expectRect.width) << c.what;
        EXPECT_FLOAT_EQ(r.height, c.expectRect.height) << c.what;
        EXPECT_EQ(rt->localPosition().xy(), c.expectLocalPos) << c.what;
        // Setting the local position back gives the same anchored position.
        rt->SetLocalPosition(rt->localPosition());
        // For top-left, local (-195, 95) less the anchor point (-200, 100) must give (5, -5)
        // again.
        EXPECT_EQ(rt->anchoredPosition(), c.anchoredPos) << c.what;
    }
    // Offsets move the edges and keep the other corner.
    RectTransform* s = parent->Find("stretched")->transform();
    // The offsets were (10, 5) and (-10, -5) until now, so only the bottom edge moves, by 5, and
    // offsetMax has to stay as it was.
    s->SetOffsetMin({10, 10});
    EXPECT_EQ(s->offsetMin(), Vector2(10, 10));
    EXPECT_EQ(s->offsetMax(), Vector2(-10, -5));
    // A stretched child follows its parent's size.
    parent->transform()->SetSizeDelta({800, 200});
    // The horizontal margins stay at 10 on either side, giving 780 without a setter being called
    // on the child.
    EXPECT_FLOAT_EQ(s->rect().width, 800 - 20);
}

TEST(RectTransformGeometry, WorldCornersRotationScaleAndConversion) {
    TestHost t({false, 1080, 1920, ""});
    SceneObject* parent = SceneObject::Create("P");
    parent->transform()->SetLocalScale({2, 2, 1});
    parent->transform()->SetLocalRotation(90);
    parent->transform()->SetLocalPosition({100, 0, 0});
    SceneObject* o = SceneObject::Create("O", parent);
    o->transform()->SetSizeDelta({10, 20});
    o->transform()->SetLocalPosition({5, 0, 0});
    auto c = o->transform()->GetWorldCorners();
    // Local (5,0) turned by 90° and doubled: (100, 10). Lower-left (-5,-10) → (100+20, 10-10).
    EXPECT_NEAR(o->transform()->position().x, 100, 1e-4);
    EXPECT_NEAR(o->transform()->position().y, 10, 1e-4);
    EXPECT_NEAR(c[0].x, 120, 1e-4);
    EXPECT_NEAR(c[0].y, 0, 1e-4);
    // The upper-right corner lies at (80, 20) in the world. Undoing shift, turn and scale gives
    // half the child's size, (5, 10), measured from its centred pivot.
    Vector2 back = o->transform()->InverseTransformPoint(c[2]);
    EXPECT_NEAR(back.x, 5, 1e-4);
    EXPECT_NEAR(back.y, 10, 1e-4);
    EXPECT_NEAR(o->transform()->rotation(), 90, 1e-4);
    // Moving between parents keeping the world place.
    o->SetParent(nullptr, true);
    EXPECT_NEAR(o->transform()->position().x, 100, 1e-3);
    EXPECT_NEAR(o->transform()->position().y, 10, 1e-3);
    // With the parent gone, its factor of 2 has to move into the child's own scale to keep the
    // size in the world.
    EXPECT_NEAR(o->transform()->localScale().x, 2, 1e-4);
}

TEST(Templates, CopiesAreDeepRenamedAndPointIntoThemselves) {
    TestHost t({false, 1080, 1920, ""});
    // Paths in target and content start at the template's root, not at the component's own object:
    // the ScrollRect sits on List, yet names List/Content.
    FixtureTemplate f(R"({"name": "Item", "components": [{"type": "Image", "color": "#ff000080"},
        {"type": "Button", "target": "Icon"}],
      "children": [{"name": "Icon", "rect": {"size": [40, 40]}, "components": [{"type": "Image"}]},
                   {"name": "List", "components": [{"type": "ScrollRect", "content": "List/Content"}],
                    "children": [{"name": "Content"}]}]})");
    const SceneObject* tmpl = Resources::LoadTemplate(f.path);
    ASSERT_NE(tmpl, nullptr) << t.log().Dump();
    SceneObject* a = Scene::Get().Instantiate(*tmpl);
    SceneObject* b = Scene::Get().Instantiate(*tmpl);
    EXPECT_EQ(a->name(), "Item(Clone)");
    EXPECT_NE(a, b);
    EXPECT_EQ(a->GetComponent<Image>()->color, Color::FromRGBA8(255, 0, 0, 128));
    Button* btn = a->GetComponent<Button>();
    // The reference must be redirected to the Icon inside this copy; a plain member copy would
    // still point at the template's image.
    EXPECT_EQ(btn->targetGraphic, a->Find("Icon")->GetComponent<Image>());
    EXPECT_EQ(a->Find("List")->GetComponent<ScrollRect>()->content, a->Find("List/Content")->transform());
    a->Find("Icon")->SetName("Changed");
    EXPECT_NE(b->Find("Icon"), nullptr);   // copies share nothing
    EXPECT_NE(tmpl->Find("Icon"), nullptr);
}

TEST(Templates, BadInputNamesTheFileAndThePlace) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"name\": \"X\",\n \"children\": [}", "t.json: not valid JSON at line 2"},
        {"[1, 2]", "t.json: root: a template must be a JSON object"},
        {"[666666666e666666666666666666]", "t.json: not valid JSON"},   // found by the fuzzer
        {R"({"name": "X", "components": [{"type": "Sprocket"}]})", "t.json: root.components[0]: unknown component type \"Sprocket\""},
        {R"({"name": "X", "children": [{"name": "Y", "components": [{"type": "Text", "fontSize": "big"}]}]})",
         "t.json: root.children[0].components[0]: \"fontSize\" must be a number"},
        {R"({"name": "X", "components": [{"type": "Button", "target": "Nope"}]})",
         "t.json: root.components[0].target: no object at \"Nope\""},
        {R"({"name": "X", "rect": {"size": [1]}})", "t.json: root.rect: \"size\" must be [x, y]"},
    };
    // Taken before the parses, so objects made for a tree that then fails and never freed would
    // raise the count at the end.
    size_t before = Object::LiveCount();
    for (auto& [text, expected] : cases) {
        std::string error;
        EXPECT_EQ(Template::Parse(text, "t.json", &error), nullptr) << text;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test and the message may go on with more detail.
        EXPECT_EQ(error.rfind(expected, 0), 0u) << "got: " << error;
    }
    EXPECT_EQ(Object::LiveCount(), before);   // nothing half-built stays behind
}

TEST(PointerEvents, TheTopmostTargetTakesTheClick) {
    TestHost t;
    t.Step();
    SceneObject* third = Scene::Get().Find("Game/UIRoot/ThirdLayer");
    SceneObject* first = Scene::Get().Find("Game/UIRoot/FirstLayer");
    int backClicks = 0, frontClicks = 0, lowerCanvasClicks = 0;
    auto makeButton = [](SceneObject* parent, const char* name, int& counter) {
        SceneObject* o = SceneObject::Create(name, parent);
        o->transform()->SetSizeDelta({400, 400});
        o->AddComponent<Image>();
        // The counter parameter is itself a reference, so the capture refers to the test's own
        // variable and stays valid after makeButton returns.
        o->AddComponent<Button>()->onClick.AddListener([&counter] { ++counter; });
        return o;
    };
    makeButton(first, "Lower", lowerCanvasClicks);   // a lower canvas under the same point
    makeButton(third, "Back", backClicks);
    SceneObject* front = makeButton(third, "Front", frontClicks);
    // All three buttons cover this point, so stacking alone decides: ThirdLayer lies over
    // FirstLayer, and Front was created after its sibling Back.
    t.Tap(540, 960);
    t.Step(2);
    EXPECT_EQ(frontClicks, 1);
    EXPECT_EQ(backClicks, 0);
    EXPECT_EQ(lowerCanvasClicks, 0);

    // A graphic that takes no hits lets the press through; so does an inactive one.
    front->GetComponent<Image>()->raycastTarget = false;
    t.Tap(540, 960);
    t.Step(2);
    EXPECT_EQ(backClicks, 1);
    third->SetActive(false);
    // Reachable only because ThirdLayer is off; Back still takes hits and covered this button
    // until then.
    EXPECT_TRUE(t.TapObject("Lower"));
    t.Step(2);
    EXPECT_EQ(lowerCanvasClicks, 1);
    EXPECT_FALSE(t.TapObject("Back"));   // not active: not found
}

TEST(PointerEvents, ADragCancelsTheClickAndMovesTheList) {
    TestHost t;
    t.Step();
    SceneObject* third = Scene::Get().Find("Game/UIRoot/ThirdLayer");
    SceneObject* view = SceneObject::Create("View", third);
    view->transform()->SetSizeDelta({600, 600});
    view->AddComponent<Image>();
    view->AddComponent<Mask>();
    SceneObject* content = SceneObject::Create("Content", view);
    content->transform()->SetSizeDelta({600, 2000});
    // With pivot and anchors at the top edge, anchoredPosition.y tells how far the list has
    // scrolled: larger values push the content up.
    content->transform()->SetPivot({0.5f, 1});
    content->transform()->SetAnchors({0.5f, 1}, {0.5f, 1});
    auto* scroll = view->AddComponent<ScrollRect>();
    scroll->content = content->transform();
    SceneObject* item = SceneObject::Create("Item", content);
    item->transform()->SetSizeDelta({500, 150});
    item->transform()->SetAnchors({0.5f, 1}, {0.5f, 1});
    item->transform()->SetAnchoredPosition({0, -100});
    item->AddComponent<Image>();
    int clicks = 0;
    item->AddComponent<Button>()->onClick.AddListener([&] { ++clicks; });
    Vector2 start;
    ASSERT_TRUE(engine::InputScript::ScreenCenter(*item, start));
    // ScreenCenter and FeedTouch count y in opposite directions, hence 1920 minus y. The same
    // finger id runs through all phases so that they form one gesture.
    engine::Input::FeedTouch(3, TouchPhase::Began, {start.x, 1920 - start.y});
    t.Step();
    for (int i = 1; i <= 10; ++i) {
        engine::Input::FeedTouch(3, TouchPhase::Moved, {start.x, 1920 - start.y + 20.f * i});
        t.Step();
    }
    // Lifts where the last move ended, 10 times 20 = 200, so the release adds no travel.
    engine::Input::FeedTouch(3, TouchPhase::Ended, {start.x, 1920 - start.y + 200});
    t.Step();
    // The item travels with the content under the finger, so the release may still be over it; the
    // drag itself has to cancel the click.
    EXPECT_EQ(clicks, 0);
    // Asks for only half of the finger's 200, so the exact scroll distance isn't pinned down.
    EXPECT_GT(content->transform()->anchoredPosition().y, 100);
}
