// Reading integers through a channel whose refills come in short pieces,
// so that tokens and separator runs cross the buffer edge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/inoutres.h"
#include "tests/support/memchannel.h"

namespace {

struct ReadOutcome {
    std::vector<int64_t> values;
    uint16_t code = 0;  // InOutRes after the reads
    size_t consumed = 0;
};

// Reads `count` values as one read statement per value, stopping at the
// first pending code (its value is recorded, later ones are not read).
ReadOutcome ReadValues(const std::string& input, size_t piece, int count)
{
    InOutRes = 0;
    MemSource src{input, 0, piece, 0};
    TextRec t;
    OpenMemInput(t, src);
    ReadOutcome r;
    for (int i = 0; i < count; i++) {
        r.values.push_back(ReadSigned(t));
        ReadEnd(t);
        if (InOutRes != 0)
            break;
    }
    r.code = InOutRes;
    r.consumed = Consumed(t, src);
    InOutRes = 0;
    return r;
}

const size_t Pieces[] = {1, 2, 3, 7, 100, 255, 256};

struct ReadCase {
    const char* name;
    std::string input;
    std::vector<int64_t> values;
    uint16_t code;
};

std::vector<ReadCase> Cases()
{
    std::string zeros300(300, '0');
    return {
        {"ordinary", "1 2 3 4", {1, 2, 3, 4}, 0},
        {"empty input", "", {0, 0, 0, 0}, 0},
        {"one value then a space", "5 ", {5, 0, 0, 0}, 0},
        {"over lines", "5\r\n7 8\n9", {5, 7, 8, 9}, 0},
        {"ctrl-z ends the data",
         "12\x1A"
         "34",
         {12, 0, 0, 0},
         0},
        {"ctrl-z first",
         "\x1A"
         "1 2",
         {0, 0, 0, 0},
         0},
        {"ctrl-z after separators", "1 \x1A 2", {1, 0, 0, 0}, 0},
        {"300 zeros are two tokens", zeros300 + " 6", {0, 0, 6, 0}, 0},
        {"token of 254", std::string(253, '0') + "7 1", {7, 1, 0, 0}, 0},
        {"token of 255", std::string(254, '0') + "7 1", {7, 1, 0, 0}, 0},
        {"token of 256 splits", std::string(255, '0') + "7 1", {0, 7, 1, 0}, 0},
        {"bad token", "1 2 3 4x", {1, 2, 3, 0}, 106},
        {"bad first token", "abc 1 2 3", {0}, 106},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "1 2 3 4",
         {0},
         106},
        {"bytes above 0x7F are token bytes",
         "1 \xA0"
         "2",
         {1, 0},
         106},
        {"text after the fourth value", "1 2 3 4 junk", {1, 2, 3, 4}, 0},
        {"long separator run", std::string(1000, ' ') + "-3", {-3, 0, 0, 0}, 0},
        {"split of a bad token", std::string(255, '1') + "1", {0}, 106},
        {"hex and signs", "$10 -%11 +&7 0x", {16, -3, 7, 0}, 106},
        {"a lone 0 after a longer token whose second byte is x", "0x1 0 2 3", {1, 0, 2, 3}, 0},
    };
}

TEST(ReadSigned, CasesAcrossRefillPieces)
{
    for (const ReadCase& c : Cases()) {
        for (size_t piece : Pieces) {
            ReadOutcome r = ReadValues(c.input, piece, 4);
            EXPECT_EQ(r.values, c.values) << c.name << ", piece " << piece;
            EXPECT_EQ(r.code, c.code) << c.name << ", piece " << piece;
        }
    }
}

TEST(ReadSigned, EverySeparatorByteSeparates)
{
    for (int b = 0; b <= 0x20; b++) {
        if (b == 0x1A)
            continue;
        std::string sep(1, static_cast<char>(b));
        for (size_t piece : {size_t{1}, size_t{256}}) {
            ReadOutcome r = ReadValues(sep + "1" + sep + sep + "2" + sep + "3" + sep + "4" + sep, piece, 4);
            EXPECT_EQ(r.values, (std::vector<int64_t>{1, 2, 3, 4})) << "byte " << b;
            EXPECT_EQ(r.code, 0) << "byte " << b;
        }
    }
}

// A 0x1A anywhere ends the data there: the values are those of the text
// before it, and nothing after it is ever read.
TEST(ReadSigned, CtrlZInEveryPosition)
{
    const std::string text = "11 -22  33\n44";
    for (size_t at = 0; at <= text.size(); at++) {
        std::string input = text.substr(0, at) + "\x1A" + text.substr(at);
        ReadOutcome expected = ReadValues(text.substr(0, at), 256, 4);
        for (size_t piece : Pieces) {
            ReadOutcome r = ReadValues(input, piece, 4);
            EXPECT_EQ(r.values, expected.values) << "at " << at << ", piece " << piece;
            EXPECT_EQ(r.code, expected.code) << "at " << at;
            EXPECT_LE(r.consumed, at) << "at " << at;
        }
    }
}

// The byte that ends the fourth token is looked at but left in place.
TEST(ReadSigned, StopsAtTheByteAfterTheFourthToken)
{
    for (size_t piece : Pieces) {
        ReadOutcome r = ReadValues("1 2 3 4\n5 6", piece, 4);
        EXPECT_EQ(r.consumed, 7u) << "piece " << piece;
    }
}

TEST(ReadSigned, PendingCodeMakesReadsDoNothing)
{
    MemSource src{"1 2", 0, 256, 0};
    TextRec t;
    OpenMemInput(t, src);
    InOutRes = 2;
    EXPECT_EQ(ReadSigned(t), 0);
    EXPECT_EQ(src.refills, 0);
    EXPECT_EQ(InOutRes, 2);
    InOutRes = 0;
    EXPECT_EQ(ReadSigned(t), 1);
}

// Every later read of an exhausted channel gives 0 and no error, and never
// asks for more than one refill per read.
TEST(ReadSigned, EndOfDataIsSticky)
{
    MemSource src{"9", 0, 256, 0};
    TextRec t;
    OpenMemInput(t, src);
    InOutRes = 0;
    EXPECT_EQ(ReadSigned(t), 9);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(ReadSigned(t), 0);
    EXPECT_EQ(InOutRes, 0);
    EXPECT_LE(src.refills, 5);
}

}  // namespace
