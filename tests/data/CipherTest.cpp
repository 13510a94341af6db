/*
 * Checks the DES encryption used for texts and table files. EncryptBytes and DecryptBytes take an
 * explicit key, while Encrypt and Decrypt take none and are tested on DataFixture. The text form
 * is Base64 around the encrypted bytes, and the byte form is the blocks themselves. Failures come
 * back as an empty optional with a message in error, not as exceptions.
 */
#include <gtest/gtest.h>

#include "data/Cipher.h"
#include "DataFixture.h"

using CipherWithSettingsTest = DataFixture;

TEST(Cipher, MatchesTheReferenceDesCbcVector) {
    // A round trip would still pass if both directions were wrong in the same way, so this
    // compares with a fixed result for a fixed key. The text is 12 bytes of UTF-8, padded to 16.
    Cipher::Key key{"abcdefgh", "01234567"};
    std::string text = "hello 世界";
    auto bytes = Cipher::EncryptBytes(key, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, nullptr);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(Cipher::ToBase64(*bytes), "iRI9H9CXSm008YeFH7C0vA==");
}

TEST_F(CipherWithSettingsTest, TextFormRoundTripsChineseAndEveryPaddingLength) {
    // Empty, seven and eight bytes sit around the eight-byte block: seven leaves one byte to fill,
    // and eight fills its block exactly.
    for (std::string text : {std::string(""), std::string("1234567"), std::string("12345678"),
                             std::string("钢琴块 — 第一首歌 ♪"), std::string(1000, 'z') + "终"}) {
        std::string error;
        auto enc = Cipher::Encrypt(text, &error);
        ASSERT_TRUE(enc) << error;
        EXPECT_EQ(enc->find_first_of("\r\n"), std::string::npos);
        EXPECT_EQ(enc->size() % 4, 0u);
        auto dec = Cipher::Decrypt(*enc, &error);
        ASSERT_TRUE(dec) << error;
        EXPECT_EQ(*dec, text);
    }
}

TEST_F(CipherWithSettingsTest, BytesFormRoundTrips) {
    Bytes plain;
    // Multiplying by 7 and keeping the low byte passes through all 256 values, so zero and high
    // bytes are covered. The 300 bytes are padded to 304.
    for (int i = 0; i < 300; ++i) plain.push_back(uint8_t(i * 7));
    auto enc = Cipher::Encrypt(std::span<const uint8_t>(plain));
    ASSERT_TRUE(enc);
    EXPECT_EQ(enc->size(), 304u);
    auto dec = Cipher::Decrypt(std::span<const uint8_t>(*enc));
    ASSERT_TRUE(dec);
    EXPECT_EQ(*dec, plain);
}

TEST_F(CipherWithSettingsTest, DamagedCiphertextIsRefused) {
    auto enc = Cipher::Encrypt(std::string_view("{\"totalGold\": 10}"));
    ASSERT_TRUE(enc);
    const std::string cases[] = {
        "",                              // no block at all
        "abc",                           // not Base64 (length)
        "ab!d",                          // not Base64 (letter)
        enc->substr(0, enc->size() - 4), // cut
        "AAAAAAAAAAA=",                  // 8 bytes, padding will not check out
        " " + *enc,                      // stray white space
        *enc + "\n",
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Cipher::Decrypt(c, &error)) << "'" << c << "'";
        EXPECT_FALSE(error.empty());
    }
    // Another key: the padding check fails (this pair is known to).
    Cipher::Key other{"Other_k8", "iv8chars"};
    auto bytes = Cipher::FromBase64(*enc);
    ASSERT_TRUE(bytes);
    EXPECT_FALSE(Cipher::DecryptBytes(other, *bytes, nullptr));
}

TEST(Cipher, KeysOfTheWrongLengthAreRefusedWithoutNamingThem) {
    std::string error;
    Cipher::Key shortKey{"secret7", "01234567"};
    EXPECT_FALSE(Cipher::EncryptBytes(shortKey, Bytes{1, 2, 3}, &error));
    // The message may end up in a log, so it must not contain the key text.
    EXPECT_EQ(error.find("secret7"), std::string::npos);
    EXPECT_FALSE(error.empty());
}
