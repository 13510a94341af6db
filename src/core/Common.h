#pragma once
// What is fixed for the whole run: the scene roots, the shared constants and the start-up,
// pause and destroy hooks called by the start-up component.
#include <string>

#include "engine/Math.h"

namespace engine {
class SceneObject;
class RectTransform;
class Camera;
class AudioSource;
}  // namespace engine

class Common {
public:
    // Scene roots, looked up once by OnAwaken.
    static engine::SceneObject* MainObj();
    static engine::SceneObject* FirstLayerObj();
    static engine::SceneObject* SecondLayerObj();
    static engine::SceneObject* ThirdLayerObj();
    static engine::AudioSource* BGAudioSource();
    static engine::AudioSource* ClipAudioSource();
    static engine::AudioSource* AudioClipSource();
    static engine::AudioSource* AuditionClipSource();
    static engine::RectTransform* SceneTrans();
    static engine::RectTransform* EffectTrans();
    static engine::RectTransform* BlockTrans();
    static engine::Camera* UICamera();

    static constexpr float MaxDistance = 5000;
    static constexpr engine::Vector3 HidePos{MaxDistance, MaxDistance, MaxDistance};
    static constexpr float DisValue = 4;
    static float Speed;         // canvas units per second; set for every song
    static float AspectRatio;   // >= 1, from the screen at start-up

    static constexpr float Half = 0.5f;
    static constexpr float BlockSpeed = 5.0f;
    static const std::string& StrKey();   // the cipher key and IV come from the settings
    static const std::string& StrIV();
    static constexpr float OpenPanelTime = 0.3f;
    static constexpr float ClosePanelTime = 0.2f;
    static constexpr int MaxBlockLength = 8;
    static constexpr float MaxYLength = 0.0f;
    static constexpr float PlayTweenerTime = 0.2f;
    static constexpr int MaxRandomColorValue = 24;
    static constexpr float LimitValue = 1.5f;
    static constexpr float BlockScale = 1.5f;
    static constexpr float DiamondScale = 50;
    static constexpr int ReviveCount = 5;
    static constexpr float GoldNear = 0.5f;
    static constexpr int LevelStep = 5;
    static constexpr int StarGoldNum = 60;
    static constexpr int StarDiamondNum = 50;
    static constexpr float Double = 2.0f;
    static constexpr float DelayTime = 1.0f;
    static constexpr float BlockLength = 480.0f;
    static constexpr float BlockMask = 200.0f;
    static constexpr float BackTime = 2.0f;

    // "{0}" is the song id.
    static std::string ReadOnlySongPath();
    // Creates the writable "/Song/" folder on first use.
    static std::string ApplicationPersistentPath();

    static void OnAwaken();
    static void OnStarten();
    // Starts the services above the core after the per-frame registry; set by the app layer,
    // which alone sees every layer.
    static void (*startUpServices)();
    static void OnApplicationPausen(bool state);
    // The pause work of the higher layers (writing what changed); set by the app layer.
    static void (*pauseServices)(bool paused);
    static void OnDestroyen();

    // Tests: forget the roots.
    static void Reset();

private:
    static void AppInit();
    static void InitParam();
};
