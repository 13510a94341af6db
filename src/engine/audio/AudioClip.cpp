/*
 * Turns encoded sound into 16-bit samples held by shared clips, and converts their rate. Decode
 * tells WAV by its RIFF and WAVE tags and tries anything else as MP3; DecodeSong then passes the
 * result to ConvertRate, which splits the work into pieces over several threads. Sample buffers
 * made here come from NewPcm, whose deleter hands big ones to a background thread. Failures return
 * null, with a reason where the caller gave a string for it, and the MP3 and conversion loops
 * watch a cancel flag. LoadResource keeps its clips by path until ClearResourceCache.
 */
#include "engine/audio/AudioClip.h"

#include <SDL.h>
#include <mpg123.h>
#include <samplerate.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "engine/FileUtil.h"
#include "engine/Resources.h"
#include "engine/audio/Mixer.h"

namespace engine {
namespace {

void SetError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// libmpg123 reads the bytes in memory through these, so it can seek and knows the exact length.
struct MemorySource {
    std::string_view bytes;
    size_t pos = 0;
};

mpg123_ssize_t MemRead(void* handle, void* buf, size_t count) {
    auto* src = static_cast<MemorySource*>(handle);
    // MemSeek refuses targets past the end, so pos never exceeds the size and the subtraction
    // cannot wrap. At the end n is 0, which the decoder reads as end of stream.
    size_t n = std::min(count, src->bytes.size() - src->pos);
    std::memcpy(buf, src->bytes.data() + src->pos, n);
    src->pos += n;
    return mpg123_ssize_t(n);
}

off_t MemSeek(void* handle, off_t offset, int whence) {
    auto* src = static_cast<MemorySource*>(handle);
    // Anything but SEEK_SET and SEEK_CUR counts from the end: -128 in 1000 bytes lands at 872.
    off_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? off_t(src->pos) : off_t(src->bytes.size());
    off_t to = base + offset;
    // The end itself is a valid target; a refused seek leaves pos where it was.
    if (to < 0 || to > off_t(src->bytes.size())) return -1;
    src->pos = size_t(to);
    return to;
}

// Closes the decoder on every way out of DecodeMp3, including the early error returns; h stays
// null if none could be made.
struct Mpg123Handle {
    mpg123_handle* h = nullptr;
    ~Mpg123Handle() {
        if (h) {
            mpg123_close(h);
            mpg123_delete(h);
        }
    }
};

// Drops the memory behind a buffer that is about to be freed; its contents are lost. The start is
// rounded up and the end down, so pages shared with neighbouring allocations stay: with 4096-byte
// pages, 10000 bytes at address 5000 give up just 8192 to 12288. A buffer with no whole page
// inside skips the loop.
void ReleasePages(void* data, size_t bytes) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
    uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
    constexpr uintptr_t kStep = 1u << 20;
    for (uintptr_t p = begin; p < end; p += kStep)
        madvise(reinterpret_cast<void*>(p), std::min(kStep, end - p), MADV_DONTNEED);
}

// A song's samples are tens of megabytes; handing them back to the system takes milliseconds.
// Big buffers are therefore freed by a background thread, wherever their last reference goes.
class PcmReaper {
public:
    static void Release(AudioPcm* pcm) {
        // Under 1 MiB, about 5.5 seconds of 48 kHz stereo, the buffer is deleted at once on the
        // calling thread.
        if (pcm->samples.size() * sizeof(int16_t) < (1u << 20)) {
            delete pcm;
            return;
        }
        static PcmReaper* reaper = new PcmReaper;   // never destroyed; its thread ends with the process
        reaper->Push(pcm);
    }

private:
    PcmReaper() : thread_([this] { Run(); }) { thread_.detach(); }
    void Push(AudioPcm* pcm) {
        {
            std::lock_guard<std::mutex> lock(m_);
            queue_.push_back(pcm);
        }
        cv_.notify_one();
    }
    void Run() {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [&] { return !queue_.empty(); });
            AudioPcm* pcm = queue_.front();
            queue_.pop_front();
            // The buffer is out of the queue by now, so the slow release runs without the lock and
            // Push does not have to wait for it.
            lock.unlock();
            // Give the pages back a megabyte at a time first: one munmap of 30 MB holds the
            // process's memory map lock for milliseconds, stalling the main thread's page faults.
            ReleasePages(pcm->samples.data(), pcm->samples.size() * sizeof(int16_t));
            delete pcm;
        }
    }
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<AudioPcm*> queue_;
    // Declared last so that the mutex, condition variable and queue exist before Run starts using
    // them.
    std::thread thread_;
};

// The deleter travels with the pointer, also when it becomes a pointer to const, so no holder
// needs to know about the reaper. std::make_shared could not take one.
std::shared_ptr<AudioPcm> NewPcm() { return std::shared_ptr<AudioPcm>(new AudioPcm, &PcmReaper::Release); }

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

AudioClip::AudioClip(std::string name, std::shared_ptr<const AudioPcm> pcm)
    : name_(std::move(name)), pcm_(std::move(pcm)) {}

// Divides in double because a float cannot hold every count above 16777216 frames, about 350
// seconds at 48 kHz.
float AudioClip::length() const {
    if (!pcm_ || pcm_->frequency <= 0) return 0;
    return float(double(pcm_->frames()) / double(pcm_->frequency));
}

// `count` is in samples while the offset is in frames: in stereo, offset 100 with count 50 reads
// samples 200 to 249. A range running past the end copies nothing and returns false. Dividing by
// 32768 gives values from -1 to just under 1.
bool AudioClip::GetData(float* out, size_t count, int offsetFrames) const {
    if (!pcm_ || offsetFrames < 0) return false;
    size_t first = size_t(offsetFrames) * size_t(pcm_->channels);
    if (first + count > pcm_->samples.size()) return false;
    for (size_t i = 0; i < count; ++i) out[i] = pcm_->samples[first + i] / 32768.f;
    return true;
}

void AudioClip::Destroy() {
    if (!pcm_) return;
    // Declared outside the lock's scope, so references collected here are let go after the mutex
    // is free, not while the mixer could be waiting for it.
    std::vector<std::shared_ptr<const AudioPcm>> released;
    {
        auto& mixer = detail::Mixer::Get();
        std::lock_guard<std::mutex> lock(mixer.mutex());
        mixer.ForgetLocked(pcm_.get(), released);
    }
    pcm_.reset();   // the samples go with the last of these, here on the main thread
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int frequency, int channels,
                                             std::vector<int16_t> samples) {
    // Accepts mono and stereo alone; other channel counts or a rate of zero or less give null.
    if (frequency <= 0 || (channels != 1 && channels != 2)) return nullptr;
    auto pcm = NewPcm();
    pcm->frequency = frequency;
    pcm->channels = channels;
    pcm->samples = std::move(samples);
    pcm->samples.resize(pcm->frames() * size_t(channels));   // whole frames only
    return std::make_shared<AudioClip>(std::move(name), std::move(pcm));
}

namespace {

// Converts input frames [a, b) of `in` and keeps the output frames whose index in the whole
// converted sound lies in [from, to), writing them at their place in `out`. `a` lies on the
// grid where input and output frames meet (a × rate / frequency is whole), so the pieces line up
// exactly. False with `why` on failure or when cancelled.
bool ConvertSpan(const AudioPcm& in, int rate, size_t a, size_t b, size_t from, size_t to, int16_t* out,
                 const std::atomic<bool>* cancel, int converter, std::string& why) {
    const int ch = in.channels;
    const double ratio = double(rate) / double(in.frequency);
    int err = 0;
    SRC_STATE* src = src_new(converter, ch, &err);
    if (!src) {
        why = std::string("cannot start the rate converter: ") + src_strerror(err);
        return false;
    }
    // Frees the converter on every return below, cancelled and failed ones too.
    struct Closer {
        SRC_STATE* s;
        ~Closer() { src_delete(s); }
    } closer{src};
    // Only a span that reaches the sound's real end may tell the converter that input is over; for
    // the others b is merely where their extra context stops.
    const bool toTheEnd = b >= in.frames();
    constexpr size_t kChunk = 16384;   // input frames per step
    std::vector<float> fin(kChunk * size_t(ch));
    // Room for one chunk's output and 256 frames to spare: from 44100 to 48000 Hz that is 17832 +
    // 256 = 18088 frames.
    std::vector<float> fout((size_t(double(kChunk) * ratio) + 256) * size_t(ch));
    // Exact because `a` is on the grid: from 44100 to 48000 Hz, input frame 147 is output frame
    // 160.
    size_t k = size_t(uint64_t(a) * uint64_t(rate) / uint64_t(in.frequency));   // index of the next output frame
    size_t done = a;
    bool last = false;
    // Stops once `to` is reached; input left over then was only context for the filter.
    while (!last && k < to) {
        // Polled once per chunk. Relaxed order is enough, since no other data is handed over
        // through the flag.
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            why = "cancelled";
            return false;
        }
        const size_t n = std::min(kChunk, b - done);
        last = done + n >= b;
        src_short_to_float_array(in.samples.data() + done * size_t(ch), fin.data(), int(n * size_t(ch)));
        size_t used = 0;
        // One chunk may take several calls: the converter keeps a little of it back each time.
        for (;;) {
            SRC_DATA d{};
            d.data_in = fin.data() + used * size_t(ch);
            d.input_frames = long(n - used);
            d.data_out = fout.data();
            d.output_frames = long(fout.size() / size_t(ch));
            d.end_of_input = last && toTheEnd ? 1 : 0;
            d.src_ratio = ratio;
            if ((err = src_process(src, &d)) != 0) {
                why = std::string("cannot convert the sound's rate: ") + src_strerror(err);
                return false;
            }
            used += size_t(d.input_frames_used);
            for (long f = 0; f < d.output_frames_gen; ++f, ++k) {
                // Output before `from` comes from the leading context, which gives the filter real
                // sound to look back on, and is thrown away. Spans running at once write separate
                // ranges of `out`, so they need no lock.
                if (k < from || k >= to) continue;
                src_float_to_short_array(fout.data() + size_t(f) * size_t(ch), out + k * size_t(ch), ch);
            }
            // Input is offered again until the chunk is used up. At the real end the loop then
            // goes on with zero input frames, drawing out what the converter still holds until it
            // gives nothing more.
            if (used < n) continue;
            if (!(last && toTheEnd) || d.output_frames_gen == 0 || k >= to) break;   // flushed
        }
        done += n;
    }
    return true;
}

// Euclid's method: each round replaces the pair by (y, x % y) until y is 0. For 44100 and 48000 it
// gives 300.
size_t Gcd(size_t x, size_t y) {
    while (y) x = std::exchange(y, x % y);
    return x;
}

}  // namespace

std::shared_ptr<AudioClip> AudioClip::ConvertRate(const std::shared_ptr<AudioClip>& clip, int rate,
                                                 std::string* error, const std::atomic<bool>* cancel,
                                                 RateQuality quality) {
    if (!clip || !clip->loaded() || rate <= 0) {
        SetError(error, "no sound to convert");
        return nullptr;
    }
    const AudioPcm& in = *clip->pcm();
    // Hands back the very same clip, not a copy, so the result may share its samples with the
    // input.
    if (in.frequency == rate) return clip;
    const int ch = in.channels;
    const size_t freq = size_t(in.frequency), n = in.frames();
    // Rounds to the nearest frame: 100 frames from 44100 to 48000 Hz make 108.84, so 109. The
    // products are 64-bit to leave room for long sounds.
    const size_t total = size_t((uint64_t(n) * uint64_t(rate) + freq / 2) / freq);
    auto pcm = NewPcm();
    pcm->frequency = rate;
    pcm->channels = ch;
    // Sized before the threads start, as they write into it in place. The zeros leave silence
    // should the converter come up a frame or so short at the end.
    pcm->samples.assign(total * size_t(ch), 0);

    // Pieces of about ten seconds, each converted with a little sound either side, on as many
    // threads as there are cores (up to four): a song is ready in a fraction of the time.
    const size_t grid = freq / Gcd(freq, size_t(rate));   // input frames between meeting points
    auto onGrid = [&](size_t frames) { return (frames + grid - 1) / grid * grid; };
    // Both are rounded up to the grid so that each piece's start, less its context, is on it too.
    // At 44100 Hz a piece is 441000 frames, and the context grows from 2048 to 2058.
    const size_t piece = onGrid(10 * freq), context = onGrid(2048);
    // Rounded up, so 25 seconds make three pieces; an empty sound still gets one.
    const size_t pieces = std::max<size_t>(1, (n + piece - 1) / piece);
    const int converter = quality == RateQuality::Fast ? SRC_SINC_FASTEST : SRC_SINC_MEDIUM_QUALITY;
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex whyLock;
    std::string why;
    auto work = [&] {
        std::string mine;
        // The atomic counter gives each piece to one thread, and a failure anywhere keeps the
        // others from taking more.
        for (size_t i; !failed && (i = next++) < pieces;) {
            const size_t s = i * piece, e = std::min(n, s + piece);
            // One piece's `to` and the next one's `from` come from the same formula at the same
            // edge, so there are no gaps or overlaps: at 44100 to 48000 Hz the first edge is
            // output frame 480000. The last piece runs to the rounded total instead.
            const size_t from = size_t(uint64_t(s) * uint64_t(rate) / freq);
            const size_t to = i + 1 == pieces ? total : size_t(uint64_t(e) * uint64_t(rate) / freq);
            if (!ConvertSpan(in, rate, s > context ? s - context : 0, std::min(n, e + context), from, to,
                             pcm->samples.data(), cancel, converter, mine)) {
                std::lock_guard<std::mutex> lock(whyLock);
                // The first failure sets the reason; later ones find the flag already up and leave
                // it.
                if (!failed.exchange(true)) why = mine;
                return;
            }
        }
    };
    // hardware_concurrency may return 0 when it does not know, hence the floor of one.
    const size_t threads = std::min<size_t>({pieces, std::max(1u, std::thread::hardware_concurrency()), 4});
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    // The calling thread takes pieces as well, so four threads mean three helpers. They must be
    // joined before `why` or the samples are read, and before the locals they refer to go away.
    work();
    for (auto& t : helpers) t.join();
    if (failed) {
        SetError(error, why);
        return nullptr;
    }
    return std::make_shared<AudioClip>(clip->name(), std::move(pcm));
}

std::shared_ptr<AudioClip> AudioClip::DecodeSong(std::string_view bytes, std::string name, int rate,
                                                 std::string* error, const std::atomic<bool>* cancel) {
    const bool wav = bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE";
    // The clip at the source's own rate is only a step on the way and is freed on return, unless
    // the rates match and ConvertRate hands it back.
    auto clip = Decode(bytes, std::move(name), error, cancel);
    if (!clip) return nullptr;
    return ConvertRate(clip, rate, error, cancel, wav ? RateQuality::Medium : RateQuality::Fast);
}

std::shared_ptr<AudioClip> AudioClip::Decode(std::string_view bytes, std::string name,
                                             std::string* error, const std::atomic<bool>* cancel) {
    if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WAVE")
        return DecodeWav(bytes, std::move(name), error);
    return DecodeMp3(bytes, std::move(name), error, cancel);
}

std::shared_ptr<AudioClip> AudioClip::DecodeMp3(std::string_view bytes, std::string name,
                                                std::string* error, const std::atomic<bool>* cancel) {
    static std::once_flag once;
    // The library is set up once, by whichever thread decodes first; others arriving meanwhile
    // wait here.
    std::call_once(once, [] { mpg123_init(); });
    if (bytes.empty()) {
        SetError(error, "no audio data");
        return nullptr;
    }
    int err = MPG123_OK;
    Mpg123Handle mh;
    mh.h = mpg123_new(nullptr, &err);
    if (!mh.h) {
        SetError(error, std::string("cannot start the MP3 decoder: ") + mpg123_plain_strerror(err));
        return nullptr;
    }
    // Quiet: the decoder must not print from a worker thread. Gapless: trim encoder delay/padding.
    mpg123_param(mh.h, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
    // 16-bit output at whatever rate and channel count the stream has.
    mpg123_format_none(mh.h);
    // Offering signed 16-bit alone, at each rate the library lists, is what lets the read loop
    // below treat its bytes as int16_t.
    const long* rates = nullptr;
    size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (size_t i = 0; i < rateCount; ++i)
        mpg123_format(mh.h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);

    // The decoder reads straight from the caller's bytes, so they have to stay valid until this
    // function returns.
    MemorySource src{bytes, 0};
    if (mpg123_replace_reader_handle(mh.h, MemRead, MemSeek, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh.h, &src) != MPG123_OK) {
        SetError(error, std::string("cannot open the MP3 stream: ") + mpg123_strerror(mh.h));
        return nullptr;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    // Asking for the format makes the decoder look for its first frame, so data that is not MP3 is
    // caught here.
    if (mpg123_getformat(mh.h, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        (channels != 1 && channels != 2)) {
        SetError(error, "not an MP3 stream");
        return nullptr;
    }

    auto pcm = NewPcm();
    pcm->frequency = int(rate);
    pcm->channels = channels;
    // May be an estimate, or negative when unknown. It only sizes the reservation, so a wrong
    // value costs memory or regrowth, not samples.
    off_t expected = mpg123_length(mh.h);
    // The length comes from the stream's own headers; cap the reservation at an hour.
    if (expected > 0 && expected < off_t(rate) * 3600)
        pcm->samples.reserve(size_t(expected) * size_t(channels) + 4096);

    std::vector<unsigned char> buf(64 * 1024);
    for (;;) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            SetError(error, "cancelled");
            return nullptr;
        }
        size_t done = 0;
        int ret = mpg123_read(mh.h, buf.data(), buf.size(), &done);
        // Stored before `ret` is looked at, because the last read can deliver bytes together with
        // MPG123_DONE.
        if (done > 0) {
            const int16_t* s = reinterpret_cast<const int16_t*>(buf.data());
            pcm->samples.insert(pcm->samples.end(), s, s + done / sizeof(int16_t));
        }
        if (ret == MPG123_DONE) break;
        // The notice alone is no error: if rate and channels are as before, reading goes on. A
        // real change is refused, since a clip has one rate and one channel count throughout.
        if (ret == MPG123_NEW_FORMAT) {
            long r2 = 0;
            int c2 = 0, e2 = 0;
            mpg123_getformat(mh.h, &r2, &c2, &e2);
            if (r2 != rate || c2 != channels) {
                SetError(error, "the MP3 stream changes its format midway");
                return nullptr;
            }
            continue;
        }
        if (ret != MPG123_OK) {
            SetError(error, std::string("damaged MP3 stream: ") + mpg123_strerror(mh.h));
            return nullptr;
        }
    }
    if (pcm->frames() == 0) {
        SetError(error, "no audio frames in the MP3 stream");
        return nullptr;
    }
    pcm->samples.resize(pcm->frames() * size_t(channels));
    pcm->samples.shrink_to_fit();
    return std::make_shared<AudioClip>(std::move(name), std::move(pcm));
}

std::shared_ptr<AudioClip> AudioClip::DecodeWav(std::string_view bytes, std::string name,
                                                std::string* error) {
    // SDL takes the size as an int, so it is capped at INT32_MAX.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), int(std::min<size_t>(bytes.size(), INT32_MAX)));
    if (!rw) {
        SetError(error, "cannot read the WAV data");
        return nullptr;
    }
    SDL_AudioSpec wavFormat{};
    Uint8* data = nullptr;
    Uint32 len = 0;
    // The 1 has SDL close `rw` itself, on failure as well, so no path here does.
    if (!SDL_LoadWAV_RW(rw, 1, &wavFormat, &data, &len)) {
        SetError(error, std::string("not a readable WAV file: ") + SDL_GetError());
        return nullptr;
    }
    // Mono stays mono; anything wider is brought to stereo, so a six-channel file gives two.
    int channels = wavFormat.channels >= 2 ? 2 : 1;
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq, AUDIO_S16SYS, Uint8(channels),
                          wavFormat.freq) < 0 || wavFormat.freq <= 0) {
        SDL_FreeWAV(data);
        SetError(error, std::string("unsupported WAV format: ") + SDL_GetError());
        return nullptr;
    }
    // SDL converts in place, so the buffer needs room for the largest stage: len_mult times the
    // input, such as 2000 bytes for 1000 bytes of 8-bit sound going to 16-bit.
    std::vector<Uint8> work(size_t(len) * size_t(std::max(cvt.len_mult, 1)));
    std::memcpy(work.data(), data, len);
    SDL_FreeWAV(data);
    cvt.buf = work.data();
    cvt.len = int(len);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
        SetError(error, std::string("cannot convert the WAV samples: ") + SDL_GetError());
        return nullptr;
    }
    // len_cvt is filled in by SDL_ConvertAudio, so without a conversion the loaded length counts.
    size_t outBytes = cvt.needed ? size_t(cvt.len_cvt) : size_t(len);
    std::vector<int16_t> samples(outBytes / sizeof(int16_t));
    std::memcpy(samples.data(), work.data(), samples.size() * sizeof(int16_t));
    auto clip = Create(std::move(name), wavFormat.freq, channels, std::move(samples));
    if (!clip || clip->samples() == 0) {
        SetError(error, "no samples in the WAV file");
        return nullptr;
    }
    return clip;
}

namespace {
std::map<std::string, std::shared_ptr<AudioClip>>& ResourceCache() {
    static std::map<std::string, std::shared_ptr<AudioClip>> cache;
    return cache;
}
}  // namespace

std::shared_ptr<AudioClip> AudioClip::LoadResource(const std::string& path) {
    auto& cache = ResourceCache();
    auto it = cache.find(path);
    // A cached clip that is no longer loaded is passed over; the file is decoded afresh and
    // replaces the entry.
    if (it != cache.end() && it->second->loaded()) return it->second;
    std::string file = Resources::FindFile(path, {".wav", ".mp3"});
    if (file.empty()) return nullptr;
    auto bytes = ReadFile(file, FileLimit::Song);
    if (!bytes) return nullptr;
    auto clip = Decode(*bytes, BaseName(path), nullptr);
    // Failures are not remembered, so the next call for the same path tries again.
    if (clip) cache[path] = clip;
    return clip;
}

// Drops just the cache's own references; clips still held elsewhere live on.
void AudioClip::ClearResourceCache() { ResourceCache().clear(); }

}  // namespace engine
