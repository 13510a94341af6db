/*
 * Emits particles, moves them each frame and draws them as rotated quads. Play starts a cycle with
 * a burst; Update passes the frame time to Simulate, which emits, ages, moves and then removes the
 * dead, and Draw only reads what is left. All random values come from one generator, so the order
 * of the Random01 calls in Emit is part of what a seed produces.
 */
#include "engine/ui/ParticleSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/RectTransform.h"
#include "engine/Time.h"
#include "engine/render/DrawContext.h"

namespace engine {

float ParticleSystem::Random01() {
    // xorshift32: the same seed gives the same burst everywhere.
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    // Keeps the top 24 bits, which a float holds exactly, so the result is at least 0 and always
    // below 1.
    return float(rng_ >> 8) / float(1u << 24);
}

void ParticleSystem::Awake() {
    // Zero would stay zero through each shift and xor, so it is replaced by 1.
    rng_ = seed ? seed : 1;
    particles_.reserve(size_t(std::max(maxParticles, 0)));   // a burst mid-run then allocates nothing
    if (playOnAwake) Play();
}

// Living particles stay, and the generator is not reseeded, so a second Play continues the random
// sequence.
void ParticleSystem::Play() {
    playing_ = true;
    cycleTime_ = 0;
    emitAccumulator_ = 0;
    Emit(burstCount);
}

void ParticleSystem::Stop() { playing_ = false; }
void ParticleSystem::Clear() { particles_.clear(); }

void ParticleSystem::Emit(int count) {
    particles_.reserve(size_t(maxParticles));
    // Particles over the limit are dropped, not kept for later.
    for (int i = 0; i < count && int(particles_.size()) < maxParticles; ++i) {
        Particle p;
        // The spread lies half on each side: direction 90 with spread 60 gives angles from 60 to
        // 120.
        float ang = (direction + (Random01() - 0.5f) * spreadDegrees) * kDeg2Rad;
        float speed = Lerp(speedMin, speedMax, Random01());
        // The square root spreads the starts evenly over the disc; a plain random radius would
        // crowd them at the centre.
        float rad = emitRadius * std::sqrt(Random01());
        float a2 = Random01() * 6.2831853f;
        p.pos = {std::cos(a2) * rad, std::sin(a2) * rad};
        p.vel = {std::cos(ang) * speed, std::sin(ang) * speed};
        p.age = 0;
        // The lower limit keeps Draw from dividing by a zero life.
        p.life = std::max(0.01f, Lerp(lifetimeMin, lifetimeMax, Random01()));
        p.size = Lerp(sizeMin, sizeMax, Random01());
        p.rot = Random01() * 360;
        p.spin = Lerp(spinMin, spinMax, Random01());
        p.color = palette.empty() ? startColor : palette[std::min(palette.size() - 1, size_t(Random01() * float(palette.size())))];
        particles_.push_back(p);
    }
}

void ParticleSystem::Simulate(float dt) {
    if (dt <= 0) return;
    if (playing_) {
        cycleTime_ += dt;
        if (rateOverTime > 0) {
            emitAccumulator_ += rateOverTime * dt;
            // Only whole particles are emitted and the fraction is carried over: a rate of 30 at
            // 60 frames a second adds 0.5 a frame, so one appears every second frame.
            int n = int(emitAccumulator_);
            emitAccumulator_ -= float(n);
            Emit(n);
        }
        if (cycleTime_ >= duration) {
            if (loop) {
                // Subtracting keeps the overshoot, so long runs do not drift.
                cycleTime_ -= duration;
                Emit(burstCount);
            } else {
                playing_ = false;
            }
        }
    }
    // Particles emitted above take this whole step as well. Velocity changes before position, so
    // gravity already acts on this step's movement.
    for (auto& p : particles_) {
        p.age += dt;
        p.vel.y -= gravity * dt;
        p.pos += p.vel * dt;
        p.rot += p.spin * dt;
    }
    std::erase_if(particles_, [](const Particle& p) { return p.age >= p.life; });
}

void ParticleSystem::Update() { Simulate(Time::deltaTime); }

void ParticleSystem::Draw(DrawContext& ctx) {
    RectTransform* rt = transform();
    if (!rt || particles_.empty()) return;
    Affine2 m = ctx.ScreenMatrix(*rt);
    const Texture* tex = sprite && sprite->texture ? sprite->texture.get() : nullptr;
    std::array<Vector2, 4> uv = {Vector2{0, 1}, Vector2{0, 0}, Vector2{1, 0}, Vector2{1, 1}};
    if (tex) {
        float tw = float(tex->width()), th = float(tex->height());
        float u0 = sprite->rect.x / tw, u1 = (sprite->rect.x + sprite->rect.width) / tw;
        float v0 = 1 - sprite->rect.y / th, v1 = 1 - (sprite->rect.y + sprite->rect.height) / th;
        uv = {Vector2{u0, v0}, Vector2{u0, v1}, Vector2{u1, v1}, Vector2{u1, v0}};
    }
    for (auto& p : particles_) {
        // Stays below 1 after a Simulate step, as older particles have been removed, so size and
        // alpha do not turn negative.
        float t = p.age / p.life;
        float h = (shrink ? p.size * (1 - t) : p.size) / 2;
        Color c = p.color;
        if (fadeOut) c.a *= 1 - t;
        float r = p.rot * kDeg2Rad, cs = std::cos(r) * h, sn = std::sin(r) * h;
        // The two half-sides of the turned square: size 20 without rotation gives (10, 0) and (0,
        // 10), so the corners lie 10 from the centre on each axis.
        Vector2 ax{cs, sn}, ay{-sn, cs};
        ctx.AddQuad(tex, {m.Apply(p.pos - ax - ay), m.Apply(p.pos - ax + ay), m.Apply(p.pos + ax + ay), m.Apply(p.pos + ax - ay)},
                    uv, c);
    }
}

}  // namespace engine
