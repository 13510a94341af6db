#pragma once
// The play field's dressing: the background picture behind the lanes, which grows richer with
// the stars of the run ("Scenes/Scene_00{scene}{stage}", stages 1 to 3), and the dead line, which
// pulses while a run is on. Loading a run's scene also skins its tiles. Main thread only.
// The stages are full-screen pictures that take tens of milliseconds to decode: loading a scene
// shows the stage it needs at once and decodes the others on a worker, so a star earned mid-run
// only swaps a picture that is already there (or swaps it in the frame it arrives).
#include <cstdint>
#include <memory>

#include "core/Singleton.h"
#include "engine/Object.h"
#include "platform/tween/Tween.h"

namespace engine {
class RawImage;
class Image;
class Texture;
}  // namespace engine

class SceneManager : public Singleton<SceneManager> {
public:
    engine::Handle<engine::RawImage> sceneImage;   // "BG" under the scene root
    engine::Handle<engine::Image> deadLineImage;   // "DeadLine" under the scene root
    int32_t sceneId = -1;                          // the run's scene; kept across runs
    int32_t sceneIndex = 0;                        // the background stage last shown, 1 to 3
    tween::Tween tweener;                          // the dead line's pulse while it runs
    float DeadLineY = 0;

    // Finds "BG" and "DeadLine" under the scene root.
    void Init() override;
    // Sets the run's scene (−1: the player's chosen one), skins the tiles, shows stage 1.
    void LoadSceneByID(int id);
    // Shows the background stage for the run's star count: 0 → 1, 1 → 2, 2 and 3 → 3.
    void RefreshScene();
    // The dead line's pulse: alpha to 0.4 over 0.8 s and back, until GameEnd.
    void GameStart();
    // Stops the pulse and gives the dead line back its own alpha.
    void GameEnd();
    void Dispose() override { GameEnd(); }
    void OnUpdaten() {}

private:
    enum class Stage { None, Loading, Ready, Missing };
    // Asks for the three stages of `sceneId`: `showNow` decoded here (it is shown at once), the
    // others on a worker.
    void LoadStages(int showNow);
    void OnStageLoaded(uint32_t generation, int stage, const std::shared_ptr<engine::Texture>& texture);
    void ShowStage(int stage);

    float deadLineAlpha_ = 1;   // the dead line's alpha before any pulse
    int32_t stagesScene_ = -1;    // the scene whose stages are below
    bool stagesLoaded_ = false;
    uint32_t stagesGeneration_ = 0;   // answers for an older scene are dropped
    Stage stageState_[3] = {};
    std::shared_ptr<engine::Texture> stages_[3];
};
