/*
 * Turns the screen enums into their member names and back. Each enum has one table of value and
 * name pairs, and the EnumName and TryParseEnum overloads pass their enum's table to the shared
 * helpers, so both directions use the same rows. The argument's type picks the table: the text
 * "TipPanel" becomes 5 when read into a PanelType and 500 when read into a PanelBtnType.
 */
#include "ui/PanelType.h"

#include "ui/EnumNames.h"

using ui_detail::EnumEntry;

namespace {
// A new enumerator needs a row here too; the compiler doesn't notice a missing one. These names
// also serve to look up panel classes, so changing a text changes which class is searched for.
constexpr EnumEntry<PanelType> kPanelTypes[] = {
    {PanelType::None, "None"},
    {PanelType::GamePanel, "GamePanel"},
    {PanelType::CelebratePanel, "CelebratePanel"},
    {PanelType::SettingPanel, "SettingPanel"},
    {PanelType::LoadingPanel, "LoadingPanel"},
    {PanelType::TipPanel, "TipPanel"},
    {PanelType::MainPanel, "MainPanel"},
    {PanelType::SongPanel, "SongPanel"},
    {PanelType::DiePanel, "DiePanel"},
    {PanelType::SignPanel, "SignPanel"},
    {PanelType::ShopPanel, "ShopPanel"},
    {PanelType::WaitingPanel, "WaitingPanel"},
    {PanelType::PlayerPanel, "PlayerPanel"},
    {PanelType::GameSettingPanel, "GameSettingPanel"},
    {PanelType::DownLoadPanel, "DownLoadPanel"},
    {PanelType::GiftPanel, "GiftPanel"},
    {PanelType::AchievementPanel, "AchievementPanel"},
    {PanelType::PausePanel, "PausePanel"},
    {PanelType::LackPanel, "LackPanel"},
    {PanelType::LuckPanel, "LuckPanel"},
    {PanelType::CommonPanel, "CommonPanel"},
    {PanelType::RatePanel, "RatePanel"},
    {PanelType::RestorePanel, "RestorePanel"},
    {PanelType::PracticePanel, "PracticePanel"},
    {PanelType::CalibratePanel, "CalibratePanel"},
};
// Each row carries its own value, so row order need not follow the numbers: MainPanel (2100)
// stands after CalibratePanel (5000).
constexpr EnumEntry<PanelBtnType> kBtnTypes[] = {
    {PanelBtnType::None, "None"},
    {PanelBtnType::LoadingPanel, "LoadingPanel"},
    {PanelBtnType::SongPanel, "SongPanel"},
    {PanelBtnType::SongPanel_GoldBtn, "SongPanel_GoldBtn"},
    {PanelBtnType::GamePanel, "GamePanel"},
    {PanelBtnType::SettingPanel, "SettingPanel"},
    {PanelBtnType::TipPanel, "TipPanel"},
    {PanelBtnType::DiePanel, "DiePanel"},
    {PanelBtnType::ShopPanel, "ShopPanel"},
    {PanelBtnType::SignPanel, "SignPanel"},
    {PanelBtnType::WaitingPanel, "WaitingPanel"},
    {PanelBtnType::PlayerPanel, "PlayerPanel"},
    {PanelBtnType::CelebratePanel, "CelebratePanel"},
    {PanelBtnType::GameSettingPanel, "GameSettingPanel"},
    {PanelBtnType::DownLoadPanel, "DownLoadPanel"},
    {PanelBtnType::GiftPanel, "GiftPanel"},
    {PanelBtnType::AchievementPanel, "AchievementPanel"},
    {PanelBtnType::PausePanel, "PausePanel"},
    {PanelBtnType::LackPanel, "LackPanel"},
    {PanelBtnType::LuckPanel, "LuckPanel"},
    {PanelBtnType::CommonPanel, "CommonPanel"},
    {PanelBtnType::RatePanel, "RatePanel"},
    {PanelBtnType::RestorePanel, "RestorePanel"},
    {PanelBtnType::PracticePanel, "PracticePanel"},
    {PanelBtnType::CalibratePanel, "CalibratePanel"},
    {PanelBtnType::MainPanel, "MainPanel"},
};
// Names in the configuration asset are compared with these spellings, "SeondLayer" included.
constexpr EnumEntry<PanelLayer> kLayers[] = {
    {PanelLayer::FirstLayer, "FirstLayer"},
    {PanelLayer::SeondLayer, "SeondLayer"},
    {PanelLayer::ThirdLayer, "ThirdLayer"},
};
constexpr EnumEntry<PanelCloseType> kCloseTypes[] = {
    {PanelCloseType::Hide, "Hide"},
    {PanelCloseType::Destroy, "Destroy"},
};
}  // namespace

// The panel configuration's lookup puts this name in its log line when a screen has no record.
std::string EnumName(PanelType v) { return ui_detail::NameOf<PanelType>(kPanelTypes, v); }
std::string EnumName(PanelBtnType v) { return ui_detail::NameOf<PanelBtnType>(kBtnTypes, v); }
std::string EnumName(PanelLayer v) { return ui_detail::NameOf<PanelLayer>(kLayers, v); }
std::string EnumName(PanelCloseType v) { return ui_detail::NameOf<PanelCloseType>(kCloseTypes, v); }

// The type of out selects the overload, so a caller such as ReadEnum can be one template for
// several enums.
bool TryParseEnum(std::string_view t, PanelType& out) { return ui_detail::Parse<PanelType>(kPanelTypes, t, out); }
bool TryParseEnum(std::string_view t, PanelBtnType& out) { return ui_detail::Parse<PanelBtnType>(kBtnTypes, t, out); }
bool TryParseEnum(std::string_view t, PanelLayer& out) { return ui_detail::Parse<PanelLayer>(kLayers, t, out); }
bool TryParseEnum(std::string_view t, PanelCloseType& out) { return ui_detail::Parse<PanelCloseType>(kCloseTypes, t, out); }
