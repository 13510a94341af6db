/*
 * Runs the same small CSV texts through CsvDataTools and CSVConvertManager and pins down where the
 * two readers agree and where they differ. Some tests go through real resources or files written
 * below the test folder, others hand the text straight to Parse. The last argument of the
 * CSVConvertManager calls picks the form: true for a file, false for a resource. Both readers
 * return a table looked up by id, and problems are reported as logged errors, so most checks pair
 * the table with a LogCapture.
 */
#include <gtest/gtest.h>

#include "data/CSVConvertManager.h"
#include "data/CsvBaseMgr.h"
#include "data/CsvDataTools.h"
#include "data/SongConfig.h"
#include "DataFixture.h"
#include "engine/Log.h"

namespace {
// The initial values matter: a cell that is missing or does not convert leaves its field at them.
struct Row {
    int32_t id = 0;
    float speed = 0;
    std::string name;
    // Appears in the expected conversion errors, so changing it breaks those texts.
    static constexpr const char* TypeName = "Row";
    static constexpr auto Fields() {
        return std::make_tuple(PrimeKey("id", &Row::id), Field("speed", &Row::speed), Field("name", &Row::name));
    }
};

// The spaces around 0.75 check that a padded number still converts. Both speeds are exact in
// binary, so they can be compared with plain equality.
const std::string kLf = "id,speed,name\n1,1.5,Ode\n2, 0.75 ,Star\n";
const std::string kCrlf = "id,speed,name\r\n1,1.5,Ode\r\n2, 0.75 ,Star\r\n";

class CsvTest : public DataFixture {
protected:
    // Returns the name relative to the Resources folder and without .txt, which is the form the
    // resource readers are given.
    std::string AsResource(const std::string& name, const std::string& text) {
        Put(ResourcesDir() + "/Tables/" + name + ".txt", text);
        return "Tables/" + name;
    }
    // Returns the full path with its extension, the form used when reading as a file.
    std::string AsFile(const std::string& name, const std::string& text) {
        std::string path = root_ + "/" + name + ".csv";
        Put(path, text);
        return path;
    }
};

struct RowTable : CsvBaseMgr<Row> {
    std::string filePath() const override { return "Tables/rows"; }
};
}  // namespace

TEST_F(CsvTest, CrlfReadsTheSameNumbersAsLf) {
    for (const std::string* text : {&kLf, &kCrlf}) {
        bool crlf = text == &kCrlf;
        // Each resource read gets a name of its own, so neither result can come from what the
        // other read left cached.
        auto tools = CsvDataTools::ReadCsvData<Row>(AsResource(crlf ? "crlf" : "lf", *text));
        auto fromResource = CSVConvertManager::ReadCSVData<Row>(AsResource(crlf ? "crlf2" : "lf2", *text), false);
        auto fromFile = CSVConvertManager::ReadCSVData<Row>(AsFile(crlf ? "crlf" : "lf", *text), true);
        for (auto* table : {&tools, &fromResource, &fromFile}) {
            ASSERT_EQ(table->size(), 2u);
            EXPECT_EQ(table->Find(1)->speed, 1.5f);
            EXPECT_EQ(table->Find(2)->speed, 0.75f);
            // at() goes by position and yields an id and row pair, so this checks that the first
            // line comes first.
            EXPECT_EQ(table->at(0).first, 1);
        }
        EXPECT_EQ(tools.Find(2)->name, "Star");   // trimmed
        // The resource form keeps the carriage return of the last text cell.
        EXPECT_EQ(fromResource.Find(2)->name, crlf ? "Star\r" : "Star");
        EXPECT_EQ(fromFile.Find(2)->name, "Star");   // a file's lines end at CRLF
    }
}

TEST_F(CsvTest, HeaderOnlyGivesAnEmptyTable) {
    // Covers a header without a line end, with either kind of line end, and no text at all. None
    // of these counts as an error.
    for (const char* text : {"id,speed,name", "id,speed,name\n", "id,speed,name\r\n", ""}) {
        engine::LogCapture log;
        EXPECT_TRUE(CsvDataTools::Parse<Row>(text, "t").empty());
        EXPECT_TRUE(CSVConvertManager::Parse<Row>(text, "t", true).empty());
        EXPECT_TRUE(CSVConvertManager::Parse<Row>(text, "t", false).empty());
        EXPECT_EQ(log.Count(engine::LogType::Error), 0);
    }
}

TEST_F(CsvTest, RepeatedIdsKeepTheFirstLine) {
    // Id 1 stands on the first and third data lines. Skipping the repeat leaves ids 1, 2 and 3;
    // stopping there leaves 1 and 2.
    const std::string text = "id,speed,name\n1,1,a\n2,2,b\n1,3,c\n3,4,d\n";
    engine::LogCapture log;
    auto tools = CsvDataTools::Parse<Row>(text, "Tables/x");
    EXPECT_TRUE(log.Has(engine::LogType::Error, "表 Tables/x第一列数据（ID）重复"));
    ASSERT_EQ(tools.size(), 3u);   // skips the repeat and goes on
    EXPECT_EQ(tools.Find(1)->name, "a");
    EXPECT_TRUE(tools.Contains(3));

    // Drops the first reader's messages, so the next check can be met only by the second reader.
    log.Clear();
    auto convert = CSVConvertManager::Parse<Row>(text, "x.csv", true);
    EXPECT_TRUE(log.Has(engine::LogType::Error, "the id is already exist!!"));
    ASSERT_EQ(convert.size(), 2u);   // stops at the repeat
    EXPECT_EQ(convert.Find(1)->name, "a");
    EXPECT_FALSE(convert.Contains(3));
}

TEST_F(CsvTest, ACellThatDoesNotConvertKeepsTheDefaultAndIsLogged) {
    // Only the speed cell of row 1 is wrong; the row stays in the table and its name is still
    // read.
    const std::string text = "id,speed,name\n1,fast,a\n2,2,b\n";
    engine::LogCapture log;
    auto tools = CsvDataTools::Parse<Row>(text, "Tables/x");
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools.Find(1)->speed, 0.0f);
    EXPECT_EQ(tools.Find(1)->name, "a");
    EXPECT_TRUE(log.Has(engine::LogType::Error,
                        "报错信息: the text is not a decimal number  --》 \r\n  Row  里的字段 ：speed类型  对应不上值 fast路径Tables/x"))
        << log.Dump();
    log.Clear();
    auto convert = CSVConvertManager::Parse<Row>(text, "x.csv", true);
    ASSERT_EQ(convert.size(), 2u);
    // The row number in the message leaves out the header: the first data line is 1.
    EXPECT_TRUE(log.Has(engine::LogType::Error,
                        "Row里的字段,行数1对应不上值fast路径为x.csv异常信息:the text is not a decimal number"))
        << log.Dump();
}

TEST_F(CsvTest, EmptyLinesFailAFileButNotAResource) {
    const std::string text = "id,speed,name\n1,1,a\n\n2,2,b\n";
    EXPECT_EQ(CSVConvertManager::Parse<Row>(text, "r", false).size(), 2u);
    EXPECT_EQ(CsvDataTools::Parse<Row>(text, "r").size(), 2u);
    engine::LogCapture log;
    EXPECT_TRUE(CSVConvertManager::Parse<Row>(text, "f.csv", true).empty());
    EXPECT_TRUE(log.HasPrefix(engine::LogType::Error, "the csv id is not a number, the table is not read: f.csv line 2"))
        << log.Dump();
}

TEST_F(CsvTest, AnIdThatIsNoNumberFailsTheWholeRead) {
    // A word, a fraction, a number above the int32_t maximum of 2147483647, and an empty cell. The
    // sound row 1 before them must not survive either.
    for (const char* id : {"x", "1.5", "99999999999", ""}) {
        std::string text = std::string("id,speed,name\n1,1,a\n") + id + ",2,b\n";
        engine::LogCapture log;
        EXPECT_TRUE(CsvDataTools::Parse<Row>(text, "r").empty()) << id;
        EXPECT_TRUE(CSVConvertManager::Parse<Row>(text, "r", false).empty()) << id;
        // One error from each of the two readers.
        EXPECT_EQ(log.Count(engine::LogType::Error), 2) << id;
    }
}

TEST_F(CsvTest, ShortLinesLeaveTheMissingFieldsAtTheirDefaults) {
    engine::LogCapture log;
    // Row 7 has an id and nothing else, while row 8 has a fourth cell that no column names and
    // that is ignored without an error.
    auto t = CSVConvertManager::Parse<Row>("id,speed,name\n7\n8,1,b,extra\n", "r", false);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t.Find(7)->speed, 0.0f);
    EXPECT_EQ(t.Find(8)->name, "b");
    EXPECT_EQ(log.Count(engine::LogType::Error), 2);   // speed and name of row 7
}

TEST_F(CsvTest, ChartsInTheChartToolLayoutRead) {
    auto chart = CSVConvertManager::Parse<SongConfig>(
        "id,time,type,posx,other,bpm\n1,0.5,11,-1,0,0.500\n2,1,31,2,0,0.500\n3,3,32,2,0,0.500\n", "c.csv", true);
    ASSERT_EQ(chart.size(), 3u);
    EXPECT_EQ(chart.Find(2)->type, 31);
    EXPECT_EQ(chart.Find(1)->posx, -1.0f);
    EXPECT_EQ(chart.Find(3)->bpm, 0.5f);
}

TEST_F(CsvTest, BaseManagerReadsItsTableOnce) {
    // The resource must be in place before the first GetData, which is when the table is read.
    AsResource("rows", kLf);
    RowTable rows;
    ASSERT_EQ(rows.GetData().size(), 2u);
    // The index is a position, not an id: position 1 holds the row with id 2.
    EXPECT_EQ(rows.GetData()[1]->name, "Star");
    std::filesystem::remove(ResourcesDir() + "/Tables/rows.txt");
    ASSERT_NE(rows.GetSingleData(2), nullptr);   // kept from the first use
    // An unknown id gives null, not a default row.
    EXPECT_EQ(rows.GetSingleData(5), nullptr);
}

TEST_F(CsvTest, MissingSourcesAreLogged) {
    engine::LogCapture log;
    EXPECT_TRUE(CsvDataTools::ReadCsvData<Row>("Tables/none").empty());
    EXPECT_TRUE(CSVConvertManager::ReadCSVData<Row>(root_ + "/none.csv", true).empty());
    EXPECT_TRUE(log.Has(engine::LogType::Error, "the csv file is not exist: Tables/none"));
    // One error for each missing source, the resource and the file.
    EXPECT_EQ(log.Count(engine::LogType::Error), 2);
}
