/*
 * Drives the tween functions on real scene objects and checks the values they write, the callbacks
 * they fire and the state of their handles. A tween is made by a call such as Scale or Value,
 * configured by chaining on the returned handle, and moved by tween::Update, which takes scaled
 * and unscaled frame time. The tweens are global state shared by the tests, so the fixture clears
 * them, and the scene, after each one. Most checks rest on exact frame times: Run steps 0.25 s at
 * a time, which floats hold exactly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Scene.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "platform/tween/Tween.h"

using namespace engine;
using tween::Ease;
using tween::Loop;

namespace {

// Gives each test one object, "x", and its transform. Both are raw pointers, so a test that
// destroys obj must not use either afterwards.
class TweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        obj = SceneObject::Create("x");
        rt = obj->transform();
    }
    // Tweens go first, while their targets still exist. Their callbacks may also hold references
    // to locals of a test body that has already returned, so none may run again.
    void TearDown() override {
        tween::Clear();
        Scene::Get().Clear();
    }
    // Steps `seconds` in frames of `dt` (both scaled and unscaled).
    static void Run(float seconds, float dt = 0.25f) {
        // The small margin keeps rounding in the sum from adding a frame. A span that is not a
        // multiple of dt runs on to the next whole frame.
        for (float t = 0; t < seconds - 1e-6f; t += dt) tween::Update(dt, dt);
    }
    // Carries out the destroy at once, so that a test can look at the tweens before any further
    // tween::Update.
    static void DestroyNow(Object* o) {
        Scene::Get().Destroy(o);
        Scene::Get().ProcessDestroys(0);
    }

    SceneObject* obj = nullptr;
    RectTransform* rt = nullptr;
};

TEST_F(TweenTest, EachPropertyMovesLinearlyToItsTarget) {
    struct Case {
        const char* name;
        std::function<tween::Tween(SceneObject*)> start;
        std::function<float(SceneObject*)> probe;
        // The probe's value after 0.5 s and after the full second. "fade text" goes from alpha 1
        // to 0.5, so it passes 0.75; "anchored x only" adds x and y, so a y that moved would spoil
        // the sum.
        float half, end;
    } cases[] = {
        {"scale", [](SceneObject* o) { return tween::Scale(o->transform(), 3, 1); },
         [](SceneObject* o) { return o->transform()->localScale().z; }, 2, 3},
        {"scale xyz", [](SceneObject* o) { return tween::Scale(o->transform(), {2, 4, 1}, 1); },
         [](SceneObject* o) { return o->transform()->localScale().y; }, 2.5f, 4},
        {"move", [](SceneObject* o) { return tween::Move(o->transform(), {2, -4, 0}, 1); },
         [](SceneObject* o) { return o->transform()->position().y; }, -2, -4},
        {"local move", [](SceneObject* o) { return tween::LocalMove(o->transform(), {100, 0, 0}, 1); },
         [](SceneObject* o) { return o->transform()->localPosition().x; }, 50, 100},
        {"anchored", [](SceneObject* o) { return tween::AnchorPos(o->transform(), {0, 400}, 1); },
         [](SceneObject* o) { return o->transform()->anchoredPosition().y; }, 200, 400},
        {"anchored x only", [](SceneObject* o) { return tween::AnchorPosX(o->transform(), 60, 1); },
         [](SceneObject* o) { return o->transform()->anchoredPosition().x + o->transform()->anchoredPosition().y; }, 30, 60},
        {"rotate", [](SceneObject* o) { return tween::Rotate(o->transform(), -90, 1); },
         [](SceneObject* o) { return o->transform()->localRotation(); }, -45, -90},
        {"fade image", [](SceneObject* o) { return tween::Fade(o->AddComponent<Image>(), 0, 1); },
         [](SceneObject* o) { return o->GetComponent<Image>()->color.a; }, 0.5f, 0},
        {"fade text", [](SceneObject* o) { return tween::Fade(o->AddComponent<Text>(), 0.5f, 1); },
         [](SceneObject* o) { return o->GetComponent<Text>()->color.a; }, 0.75f, 0.5f},
        {"fade raw image", [](SceneObject* o) { return tween::Fade(o->AddComponent<RawImage>(), 0, 1); },
         [](SceneObject* o) { return o->GetComponent<RawImage>()->color.a; }, 0.5f, 0},
        {"fade group", [](SceneObject* o) { return tween::Fade(o->AddComponent<CanvasGroup>(), 0, 1); },
         [](SceneObject* o) { return o->GetComponent<CanvasGroup>()->alpha; }, 0.5f, 0},
        {"fill", [](SceneObject* o) { return tween::Fill(o->AddComponent<Image>(), 0.2f, 1); },
         [](SceneObject* o) { return o->GetComponent<Image>()->fillAmount; }, 0.6f, 0.2f},
    };
    for (const Case& c : cases) {
        SceneObject* o = SceneObject::Create(c.name);
        // The ease is set after the tween is made and still governs the whole run. Without it the
        // default curve would put the halfway values off.
        tween::Tween t = c.start(o).Ease(Ease::Linear);
        Run(0.5f);
        EXPECT_NEAR(c.probe(o), c.half, 1e-4) << c.name;
        Run(0.5f);
        EXPECT_NEAR(c.probe(o), c.end, 1e-4) << c.name;
        EXPECT_FALSE(t.IsActive()) << c.name;
    }
    EXPECT_EQ(tween::ActiveCount(), 0);
}

// OutQuad at half time is 0.75, so the value is 10 + 10 * 0.75 = 17.5 and the scale 1 + 1 * 0.75 =
// 1.75.
TEST_F(TweenTest, DefaultEaseIsOutQuadAndValueTweensCallTheSetter) {
    float v = -1;
    tween::Value(10, 20, 1, [&](float x) { v = x; });
    tween::Scale(rt, 2, 1);
    Run(0.5f);
    EXPECT_FLOAT_EQ(v, 17.5f);
    EXPECT_FLOAT_EQ(rt->localScale().x, 1.75f);
}

TEST_F(TweenTest, LoopsRestartYoyoAndEndless) {
    struct Case {
        const char* name;
        int count;
        Loop type;
        // Times count from the start of the tween, one second to a leg. For "yoyo 2", 1.25 s is a
        // quarter into the way back, hence 0.75; at 2 s a finished restart rests on 1, not back on
        // 0.
        std::vector<std::pair<float, float>> timeValue;   // after this many seconds, this value
        bool activeAtEnd;
    } cases[] = {
        {"restart 2", 2, Loop::Restart, {{0.5f, 0.5f}, {1.25f, 0.25f}, {2, 1}}, false},
        {"yoyo 2 ends at start", 2, Loop::Yoyo, {{0.5f, 0.5f}, {1.25f, 0.75f}, {2, 0}}, false},
        {"yoyo 3 ends at end", 3, Loop::Yoyo, {{2.25f, 0.25f}, {3, 1}}, false},
        {"yoyo 6 (blink)", 6, Loop::Yoyo, {{5.75f, 0.25f}, {6, 0}}, false},
        {"yoyo endless", -1, Loop::Yoyo, {{10.25f, 0.25f}, {11.25f, 0.75f}, {100, 0}}, true},
        {"restart endless", -1, Loop::Restart, {{10.25f, 0.25f}, {11.75f, 0.75f}}, true},
        {"zero counts once", 0, Loop::Yoyo, {{1, 1}}, false},
    };
    for (const Case& c : cases) {
        float v = -1;
        int completions = 0;
        tween::Tween t = tween::Value(0, 1, 1, [&](float x) { v = x; })
                             .Ease(Ease::Linear)
                             .Loops(c.count, c.type)
                             .OnComplete([&] { ++completions; });
        float now = 0;
        for (auto [at, expected] : c.timeValue) {
            // Only the time since the last checkpoint is run, so the times of a case must rise.
            Run(at - now);
            now = at;
            EXPECT_NEAR(v, expected, 1e-4) << c.name << " at " << at;
        }
        EXPECT_EQ(t.IsActive(), c.activeAtEnd) << c.name;
        // Completion belongs to the whole tween, not to each loop: six yoyo legs still count one,
        // and an endless tween none.
        EXPECT_EQ(completions, c.activeAtEnd ? 0 : 1) << c.name;
        tween::Clear();
    }
}

// The start value is read when the delay runs out, not when the tween is made, and the part of a
// frame left over after the delay already moves the tween.
TEST_F(TweenTest, DelayWaitsThenStartsFromTheValueAtThatMoment) {
    bool started = false;
    tween::Tween t = tween::Scale(rt, 5, 1).Ease(Ease::Linear).Delay(0.5f).OnStart([&] { started = true; });
    tween::Update(0.25f, 0.25f);
    EXPECT_FALSE(started);
    EXPECT_FLOAT_EQ(rt->localScale().x, 1);
    rt->SetLocalScale({3, 3, 3});   // moved by someone else while waiting
    tween::Update(0.5f, 0.5f);      // 0.25 of delay left, 0.25 of tween
    EXPECT_TRUE(started);
    // A quarter of the way from 3 to 5 is 3.5; starting from the scale of 1 at creation would give
    // 2.
    EXPECT_FLOAT_EQ(rt->localScale().x, 3.5f);
    Run(0.75f);
    EXPECT_FLOAT_EQ(rt->localScale().x, 5);
    EXPECT_FALSE(t.IsActive());
}

TEST_F(TweenTest, FromToCurrentAndRelative) {
    rt->SetAnchoredPosition({10, 20});
    // The start value is applied at once, even behind a delay; the other axis is left alone.
    tween::AnchorPosY(rt, 300, 1).From(0.f).Delay(1).Ease(Ease::Linear);
    EXPECT_EQ(rt->anchoredPosition(), Vector2(10, 0));
    Run(1.5f);
    // One second of delay and half a second of tween: halfway from 0 to 300.
    EXPECT_EQ(rt->anchoredPosition(), Vector2(10, 150));
    Run(0.5f);
    EXPECT_EQ(rt->anchoredPosition(), Vector2(10, 300));

    // An opening pop: scale from 0 to the given 1; and back to the current value from a given one.
    SceneObject* b = SceneObject::Create("b");
    b->transform()->SetLocalScale({2, 2, 2});
    tween::Scale(rt, 1, 1).From(0.f).Ease(Ease::Linear);
    // ToCurrent swaps the roles: the given 0 becomes the start, applied at once, and the present
    // scale of 2 becomes the target.
    tween::Scale(b->transform(), 0, 1).ToCurrent().Ease(Ease::Linear);
    EXPECT_FLOAT_EQ(rt->localScale().y, 0);
    EXPECT_FLOAT_EQ(b->transform()->localScale().y, 0);
    Run(0.5f);
    EXPECT_FLOAT_EQ(rt->localScale().y, 0.5f);
    EXPECT_FLOAT_EQ(b->transform()->localScale().y, 1);
    Run(0.5f);
    EXPECT_FLOAT_EQ(b->transform()->localScale().y, 2);

    // A relative target is added to the present position: y goes from 300 to 300 + 400 = 700, and
    // x stays at 10.
    tween::AnchorPos(rt, {0, 400}, 1).Relative();
    Run(1);
    EXPECT_EQ(rt->anchoredPosition(), Vector2(10, 700));
}

TEST_F(TweenTest, KillByHandleWithAndWithoutCompletion) {
    int completions = 0;
    tween::Tween plain = tween::Scale(rt, 2, 1).Ease(Ease::Linear).OnComplete([&] { ++completions; });
    Run(0.5f);
    tween::Kill(plain);
    Run(1);
    // A plain kill leaves the property where it was, halfway from 1 to 2, and skips OnComplete.
    EXPECT_FLOAT_EQ(rt->localScale().x, 1.5f);
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(plain.IsActive());

    // Completing jumps to where the whole tween would end: an even yoyo ends where it began.
    SceneObject* b = SceneObject::Create("b");
    Image* img = b->AddComponent<Image>();
    tween::Tween yoyo = tween::Fade(img, 0.1f, 0.1f).Loops(6, Loop::Yoyo).OnComplete([&] { ++completions; });
    tween::Tween fill = tween::Fill(img, 0.3f, 1).Delay(5).OnComplete([&] { ++completions; });
    // Six legs of 0.1 s last 0.6 s, so the yoyo is in its third leg here, while the fill is still
    // in its delay.
    Run(0.25f);
    yoyo.Kill(true);
    tween::Kill(fill, true);   // never started: still reaches its end
    EXPECT_FLOAT_EQ(img->color.a, 1);
    EXPECT_FLOAT_EQ(img->fillAmount, 0.3f);
    EXPECT_EQ(completions, 2);
    tween::Kill(yoyo, true);   // already gone: nothing more
    EXPECT_EQ(completions, 2);
}

// A finished tween's slot is used again, so a handle must tell its own tween from a later one in
// the same place. Calls through the old handle have to do nothing.
TEST_F(TweenTest, AStaleHandleDoesNotReachTheTweenThatReusedItsSlot) {
    tween::Tween old = tween::Scale(rt, 2, 0.25f);
    Run(0.25f);
    tween::Tween fresh = tween::Scale(rt, 4, 1);   // takes the freed slot
    old.Kill();
    old.Pause();
    // Had this delay reached the new tween, the scale could not be at 4 after the one second run
    // below.
    old.Ease(Ease::InBack).Delay(3);
    EXPECT_FALSE(old.IsActive());
    EXPECT_TRUE(fresh.IsPlaying());
    Run(1);
    EXPECT_FLOAT_EQ(rt->localScale().x, 4);
}

// Tweens belong to the component they were given, not to its object: the image's fade lives on
// although the image sits on the same object as rt.
TEST_F(TweenTest, KillTargetEndsOnlyThatTargetsTweens) {
    Image* img = obj->AddComponent<Image>();
    tween::Scale(rt, 2, 1);
    tween::Rotate(rt, 90, 1).Delay(1);
    tween::Tween fade = tween::Fade(img, 0, 1);
    float v = 0;
    tween::Tween bound = tween::Value(0, 1, 1, [&](float x) { v = x; }).BindTo(rt);
    // The three are the running scale, the rotation still in its delay and the value tween tied to
    // rt by BindTo. The second call finds none left.
    EXPECT_EQ(tween::KillTarget(rt), 3);
    EXPECT_EQ(tween::KillTarget(rt), 0);
    EXPECT_FALSE(bound.IsActive());
    EXPECT_TRUE(fade.IsActive());
    Run(1);
    EXPECT_FLOAT_EQ(rt->localScale().x, 1);
    EXPECT_FLOAT_EQ(img->color.a, 0);
    // The bound setter was not called after the kill, or v would have moved off 0.
    EXPECT_EQ(v, 0);
}

// Covers a tween that is running, one waiting in its delay, one paused and one merely bound, on
// both the destroyed parent and its child. None may call back once its target is gone.
TEST_F(TweenTest, DestroyingTheTargetEndsItsTweensQuietly) {
    SceneObject* child = SceneObject::Create("child", obj);
    Image* img = child->AddComponent<Image>();
    int calls = 0;
    auto count = [&] { ++calls; };
    tween::Tween running = tween::Scale(rt, 2, 1).OnUpdate(count).OnComplete(count);
    tween::Tween waiting = tween::Fade(img, 0, 1).Delay(1).OnStart(count);
    tween::Tween paused = tween::Fill(img, 0, 1);
    paused.Pause();
    tween::Tween bound = tween::Value(0, 1, 1, [&](float) { ++calls; }).BindTo(child);
    tween::Tween other = tween::Value(0, 1, 1, [](float) {});
    Run(0.25f);
    // The first frame rightly fired the update and setter callbacks; only calls after the destroy
    // count from here.
    calls = 0;

    DestroyNow(obj);   // the parent takes the child (and its image) with it
    // The handles must read as ended straight away, before the next tween::Update.
    EXPECT_FALSE(running.IsActive());
    EXPECT_FALSE(waiting.IsActive());
    EXPECT_FALSE(paused.IsActive());
    EXPECT_FALSE(bound.IsActive());
    Run(2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(tween::ActiveCount(), 0);
    EXPECT_FALSE(other.IsActive());   // ran out normally
}

// The last frame still reports an update with the final value before it completes, and by then the
// handle is inactive.
TEST_F(TweenTest, CallbacksRunInOrderAndTheHandleIsGoneInsideCompletion) {
    std::vector<std::string> log;
    // Declared before it is assigned because the completion callback captures it by reference. The
    // callbacks first run in Update, when t already holds the handle.
    tween::Tween t;
    t = tween::Scale(rt, 2, 0.5f)
            .OnStart([&] { log.push_back("start"); })
            .OnUpdate([&] { log.push_back("update " + std::to_string(rt->localScale().x).substr(0, 4)); })
            .OnComplete([&] {
                log.push_back(std::string("complete ") + (t.IsActive() ? "active" : "gone"));
            });
    // The tween needs two of these four frames; the other two show that nothing more is logged.
    // Its first frame is at half time, where OutQuad gives 1.75.
    Run(1);
    EXPECT_EQ(log, (std::vector<std::string>{"start", "update 1.75", "update 2.00", "complete gone"}));
}

// Callbacks run in the middle of an update, so creating and killing tweens there must not disturb
// the pass over the others, nor move new tweens in the same frame.
TEST_F(TweenTest, CallbacksMayCreateAndKillTweens) {
    // A completion that starts the next leg on the same target (a reward icon's flight).
    std::vector<float> legs;
    tween::AnchorPosX(rt, 100, 0.5f).Ease(Ease::Linear).OnComplete([&] {
        legs.push_back(rt->anchoredPosition().x);
        tween::AnchorPosX(rt, 0, 0.5f).Ease(Ease::Linear).OnComplete([&] { legs.push_back(rt->anchoredPosition().x); });
    });
    Run(0.5f);
    EXPECT_EQ(legs, std::vector<float>{100});
    EXPECT_FLOAT_EQ(rt->anchoredPosition().x, 100);   // the new leg waits for the next frame
    Run(0.25f);
    EXPECT_FLOAT_EQ(rt->anchoredPosition().x, 50);
    Run(0.25f);
    EXPECT_EQ(legs, (std::vector<float>{100, 0}));

    // An update callback that floods the pool (moving its storage), kills a neighbour and itself.
    SceneObject* b = SceneObject::Create("b");
    tween::Tween neighbour = tween::Scale(b->transform(), 2, 1);
    int updates = 0, early = 0;
    tween::Tween self;
    self = tween::Rotate(rt, 90, 1).OnUpdate([&] {
        ++updates;
        // Enough new tweens to make the pool grow while one of its own callbacks is running.
        for (int i = 0; i < 200; ++i) tween::Value(0, 1, 1, [&](float) { ++early; });
        tween::Kill(neighbour);
        // Completing itself puts the rotation at 90 at once and does not fire the update callback
        // again, so updates stays at 1.
        tween::Kill(self, true);
    });
    tween::Update(0.25f, 0.25f);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(early, 0);   // made during this frame: they move from the next one
    EXPECT_FALSE(self.IsActive());
    EXPECT_FALSE(neighbour.IsActive());
    EXPECT_FLOAT_EQ(rt->localRotation(), 90);
    // Just the new tweens are left: self and its neighbour no longer count.
    EXPECT_EQ(tween::ActiveCount(), 200);

    // A completion that kills its own target's tweens, including ones it just made.
    tween::Clear();
    int made = 0;
    tween::Scale(rt, 2, 0.25f).OnComplete([&] {
        tween::Scale(rt, 3, 1);
        ++made;
        // The answer is 1, not 2: the tween whose completion is running is already gone, and only
        // the new one is ended, jumping to its end at 3.
        EXPECT_EQ(tween::KillTarget(rt, true), 1);
    });
    // The first frame completes the tween; the second would show a completion that ran twice.
    Run(0.5f);
    EXPECT_EQ(made, 1);
    EXPECT_FLOAT_EQ(rt->localScale().x, 3);
    EXPECT_EQ(tween::ActiveCount(), 0);
}

// Update takes scaled time first and unscaled time second. An Unscaled tween follows the second,
// so it goes on while game time stands still.
TEST_F(TweenTest, PausePlayAndUnscaledTime) {
    tween::Tween game = tween::AnchorPosX(rt, 100, 1).Ease(Ease::Linear);
    SceneObject* b = SceneObject::Create("b");
    tween::Tween ui = tween::AnchorPosX(b->transform(), 100, 1).Ease(Ease::Linear).Unscaled();
    tween::Update(0, 0.5f);   // game time stopped
    EXPECT_FLOAT_EQ(rt->anchoredPosition().x, 0);
    EXPECT_FLOAT_EQ(b->transform()->anchoredPosition().x, 50);

    game.Pause();
    EXPECT_FALSE(game.IsPlaying());
    EXPECT_TRUE(game.IsActive());
    // The paused tween ignores this frame though scaled time passes, while the unscaled one gets
    // its second half and ends.
    tween::Update(0.5f, 0.5f);
    EXPECT_FLOAT_EQ(rt->anchoredPosition().x, 0);
    game.Play();
    tween::Update(0.5f, 0.5f);
    // Play resumes from where the tween stood, with the paused time not made up: 0.5 s of 1 s
    // gives 50.
    EXPECT_FLOAT_EQ(rt->anchoredPosition().x, 50);
    EXPECT_FALSE(ui.IsActive());
}

TEST_F(TweenTest, ZeroDurationAndNullTargets) {
    int done = 0;
    tween::Scale(rt, 4, 0).OnComplete([&] { ++done; });
    // A null target gives a handle that is inactive from the start. Chaining on it is allowed and
    // has no effect, so its completion does not count in done.
    tween::Tween none = tween::Scale(nullptr, 2, 1).Delay(1).OnComplete([&] { ++done; });
    EXPECT_FALSE(none.IsActive());
    // A tween of zero duration is not applied on creation: it stays active until the next update,
    // which sets the end value and completes it.
    EXPECT_EQ(tween::ActiveCount(), 1);
    tween::Update(0.01f, 0.01f);
    EXPECT_FLOAT_EQ(rt->localScale().x, 4);
    EXPECT_EQ(done, 1);
}

}  // namespace
