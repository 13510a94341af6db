#pragma once
// The lucky wheel: eight prize sectors, one free spin a calendar day, more spins and a doubling
// bonus by rewarded advert. The wheel starts fast and slows only while the pointer is inside a
// sector, so it always rests on a prize. The spin runs in fixed steps of StepSeconds whatever
// the frame rate, so where it stops is known when it starts: the prize is credited and saved
// then, together with what the spin cost, and the icons that fly at the stop only show it.
// The wheel is drawn rotated by minus the spin angle under a pointer at the top; sector k of the
// artwork (anticlockwise from the top) holds the prize of angles 45k to 45k + 45.
// A banner shows while the screen is open. Angles in degrees, speeds in degrees per second.
// Main thread only.
#include "engine/Object.h"
#include "engine/RectTransform.h"
#include "engine/SceneObject.h"
#include "engine/ui/Button.h"
#include "ui/BasePanel.h"

class LuckPanel : public BasePanel {
public:
    engine::Handle<engine::Button> closeBtn;    // "CloseBtn"
    engine::Handle<engine::Button> lotterBtn;   // "LotterBtn": spin
    engine::Handle<engine::Button> adBtn;       // "ADBtn": the prize again twice, by advert
    engine::Handle<engine::RectTransform> circleTrans;   // "CirleTrans": the wheel
    int lotterState = 0;     // 0 before the first spin, 1 spinning, 2 stopped
    float speed = 60;
    float startValue = 0;    // the spin angle, 0 to 360
    int speedRate = 5;       // speed taken off per step inside a sector
    int lotterValue = 0;     // the prize of the spin: amount
    int lotterType = 0;      // and currency, 1 gold, 2 diamonds (0: none yet)
    engine::Handle<engine::SceneObject> freeObj;   // "FreeText": today's spin is free
    engine::Handle<engine::SceneObject> adObj;     // "ADImage": the spin costs an advert
    engine::Handle<engine::RectTransform> goldTrans;   // "GoldTrans": where the icons fly

    struct Sector {
        float from, to;   // both included
        int value;
        int type;         // 1 gold, 2 diamonds
    };
    static constexpr Sector SectorTable[8] = {
        {5, 40, 100, 1},    {50, 86, 20, 2},   {92, 130, 500, 1}, {135, 175, 10, 2},
        {183, 220, 100, 1}, {227, 267, 50, 2}, {274, 312, 200, 1}, {318, 358, 10, 2},
    };
    static constexpr float SpinSpeed = 1200;
    static constexpr float StepSeconds = 1.f / 90;
    static constexpr int IconsPerFlight = 5;   // times the multiplier
    static constexpr const char* BusyTip = "稍后再试";

    // The sector whose range holds `angle`, or −1 on a divider.
    static int SectorAt(float angle);

    // One step of a spin: the angle moves on, and inside a sector the speed drops by `rate`.
    // True when the spin has come to rest.
    static bool StepSpin(float& angle, float& speed, int rate);

    void OnAwaken() override;
    // The prize of the spin still turning on the open wheel, in gold (type 1) or diamonds
    // (type 2): paid at the start of the spin, so a kill cannot lose it, but the purse in the top
    // bar shows it only once the wheel rests. 0 when no such spin is under way.
    static int PrizeStillTurning(int type);

    void OnOpenPanel() override;
    void RefreshPanel() override;
    void ClosePanel() override;
    ~LuckPanel() override;

    void OnHandleLotterBtn();
    void OnHandleADBtn();
    // Starts a spin that is already paid for (free spin or advert) and credits its prize.
    void StartSpin();
    void OnUpdaten();

private:
    void RefreshBtnState();
    void Fly(int multiplier, bool closeAfter);
    void Register(bool on);
    float pending_ = 0;        // frame time not yet stepped
    bool bonusTaken_ = false;  // the advert bonus of this spin was paid
    bool registered_ = false;
    int opening_ = 0;
};
