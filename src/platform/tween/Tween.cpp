/*
 * Animates object properties and plain numbers from one shared pool of reusable slots. The
 * creation functions fill a slot and return a handle of index and serial, and the chained setters
 * reach the slot through Access::Get. Update steps the slots by index: Step uses up the delay,
 * captures the start values in Begin, then writes an eased value through Apply or ends the tween
 * in Finish. Callbacks may kill or create tweens and so move the slots in memory, so code that
 * continues after a callback must check the serial and look the slot up again.
 */
#include "platform/tween/Tween.h"

#include "engine/GlobalResets.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Object.h"
#include "engine/RectTransform.h"
#include "engine/ui/Image.h"

namespace tween {
namespace {

// Picks the property and also the cast in Read and Write, so a kind must only be created with a
// target of the matching class.
enum class Kind : uint8_t { Value, Scale, Move, LocalMove, AnchorPos, Rotate, FadeGraphic, FadeGroup, Fill };

constexpr uint8_t kX = 1, kY = 2, kZ = 4, kXYZ = 7;

// One pooled tween. A freed slot keeps its serial until Create reuses it, and the live flag makes
// old handles fail in the meantime.
struct Slot {
    bool live = false;
    Kind kind = Kind::Value;
    uint8_t mask = kX;   // which of the three components this tween writes
    bool started = false, paused = false, unscaled = false, relative = false, hasFrom = false;
    Loop loopType = Loop::Restart;
    tween::Ease ease = kDefaultEase;
    int loops = 1;   // < 0: endless
    uint32_t serial = 0;
    uint32_t born = 0;   // the Update during which it was made: it waits for the next one
    engine::Handle<engine::Object> target;
    // Single-number kinds (value, rotation, alpha, fill) use component 0 only. With `relative`,
    // `to` holds an offset until Begin adds the start value.
    float from[3] = {}, to[3] = {};
    // `elapsed` counts from the end of the delay across all cycles, not within the current one.
    float duration = 0, delayLeft = 0, elapsed = 0;
    std::function<void()> onStart, onUpdate, onComplete;
    std::function<void(float)> setter;
};

struct Pool {
    std::vector<Slot> slots;
    std::vector<uint32_t> freeList;
    // Clear leaves this running, so a handle from before a Clear does not match a tween made soon
    // after it.
    uint32_t nextSerial = 0;
    uint32_t stamp = 0;   // counts Update calls
    int live = 0;
};

// Made on first use, so tweens made during static start-up find it ready.
Pool& P() {
    static Pool pool;
    return pool;
}

}  // namespace

// The one door from a handle into the pool.
struct Access {
    // The pointer holds only until the pool grows or is cleared; don't keep it across Create or a
    // callback.
    static Slot* Get(const Tween& t) {
        Pool& p = P();
        if (!t.serial_ || t.index_ >= p.slots.size()) return nullptr;
        Slot& s = p.slots[t.index_];
        return s.live && s.serial == t.serial_ ? &s : nullptr;
    }
    static Tween Make(uint32_t index, uint32_t serial) { return Tween(index, serial); }
    static uint32_t Index(const Tween& t) { return t.index_; }
};

namespace {

// The bounds check matters after a callback, which may have called Clear and emptied the pool.
bool Alive(uint32_t index, uint32_t serial) {
    Pool& p = P();
    return index < p.slots.size() && p.slots[index].live && p.slots[index].serial == serial;
}

void Free(uint32_t index) {
    Pool& p = P();
    Slot& s = p.slots[index];
    // A second call must do nothing, or the index would enter the free list twice and two tweens
    // would share a slot.
    if (!s.live) return;
    s.live = false;
    s.onStart = nullptr;
    s.onUpdate = nullptr;
    s.onComplete = nullptr;
    s.setter = nullptr;
    s.target.Reset();
    --p.live;
    p.freeList.push_back(index);
}

// The object the tween writes to; null when it has none or it was destroyed.
engine::Object* Resolve(const Slot& s, bool& gone) {
    engine::Object* obj = s.target.Get();
    // Id 0 means the tween never had a target, as with an unbound Value tween; a set id that
    // resolves to null means the object was destroyed.
    gone = s.target.id() != 0 && !obj;
    return obj;
}

// The casts follow the kind the tween was made with.
engine::RectTransform* Rect(engine::Object* obj) { return static_cast<engine::RectTransform*>(obj); }

// Leaves `out` untouched for Value tweens; the other kinds need a non-null `obj`.
void Read(const Slot& s, engine::Object* obj, float out[3]) {
    engine::Vector3 v;
    switch (s.kind) {
    case Kind::Value: return;
    case Kind::Scale: v = Rect(obj)->localScale(); break;
    case Kind::Move: v = Rect(obj)->position(); break;
    case Kind::LocalMove: v = Rect(obj)->localPosition(); break;
    case Kind::AnchorPos: v = Rect(obj)->anchoredPosition(); break;
    case Kind::Rotate: v.x = Rect(obj)->localRotation(); break;
    case Kind::FadeGraphic: v.x = static_cast<engine::Graphic*>(obj)->color.a; break;
    case Kind::FadeGroup: v.x = static_cast<engine::CanvasGroup*>(obj)->alpha; break;
    case Kind::Fill: v.x = static_cast<engine::Image*>(obj)->fillAmount; break;
    }
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

// Writes the masked components of `val` (others keep the target's current value).
void Write(const Slot& s, engine::Object* obj, const float val[3]) {
    // Starting from the current vector at each write lets an AnchorPosX and an AnchorPosY tween
    // run on the same target without undoing each other.
    auto merge = [&](engine::Vector3 cur) {
        if (s.mask & kX) cur.x = val[0];
        if (s.mask & kY) cur.y = val[1];
        if (s.mask & kZ) cur.z = val[2];
        return cur;
    };
    switch (s.kind) {
    case Kind::Value: return;
    case Kind::Scale: Rect(obj)->SetLocalScale(merge(Rect(obj)->localScale())); break;
    case Kind::Move: Rect(obj)->SetPosition(merge(Rect(obj)->position())); break;
    case Kind::LocalMove: Rect(obj)->SetLocalPosition(merge(Rect(obj)->localPosition())); break;
    case Kind::AnchorPos: Rect(obj)->SetAnchoredPosition(merge(Rect(obj)->anchoredPosition()).xy()); break;
    case Kind::Rotate: Rect(obj)->SetLocalRotation(val[0]); break;
    case Kind::FadeGraphic: static_cast<engine::Graphic*>(obj)->color.a = val[0]; break;
    case Kind::FadeGroup: static_cast<engine::CanvasGroup*>(obj)->alpha = val[0]; break;
    case Kind::Fill: static_cast<engine::Image*>(obj)->fillAmount = val[0]; break;
    }
}

// Runs a stored callback from a local, so that the callback may kill its own tween, create
// tweens (which may grow the pool) or replace itself. Returns whether the tween still lives.
template <class Fn, class... Args>
bool Invoke(uint32_t index, uint32_t serial, Fn Slot::*member, Args... args) {
    // Looked up by index each time, since a reference taken before the call could dangle after it.
    Fn fn = std::move(P().slots[index].*member);
    P().slots[index].*member = nullptr;
    fn(args...);
    if (!Alive(index, serial)) return false;
    Fn& stored = P().slots[index].*member;
    // Still empty means the callback set no replacement, so the old one goes back for the next
    // frame.
    if (!stored) stored = std::move(fn);
    return true;
}

// Sets the value at eased progress `e`; false when the tween died on the way (target gone,
// or a Value setter killed it).
bool Apply(uint32_t index, engine::Object* obj, float e) {
    Slot& s = P().slots[index];
    float val[3];
    // `e` may leave 0..1 with back and elastic curves: from 100 to 300, 0.25 gives 150 and 1.1
    // gives 320.
    for (int k = 0; k < 3; ++k) val[k] = s.from[k] + (s.to[k] - s.from[k]) * e;
    if (s.kind != Kind::Value) {
        Write(s, obj, val);
        return true;
    }
    if (!s.setter) return true;
    // `s` must not be used after this call, because the setter may have grown the pool.
    return Invoke(index, s.serial, &Slot::setter, val[0]);
}

// The start values are taken when the tween starts, so a tween queued behind others (or after a
// delay) starts from wherever its target is by then.
void Begin(Slot& s, engine::Object* obj) {
    s.started = true;
    if (s.kind == Kind::Value) return;
    if (!s.hasFrom) Read(s, obj, s.from);
    // Turns the offset into an absolute end: a start of 100 with an offset of 50 ends at 150.
    // Callers check `started` first, so it is added just once.
    if (s.relative)
        for (int k = 0; k < 3; ++k) s.to[k] += s.from[k];
}

// Progress (before easing) at the end of the whole tween: a yoyo with an even count ends at start.
float FinalProgress(const Slot& s) {
    // A yoyo of 6 gives 0 and one of 3 gives 1; endless loops fall through to 1.
    if (s.loops > 0 && s.loopType == Loop::Yoyo && s.loops % 2 == 0) return 0;
    return 1;
}

// Lands on the exact final value however far the last frame overshot. The order is value,
// onUpdate, free, onComplete, and a callback that kills the tween stops the rest.
void Finish(uint32_t index, engine::Object* obj) {
    Slot& s = P().slots[index];
    uint32_t serial = s.serial;
    if (!Apply(index, obj, Evaluate(s.ease, FinalProgress(s)))) return;
    if (P().slots[index].onUpdate && !Invoke(index, serial, &Slot::onUpdate)) return;
    std::function<void()> done = std::move(P().slots[index].onComplete);
    // Ended before its completion runs: a completion that starts the next tween on the same
    // target, or kills this one, sees it gone.
    Free(index);
    if (done) done();
}

// Advances one live tween by `dt` seconds; `dt` may be 0, which still starts the tween and writes
// its value.
void Step(uint32_t index, float dt) {
    Slot* s = &P().slots[index];
    const uint32_t serial = s->serial;
    bool gone = false;
    engine::Object* obj = Resolve(*s, gone);
    if (gone) return Free(index);

    if (s->delayLeft > 0) {
        s->delayLeft -= dt;
        if (s->delayLeft > 0) return;
        // The part of the frame left after the delay counts as movement: 0.010 s of delay in a
        // 0.016 s frame leaves 0.006 s.
        dt = -s->delayLeft;
        s->delayLeft = 0;
    }
    if (!s->started) {
        // Runs before onStart, so start values are already fixed when that callback moves the
        // target.
        Begin(*s, obj);
        if (s->onStart) {
            if (!Invoke(index, serial, &Slot::onStart)) return;
            // The callback may have created tweens and moved the slots, so the old pointer can't
            // be kept.
            s = &P().slots[index];
            obj = Resolve(*s, gone);   // the start callback may have destroyed it at once
            if (gone) return Free(index);
        }
    }

    s->elapsed += dt;
    const float d = s->duration;
    // A zero duration ends here even with endless loops, which also keeps the divisions below away
    // from zero.
    if (d <= 0 || (s->loops > 0 && s->elapsed >= d * float(s->loops))) return Finish(index, obj);
    // Wrapping by two cycles stops `elapsed` from growing until small frame steps are lost to
    // rounding. With d = 1, 7.25 becomes 1.25, still an odd cycle.
    if (s->loops < 0 && s->elapsed >= 2 * d) s->elapsed = std::fmod(s->elapsed, 2 * d);   // keeps the yoyo phase

    const float cycles = std::floor(s->elapsed / d);
    // Position inside the current cycle: d = 2 and elapsed = 5 give cycles = 2 and t = 0.5. In an
    // odd yoyo cycle the next line turns 0.25 into 0.75.
    float t = (s->elapsed - cycles * d) / d;
    if (s->loopType == Loop::Yoyo && std::fmod(cycles, 2.f) == 1.f) t = 1 - t;
    if (!Apply(index, obj, Evaluate(s->ease, t))) return;
    if (P().slots[index].onUpdate) Invoke(index, serial, &Slot::onUpdate);
}

Tween Create(Kind kind, engine::Object* target, uint8_t mask, engine::Vector3 to, float seconds) {
    Pool& p = P();
    uint32_t index;
    if (!p.freeList.empty()) {
        index = p.freeList.back();
        p.freeList.pop_back();
    } else {
        index = uint32_t(p.slots.size());
        p.slots.emplace_back();
        // Keeps room for every slot's index, so the push in Free doesn't allocate.
        if (p.freeList.capacity() < p.slots.size()) p.freeList.reserve(p.slots.capacity());
    }
    // Skips 0 when the counter wraps, since serial 0 marks an empty handle.
    if (++p.nextSerial == 0) ++p.nextSerial;
    Slot& s = p.slots[index];
    // Clears what the previous tween left behind, such as its elapsed time, loops and flags.
    s = Slot{};
    s.live = true;
    s.kind = kind;
    s.mask = mask;
    s.serial = p.nextSerial;
    // Update raises the stamp before its loop, so a tween made between updates moves on the next
    // one, while one made in a callback carries the current stamp and is passed over.
    s.born = p.stamp;
    s.target = target;
    s.to[0] = to.x, s.to[1] = to.y, s.to[2] = to.z;
    // NaN, infinite and negative durations become 0, so the tween ends on its first step.
    s.duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    ++p.live;
    return Access::Make(index, s.serial);
}

Tween CreateOn(Kind kind, engine::Object* target, uint8_t mask, engine::Vector3 to, float seconds) {
    // An empty handle makes the chained calls harmless. A slot with id 0 would pass Resolve as
    // unbound, and Write would then use a null object.
    if (!target) return {};
    return Create(kind, target, mask, to, seconds);
}

void SetFrom(const Tween& t, const float v[3]) {
    Slot* s = Access::Get(t);
    if (!s || s->started) return;
    for (int k = 0; k < 3; ++k) s->from[k] = v[k];
    s->hasFrom = true;
    // A Value tween's setter isn't called here; it first hears the start value when the tween is
    // stepped.
    if (s->kind == Kind::Value) return;
    bool gone = false;
    if (engine::Object* obj = Resolve(*s, gone)) Write(*s, obj, s->from);
}

}  // namespace

Tween Tween::Delay(float seconds) const {
    // A second call replaces the delay instead of adding to it.
    if (Slot* s = Access::Get(*this); s && !s->started) s->delayLeft = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    return *this;
}

Tween Tween::Ease(tween::Ease ease) const {
    // Also works in mid-run; the next step evaluates the same progress on the new curve, so the
    // value may jump.
    if (Slot* s = Access::Get(*this)) s->ease = ease;
    return *this;
}

Tween Tween::Loops(int count, Loop type) const {
    if (Slot* s = Access::Get(*this)) {
        // A stored 0 would match neither the finite nor the endless test in Step, and the tween
        // would never end.
        s->loops = count < 0 ? -1 : count == 0 ? 1 : count;
        s->loopType = type;
    }
    return *this;
}

Tween Tween::From(float v) const {
    const float a[3] = {v, v, v};
    SetFrom(*this, a);
    return *this;
}

Tween Tween::From(engine::Vector2 v) const {
    Slot* s = Access::Get(*this);
    if (!s) return *this;
    float a[3] = {v.x, v.y, s->from[2]};
    bool gone = false;
    if (engine::Object* obj = Resolve(*s, gone)) {   // z stays where it is
        float cur[3] = {};
        Read(*s, obj, cur);
        a[2] = cur[2];
    }
    SetFrom(*this, a);
    return *this;
}

Tween Tween::From(engine::Vector3 v) const {
    const float a[3] = {v.x, v.y, v.z};
    SetFrom(*this, a);
    return *this;
}

Tween Tween::ToCurrent() const {
    Slot* s = Access::Get(*this);
    if (!s || s->started) return *this;
    // Saved before `to` is overwritten. With a box at x = 50, an AnchorPosX to -200 turned round
    // puts the box at -200 at once and runs back to 50.
    float start[3] = {s->to[0], s->to[1], s->to[2]};
    if (s->kind == Kind::Value) {
        for (int k = 0; k < 3; ++k) s->to[k] = s->from[k];
    } else {
        bool gone = false;
        engine::Object* obj = Resolve(*s, gone);
        if (!obj) return *this;
        Read(*s, obj, s->to);
    }
    // Both ends are absolute now; a flag left set would make Begin add the start to the end.
    s->relative = false;
    SetFrom(*this, start);
    return *this;
}

Tween Tween::Relative() const {
    // Only marks the tween; the offset is resolved in Begin, against the start value valid by
    // then.
    if (Slot* s = Access::Get(*this); s && !s->started && s->kind != Kind::Value) s->relative = true;
    return *this;
}

Tween Tween::Unscaled(bool unscaled) const {
    if (Slot* s = Access::Get(*this)) s->unscaled = unscaled;
    return *this;
}

Tween Tween::OnStart(std::function<void()> callBack) const {
    // Set after the tween has started, this is stored but not called.
    if (Slot* s = Access::Get(*this)) s->onStart = std::move(callBack);
    return *this;
}

Tween Tween::OnUpdate(std::function<void()> callBack) const {
    if (Slot* s = Access::Get(*this)) s->onUpdate = std::move(callBack);
    return *this;
}

Tween Tween::OnComplete(std::function<void()> callBack) const {
    if (Slot* s = Access::Get(*this)) s->onComplete = std::move(callBack);
    return *this;
}

// The object only limits the tween's life and lets KillTarget find it. Read and Write skip Value
// tweens, so nothing is written through the cast pointer.
Tween Tween::BindTo(const engine::Object* object) const {
    if (Slot* s = Access::Get(*this); s && s->kind == Kind::Value && object)
        s->target = const_cast<engine::Object*>(object);
    return *this;
}

void Tween::Pause() const {
    if (Slot* s = Access::Get(*this)) s->paused = true;
}

void Tween::Play() const {
    if (Slot* s = Access::Get(*this)) s->paused = false;
}

bool Tween::IsActive() const {
    Slot* s = Access::Get(*this);
    // Checks the target as well, because a slot whose target died stays live until an Update or a
    // kill frees it.
    return s && (s->target.id() == 0 || s->target.Get());
}

bool Tween::IsPlaying() const { return IsActive() && !Access::Get(*this)->paused; }

// Qualified because a plain Kill would name this member.
void Tween::Kill(bool complete) const { tween::Kill(*this, complete); }

Tween Scale(engine::RectTransform* target, float to, float seconds) {
    return CreateOn(Kind::Scale, target, kXYZ, {to, to, to}, seconds);
}
Tween Scale(engine::RectTransform* target, engine::Vector3 to, float seconds) {
    return CreateOn(Kind::Scale, target, kXYZ, to, seconds);
}
Tween Move(engine::RectTransform* target, engine::Vector3 to, float seconds) {
    return CreateOn(Kind::Move, target, kXYZ, to, seconds);
}
Tween LocalMove(engine::RectTransform* target, engine::Vector3 to, float seconds) {
    return CreateOn(Kind::LocalMove, target, kXYZ, to, seconds);
}
Tween AnchorPos(engine::RectTransform* target, engine::Vector2 to, float seconds) {
    return CreateOn(Kind::AnchorPos, target, kX | kY, to, seconds);
}
Tween AnchorPosX(engine::RectTransform* target, float to, float seconds) {
    // Write takes x from component 0 and y from component 1, so the number fills both and the mask
    // picks the axis.
    return CreateOn(Kind::AnchorPos, target, kX, {to, to, 0}, seconds);
}
Tween AnchorPosY(engine::RectTransform* target, float to, float seconds) {
    return CreateOn(Kind::AnchorPos, target, kY, {to, to, 0}, seconds);
}
Tween Rotate(engine::RectTransform* target, float degrees, float seconds) {
    return CreateOn(Kind::Rotate, target, kX, {degrees, 0, 0}, seconds);
}
Tween Fade(engine::Graphic* target, float alpha, float seconds) {
    return CreateOn(Kind::FadeGraphic, target, kX, {alpha, 0, 0}, seconds);
}
Tween Fade(engine::CanvasGroup* target, float alpha, float seconds) {
    return CreateOn(Kind::FadeGroup, target, kX, {alpha, 0, 0}, seconds);
}
Tween Fill(engine::Image* target, float amount, float seconds) {
    return CreateOn(Kind::Fill, target, kX, {amount, 0, 0}, seconds);
}
Tween Value(float from, float to, float seconds, std::function<void(float)> setter) {
    Tween t = Create(Kind::Value, nullptr, kX, {to, 0, 0}, seconds);
    // Cannot be null, as the slot was just made. Begin leaves Value tweens alone, so `from` needs
    // no hasFrom flag.
    Slot* s = Access::Get(t);
    s->from[0] = from;
    s->setter = std::move(setter);
    return t;
}

// Completion ignores any delay or pause left and calls the setter and onComplete, but not onStart
// or onUpdate.
void Kill(Tween t, bool complete) {
    Slot* s = Access::Get(t);
    if (!s) return;
    uint32_t index = Access::Index(t);
    bool gone = false;
    engine::Object* obj = Resolve(*s, gone);
    if (!complete || gone) return Free(index);
    if (!s->started) Begin(*s, obj);   // no start callback: it never ran a frame
    // Endless loops complete at the end value.
    std::function<void()> done = std::move(s->onComplete);
    // The completion was moved out beforehand because `s` may dangle after this call. If the
    // setter kills the tween, the completion is dropped.
    if (!Apply(index, obj, Evaluate(s->ease, FinalProgress(*s)))) return;
    Free(index);
    if (done) done();
}

int KillTarget(const engine::Object* target, bool complete) {
    if (!target) return 0;
    const uint64_t id = target->GetInstanceID();
    int killed = 0;
    // Completions may create tweens; the ones they create are new and not this target's.
    const uint32_t newestSerial = P().nextSerial;
    // The size is read again on each pass, since a completion may grow or clear the pool.
    for (uint32_t i = 0; i < P().slots.size(); ++i) {
        const Slot& s = P().slots[i];
        // With newestSerial = 10, serial 10 gives 9 and is killed, while serial 11 gives 10 and is
        // skipped.
        if (!s.live || s.target.id() != id || s.serial - 1 >= newestSerial) continue;
        ++killed;
        Kill(Access::Make(i, s.serial), complete);
    }
    return killed;
}

bool IsActive(Tween t) { return t.IsActive(); }

void Update(float deltaSeconds, float unscaledDeltaSeconds) {
    Pool& p = P();
    if (!(deltaSeconds > 0)) deltaSeconds = 0;   // also NaN
    if (!(unscaledDeltaSeconds > 0)) unscaledDeltaSeconds = 0;
    const uint32_t stamp = ++p.stamp;
    // By index: callbacks may grow the pool; slots they fill carry this stamp and wait.
    for (uint32_t i = 0; i < p.slots.size(); ++i) {
        const Slot& s = p.slots[i];
        if (!s.live || s.born == stamp) continue;
        if (s.paused) {
            if (s.target.id() && !s.target.Get()) Free(i);   // a paused tween still dies with its target
            continue;
        }
        // A zero delta still steps the tween: it can start, it calls its callbacks, and one with
        // zero duration finishes.
        Step(i, s.unscaled ? unscaledDeltaSeconds : deltaSeconds);
    }
}

// Destroys the stored callbacks without running them and keeps the vectors' capacity.
void Clear() {
    Pool& p = P();
    p.slots.clear();
    p.freeList.clear();
    p.live = 0;
}

void Reserve(size_t count) {
    Pool& p = P();
    p.slots.reserve(count);
    // Matches the slots' real capacity, which may exceed `count`, so Create has no need to grow
    // the free list until the slots themselves grow.
    p.freeList.reserve(std::max(count, p.slots.capacity()));
}

int ActiveCount() { return P().live; }

}  // namespace tween

namespace {
// Goes through Clear, so a reset drops running tweens without completing them.
const engine::GlobalReset kGlobalReset{engine::ResetStage::Handlers, [] { tween::Clear(); }};
}  // namespace
