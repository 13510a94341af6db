/*
 * Checks the binary form of table rows, from single fields up to encrypted files. Each row type
 * lists its members in Fields, and ByteSerialize walks that list to write or read the members one
 * after another with no names or type tags in the data, so order and width are the whole format. A
 * table is a two-byte row count followed by a key and a record for each row. Table files add a
 * Cipher layer on top, and the tests using it run on DataFixture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "data/BlockColor.h"
#include "data/ByteSerialize.h"
#include "data/SceneConfigure.h"
#include "data/SongConfig.h"
#include "data/SongConfigure.h"
#include "data/SongData.h"
#include "data/UserData.h"
#include "DataFixture.h"

using TableFileTest = DataFixture;

namespace {
// Every stored kind, and two kinds that take no bytes.
struct AllKinds {
    int32_t i = 0;
    std::string s;
    bool b = false;
    float f = 0;
    double d = 0;
    int16_t h = 0;
    uint8_t u = 0;
    // The default is not zero, so the test can tell a member that was left alone from one that was
    // read or cleared as zero.
    int64_t skippedLong = 77;
    std::optional<std::vector<int16_t>> skippedShorts;
    std::optional<std::vector<int32_t>> ia;
    std::optional<std::vector<float>> fa;
    std::optional<std::vector<double>> da;
    std::optional<std::vector<std::string>> sa;
    std::optional<std::vector<uint8_t>> ua;
    std::optional<std::vector<bool>> ba;

    // The order of this tuple is the order of the bytes, so moving an entry changes the format.
    // The key is marked by PrimeKey but is written like an ordinary field.
    static constexpr auto Fields() {
        using A = AllKinds;
        return std::make_tuple(PrimeKey("i", &A::i), Field("s", &A::s), Field("b", &A::b), Field("f", &A::f),
                               Field("d", &A::d), Field("h", &A::h), Field("u", &A::u),
                               Field("skippedLong", &A::skippedLong), Field("skippedShorts", &A::skippedShorts),
                               Field("ia", &A::ia), Field("fa", &A::fa), Field("da", &A::da), Field("sa", &A::sa),
                               Field("ua", &A::ua), Field("ba", &A::ba));
    }
};

struct NamedRow {
    std::string name;
    int32_t value = 0;
    static constexpr auto Fields() {
        return std::make_tuple(PrimeKey("name", &NamedRow::name), Field("value", &NamedRow::value));
    }
};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The parameter type picks the encoder: four bytes for I, two for S, and a two-byte length
// followed by the text for T. Rows built from these need the matching helper for each field,
// because a wrong width shifts everything after it.
Bytes I(int32_t v) { return BytesConverter::GetBytes(v); }
Bytes S(int16_t v) { return BytesConverter::GetBytes(v); }
Bytes T(const std::string& v) { return BytesConverter::GetBytes(v); }

// The field list must walk the members in declaration order.
template <class R>
void ExpectDeclarationOrder(const char* name) {
    // Members lie at rising addresses in declaration order, so comparing the address of each
    // listed member with the one before it finds a swapped entry. The comparison is strict, so a
    // member listed twice in a row fails too.
    R r{};
    const char* last = nullptr;
    ForEachField<R>([&](const auto& f) {
        const char* at = reinterpret_cast<const char*>(&(r.*(f.member)));
        if (last) {
            EXPECT_LT(last, at) << name << "." << f.name << " is listed out of order";
        }
        last = at;
    });
}
}  // namespace

// A new row type has to be added here by hand to be covered.
TEST(ByteSerialize, FieldListsFollowDeclarationOrder) {
    ExpectDeclarationOrder<SongConfigure>("SongConfigure");
    ExpectDeclarationOrder<SceneConfigure>("SceneConfigure");
    ExpectDeclarationOrder<BlockColor>("BlockColor");
    ExpectDeclarationOrder<SongConfig>("SongConfig");
    ExpectDeclarationOrder<SongData>("SongData");
    ExpectDeclarationOrder<UserData>("UserData");
}

TEST(ByteSerialize, EveryStoredKindRoundTripsAndOtherKindsTakeNoBytes) {
    AllKinds a;
    a.i = -5;
    // Two characters but six UTF-8 bytes; the length prefix counts bytes.
    a.s = "音符";
    a.b = true;
    a.f = 0.1f;
    a.d = -1e-300;
    a.h = -300;
    a.u = 200;
    // Both skipped members get values that differ from their defaults, so finding the defaults
    // again after reading proves that nothing was stored for them.
    a.skippedLong = 123456789012345;
    a.skippedShorts = std::vector<int16_t>{1, 2};
    a.ia = std::vector<int32_t>{3};
    a.fa = std::vector<float>{1.5f, 2.5f};
    a.da = std::vector<double>{0.5};
    a.sa = std::vector<std::string>{"x", ""};
    a.ua = std::vector<uint8_t>{7};
    a.ba = std::vector<bool>{false, true};
    Bytes bytes = ByteSerialize::SerializeObject(a);
    // 4 + (2+6) + 2 + 4 + 8 + 2 + 1 + ia 6 + fa 10 + da 10 + sa (2+3+2) + ua 3 + ba 6
    EXPECT_EQ(bytes.size(), 71u);
    BytesConverter r(bytes);
    AllKinds b = ByteSerialize::DeserializationBytes<AllKinds>(r);
    // Nothing may be left over: a field that wrote more bytes than it reads would show here even
    // if the values happened to match.
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_EQ(b.i, -5);
    EXPECT_EQ(b.s, "音符");
    EXPECT_TRUE(b.b);
    EXPECT_EQ(b.f, 0.1f);
    EXPECT_EQ(b.d, -1e-300);
    EXPECT_EQ(b.h, -300);
    EXPECT_EQ(b.u, 200);
    EXPECT_EQ(b.skippedLong, 77);              // the default, nothing read
    EXPECT_FALSE(b.skippedShorts.has_value());
    EXPECT_EQ(b.ia, a.ia);
    EXPECT_EQ(b.fa, a.fa);
    EXPECT_EQ(b.da, a.da);
    EXPECT_EQ(b.sa, a.sa);
    EXPECT_EQ(b.ua, a.ua);
    EXPECT_EQ(b.ba, a.ba);

    // Absent arrays are written as count 0 and come back absent.
    AllKinds empty;
    Bytes again = ByteSerialize::SerializeObject(empty);
    BytesConverter r3(again);
    AllKinds c = ByteSerialize::DeserializationBytes<AllKinds>(r3);
    EXPECT_FALSE(c.ia.has_value());
    EXPECT_FALSE(c.sa.has_value());
}

TEST_F(TableFileTest, TileColourTableIsNineteenBytesAfterDecryption) {
    TableOf<BlockColor> table;
    table.InsertOrAssign(1, BlockColor{{}, 1, "#FF8800"});
    auto plain = ByteSerialize::WriteTable<BlockColor>(table);
    ASSERT_TRUE(plain);
    // Two bytes of row count, four of table key, four for the record's own id, two of text length
    // and seven of text make 19. The key appears twice because it is written once for the table
    // and once as a field of the record.
    const Bytes expected = {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,
                            0x00, 0x07, '#', 'F', 'F', '8', '8', '0', '0'};
    EXPECT_EQ(*plain, expected);

    auto file = Cipher::Encrypt(std::span<const uint8_t>(*plain));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size(), 24u);   // padded to whole DES blocks
    auto decrypted = Cipher::Decrypt(std::span<const uint8_t>(*file));
    ASSERT_TRUE(decrypted);
    EXPECT_EQ(*decrypted, expected);
    auto read = ReadTableFile<BlockColor>(*file);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ(read->Find(1)->color, "#FF8800");
}

TEST(ByteSerialize, RepeatedKeyKeepsItsFirstPlaceAndTheLastRecord) {
    auto row = [](int32_t id, const std::string& c) { return Concat({I(id), I(id), T(c)}); };
    // The rows arrive as 3, 1, 3. The second 3 overwrites the record in the first slot and adds no
    // new one, so a count of 3 yields two entries with key 3 still in front.
    Bytes data = Concat({S(3), row(3, "#000001"), row(1, "#000002"), row(3, "#000003"),
                         Bytes{0xDE, 0xAD}});   // bytes after the last row are ignored
    auto table = ByteSerialize::ReadTable<BlockColor>(data);
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 2u);
    EXPECT_EQ(table->at(0).first, 3);
    EXPECT_EQ(table->at(0).second.color, "#000003");
    EXPECT_EQ(table->at(1).first, 1);
}

TEST(ByteSerialize, RowCountsOfZeroOrLessGiveAnEmptyTable) {
    // The count is a signed short, so the negative values are readable data and not an error; the
    // loop takes zero, the nearest negative and the lowest possible value.
    for (int16_t count : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
        auto table = ByteSerialize::ReadTable<BlockColor>(S(count));
        ASSERT_TRUE(table) << count;
        EXPECT_TRUE(table->empty()) << count;
    }
}

TEST(ByteSerialize, ATruncatedTableYieldsNothing) {
    // The first row is complete. The second announces seven bytes of text and has two, and that
    // must discard the first row as well, so a caller never gets half a table.
    Bytes data = Concat({S(2), I(1), I(1), T("#FFFFFF"), I(2), I(2), S(7), Bytes{'#', 'F'}});
    std::string error;
    EXPECT_FALSE(ByteSerialize::ReadTable<BlockColor>(data, &error));
    EXPECT_EQ(error, "字节数组不足");
    // No data at all is an error because even the row count is missing, unlike a count of zero,
    // which gives an empty table.
    EXPECT_FALSE(ByteSerialize::ReadTable<BlockColor>(Bytes{}, &error));
}

TEST(ByteSerialize, StringKeysWork) {
    TableOf<NamedRow> table;
    // Inserted as b, then a, so that a table sorted by key would be noticed: reading must keep the
    // insertion order.
    table.InsertOrAssign("b", NamedRow{"b", 2});
    table.InsertOrAssign("a", NamedRow{"a", 1});
    auto bytes = ByteSerialize::WriteTable<NamedRow>(table);
    ASSERT_TRUE(bytes);
    auto back = ByteSerialize::ReadTable<NamedRow>(*bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->at(0).first, "b");
    EXPECT_EQ(back->Find("a")->value, 1);
}

TEST_F(TableFileTest, TableFilesThatDoNotDecryptYieldNothing) {
    TableOf<BlockColor> table;
    table.InsertOrAssign(1, BlockColor{{}, 1, "#123456"});
    // The span points into the temporary that WriteTable returns. That is valid because the
    // temporary lives until the end of this full statement, after Encrypt has finished.
    auto file = Cipher::Encrypt(std::span<const uint8_t>(*ByteSerialize::WriteTable<BlockColor>(table)));
    ASSERT_TRUE(file);
    std::string error;
    // The 19 plain bytes become 24 encrypted ones; cutting three leaves 21, which is no whole
    // number of eight-byte blocks.
    Bytes cut(file->begin(), file->end() - 3);
    EXPECT_FALSE(ReadTableFile<BlockColor>(cut, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ReadTableFile<BlockColor>(Bytes{}, &error));
}
