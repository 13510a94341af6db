#pragma once
// The screens, their button-message keys, the layer canvases and the close types, with the
// member names the game logs and looks classes up by. Values are fixed (they are saved in the
// screen configuration asset by name or number).
#include <string>
#include <string_view>

enum class PanelType {
    None = 0,
    GamePanel = 1,
    CelebratePanel = 2,
    SettingPanel = 3,
    LoadingPanel = 4,
    TipPanel = 5,
    MainPanel = 6,
    SongPanel = 7,
    DiePanel = 8,
    SignPanel = 9,
    ShopPanel = 10,
    WaitingPanel = 11,
    PlayerPanel = 12,
    GameSettingPanel = 13,
    DownLoadPanel = 14,
    GiftPanel = 15,
    AchievementPanel = 16,
    PausePanel = 17,
    LackPanel = 18,
    LuckPanel = 19,
    CommonPanel = 20,
    RatePanel = 21,
    RestorePanel = 40,
    PracticePanel = 41,
    CalibratePanel = 50,
};

// A screen's key is a multiple of 100; the keys of the same hundred belong to it.
enum class PanelBtnType {
    None = 0,
    LoadingPanel = 100,
    SongPanel = 200,
    SongPanel_GoldBtn = 201,
    GamePanel = 300,
    SettingPanel = 400,
    TipPanel = 500,
    DiePanel = 600,
    ShopPanel = 700,
    SignPanel = 800,
    WaitingPanel = 900,
    PlayerPanel = 1000,
    CelebratePanel = 1100,
    GameSettingPanel = 1200,
    DownLoadPanel = 1300,
    GiftPanel = 1400,
    AchievementPanel = 1500,
    PausePanel = 1600,
    LackPanel = 1700,
    LuckPanel = 1800,
    CommonPanel = 1900,
    RatePanel = 2000,
    MainPanel = 2100,
    RestorePanel = 4000,
    PracticePanel = 4100,
    CalibratePanel = 5000,
};

enum class PanelLayer {
    FirstLayer = 0,
    SeondLayer = 1,
    ThirdLayer = 2,
};

enum class PanelCloseType {
    Hide = 0,
    Destroy = 1,
};

// The member's name ("TipPanel"); a value that is no member gives its number.
std::string EnumName(PanelType v);
std::string EnumName(PanelBtnType v);
std::string EnumName(PanelLayer v);
std::string EnumName(PanelCloseType v);

// By member name, or by the member's number written as text. False for anything else.
bool TryParseEnum(std::string_view text, PanelType& out);
bool TryParseEnum(std::string_view text, PanelBtnType& out);
bool TryParseEnum(std::string_view text, PanelLayer& out);
bool TryParseEnum(std::string_view text, PanelCloseType& out);
