#pragma once
// --play ID: once start-up has the tables, a run of song ID begins as the menus begin one;
// when its HUD shows, the start button is pressed (a developer shortcut past the menus).
// With --practice A:B (and --speed S) the run is a practice loop of that section instead.
class PlayFlag {
public:
    // The song id that stands for the one --import made or found: the run waits for the import,
    // and there is none when it fails.
    static constexpr int Imported = -2;
    explicit PlayFlag(int songId = -1) : id_(songId) {}
    void SetPractice(double from, double to, float speed) {
        practice_ = true;
        from_ = from;
        to_ = to;
        speed_ = speed;
    }
    // After every frame.
    void Step();
    // The song is still on its way.
    bool Waiting() const;

private:
    int id_;
    bool asked_ = false;
    bool started_ = false;
    bool practice_ = false;
    double from_ = 0, to_ = 0;
    float speed_ = 1;
};
