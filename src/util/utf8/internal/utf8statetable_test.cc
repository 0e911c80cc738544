// The walks themselves, on small hand-built tables (64-entry rows, remap alternates, a remap that
// names its next state) and on the generated case-folding table; the tables are checked against
// Unicode data in utf8_tables_test.cc.

#include "util/utf8/internal/utf8statetable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/utf8/internal/utf8_tables.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// A replacement table with 64-entry rows. The start row (256 entries) is followed by its data
// row; state 8 (the bytes after C3) keeps its continuation entries 128 entries past its row start,
// with its data one 64-entry row further (so that its entries for 0xC0-0xFF hold that data: a
// narrow-row table is only for text whose structure is known to be valid).
//   x   -> remap 0: "yz", or with the alternate flag clear its alternate "w"
//   n   -> remap 2: "N", then continue in state 8
//   C3  -> state 8; in state 8, A9 -> replace the last byte by A8, other continuation bytes end
//          the character
struct SmallTable {
  std::vector<uint8_t> entries = std::vector<uint8_t>(768, kExitIllegalStructure);
  std::vector<uint8_t> remap = {
      0x01, 0x82, 0, 0,  // drop 1, add 2 at 0 ("yz"), alternate follows
      0x00, 0x01, 2, 0,  // alternate: add 1 at 2 ("w")
      0x81, 0x01, 3, 0,  // drop 1, add 1 at 3 ("N"), next state in the byte after it
  };
  std::vector<uint8_t> bytes = {'y', 'z', 'w', 'N', 8};
  std::vector<uint8_t> fast_exit = std::vector<uint8_t>(256, 1);
  Utf8StateTable table;

  SmallTable() {
    for (int b = 0; b < 0x80; ++b) entries[b] = 0;
    entries['x'] = kExitReplaceOffset1;
    entries[256 + 'x'] = 0;
    entries['n'] = kExitReplaceOffset1;
    entries[256 + 'n'] = 2;
    entries[0xC3] = 8;
    for (int b = 0x80; b < 0xC0; ++b) entries[512 + b] = 0;
    entries[512 + 0xA9] = kExitReplace1;
    entries[512 + 0xA9 + 64] = 0xA8;
    table = {
        0, 512, 768, 0, 6, 1, 0, 0, entries.data(), remap.data(), bytes.data(), fast_exit.data()};
  }
};

struct ReplaceResult {
  int exit, consumed, filled, changes;
  std::string out;
};

ReplaceResult Replace(const Utf8StateTable* table, const std::string& in, int capacity,
                      bool is_plain_text, EditOffsetRecorder* recorder = nullptr) {
  std::vector<char> buf(capacity + 1);
  ReplaceResult r;
  r.exit = GenericReplace(table, in.data(), static_cast<int>(in.size()), buf.data(), capacity,
                          is_plain_text, &r.consumed, &r.filled, &r.changes, recorder);
  r.out.assign(buf.data(), r.filled);
  return r;
}

TEST(GenericReplaceTest, WalksRemapEntriesAndNarrowRows) {
  SmallTable small;
  struct Case {
    std::string in;
    bool plain;
    int capacity;
    int exit, consumed, changes;
    std::string out;
  } cases[] = {
      {"axb", true, 8, kExitOK, 3, 1, "ayzb"},
      {"axb", false, 8, kExitOK, 3, 1, "awb"},     // the alternate
      {"n\xA9", true, 8, kExitOK, 2, 2, "N\xA8"},  // next state named by the remap entry
      {"\xC3\xA9\xC3\xA0", true, 8, kExitOK, 4, 1, "\xC3\xA8\xC3\xA0"},
      {"a\xC3"
       "A",
       true, 8, kExitIllegalStructure, 1, 0, "a"},           // backs up to the lead byte
      {"a\xC3", true, 8, kExitIllegalStructure, 1, 0, "a"},  // input ends inside C3
      {"xx", true, 3, kExitDstSpaceFull, 1, 1, "yz"},        // no room for the second growth
      {"abc", true, 2, kExitDstSpaceFull, 0, 0, ""},         // destination shorter than the source
  };
  for (const Case& c : cases) {
    ReplaceResult r = Replace(&small.table, c.in, c.capacity, c.plain);
    EXPECT_EQ(c.exit, r.exit) << testing::PrintToString(c.in);
    EXPECT_EQ(c.consumed, r.consumed) << testing::PrintToString(c.in);
    EXPECT_EQ(c.changes, r.changes) << testing::PrintToString(c.in);
    EXPECT_EQ(c.out, r.out) << testing::PrintToString(c.in);
  }
}

TEST(GenericReplaceTest, ScanFollowsNarrowRowsToo) {
  SmallTable small;
  int consumed = -1;
  EXPECT_EQ(kExitIllegalStructure, Utf8StateTableScan(&small.table,
                                                      "ab\xC3\xA0\xC3"
                                                      "A",
                                                      6, &consumed));
  EXPECT_EQ(4, consumed);
}

TEST(GenericReplaceTest, RecordsEditsOfCaseFolding) {
  // a, KELVIN SIGN (three bytes become one), b, U+0130 (two bytes become three), c.
  std::string in =
      "a\xE2\x84\xAA"
      "b\xC4\xB0"
      "c";
  EditOffsetRecorder recorder;
  ReplaceResult r = Replace(&kUtf8CaseFoldTable, in, 16, false, &recorder);
  EXPECT_EQ(kExitOK, r.exit);
  EXPECT_EQ(
      "akbi\xCC\x87"
      "c",
      r.out);
  EXPECT_EQ(2, r.changes);
  recorder.Flush();
  // copy 2, delete 2, copy 3, insert 1, copy 1
  EXPECT_EQ(Bytes({0x42, 0xC2, 0x43, 0x81, 0x41}), recorder.edits());
}

TEST(GenericReplaceTest, StopsForTheAsciiStepAfterACharacter) {
  ReplaceResult r = Replace(&kUtf8CaseFoldTable,
                            "\xC3\xA9"
                            "AB",
                            8, false);
  EXPECT_EQ(kExitDoAgain, r.exit);
  EXPECT_EQ(2, r.consumed);
  EXPECT_EQ("\xC3\xA9", r.out);
}

TEST(GenericReplaceDeathTest, DoAgainWithoutProgressIsFatal) {
  std::vector<uint8_t> entries(256, kExitDoAgain);
  Utf8StateTable table = {0, 256, 256, 0, 8, 1, 0, 0, entries.data(), nullptr, nullptr, nullptr};
  char out[4];
  int consumed, filled, changes;
  EXPECT_DEATH(
      GenericReplace(&table, "ab", 2, out, 4, false, &consumed, &filled, &changes, nullptr),
      "Check failed: \\(e != kExitDoAgain\\) \\|\\| \\(\\*bytes_consumed > 0\\) "
      "Internal error: GenericReplace source pointer did not advance.");
}

TEST(EditOffsetRecorderTest, EncodesMergedOperations) {
  struct Step {
    char op;
    int n;
  };
  struct Case {
    std::vector<Step> steps;
    std::string codes;
  } cases[] = {
      {{{'c', 3}, {'c', 2}, {'i', 1}, {'d', 0}, {'d', 6}}, Bytes({0x45, 0x81, 0xC6})},
      {{{'c', 0}}, ""},
      {{{'d', 63}}, Bytes({0xFF})},
      {{{'c', 64}}, Bytes({0x01, 0x40})},
      {{{'i', 70}, {'c', 1}}, Bytes({0x01, 0x86, 0x41})},
      {{{'c', 4096}}, Bytes({0x01, 0x00, 0x40})},
      {{{'d', (1 << 30) + 5}}, Bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0xC5})},
  };
  for (const Case& c : cases) {
    EditOffsetRecorder recorder;
    for (const Step& s : c.steps) {
      if (s.op == 'c') recorder.Copy(s.n);
      if (s.op == 'i') recorder.Insert(s.n);
      if (s.op == 'd') recorder.Delete(s.n);
    }
    recorder.Flush();
    EXPECT_EQ(c.codes, recorder.edits());
  }
}

TEST(CaseFoldAsciiStepTest, WorksToTheAlignmentAndInGroupsOfFour) {
  struct Case {
    std::string in;
    int misalign;  // output address modulo 4
    int exit, consumed, changes;
  } cases[] = {
      {"Hello, World", 0, kExitOK, 12, 2},
      {"ABC", 0, kExitOK, 0, 0},  // fewer than four bytes are left to the table walk
      {"ABC", 1, kExitOK, 3, 3},  // ... unless they come before the alignment
      {"abcd\xC3\xA9", 0, kExitOK, 4, 0},
      {"abcd\xC3\xA9"
       "fgh",
       0, kExitDoAgain, 4, 0},  // stops before the group
      {"Z\xC3\xA9"
       "fghijk",
       3, kExitDoAgain, 1, 1},
      {"\xC3\xA9"
       "ABCDEF",
       2, kExitDoAgain, 0, 0},
  };
  for (const Case& c : cases) {
    alignas(4) char buf[32];
    char* out = buf + c.misalign;
    int consumed = -1, filled = -1, changes = -1;
    int e = CaseFoldAsciiStep(c.in.data(), static_cast<int>(c.in.size()), out, 16, &consumed,
                              &filled, &changes);
    EXPECT_EQ(c.exit, e) << c.in;
    EXPECT_EQ(c.consumed, consumed) << c.in;
    EXPECT_EQ(consumed, filled) << c.in;
    EXPECT_EQ(c.changes, changes) << c.in;
    std::string lowered = c.in.substr(0, consumed);
    for (char& ch : lowered) ch = (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch + 32) : ch;
    EXPECT_EQ(lowered, std::string(out, filled)) << c.in;
  }
  char small[2];
  int consumed, filled, changes;
  EXPECT_EQ(kExitDstSpaceFull, CaseFoldAsciiStep("abc", 3, small, 2, &consumed, &filled, &changes));
  EXPECT_EQ(0, consumed);
}

TEST(CaseFoldReplaceTest, SumsTheCountsOfEveryStep) {
  std::string in =
      "Stra\xC3\x9F"
      "e und \xC3\x84RGER IM \xCE\xA3\xCE\xA4\xCE\x9F\xCE\x91";
  char buf[64];
  int consumed, filled, changes;
  EXPECT_EQ(kExitOK, CaseFoldReplace(in.data(), static_cast<int>(in.size()), buf, sizeof(buf),
                                     &consumed, &filled, &changes));
  EXPECT_EQ(static_cast<int>(in.size()), consumed);
  EXPECT_EQ("strasse und \xC3\xA4rger im \xCF\x83\xCF\x84\xCE\xBF\xCE\xB1",
            std::string(buf, filled));
  // S, ß, Ä, R, G, E, R, I, M and the four Greek capitals.
  EXPECT_EQ(13, changes);
}

}  // namespace
