// The atlas packer: packs the PNG pictures of one atlas into "<out>/<name>.png" and its sprite
// table "<out>/<name>.json" ({"sprites": [{"name", "x", "y", "w", "h", "border", "pivot"}]}, pixel
// rectangles with y from the top), as the engine's SpriteAtlas reads them. Sprite names are the
// file names without ".png". An optional sprite settings file gives nine-slice borders and pivots:
//   {"tip_box": {"border": [64, 0, 64, 0]}, "note": {"pivot": [0.5, 0.2]}}
// Each sprite is surrounded by a copy of its edge pixels, so filtering never reads a neighbour.
// Writes nothing when any input is missing or damaged.
//
//   velmora_atlaspacker --name Common --out build/assets/Resources/Atlas [--settings sprites.json] a.png b.png
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/FileUtil.h"
#include "engine/Texture.h"

using engine::Texture;

namespace {
constexpr int kExtrude = 2;   // copied edge pixels around each sprite
constexpr int kGap = 2;       // transparent pixels between the extruded sprites
constexpr int kMaxSize = 4096;

struct Item {
    std::string name;
    std::shared_ptr<Texture> tex;
    int x = 0, y = 0;   // top-left of the sprite itself, in the atlas
};

int Fail(const std::string& what) {
    std::fprintf(stderr, "velmora_atlaspacker: %s\n", what.c_str());
    return 1;
}

// Shelf packing into a square-ish power-of-two sheet, tallest first. False if it does not fit.
bool Pack(std::vector<Item>& items, int width, int& height) {
    const int cell = kExtrude * 2 + kGap;
    int x = 0, y = 0, shelf = 0;
    for (auto& it : items) {
        int w = it.tex->width() + cell, h = it.tex->height() + cell;
        if (w > width) return false;
        if (x + w > width) {
            x = 0;
            y += shelf;
            shelf = 0;
        }
        it.x = x + kExtrude + kGap / 2;
        it.y = y + kExtrude + kGap / 2;
        x += w;
        shelf = std::max(shelf, h);
    }
    height = y + shelf;
    return true;
}

int NextPow2(int v) {
    int p = 1;
    while (p < v) p <<= 1;
    return p;
}
}  // namespace

int main(int argc, char** argv) {
    std::string name, out, settingsFile;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        if (a == "--name") {
            if (!value(name)) return Fail("--name needs the atlas name");
        } else if (a == "--out") {
            if (!value(out)) return Fail("--out needs a folder");
        } else if (a == "--settings") {
            if (!value(settingsFile)) return Fail("--settings needs a file");
        } else if (!a.empty() && a[0] == '-') {
            return Fail("unknown option \"" + a + "\"");
        } else {
            inputs.push_back(a);
        }
    }
    if (name.empty() || out.empty() || inputs.empty())
        return Fail("usage: velmora_atlaspacker --name NAME --out DIR [--settings FILE] PICTURE.png...");
    if (name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return Fail("the atlas name must be a plain name: " + name);

    nlohmann::json settings = nlohmann::json::object();
    if (!settingsFile.empty()) {
        auto text = engine::ReadFile(settingsFile);
        if (!text) return Fail("cannot read " + settingsFile);
        settings = nlohmann::json::parse(*text, nullptr, false);
        if (settings.is_discarded() || !settings.is_object()) return Fail(settingsFile + " is not a JSON object");
    }

    std::vector<Item> items;
    std::map<std::string, std::string> seen;
    for (auto& file : inputs) {
        Item it;
        it.name = std::filesystem::path(file).stem().string();
        if (seen.count(it.name)) return Fail("two pictures are named " + it.name + ": " + seen[it.name] + ", " + file);
        seen[it.name] = file;
        it.tex = Texture::LoadFile(file);
        if (!it.tex || it.tex->width() <= 0 || it.tex->height() <= 0) return Fail("cannot read the picture " + file);
        items.push_back(std::move(it));
    }
    for (auto& [key, v] : settings.items())
        if (!seen.count(key)) return Fail(settingsFile + " names a sprite that has no picture: " + key);
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.tex->height() != b.tex->height() ? a.tex->height() > b.tex->height() : a.name < b.name;
    });

    int width = 64, height = 0;
    while (!Pack(items, width, height) || NextPow2(height) > width * 2) {
        width *= 2;
        if (width > kMaxSize) return Fail("the pictures do not fit into " + std::to_string(kMaxSize) + " pixels");
    }
    height = NextPow2(height);
    if (height > kMaxSize) return Fail("the pictures do not fit into " + std::to_string(kMaxSize) + " pixels");

    std::vector<uint8_t> sheet(size_t(width) * size_t(height) * 4, 0);
    nlohmann::ordered_json table;
    table["sprites"] = nlohmann::ordered_json::array();
    for (auto& it : items) {
        const Texture& t = *it.tex;
        const auto& src = t.pixels();
        for (int y = -kExtrude; y < t.height() + kExtrude; ++y)
            for (int x = -kExtrude; x < t.width() + kExtrude; ++x) {
                int sx = std::clamp(x, 0, t.width() - 1), sy = std::clamp(y, 0, t.height() - 1);
                const uint8_t* from = &src[(size_t(sy) * size_t(t.width()) + size_t(sx)) * 4];
                uint8_t* to = &sheet[(size_t(it.y + y) * size_t(width) + size_t(it.x + x)) * 4];
                std::copy(from, from + 4, to);
            }
        nlohmann::ordered_json s;
        s["name"] = it.name;
        s["x"] = it.x;
        s["y"] = it.y;
        s["w"] = t.width();
        s["h"] = t.height();
        if (settings.contains(it.name)) {
            const auto& cfg = settings[it.name];
            try {
                if (cfg.contains("border")) {
                    auto b = cfg["border"].get<std::vector<float>>();
                    if (b.size() != 4) return Fail(it.name + ": \"border\" must be [left, bottom, right, top]");
                    s["border"] = b;
                }
                if (cfg.contains("pivot")) {
                    auto p = cfg["pivot"].get<std::vector<float>>();
                    if (p.size() != 2) return Fail(it.name + ": \"pivot\" must be [x, y]");
                    s["pivot"] = p;
                }
            } catch (const nlohmann::json::exception&) {
                return Fail(it.name + ": \"border\" and \"pivot\" must be lists of numbers");
            }
        }
        table["sprites"].push_back(std::move(s));
    }

    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    std::string base = out + "/" + name;
    // The table goes last and atomically: an atlas is only complete with both files.
    auto picture = Texture::FromRGBA(width, height, std::move(sheet));
    if (!picture || !picture->SavePNG(base + ".png")) return Fail("cannot write " + base + ".png");
    std::string error;
    if (!engine::AtomicWriteFile(base + ".json", table.dump(1) + "\n", &error, false))
        return Fail("cannot write " + base + ".json: " + error);
    std::printf("atlas %s: %zu sprites on %dx%d\n", name.c_str(), items.size(), width, height);
    return 0;
}
