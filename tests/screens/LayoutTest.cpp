// Every screen laid out at the phone sizes the game meets: each label fits its box (at the size
// its fitter chose), buttons do not lie over one another, and what a button holds (its label, its
// price, its coin) neither overlaps nor runs into the button's rounded ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "core/MessageManager.h"
#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/render/DrawList.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "services/ConfigData.h"
#include "support/TestHost.h"
#include "ui/BaseLogic.h"
#include "ui/BasePanel.h"
#include "ui/TextFit.h"
#include "ui/UIPanelManager.h"

using namespace engine;

namespace {
struct Box {
    float x0, y0, x1, y1;   // world units
    float w() const { return x1 - x0; }
    float h() const { return y1 - y0; }
};
float gSlack = 0;                  // world units of rounding: one canvas unit
constexpr float kSlackCanvas = 1;
// Canvas units between a button's text and its left or right end: a pill's round ends take a
// quarter of its height.
float EndMargin(float w, float h) { return w >= 1.5f * h ? std::max(10.f, h / 4) : 10.f; }
constexpr float kSheetInset = 8;   // canvas units a button keeps inside the card or sheet it sits on

Box WorldBox(const RectTransform& rt) {
    auto c = rt.GetWorldCorners();
    Box b{c[0].x, c[0].y, c[0].x, c[0].y};
    for (auto& p : c) {
        b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    }
    return b;
}
bool Overlap(const Box& a, const Box& b) {
    return a.x0 < b.x1 - gSlack && b.x0 < a.x1 - gSlack && a.y0 < b.y1 - gSlack && b.y0 < a.y1 - gSlack;
}
std::string PathOf(const SceneObject* o, const SceneObject* root) {
    std::string p = o->name();
    for (const SceneObject* q = o->parent(); q && q != root; q = q->parent()) p = q->name() + "/" + p;
    return p;
}
bool IsUnder(const SceneObject* o, const SceneObject* ancestor) {
    for (const SceneObject* q = o; q; q = q->parent())
        if (q == ancestor) return true;
    return false;
}

// The letters of a label in world units: its measured line at the fitted size, placed in its box
// as its alignment places it; one em tall.
Box InkBox(Text& t, float unitsPerCanvas) {
    Box box = WorldBox(*t.transform());
    float size = t.FittedFontSize();
    Rect r = t.transform()->rect();
    Vector2 need = Engine::renderer()->MeasureText(t.text, size, t.bold, t.wrap ? r.width : 0);
    float w = need.x * unitsPerCanvas;
    float h = (need.y <= size * 1.6f ? size : need.y) * unitsPerCanvas;
    int a = int(t.alignment);   // TextAnchor: rows of three, upper first, then left, centre, right
    int col = a % 3, row = a / 3;
    float x0 = col == 0 ? box.x0 : col == 1 ? (box.x0 + box.x1 - w) / 2 : box.x1 - w;
    float y1 = row == 0 ? box.y1 : row == 1 ? (box.y0 + box.y1 + h) / 2 : box.y0 + h;
    return {x0, y1 - h, x0 + w, y1};
}

struct Screen {
    const char* name;
    std::vector<PanelType> open;   // the last one is checked
};

class LayoutTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(LayoutTest, LabelsFitAndButtonsKeepApart) {
    auto [width, height] = GetParam();
    TestHost::Options o;
    o.width = width;
    o.height = height;
    const Screen screens[] = {
        {"top bar", {PanelType::CommonPanel}},
        {"home", {PanelType::MainPanel}},
        {"song list", {PanelType::SongPanel}},
        {"shop", {PanelType::ShopPanel}},
        {"settings", {PanelType::SettingPanel}},
        {"sign-in", {PanelType::SignPanel}},
        {"wheel", {PanelType::LuckPanel}},
        {"shortage offer", {PanelType::LackPanel}},
        {"rating", {PanelType::RatePanel}},
        {"results", {PanelType::CelebratePanel}},
        {"revive", {PanelType::DiePanel}},
        {"HUD", {PanelType::GamePanel}},
        {"in-run settings", {PanelType::GameSettingPanel}},
        {"download", {PanelType::DownLoadPanel}},
        {"waiting", {PanelType::WaitingPanel}},
        {"loading", {PanelType::LoadingPanel}},
    };
    std::ostringstream faults;
    for (const Screen& s : screens) {
        TestHost host(o);
        // The tables come from a worker: frames and a little time.
        for (int i = 0; i < 5000 && !ConfigData::Instance().Loaded(); ++i) {
            host.Step(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(ConfigData::Instance().Loaded()) << s.name;
        auto& ui = UIPanelManager::Instance();
        for (PanelType t : s.open) ui.OpenPanel(t);
        host.Step(90);   // pop-ins and slides come to rest
        BaseLogic* logic = ui.GetLogic(s.open.back());
        ASSERT_TRUE(logic && logic->uiPanel) << s.name;
        SceneObject* root = logic->uiPanel->panelObj.Get();
        ASSERT_NE(root, nullptr) << s.name;
        const float unitsPerCanvas = WorldBox(*root->transform()).w() / root->transform()->rect().width;
        gSlack = kSlackCanvas * unitsPerCanvas;
        auto where = [&](const SceneObject* obj) { return std::string(s.name) + ": " + PathOf(obj, root); };

        std::vector<Text*> texts;
        std::vector<Button*> buttons;
        root->GetComponentsInChildren<Text>(texts, false);
        root->GetComponentsInChildren<Button>(buttons, false);

        for (Text* t : texts) {
            if (t->text.empty() || !t->enabled() || t->color.a <= 0) continue;
            Box box = WorldBox(*t->transform());
            Box ink = InkBox(*t, unitsPerCanvas);
            if (ink.w() > box.w() + gSlack || ink.h() > box.h() + gSlack)
                faults << where(t->gameObject()) << " \"" << t->text << "\" needs " << ink.w() / unitsPerCanvas << "x"
                       << ink.h() / unitsPerCanvas << " in " << box.w() / unitsPerCanvas << "x" << box.h() / unitsPerCanvas << "\n";
        }
        for (size_t i = 0; i < buttons.size(); ++i) {
            SceneObject* a = buttons[i]->gameObject();
            if (!buttons[i]->enabled()) continue;
            Box ab = WorldBox(*a->transform());
            for (size_t j = i + 1; j < buttons.size(); ++j) {
                SceneObject* b = buttons[j]->gameObject();
                if (!buttons[j]->enabled() || IsUnder(a, b) || IsUnder(b, a)) continue;
                if (Overlap(ab, WorldBox(*b->transform()))) faults << where(a) << " lies over " << PathOf(b, root) << "\n";
            }
            // On a card or sheet (the nearest sliced picture below it): inside its rim.
            for (SceneObject* q = a->parent(); q && q != root->parent(); q = q->parent()) {
                Image* sheet = q->GetComponent<Image>();
                if (!sheet || sheet->type != Image::Type::Sliced || !sheet->enabled()) continue;
                Box sb = WorldBox(*q->transform());
                float inset = kSheetInset * unitsPerCanvas;
                if (ab.x0 < sb.x0 + inset - gSlack || ab.x1 > sb.x1 - inset + gSlack || ab.y0 < sb.y0 + inset - gSlack ||
                    ab.y1 > sb.y1 - inset + gSlack)
                    faults << where(a) << " crosses the rim of " << PathOf(q, root) << "\n";
                break;
            }
            // Inside the button: labels clear of its ends and of its pictures.
            std::vector<Text*> labels;
            std::vector<Image*> pictures;
            a->GetComponentsInChildren<Text>(labels, false);
            a->GetComponentsInChildren<Image>(pictures, false);
            for (Text* t : labels) {
                if (t->text.empty() || !t->enabled()) continue;
                Box ink = InkBox(*t, unitsPerCanvas);
                // A caption under or over the button has no ends to run into.
                float mid = (ink.y0 + ink.y1) / 2;
                bool within = mid > ab.y0 && mid < ab.y1;
                float margin = EndMargin(ab.w() / unitsPerCanvas, ab.h() / unitsPerCanvas) * unitsPerCanvas;
                if (within && (ink.x0 < ab.x0 + margin - gSlack || ink.x1 > ab.x1 - margin + gSlack))
                    faults << where(t->gameObject()) << " \"" << t->text << "\" runs into the end of its button\n";
                for (Image* img : pictures) {
                    if (img->gameObject() == a || !img->enabled() || IsUnder(t->gameObject(), img->gameObject())) continue;
                    Box ib = WorldBox(*img->transform());
                    // A highlight or dimmer over the whole button is meant to lie over its label.
                    if (ib.x0 <= ab.x0 + gSlack && ib.x1 >= ab.x1 - gSlack && ib.y0 <= ab.y0 + gSlack && ib.y1 >= ab.y1 - gSlack) continue;
                    if (Overlap(ink, ib))
                        faults << where(t->gameObject()) << " \"" << t->text << "\" lies over " << PathOf(img->gameObject(), root)
                               << "\n";
                }
            }
        }
    }
    EXPECT_EQ(faults.str(), "") << width << "x" << height;
}

INSTANTIATE_TEST_SUITE_P(PhoneSizes, LayoutTest,
                         ::testing::Values(std::pair{720, 1280}, std::pair{1080, 1920}, std::pair{1080, 2340}, std::pair{390, 844}),
                         [](const auto& info) { return std::to_string(info.param.first) + "x" + std::to_string(info.param.second); });
}  // namespace
