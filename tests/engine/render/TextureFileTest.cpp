#include <gtest/gtest.h>

#include <fstream>

#include "engine/FileUtil.h"
#include "engine/Log.h"
#include "engine/Texture.h"
#include "engine/render/RenderTestUtil.h"

using namespace engine;

// PNG files in and out through SDL_image; bad files and failed writes lose nothing.
TEST(TextureFile, SavesLoadsAndRefusesBadFiles) {
    auto dir = rendertest::TempDir("texture");
    auto tex = std::make_shared<Texture>(3, 2);
    tex->SetPixel(0, 0, {1, 0, 0, 1});
    tex->SetPixel(2, 1, {0, 0, 1, 0.5f});
    const std::string png = (dir / "t.png").string();
    ASSERT_TRUE(tex->SavePNG(png));
    auto back = Texture::LoadFile(png);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->width(), 3);
    EXPECT_EQ(back->height(), 2);
    EXPECT_EQ(back->pixels(), tex->pixels());
    EXPECT_NE(back->id(), tex->id());

    LogCapture log;
    const std::string bad = (dir / "bad.png").string();
    std::ofstream(bad) << "\x89PNG\r\n\x1a\n not really";
    EXPECT_EQ(Texture::LoadFile(bad), nullptr);
    EXPECT_EQ(Texture::LoadFile((dir / "missing.png").string()), nullptr);
    EXPECT_EQ(log.Count(LogType::Error), 2) << log.Dump();

    // A write that cannot finish leaves the old file as it was (and no link planted beside it
    // is followed).
    std::filesystem::create_symlink(dir / "victim", dir / "t.png.tmp");
    engine::FailWritesForTests(png);   // the disk is full
    Texture other(5, 5);
    EXPECT_FALSE(other.SavePNG(png));
    engine::FailWritesForTests("");
    EXPECT_FALSE(std::filesystem::exists(dir / "victim"));
    auto still = Texture::LoadFile(png);
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->pixels(), tex->pixels());
    std::filesystem::remove_all(dir);
}

TEST(TextureFile, CopiesAreNewTexturesAndDeathIsVisible) {
    uint64_t id;
    {
        Texture a(2, 2);
        Texture b(a);
        id = a.id();
        EXPECT_NE(b.id(), id);
        EXPECT_TRUE(Texture::IsAlive(id));
        EXPECT_TRUE(Texture::IsAlive(b.id()));
        uint32_t v = a.version();
        a = b;
        EXPECT_EQ(a.id(), id);
        EXPECT_NE(a.version(), v);
    }
    EXPECT_FALSE(Texture::IsAlive(id));
}
