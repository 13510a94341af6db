// The game's sound effects, synthesised: one small bell-piano voice (a few slightly stretched
// partials with their own decays, like the piano of the songs) plays every effect, so they
// sound of one family. Writes 44.1 kHz mono 16-bit WAV files named as the game asks for them.
//
//   velmora_sfxgen --out DIR
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

using Buffer = std::vector<double>;

double Midi(double key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

// One struck note at `start` seconds: partial k at k*f (slightly stretched), quieter and shorter
// the higher it is; `bright` lifts the upper partials, `decay` is the fundamental's time constant.
void Bell(Buffer& out, double start, double freq, double gain, double decay, double bright = 1.0) {
    const int partials = 7;
    size_t from = size_t(start * kRate);
    size_t len = size_t((decay * 4.5 + 0.01) * kRate);
    if (out.size() < from + len) out.resize(from + len, 0.0);
    for (int k = 1; k <= partials; ++k) {
        double f = freq * k * std::sqrt(1 + 0.0004 * k * k);
        if (f > 16000) break;
        double a = gain * std::pow(double(k), -1.6 + 0.5 * (bright - 1)) * (k == 2 ? 0.8 : 1.0);
        double d = decay / (1 + 0.7 * (k - 1));
        for (size_t i = 0; i < len; ++i) {
            double t = double(i) / kRate;
            double attack = std::min(1.0, t / 0.002);
            double release = std::min(1.0, double(len - i) / (0.03 * kRate));   // no click at the cut
            out[from + i] += a * attack * release * std::exp(-t / d) * std::sin(2 * kPi * f * t);
        }
    }
}

void Normalise(Buffer& b, double peak) {
    double m = 0;
    for (double v : b) m = std::max(m, std::fabs(v));
    if (m > 0)
        for (double& v : b) v *= peak / m;
    // Silent ends: no click where the sound starts or stops.
    size_t fade = std::min(b.size() / 4, size_t(0.02 * kRate));
    for (size_t i = 0; i < fade; ++i) b[b.size() - 1 - i] *= double(i) / double(fade);
    if (!b.empty()) b[0] = 0;
}

Buffer Click() {
    Buffer b(size_t(0.05 * kRate), 0.0);
    uint32_t seed = 12345;
    double low = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / kRate;
        seed = seed * 1664525u + 1013904223u;
        double noise = double(seed >> 8) / double(1 << 24) * 2 - 1;
        low += 0.35 * (noise - low);   // a soft tick: the noise dulled a little
        double env = std::min(1.0, t / 0.0008) * std::exp(-t / 0.006);
        b[i] = env * (0.5 * low + std::sin(2 * kPi * 1760 * t) + 0.3 * std::sin(2 * kPi * 2640 * t));
    }
    Normalise(b, 0.40);
    return b;
}

Buffer Coin() {
    Buffer b;
    Bell(b, 0.0, Midi(83), 0.7, 0.05, 1.6);    // B5
    Bell(b, 0.075, Midi(88), 1.0, 0.12, 1.6);  // E6
    Normalise(b, 0.60);
    return b;
}

Buffer Diamond() {
    Buffer b;
    const int keys[] = {88, 92, 95, 100};   // E6 G#6 B6 E7: a sparkle upwards
    for (int i = 0; i < 4; ++i) Bell(b, 0.05 * i, Midi(keys[i]), 1.0 - 0.12 * i, 0.14, 1.3);
    Normalise(b, 0.55);
    return b;
}

Buffer Success() {
    Buffer b;
    const int keys[] = {72, 76, 79, 84};   // C5 E5 G5 C6, then the chord rings
    for (int i = 0; i < 4; ++i) Bell(b, 0.09 * i, Midi(keys[i]), 1.0, i == 3 ? 0.35 : 0.22);
    Bell(b, 0.36, Midi(76), 0.5, 0.3);
    Bell(b, 0.36, Midi(79), 0.5, 0.3);
    Normalise(b, 0.70);
    return b;
}

Buffer Fail() {
    Buffer b;
    const int keys[] = {67, 63, 60};   // G4 Eb4 C4, slowly down
    for (int i = 0; i < 3; ++i) Bell(b, 0.17 * i, Midi(keys[i]), 1.0, i == 2 ? 0.35 : 0.2, 0.8);
    Bell(b, 0.34, Midi(48), 0.6, 0.35, 0.8);
    Normalise(b, 0.70);
    return b;
}

// The miss that ends the lives: a low tone bending down with a growing wobble.
Buffer Duang() {
    Buffer b(size_t(0.6 * kRate), 0.0);
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        double t = double(i) / kRate;
        double f = 110 + 220 * std::exp(-t / 0.12) + 12 * t * std::sin(2 * kPi * 9 * t);
        phase += 2 * kPi * f / kRate;
        double env = std::min(1.0, t / 0.003) * std::exp(-t / 0.18);
        b[i] = env * (std::sin(phase) + 0.45 * std::sin(2 * phase) + 0.2 * std::sin(3 * phase));
    }
    Normalise(b, 0.70);
    return b;
}

// One chime per star, each a step higher: C6, E6, G6.
Buffer Star(int n) {
    Buffer b;
    const int keys[] = {84, 88, 91};
    double f = Midi(keys[n - 1]);
    Bell(b, 0.0, f, 1.0, 0.22, 1.2);
    Bell(b, 0.0, f * 2, 0.25, 0.12, 1.2);   // a little shimmer an octave up
    Normalise(b, 0.60);
    return b;
}

bool WriteWav(const std::string& path, const Buffer& b) {
    std::string s = "RIFF";
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
    };
    auto put16 = [&](uint16_t v) {
        s.push_back(char(v & 0xff));
        s.push_back(char(v >> 8));
    };
    uint32_t bytes = uint32_t(b.size() * 2);
    put32(36 + bytes);
    s += "WAVEfmt ";
    put32(16);
    put16(1);
    put16(1);
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    s += "data";
    put32(bytes);
    for (double v : b) put16(uint16_t(int16_t(std::lrint(std::clamp(v, -1.0, 1.0) * 32767))));
    std::string tmp = path + ".part";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out.write(s.data(), std::streamsize(s.size()))) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string(argv[1]) != "--out") {
        std::fprintf(stderr, "usage: %s --out DIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[2];
    const std::pair<const char*, std::function<Buffer()>> effects[] = {
        {"Click_002", Click}, {"duang", Duang},   {"diamond", Diamond},
        {"coin", Coin},       {"success", Success}, {"fail", Fail},
        {"star_1", [] { return Star(1); }}, {"star_2", [] { return Star(2); }}, {"star_3", [] { return Star(3); }},
    };
    for (const auto& [name, make] : effects) {
        std::string path = dir + "/" + name + ".wav";
        if (!WriteWav(path, make())) {
            std::fprintf(stderr, "velmora_sfxgen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
