#pragma once
// The page's sound output (the browser build only; elsewhere Supported() is false). The mixer
// runs on a thread of its own and fills a ring in the game's memory a little ahead of what is
// heard; an audio worklet in the page (web/audio-output.js) copies it out one render quantum
// at a time and counts the frames it played. Each block's time is then when it will be heard:
// now, plus what the ring holds before it, plus the output latency the page's audio reports.
#include <string>

namespace engine::detail {

class WebOutput {
public:
    static constexpr double kAhead = 0.030;   // seconds the mixer keeps the ring filled ahead

    // Whether this page can play through a worklet (a secure, cross-origin isolated page).
    static bool Supported();
    // Creates the page's audio (held until the first touch) and starts the mixer thread.
    static bool Open();
    static void Close();
    // Once a frame on the main thread: takes in the page's output latency and whether it runs.
    static void Poll();
    static int rate();                // the page's audio rate (frames per second), 0 before Open
    static int underruns();           // render quanta the worklet found the ring short
    static std::string name();
};

}  // namespace engine::detail
