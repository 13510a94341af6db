/*
 * Turns WAV bytes into float samples, fits them to a set length and loudness, and turns them back
 * into a 16-bit WAV. Reading and writing work on strings in memory, so file access is left to the
 * caller. The interleaved samples of a Pcm link the steps, and Master changes them in place.
 */
#include "Master.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace songscore {
namespace {

// No bounds check here: the caller must know that all four bytes exist. The uint8_t casts keep a
// negative char from smearing its sign over the higher bytes.
uint32_t U32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t U16(const std::string& b, size_t at) { return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8); }

void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xff));
}
void Put16(std::string& s, uint16_t v) {
    s.push_back(char(v & 0xff));
    s.push_back(char(v >> 8));
}

}  // namespace

std::optional<Pcm> ReadWav(const std::string& b, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return std::nullopt;
    };
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0)
        return fail("not a WAV file");
    int format = 0, channels = 0, rate = 0, bits = 0;
    size_t dataAt = 0, dataSize = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        std::string id = b.substr(at, 4);
        size_t size = U32(b, at + 4);
        size_t body = at + 8;
        // The cut also keeps later reads inside b; the subtraction cannot wrap, since the loop
        // condition ensures body <= b.size().
        if (size > b.size() - body) size = b.size() - body;   // a writer that never patched the size
        if (id == "fmt " && size >= 16) {
            format = U16(b, body);
            channels = U16(b, body + 2);
            rate = int(U32(b, body + 4));
            bits = U16(b, body + 14);
            if (format == 0xFFFE && size >= 26) format = U16(b, body + 24);   // extensible: sub-format
        } else if (id == "data") {
            dataAt = body;
            dataSize = size;
        }
        // Chunks are padded to even length: a size of 5 moves on by 6.
        at = body + size + (size & 1);
    }
    // Zero can mean "not found" because a chunk body starts at byte 20 or later.
    if (!dataAt) return fail("the WAV file has no data");
    if (channels < 1 || channels > 8 || rate <= 0) return fail("the WAV file has no usable format");
    Pcm pcm;
    pcm.rate = rate;
    pcm.channels = channels;
    if (format == 3 && bits == 32) {
        pcm.samples.resize(dataSize / 4);
        std::memcpy(pcm.samples.data(), b.data() + dataAt, pcm.samples.size() * 4);
    } else if (format == 1 && (bits == 16 || bits == 24 || bits == 32)) {
        size_t width = size_t(bits / 8);
        pcm.samples.resize(dataSize / width);
        for (size_t i = 0; i < pcm.samples.size(); ++i) {
            int32_t v = 0;
            // Bytes are packed against the top of the int32, so the sign lands right and one
            // divisor serves all widths: 16-bit 0x4000 becomes 0x40000000, which gives 0.5.
            for (size_t k = 0; k < width; ++k) v |= int32_t(uint8_t(b[dataAt + i * width + k])) << (8 * (k + 4 - width));
            pcm.samples[i] = float(double(v) / 2147483648.0);
        }
    } else {
        return fail("unsupported WAV sample format");
    }
    pcm.samples.resize(pcm.frames() * size_t(channels));
    return pcm;
}

std::string WriteWav16(const Pcm& pcm) {
    uint32_t dataBytes = uint32_t(pcm.samples.size() * 2);
    std::string s = "RIFF";
    // 36 is "WAVE" (4), the whole fmt chunk (24) and the data chunk's header (8).
    Put32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, uint16_t(pcm.channels));
    Put32(s, uint32_t(pcm.rate));
    Put32(s, uint32_t(pcm.rate * pcm.channels * 2));
    Put16(s, uint16_t(pcm.channels * 2));
    Put16(s, 16);
    s += "data";
    Put32(s, dataBytes);
    s.reserve(s.size() + dataBytes);
    for (float f : pcm.samples) {
        long v = std::lrint(double(f) * 32767.0);
        // Samples beyond full scale saturate; without the clamp the cast would wrap them to the
        // opposite sign.
        Put16(s, uint16_t(int16_t(std::clamp(v, -32768L, 32767L))));
    }
    return s;
}

void Master(Pcm& pcm, double seconds) {
    size_t frames = size_t(std::llround(seconds * pcm.rate));
    // Length comes first, so the peak and rms below count added silence and ignore what was cut.
    pcm.samples.resize(frames * size_t(pcm.channels), 0.0f);
    float peak = 0;
    double squares = 0;
    for (float f : pcm.samples) {
        peak = std::max(peak, std::fabs(f));
        squares += double(f) * f;
    }
    double rms = pcm.samples.empty() ? 0 : std::sqrt(squares / double(pcm.samples.size()));
    // Near silence is not amplified, and a nonzero peak means rms is nonzero too.
    if (peak > 1e-6f) {
        // The smaller gain wins: loudness may stay below kRms so that the peak keeps to kPeak.
        float gain = std::min(kPeak / peak, float(kRms / rms));
        for (float& f : pcm.samples) f *= gain;
    }
    size_t fade = std::min(frames, size_t(kFadeSeconds * pcm.rate));
    for (size_t i = 0; i < fade; ++i) {
        size_t frame = frames - fade + i;
        // With fade = 4, g runs 1, 0.75, 0.5, 0.25 and the applied square 1, 0.5625, 0.25, 0.0625.
        float g = float(fade - i) / float(fade);
        for (int c = 0; c < pcm.channels; ++c) pcm.samples[frame * size_t(pcm.channels) + size_t(c)] *= g * g;
    }
}

}  // namespace songscore
