#pragma once
// Practising a passage: a run of one song that loops a section (from A to B, song seconds) at a
// lower speed, with a one-bar count-in before every pass. No lives are lost, nothing is scored,
// paid or saved; each pass's judgements give its accuracy, logged as
// "practice pass N: from A s, accuracy X %" where A is where the mixer started the music.
//
// Taps are judged precisely (fixed windows) whatever the player's mode, and the HUD's hit-error
// strip shows each pass's errors (the run's score starts afresh with every pass).
//
// One clock drives both: the run clock moves `speed` song seconds per second, the field scrolls
// by it and the music follows it through the time stretcher (pitch kept). A pass begins one bar
// before A; the music starts, to the output frame, when the clock reaches A and falls silent at
// B, where the clock steps back by one pass (section plus count-in) and the section's tiles are
// laid out afresh. The pause menu's quit leaves the loop. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "data/SongConfig.h"

class PracticeLoop : public Singleton<PracticeLoop> {
public:
    static constexpr float MinSpeed = 0.5f;
    static constexpr float MaxSpeed = 1.0f;
    static constexpr float SpeedStep = 0.05f;
    static constexpr int BeatsPerBar = 4;
    static constexpr double MinSection = 1.0;   // seconds

    struct Section {
        double from = 0, to = 0;   // song seconds
        float speed = 1;
    };

    void Dispose() override;

    // Rules.
    // A speed in [0.5, 1] on the 5 % steps.
    static float SnapSpeed(float speed);
    // The beat nearest to `seconds` on the grid through `origin` with `beat` seconds apart.
    static double SnapToBeat(double seconds, double beat, double origin);
    // The chart rows of the section: every tap from A up to B, and every long tile that starts
    // there (whole, with its end).
    static std::vector<SongConfig> SectionRows(const std::vector<SongConfig>& chart, double from, double to);
    // Accuracy of a pass in per cent: Perfect 100, Great 66.7, Cool 33.3, a miss or a tile left
    // unplayed 0; 100 for a pass with no tile.
    static double Accuracy(int perfect, int great, int cool, int missed);
    // Why a section cannot be practised ("" when it can), for a song of `length` seconds.
    static std::string CheckSection(const Section& s, double length);

    // Starts a practice run of `songId` (through the run's own preparation); the section is
    // checked against the song once its audio is there.
    void Begin(int songId, const Section& section);
    bool Active() const { return active_; }
    const Section& section() const { return section_; }
    int Passes() const { return passes_; }
    double CountIn() const { return countIn_; }
    // The accuracy of each finished pass.
    const std::vector<double>& PassAccuracy() const { return accuracy_; }

    // The run's calls.
    void OnRunReset();                  // every GameReady: a run that Begin did not ask for is no practice
    bool OnTilesBuilt(int songId);      // lays out the section; false (logged) when it cannot be practised
    void OnRunStart();                  // the clock one bar before A, the music's section and tempo
    void OnFrame();                     // after the clock moved: count-in clicks, the end of a pass
    void OnRunEnd();

private:
    void LayOutPass();
    void EndPass();

    bool active_ = false;
    bool pendingBegin_ = false;
    int songId_ = -1;
    Section section_;
    std::vector<SongConfig> rows_;
    float speedFactor_ = 1;
    double beat_ = 0.5;
    double countIn_ = 2;
    int passes_ = 0;
    int nextClick_ = 0;
    std::vector<double> accuracy_;
};
