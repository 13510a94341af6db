#pragma once
// Particles for bursts and confetti: a burst count and/or a rate, lifetime, start speed, size
// and colour (each with a random range), gravity, a spread cone, fade-out, spin. Simulated in
// the object's local space (canvas units), drawn as sprite quads.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Texture.h"

namespace engine {

class ParticleSystem : public ComponentOf<ParticleSystem> {
public:
    const char* TypeName() const override { return "ParticleSystem"; }
    std::shared_ptr<Sprite> sprite;   // null: plain squares
    float duration = 1;               // seconds of emission
    bool loop = false;
    bool playOnAwake = false;
    int burstCount = 20;              // emitted at the start of each cycle
    float rateOverTime = 0;           // per second during the cycle
    float lifetimeMin = 0.6f, lifetimeMax = 1.0f;
    float speedMin = 300, speedMax = 600;     // canvas units per second
    float sizeMin = 16, sizeMax = 28;         // canvas units
    Color startColor = Color::White();
    std::vector<Color> palette;       // when set, each particle takes one of these at random
    float gravity = 0;                // canvas units per second², downwards
    float spreadDegrees = 360;        // cone around `direction`
    float direction = 90;             // degrees, 90 = up
    float emitRadius = 0;
    float spinMin = 0, spinMax = 0;   // degrees per second
    bool fadeOut = true;
    bool shrink = false;
    int maxParticles = 500;
    uint32_t seed = 1;

    void Play();
    void Stop();   // no new particles; the living ones finish
    void Clear();
    bool isPlaying() const { return playing_; }
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    size_t particleCount() const { return particles_.size(); }
    void Simulate(float seconds);

    void Awake() override;
    void Update() override;
    void Draw(DrawContext& ctx) override;

private:
    struct Particle {
        Vector2 pos, vel;
        float age, life, size, rot, spin;
        Color color;
    };
    float Random01();
    void Emit(int count);
    std::vector<Particle> particles_;
    bool playing_ = false;
    float cycleTime_ = 0, emitAccumulator_ = 0;
    uint32_t rng_ = 1;
};

}  // namespace engine
