// The built art: every sprite the game's code and templates ask for is in its atlas, and every
// scene has its three backgrounds. Templates are scanned, so new screens are covered as they land;
// names the code builds at run time come from the tables and the list below.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/ContentBuilder.h"
#include "engine/Application.h"
#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/SpriteAtlas.h"
#include "engine/Texture.h"

namespace fs = std::filesystem;

namespace {
// Requests are gathered from the source tree, but atlases and pictures load from the built assets,
// so a sprite added to a template passes only after the assets are built again.
const std::string kSource = VELMORA_SOURCE_DIR;
const std::string kBuiltAssets = std::string(VELMORA_BUILD_DIR) + "/assets";

// Sprites the code asks for by names it puts together or passes around (the literal
// LoadSprite("Atlas", "Name") calls in src/ are found by the scan).
const std::multimap<std::string, std::string> kNamedInCode = {
    {"GamePanel", "G002_Heart_001a"}, {"GamePanel", "G002_Heart_001b"},
    {"GamePanel", "G002_Star_001a"},  {"GamePanel", "G002_Star_001b"},
    {"GamePanel", "G005_Star_001a"},  {"GamePanel", "G005_Star_001b"},
    {"GamePanel", "G_Start_BgStar001"}, {"GamePanel", "G_Start_BgStar002"},
    {"GamePanel", "Perfect"}, {"GamePanel", "Great"}, {"GamePanel", "Cool"}, {"GamePanel", "Miss"},
    {"Main", "M_Btn_003a"}, {"Main", "M_Btn_003b"},
    {"SongPanel", "M_Heart_001a"}, {"SongPanel", "M_Heart_001b"},
    {"ShopPanel", "MT009_Bg_002a"}, {"ShopPanel", "MT009_Bg_002b"},
    {"ShopPanel", "MT009_Right_001a"}, {"ShopPanel", "MT009_Lock_001a"},
    {"SettingPanel", "MT010_Btn_002a"}, {"SettingPanel", "MT010_Btn_002b"},
};

// For a plain picture the atlas stays empty and sprite holds the whole resource path. The from
// text only tells a failure message who asked.
struct Request {
    std::string atlas, sprite, from;
};

// Forward slashes on every platform keep the failure messages the same everywhere.
std::string Relative(const fs::path& p) { return fs::relative(p, kSource).generic_string(); }

// Every "Atlas/Name#sprite" text in a template, and every plain picture path under "sprite" or
// "texture".
void ScanTemplate(const nlohmann::json& j, const std::string& from, std::vector<Request>& atlasRefs,
                  std::vector<Request>& pictures, const std::string& key = "") {
    // The walk carries the nearest object key down. Array elements inherit the key of their array,
    // so both texts in "sprite": ["a", "b"] count as pictures, while a nested object replaces the
    // key with its own.
    if (j.is_object()) {
        for (auto& [k, v] : j.items()) ScanTemplate(v, from, atlasRefs, pictures, k);
    } else if (j.is_array()) {
        for (auto& v : j) ScanTemplate(v, from, atlasRefs, pictures, key);
    } else if (j.is_string()) {
        const std::string s = j.get<std::string>();
        size_t hash = s.find('#');
        // "Atlas/" is six characters long. In "Atlas/Main#M_Btn_003a" the hash is at 10, so
        // substr(6, 4) gives "Main" and substr(11) gives "M_Btn_003a". This form counts under any
        // key; a text without the hash falls through and counts as a picture only under the two
        // picture keys.
        if (s.rfind("Atlas/", 0) == 0 && hash != std::string::npos)
            atlasRefs.push_back({s.substr(6, hash - 6), s.substr(hash + 1), from});
        else if ((key == "sprite" || key == "texture") && !s.empty())
            pictures.push_back({"", s, from});
    }
}

class ArtTest : public ::testing::Test {
protected:
    // The assets folder has to be set before the first atlas or texture load, because the tests
    // name resources by paths relative to it.
    void SetUp() override {
        engine::AppConfig config;
        config.assetsDir = kBuiltAssets;
        config.persistentDir = ::testing::TempDir();
        engine::Application::Configure(config);
    }

    // The atlas as the game loads it, once.
    const engine::SpriteAtlas* Atlas(const std::string& name) {
        // A failed load is cached as null as well, so a missing atlas is tried once per test while
        // each request for it still reports its own failure. The raw pointer stays good as long as
        // the fixture, whose map owns the atlas.
        auto it = atlases_.find(name);
        if (it == atlases_.end()) it = atlases_.emplace(name, engine::SpriteAtlas::Load("Atlas/" + name)).first;
        return it->second.get();
    }
    // Uses only non-fatal checks, so one run lists all the missing sprites instead of stopping at
    // the first.
    void ExpectSprite(const Request& r) {
        const engine::SpriteAtlas* atlas = Atlas(r.atlas);
        if (!atlas) {
            ADD_FAILURE() << "no atlas \"" << r.atlas << "\" (asked for by " << r.from << ")";
            return;
        }
        auto sprite = atlas->GetSprite(r.sprite);
        EXPECT_TRUE(sprite) << "\"" << r.sprite << "\" is not in the atlas " << r.atlas << " (asked for by " << r.from << ")";
        // EXPECT_TRUE does not leave the function, and the lines below read through the pointer.
        if (!sprite) return;
        const auto& rc = sprite->rect;
        // A sprite may touch the edge of its sheet: on a sheet 1024 wide, x 1000 with width 24
        // passes and width 25 fails.
        EXPECT_TRUE(rc.width > 0 && rc.height > 0 && rc.x >= 0 && rc.y >= 0 &&
                    rc.x + rc.width <= atlas->texture()->width() && rc.y + rc.height <= atlas->texture()->height())
            << r.atlas << "#" << r.sprite << " lies outside its sheet";
        // Nine-slice borders (left, bottom, right, top) fit inside the sprite.
        EXPECT_TRUE(sprite->border[0] + sprite->border[2] <= rc.width && sprite->border[1] + sprite->border[3] <= rc.height)
            << r.atlas << "#" << r.sprite << ": its borders are wider than the sprite";
    }

    // Keyed by the bare atlas name, without the "Atlas/" prefix that Atlas() adds for loading.
    std::map<std::string, std::shared_ptr<engine::SpriteAtlas>> atlases_;
};
}  // namespace

// Works in two passes: the requests of all templates are collected first, then checked, so a
// template that cannot be parsed ends the test before any sprite is looked up.
TEST_F(ArtTest, EverySpriteTheTemplatesNameIsInItsAtlas) {
    std::vector<Request> atlasRefs, pictures;
    int files = 0;
    for (auto& e : fs::recursive_directory_iterator(kSource + "/assets/Resources")) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        auto text = engine::ReadFile(e.path().string());
        ASSERT_TRUE(text) << e.path();
        // With exceptions turned off, bad JSON comes back as a discarded value, which lets the
        // next line name the file.
        auto doc = nlohmann::json::parse(*text, nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << e.path() << " is not JSON";
        ScanTemplate(doc, Relative(e.path()), atlasRefs, pictures);
        ++files;
    }
    // Without these two checks a moved or empty folder would leave nothing to test and the test
    // would pass.
    EXPECT_GT(files, 0);
    EXPECT_FALSE(atlasRefs.empty());
    for (auto& r : atlasRefs) ExpectSprite(r);
    for (auto& p : pictures)
        EXPECT_TRUE(engine::Resources::LoadTexture(p.sprite)) << "no picture \"" << p.sprite << "\" (asked for by " << p.from << ")";
}

TEST_F(ArtTest, EverySpriteTheCodeNamesIsInItsAtlas) {
    std::vector<Request> wanted;
    for (auto& [atlas, sprite] : kNamedInCode) wanted.push_back({atlas, sprite, "the game's code"});

    // Literal requests in the sources: LoadSprite("Atlas", "Name") and "Atlas/Name#sprite".
    const std::regex call(R"re(LoadSprite\(\s*"([^"]+)"\s*,\s*"([^"]+)"\s*\))re");
    // Matches only when the quote stands directly before Atlas/ and the whole name is one literal;
    // names joined at run time have to come from kNamedInCode or the tables.
    const std::regex ref(R"re("Atlas/([A-Za-z0-9_]+)#([^"]+)")re");
    for (auto& e : fs::recursive_directory_iterator(kSource + "/src")) {
        auto ext = e.path().extension();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        // Comment lines only show examples.
        std::string text, line;
        std::istringstream in(engine::ReadFile(e.path().string()).value_or(""));
        while (std::getline(in, line)) {
            size_t first = line.find_first_not_of(" \t");
            // A blank line is kept and must be tested first, since compare() throws when its start
            // is npos. Only lines that begin with // are dropped; a comment after code is still
            // scanned. Joining the lines again lets the \s* in the pattern match a call split over
            // two lines.
            if (first == std::string::npos || line.compare(first, 2, "//") != 0) text += line + "\n";
        }
        // Both patterns put the atlas in group 1 and the sprite in group 2, so one loop serves
        // them.
        for (const std::regex* re : {&call, &ref})
            for (std::sregex_iterator m(text.begin(), text.end(), *re), end; m != end; ++m)
                wanted.push_back({(*m)[1], (*m)[2], Relative(e.path())});
    }

    // Names the tables give: tile skins per scene, difficulty badges, shop icons and previews,
    // song icons.
    std::vector<std::string> errors;
    auto scenes = content::ReadTableSource<SceneConfigure>(kSource + "/content/tables/scene.csv", &errors);
    auto songs = content::ReadTableSource<SongConfigure>(kSource + "/content/tables/song.csv", &errors);
    ASSERT_TRUE(scenes && songs) << ::testing::PrintToString(errors);
    for (const auto& [id, s] : *scenes) {
        std::string from = "scene " + std::to_string(id);
        // The id is appended to a fixed "00": scene 1 asks for Block_001a, Block_001_Line,
        // Block_001_Point and Block_001_Finger.
        std::string tile = "Block_00" + std::to_string(id);
        for (const char* part : {"a", "_Line", "_Point", "_Finger"}) wanted.push_back({"Block", tile + part, from});
        wanted.push_back({"Scene", s.sceneIcon, from});
        wanted.push_back({"SceneShow", s.sceneShow, from});
    }
    for (const auto& [id, s] : *songs) {
        std::string from = "song " + std::to_string(id);
        // The level column is itself a sprite name, so a new difficulty in the table needs a badge
        // of that name in SongPanel.
        wanted.push_back({"SongPanel", s.level, from});
        wanted.push_back({"SongPanel", s.icon, from});
    }
    for (auto& r : wanted) ExpectSprite(r);
}

TEST_F(ArtTest, EverySceneHasThreeBackgroundsEachBrighterThanTheLast) {
    std::vector<std::string> errors;
    auto scenes = content::ReadTableSource<SceneConfigure>(kSource + "/content/tables/scene.csv", &errors);
    ASSERT_TRUE(scenes) << ::testing::PrintToString(errors);
    ASSERT_FALSE(scenes->empty());
    for (const auto& [id, s] : *scenes) {
        // Starts below any possible mean, so the first stage always passes the comparison. It is
        // reset for each scene: brightness is compared within a scene, never between scenes.
        double last = -1;
        for (int stage = 1; stage <= 3; ++stage) {
            // Scene 1 at stage 2 gives "Scenes/Scene_0012".
            std::string path = "Scenes/Scene_00" + std::to_string(id) + std::to_string(stage);
            auto tex = engine::Resources::LoadTexture(path);
            ASSERT_TRUE(tex) << "no background " << path;
            EXPECT_EQ(tex->width(), 1080) << path;
            EXPECT_EQ(tex->height(), 1920) << path;
            // Mean light over a coarse grid: a later stage rewards the stars with a brighter sky.
            double sum = 0;
            // A step of 16 on a 1080 by 1920 picture takes 68 columns and 120 rows, 8160 samples
            // in place of two million.
            int n = 0;
            for (int y = 0; y < tex->height(); y += 16)
                for (int x = 0; x < tex->width(); x += 16) {
                    auto c = tex->GetPixel(x, y);
                    // The weights are the usual luminance shares of red, green and blue. They add
                    // up to 1, so the mean stays on the same 0 to 1 scale as the channels.
                    sum += 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
                    ++n;
                }
            double mean = sum / n;
            // The comparison is strict: the same picture used for two stages fails.
            EXPECT_GT(mean, last) << path << " is not brighter than the stage before";
            EXPECT_LT(mean, 0.45) << path << " is too bright to play over";
            last = mean;
        }
    }
}
