/*
 * Builds serialized token expanders byte by byte, loads them, and compares what their iterators,
 * editors and Save yield with answers worked out by hand or kept in a model map. Small builders
 * turn metadata and tables into an image. Expand then drives an iterator over one source and
 * collects the targets, and SaveToString gives the bytes to compare with the image. Each of the
 * three expander classes has its own group of tests, and the last group runs all three on the same
 * scope and the same single expansion. Several tests reload a filled expander with bad bytes,
 * because a refused Load must leave the former contents answering.
 */
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_mapping_token_expander.h"
#include "i18n/input/engine/hmm/internal/storage/token/in_memory_token_expander.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_util.h"
#include "i18n/input/engine/hmm/internal/storage/token/trie_token_expander.h"
#include "i18n/input/engine/hmm/internal/storage/trie/multi_value_trie.h"
#include "i18n/input/engine/hmm/proto/wire_test_util.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/image_writer.h"
#include "strings/varint.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using image_writer::FlatVector32Image;
using image_writer::ImageWriter;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;
using storage_testing::FailingPersister;

// (target id, score) in iteration order.
typedef std::vector<std::pair<uint32_t, float>> Expansions;

// The numbers go in as given. A category of -1 and a language of kUnknownLanguageId make the scope
// open to any source. The self-expansion field is left unset unless asked for, so images without
// it do not carry it.
proto::TokenExpanderMetaData Metadata(int type, int category, int language, bool to_self = false) {
  proto::TokenExpanderMetaData metadata;
  metadata.set_expander_type(static_cast<proto::TokenExpanderType>(type));
  metadata.set_token_category(category);
  metadata.set_language_id(language);
  if (to_self) metadata.set_expand_unmatched_to_self(true);
  return metadata;
}

// The length prefix and padding matter to the callers: each image builder appends its tables
// directly after this block.
std::string MetadataBlock(const proto::TokenExpanderMetaData& metadata) {
  std::string serialized;
  metadata.SerializeToString(&serialized);
  return ImageWriter().AlignedLengthPrefixed(serialized).str();
}

// The language defaults to unknown, which passes any language scope, so callers that test only ids
// need not name one.
TokenValue Token(uint32_t id, int16_t language = kUnknownLanguageId) {
  TokenValue token;
  token.id = id;
  token.language = language;
  return token;
}

// Every expansion of `source`; false when Find refused it.
bool Expand(const TokenExpanderInterface& expander, const TokenValue& source,
            Expansions* expansions, std::vector<TokenValue>* targets = nullptr) {
  // The iterator's destructor is protected, so a plain unique_ptr would not compile;
  // ReleaseDeleter frees it through Release(). CreateIterator may give null, as for an expander
  // that was never loaded.
  std::unique_ptr<TokenExpanderInterface::Iterator, ReleaseDeleter> it(expander.CreateIterator());
  if (it == nullptr) return false;
  // Cleared only once an iterator exists, so a refused source leaves an empty list rather than the
  // previous answer. `targets` is not cleared: callers that reuse it look at back().
  expansions->clear();
  if (!it->Find(source)) return false;
  for (; !it->IsEnd(); it->Next()) {
    TokenValue target;
    // Both outputs start with marker values. "kept" shows whether GetTarget wrote the text, and
    // 1.0 is no log score these tests expect, so a score left unwritten shows up in the
    // comparison.
    target.text = "kept";
    float score = 1.0f;
    EXPECT_TRUE(it->GetTarget(&target, &score));
    expansions->emplace_back(target.id, score);
    if (targets != nullptr) targets->push_back(target);
  }
  // Past the end GetTarget must report false, here with a null score as well. This runs for every
  // source that Find accepts, including those with no expansions.
  TokenValue untouched;
  EXPECT_FALSE(it->GetTarget(&untouched, nullptr));
  return true;
}

// Save's result is checked here, so a failed save is reported even when the caller only compares
// bytes.
std::string SaveToString(const TokenExpanderInterface& expander) {
  MemoryChunk saved;
  MemoryChunkStoragePersister persister(&saved);
  EXPECT_TRUE(expander.Save(&persister));
  return ChunkToString(saved);
}

// One byte covers 0 down to -20 in 255 equal steps: code 0 gives 0, code 51 gives -51 * 20 / 255 =
// -4, and code 255 gives -20.
float CodeScore(uint32_t code) { return -static_cast<float>(code) * (20.0f / 255.0f); }

// ---- Direct mapping

// Runs of keys: 10-12 (entries 0-2), 20 (entry 3, a reference to 5-7 with count 3), 30-34
// (entries 4-8: entry 4 a reference of count 0, 8 a reference past the table), 40-42 (the last
// run, entries 9-11; 10 is a reference to entries 0-1).
struct DirectImage {
  // The first source key of each run, ascending. A key inside a run finds its entry by distance:
  // 32 lies in the run of 30, so it is entry 4 + (32 - 30) = 6, target 501.
  std::vector<uint32_t> keys = {10, 20, 30, 40};
  // The index of each run's first entry. A run ends where the next one starts, and the last one at
  // the end of the table, so there must be as many offsets as keys.
  std::vector<uint32_t> offsets = {0, 3, 4, 9};
  // An entry with the top bit set is a reference: its other bits are the index of the first entry
  // it stands for. 0x80000005 therefore points at entry 5.
  std::vector<uint32_t> targets = {100, 101, 102,        0x80000005, 0x80000000, 500,
                                   501, 502, 0x8000000B, 900,        0x80000000, 902};
  // Parallel to the targets. For a plain target the byte is its score code; for a reference it is
  // the number of entries. Entry 3 holds 3 and so covers 5-7, while entry 8 asks for 11-12 in a
  // table that ends at 11.
  std::vector<uint8_t> codes = {0, 51, 255, 3, 0, 10, 20, 30, 2, 1, 2, 3};
  proto::TokenExpanderMetaData metadata = Metadata(2, 3, 7);

  std::string Bytes() const {
    std::string target_bytes, code_bytes(codes.begin(), codes.end());
    ImageWriter t;
    for (uint32_t v : targets) t.U32(v);
    // The order is fixed: metadata, keys, offsets, targets, codes. The loader has no tags to go
    // by, so a table moved or left out is read as another one.
    return ImageWriter()
        .Bytes(MetadataBlock(metadata))
        .Bytes(FlatVector32Image(keys))
        .Bytes(FlatVector32Image(offsets))
        .SizedChunk(t.str())
        .SizedChunk(code_bytes)
        .str();
  }
};

// What the runs above mean: source key -> expansions, written out by hand. Entry 4 (count 0)
// and entry 8 (past the table) expand to nothing; keys 13 and 35 are past their runs' entries,
// 43 past the last one.
std::map<uint32_t, Expansions> DirectReference() {
  // Keys with an empty list and keys missing from this map give the same empty answer here, but
  // they differ once self-expansion is on: only a missing key then yields itself.
  return {
      {10, {{100, CodeScore(0)}}},
      {11, {{101, CodeScore(51)}}},
      {12, {{102, CodeScore(255)}}},
      {20, {{500, CodeScore(10)}, {501, CodeScore(20)}, {502, CodeScore(30)}}},
      {30, {}},
      {31, {{500, CodeScore(10)}}},
      {32, {{501, CodeScore(20)}}},
      {33, {{502, CodeScore(30)}}},
      {34, {}},
      {40, {{900, CodeScore(1)}}},
      {41, {{100, CodeScore(0)}, {101, CodeScore(51)}}},
      {42, {{902, CodeScore(3)}}},
  };
}

std::unique_ptr<DirectMappingTokenExpander> LoadDirect(const std::string& bytes) {
  std::unique_ptr<DirectMappingTokenExpander> expander(new DirectMappingTokenExpander());
  // Load must consume the whole image, not merely succeed; a smaller count would mean that a table
  // at the end went unread.
  EXPECT_EQ(static_cast<int>(bytes.size()), expander->Load(ChunkFromString(bytes)));
  return expander;
}

// Sweeps every key from 0 to 59, which takes in the ids before the first run, the gaps between
// runs and the ids after the last one.
TEST(DirectMappingTokenExpanderTest, AnswersEqualTheRunsAndReferences) {
  const std::string bytes = DirectImage().Bytes();
  std::unique_ptr<DirectMappingTokenExpander> expander = LoadDirect(bytes);
  EXPECT_EQ(2, expander->GetType());
  const std::map<uint32_t, Expansions> reference = DirectReference();
  for (uint32_t key = 0; key < 60; ++key) {
    SCOPED_TRACE(key);
    Expansions got;
    std::vector<TokenValue> targets;
    // Category 3, language 7; bits 21-27 of the id take no part in the lookup.
    ASSERT_TRUE(Expand(*expander, Token((3u << 28) | (5u << 21) | key, 7), &got, &targets));
    // A key without an entry is still in scope, so Find accepts it and the list is just empty.
    const auto entry = reference.find(key);
    EXPECT_EQ(entry == reference.end() ? Expansions() : entry->second, got);
    for (const TokenValue& target : targets) {
      EXPECT_EQ(7, target.language);
      EXPECT_EQ("kept", target.text);
    }
  }
  // Saving gives back the loaded bytes exactly, the references included; they are not expanded
  // into plain targets.
  EXPECT_EQ(bytes, SaveToString(*expander));
  EXPECT_EQ(static_cast<int>(bytes.size()), expander->GetSerializedSize());
}

TEST(DirectMappingTokenExpanderTest, MetadataFieldsAsProtocReadsThem) {
  DirectImage image;
  image.metadata = Metadata(4, -1, kUnknownLanguageId, true);
  std::string serialized;
  image.metadata.SerializeToString(&serialized);
  // A category of -1 is written as a 64-bit varint with the sign extended, which a raw decode
  // shows as 2^64 - 1.
  EXPECT_EQ("1: 4\n2: 18446744073709551615\n3: 26\n4: 1\n",
            hmm_schema_testing::ProtocDecodeRaw(serialized));
  std::unique_ptr<DirectMappingTokenExpander> expander = LoadDirect(image.Bytes());
  EXPECT_EQ(4, expander->GetType());
  // Unmatched sources expand to themselves once, with everything of the source kept.
  TokenValue source = Token(0x12345678, 9);
  // Text and flag are set so that a self-expansion can be told from a normal target, which gets
  // only its id and language.
  source.text = "src";
  source.flag = true;
  Expansions got;
  std::vector<TokenValue> targets;
  ASSERT_TRUE(Expand(*expander, source, &got, &targets));
  // The self-expansion carries score 0, the best there is, and the full id with its high bits, not
  // just the part used for the lookup.
  EXPECT_EQ((Expansions{{0x12345678, 0.0f}}), got);
  ASSERT_EQ(1u, targets.size());
  EXPECT_EQ("src", targets[0].text);
  EXPECT_TRUE(targets[0].flag);
  // The source's own language stays; the expander's language is given only to targets found in the
  // table.
  EXPECT_EQ(9, targets[0].language);
  // A key found with no expansions (a count-0 reference) does not yield itself.
  ASSERT_TRUE(Expand(*expander, Token(30), &got));
  EXPECT_TRUE(got.empty());
}

TEST(DirectMappingTokenExpanderTest, RefusesEveryTruncationAndFaultyTables) {
  const std::string bytes = DirectImage().Bytes();
  std::unique_ptr<DirectMappingTokenExpander> expander = LoadDirect(bytes);
  // One loaded expander takes all the bad inputs in turn, from the empty string to one byte short,
  // so that the checks at the end can show its contents survived them.
  for (size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(0, expander->Load(ChunkFromString(bytes.substr(0, n))));
  }
  struct Case {
    const char* name;
    // Each change breaks one table of an otherwise good image, so the logged line can be tied to
    // that table. The lambdas capture nothing, which lets them convert to plain function pointers.
    void (*change)(DirectImage*);
    const char* line;
  };
  const Case cases[] = {
      {"offsets one short", [](DirectImage* i) { i->offsets.pop_back(); }, "4 keys but 3 offsets"},
      {"codes one short", [](DirectImage* i) { i->codes.pop_back(); }, "11 score codes for 12"},
      {"codes one long", [](DirectImage* i) { i->codes.push_back(0); }, "13 score codes for 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DirectImage image;
    c.change(&image);
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(0, expander->Load(ChunkFromString(image.Bytes())));
    EXPECT_TRUE(log.Contains(c.line)) << log.text();
  }
  // Targets of a size that is not a multiple of 4.
  DirectImage image;
  // Six target bytes hold one whole entry when rounded down, and one score code matches that. The
  // size check is therefore what has to refuse this image, not the comparison of counts.
  const std::string odd = ImageWriter()
                              .Bytes(MetadataBlock(image.metadata))
                              .Bytes(FlatVector32Image(image.keys))
                              .Bytes(FlatVector32Image(image.offsets))
                              .SizedChunk(std::string(6, '\0'))
                              .SizedChunk(std::string(1, '\0'))
                              .str();
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(0, expander->Load(ChunkFromString(odd)));
  EXPECT_TRUE(log.Contains("6 bytes are not a multiple of 4"));
  // The former contents still answer.
  Expansions got;
  // Category 3 and language 7 put the source in scope; key 20 then follows the reference in entry
  // 3 to entries 5-7.
  ASSERT_TRUE(Expand(*expander, Token((3u << 28) | 20, 7), &got));
  EXPECT_EQ(3u, got.size());
  EXPECT_EQ(bytes, SaveToString(*expander));
}

// Before a successful Load there is no iterator, the size is 0 and Save fails. The editor is null
// as well.
TEST(DirectMappingTokenExpanderTest, NotLoaded) {
  DirectMappingTokenExpander expander;
  EXPECT_EQ(0, expander.GetType());
  EXPECT_EQ(nullptr, expander.CreateIterator());
  EXPECT_EQ(nullptr, expander.CreateEditor());
  EXPECT_EQ(0, expander.GetSerializedSize());
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_FALSE(expander.Save(&persister));
  std::unique_ptr<DirectMappingTokenExpander> loaded = LoadDirect(DirectImage().Bytes());
  // Save takes at least twelve persister calls on this image. A failure at any of them must fail
  // the whole save, and the call count of fail_at + 1 shows that nothing more is written after it.
  for (int fail_at = 0; fail_at < 12; ++fail_at) {
    FailingPersister failing(fail_at);
    EXPECT_FALSE(loaded->Save(&failing));
    EXPECT_EQ(fail_at + 1, failing.calls());
  }
}

// ---- In-memory

std::string InMemoryBytes(const proto::TokenExpanderMetaData& metadata,
                          const std::vector<std::pair<uint32_t, Expansions>>& records) {
  // After the metadata comes the number of records, then for each one the source id, its number of
  // pairs and the pairs of id and float score. The records are a vector, not a map, so that a
  // source can be written twice.
  ImageWriter out;
  out.Bytes(MetadataBlock(metadata)).U32(static_cast<uint32_t>(records.size()));
  for (const auto& record : records) {
    out.U32(record.first).U32(static_cast<uint32_t>(record.second.size()));
    for (const auto& pair : record.second) out.U32(pair.first).F32(pair.second);
  }
  return out.str();
}

// Counts past the bytes left are refused with one line before a record is read.
TEST(InMemoryTokenExpanderTest, CountsPastTheBytesAreRefused) {
  const std::string metadata = MetadataBlock(Metadata(1, -1, kUnknownLanguageId));
  // A complete record of 16 bytes: source 7 with one pair, target 9 at -1.
  const std::string one_target = ImageWriter().U32(7).U32(1).U32(9).F32(-1.0f).str();
  // The first input claims far too many records, the second far too many pairs. 0x20000000 pairs
  // of 8 bytes make 2^32, which wraps to 0 in 32 bits, so the count must be checked without such a
  // product.
  for (const std::string& bad :
       {metadata + ImageWriter().U32(0xFFFFFFFF).str() + one_target,
        metadata + ImageWriter().U32(1).U32(7).U32(0x20000000).U32(9).F32(-1.0f).str()}) {
    hmm_testing::ScopedLogCapture log;
    InMemoryTokenExpander expander;
    EXPECT_EQ(expander.Load(ChunkFromString(bad)), 0);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.Contains("bytes left"));
  }
  InMemoryTokenExpander expander;
  // The same record with a true count loads to the last byte, so it is the counts that got the
  // inputs above refused.
  const std::string good = metadata + ImageWriter().U32(1).str() + one_target;
  EXPECT_EQ(static_cast<size_t>(expander.Load(ChunkFromString(good))), good.size());
}

// Applies each random edit to the expander and to a plain map, comparing the editor's result at
// once and the whole contents after each batch. The fixed seed makes a failing run repeatable.
TEST(InMemoryTokenExpanderTest, RandomEditsAgainstAMapWithSaveAndLoad) {
  std::mt19937 rng(27);
  std::map<uint32_t, Expansions> model;
  std::unique_ptr<InMemoryTokenExpander> expander(new InMemoryTokenExpander());
  const proto::TokenExpanderMetaData metadata = Metadata(1, -1, kUnknownLanguageId);
  // The expander gets its metadata only from a Load, so an image without records comes first.
  ASSERT_GT(expander->Load(ChunkFromString(InMemoryBytes(metadata, {}))), 0);
  // Ids share their low bits so that sources differing only in bits 21-31 meet.
  auto random_id = [&rng]() { return (rng() % 4) << 29 | (rng() % 8); };
  for (int batch = 0; batch < 20; ++batch) {
    std::unique_ptr<TokenExpanderInterface::Editor, ReleaseDeleter> editor(
        expander->CreateEditor());
    for (int step = 0; step < 500; ++step) {
      // With 32 possible sources and six targets, edits often hit pairs that already exist. Most
      // additions become updates in time, and removals both succeed and fail.
      const uint32_t source = random_id();
      const uint32_t target = rng() % 6;
      const int op = rng() % 10;
      if (op < 6) {
        const float score = -static_cast<float>(rng() % 100) / 7.0f;
        ASSERT_TRUE(editor->Add(Token(source), Token(target), score));
        Expansions& list = model[source];
        bool found = false;
        // A known target gets its new score where it stands; only a new one goes to the end. The
        // comparison of the lists depends on this order.
        for (auto& pair : list) {
          if (pair.first == target) {
            pair.second = score;
            found = true;
          }
        }
        if (!found) list.emplace_back(target, score);
      } else if (op < 9) {
        auto entry = model.find(source);
        bool expected = false;
        if (entry != model.end()) {
          for (auto pair = entry->second.begin(); pair != entry->second.end(); ++pair) {
            if (pair->first == target) {
              entry->second.erase(pair);
              expected = true;
              // The erase invalidates the loop's iterator, so the loop has to stop here. Nothing
              // is missed, since Add keeps a target at most once per source.
              break;
            }
          }
          // A source that loses its last pair vanishes altogether. If the model kept an empty
          // list, it would differ from expansions() and expect a later RemoveAll to succeed.
          if (entry->second.empty()) model.erase(entry);
        }
        ASSERT_EQ(expected, editor->Remove(Token(source), Token(target)));
      } else {
        ASSERT_EQ(model.erase(source) > 0, editor->RemoveAll(Token(source)));
      }
    }
    // The editor is released before the expander it came from is replaced below.
    editor.reset();
    ASSERT_EQ(model, expander->expansions());
    const std::string saved = SaveToString(*expander);
    ASSERT_EQ(static_cast<int>(saved.size()), expander->GetSerializedSize());
    // The next batch goes on from a freshly loaded copy, so anything that Save or Load lost would
    // also upset the edits that follow.
    expander.reset(new InMemoryTokenExpander());
    ASSERT_EQ(static_cast<int>(saved.size()), expander->Load(ChunkFromString(saved)));
    ASSERT_EQ(model, expander->expansions());
    for (const auto& entry : model) {
      Expansions got;
      ASSERT_TRUE(Expand(*expander, Token(entry.first, 4), &got));
      EXPECT_EQ(entry.second, got);
    }
  }
}

TEST(InMemoryTokenExpanderTest, StreamForm) {
  const proto::TokenExpanderMetaData metadata = Metadata(3, 2, 5, true);
  // Source 7 occurs twice: one list with both records' pairs in stream order, the repeated pair
  // kept twice.
  const std::string bytes =
      InMemoryBytes(metadata, {{7, {{1, -1.0f}, {2, -2.0f}}}, {9, {}}, {7, {{1, -3.0f}}}});
  InMemoryTokenExpander expander;
  // All three records count as consumed although they end up as two sources.
  ASSERT_EQ(static_cast<int>(bytes.size()), expander.Load(ChunkFromString(bytes)));
  EXPECT_EQ(3, expander.GetType());
  const InMemoryTokenExpander::ExpansionMap expected = {{7, {{1, -1.0f}, {2, -2.0f}, {1, -3.0f}}},
                                                        {9, {}}};
  EXPECT_EQ(expected, expander.expansions());
  // The saved form is 8 bytes shorter than the input, because the second record of source 7 no
  // longer needs its own id and count.
  EXPECT_EQ(InMemoryBytes(metadata, {{7, {{1, -1.0f}, {2, -2.0f}, {1, -3.0f}}}, {9, {}}}),
            SaveToString(expander));
  // Every truncation is refused and keeps the contents; no reservation by the counts.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_EQ(0, expander.Load(ChunkFromString(bytes.substr(0, n))));
  }
  const std::string huge =
      ImageWriter().Bytes(MetadataBlock(metadata)).U32(0xFFFFFFFF).U32(1).U32(0xFFFFFFFF).str();
  EXPECT_EQ(0, expander.Load(ChunkFromString(huge)));
  EXPECT_EQ(expected, expander.expansions());
  // A source in scope: its own targets with the expander's language; an empty list (only from a
  // stream) and an unknown source yield the source itself with its language.
  Expansions got;
  std::vector<TokenValue> targets;
  // The lookup takes the whole id. With category 2 in its high bits this is not source 7, so the
  // self-expansion answers instead.
  ASSERT_TRUE(Expand(expander, Token((2u << 28) | 7, 5), &got, &targets));
  EXPECT_EQ((Expansions{{(2u << 28) | 7, 0.0f}}), got);  // another source than 7
  EXPECT_EQ(5, targets.back().language);
  ASSERT_TRUE(Expand(expander, Token((2u << 28) | 9, kUnknownLanguageId), &got, &targets));
  EXPECT_EQ((Expansions{{(2u << 28) | 9, 0.0f}}), got);
  // The source came with an unknown language and keeps it; the expander's language 5 is not filled
  // in.
  EXPECT_EQ(kUnknownLanguageId, targets.back().language);
  // The marker text is gone, since a self-expansion replaces the whole target with the source,
  // whose text is empty.
  EXPECT_EQ("", targets.back().text);
  // An empty expander.
  InMemoryTokenExpander empty;
  EXPECT_EQ(0, empty.GetType());
  // The metadata block takes 8 bytes and the record count 4. Unlike the other two classes, this
  // one can be iterated and sized before any Load.
  EXPECT_EQ(8 + 4, empty.GetSerializedSize());
  ASSERT_TRUE(Expand(empty, Token(1), &got));
  EXPECT_TRUE(got.empty());
  EXPECT_FALSE(empty.Save(nullptr));
}

TEST(InMemoryTokenExpanderTest, FoundTargetsTakeTheExpanderLanguage) {
  InMemoryTokenExpander expander;
  ASSERT_GT(expander.Load(ChunkFromString(InMemoryBytes(Metadata(1, 0, 5), {{3, {{8, -0.5f}}}}))),
            0);
  Expansions got;
  std::vector<TokenValue> targets;
  ASSERT_TRUE(Expand(expander, Token(3, 5), &got, &targets));
  EXPECT_EQ((Expansions{{8, -0.5f}}), got);
  EXPECT_EQ(5, targets[0].language);
  EXPECT_EQ("", targets[0].text);
  std::unique_ptr<TokenExpanderInterface::Editor, ReleaseDeleter> editor(expander.CreateEditor());
  EXPECT_TRUE(editor->Add(Token(3), Token(9), -1.0f));
  EXPECT_TRUE(editor->Add(Token(3), Token(8), -2.0f));  // updated in place
  // Expand makes a new iterator, which sees the edits without a save and reload. Target 8 stays
  // ahead of 9 although its score was set last.
  ASSERT_TRUE(Expand(expander, Token(3, 5), &got));
  EXPECT_EQ((Expansions{{8, -2.0f}, {9, -1.0f}}), got);
  EXPECT_TRUE(editor->Remove(Token(3), Token(8)));
  EXPECT_TRUE(editor->Remove(Token(3), Token(9)));
  // Removing the last pair has already dropped the source, so there is nothing left to remove, and
  // the image below has no records.
  EXPECT_FALSE(editor->RemoveAll(Token(3)));
  EXPECT_EQ(InMemoryBytes(Metadata(1, 0, 5), {}), SaveToString(expander));
  for (int fail_at = 0; fail_at < 3; ++fail_at) {
    FailingPersister failing(fail_at);
    EXPECT_FALSE(expander.Save(&failing));
  }
}

// ---- Trie

// source id -> (target id, score code) pairs.
typedef std::map<uint32_t, std::vector<std::pair<uint32_t, uint8_t>>> TrieMap;

std::string TrieExpanderBytes(const proto::TokenExpanderMetaData& metadata, const TrieMap& map) {
  // The entries below hold pointers into these strings, so the vector is filled completely first.
  // Growing it later could move short strings and leave the pointers dangling.
  std::vector<std::string> keys;
  for (const auto& entry : map) {
    keys.emplace_back();
    AppendVarint32(&keys.back(), entry.first);
  }
  std::vector<TrieBuilderInterface::Entry> entries;
  size_t i = 0;
  for (const auto& entry : map) {
    TrieBuilderInterface::Entry e;
    e.key = keys[i].data();
    e.key_length = static_cast<int>(keys[i].size());
    for (const auto& pair : entry.second) {
      // A value is one 32-bit word with the target above the 8-bit score code, which leaves 24
      // bits for the target. Target 12345 with code 51 becomes 12345 * 256 + 51 = 3160371.
      std::string word = ImageWriter().U32((pair.first << 8) | pair.second).str();
      e.values.push_back(ChunkFromString(word));
    }
    entries.push_back(e);
    ++i;
  }
  TrieBuilderInterface::Options options;
  options.key_trie_type = "DATrie";
  std::unique_ptr<TrieInterface> trie(MultiValueTrieBuilder().Build(options, &entries));
  EXPECT_NE(nullptr, trie);
  if (trie == nullptr) return std::string();
  MemoryChunk trie_bytes;
  MemoryChunkStoragePersister persister(&trie_bytes);
  EXPECT_TRUE(trie->Save(&persister));
  // The padding belongs to the expander's data: Load counts it as consumed and Save writes it
  // again.
  return ImageWriter().Bytes(MetadataBlock(metadata)).Bytes(ChunkToString(trie_bytes)).Pad8().str();
}

TEST(TrieTokenExpanderTest, AnswersExactlyARandomMap) {
  std::mt19937 rng(113);
  TrieMap map;
  for (int i = 0; i < 400; ++i) {
    // A quarter of the sources come from the full 32-bit range and give long keys. The others fall
    // below 300, where one- and two-byte keys lie close together and sources repeat.
    const uint32_t source = rng() % 4 == 0 ? rng() : rng() % 300;
    auto& list = map[source];
    // A source drawn again starts over; otherwise its list could grow past the four targets
    // intended.
    list.clear();
    const int n = 1 + rng() % 4;
    // The masks keep target and code within the 24 and 8 bits of the value word.
    for (int j = 0; j < n; ++j) list.emplace_back(rng() & 0xFFFFFF, rng() & 0xFF);
  }
  // Lone targets around bit 22, whose value word has bit 30 set at 2^22 and above.
  map[1000] = {{(1u << 22) - 1, 7}};
  map[1001] = {{1u << 22, 8}};
  // Shifted up by 8, this target sets bit 31, the top bit of the word.
  map[1002] = {{1u << 23, 9}};
  map[1003] = {{12345, 51}};
  // Self-expansion is switched on here, yet the absent sources further down must still yield
  // nothing.
  const std::string bytes = TrieExpanderBytes(Metadata(1, -1, kUnknownLanguageId, true), map);
  TrieTokenExpander expander;
  ASSERT_EQ(static_cast<int>(bytes.size()), expander.Load(ChunkFromString(bytes)));
  EXPECT_EQ(0u, bytes.size() % 8);
  for (const auto& entry : map) {
    Expansions expected, got;
    for (const auto& pair : entry.second) expected.emplace_back(pair.first, CodeScore(pair.second));
    std::vector<TokenValue> targets;
    ASSERT_TRUE(Expand(expander, Token(entry.first), &got, &targets));
    EXPECT_EQ(expected, got) << entry.first;
    for (const TokenValue& target : targets) EXPECT_EQ("kept", target.text);
  }
  Expansions got;
  ASSERT_TRUE(Expand(expander, Token(1003), &got));
  EXPECT_EQ((Expansions{{12345, -4.0f}}), got);
  // Absent sources: nothing, not even the source itself.
  for (uint32_t absent : {5000u, 0xFFFFFFF0u}) {
    // The random part of the map may happen to contain one of these ids, which would then rightly
    // have expansions.
    if (map.count(absent)) continue;
    ASSERT_TRUE(Expand(expander, Token(absent), &got));
    EXPECT_TRUE(got.empty());
  }
  EXPECT_EQ(bytes, SaveToString(expander));
  EXPECT_EQ(static_cast<int>(bytes.size()), expander.GetSerializedSize());
  // Tries every third length, unlike the tests of the other classes, which try them all.
  for (size_t n = 0; n < bytes.size(); n += 3) {
    EXPECT_EQ(0, expander.Load(ChunkFromString(bytes.substr(0, n)))) << n;
  }
  ASSERT_TRUE(Expand(expander, Token(1003), &got));
  EXPECT_EQ(1u, got.size());
}

TEST(TrieTokenExpanderTest, KeysAreTheVarintOfTheWholeId) {
  const std::string bytes =
      TrieExpanderBytes(Metadata(2, -1, 3), {{127, {{1, 0}}}, {128, {{2, 0}}}});
  TrieTokenExpander expander;
  ASSERT_GT(expander.Load(ChunkFromString(bytes)), 0);
  uint32_t key_id;
  // 127 is the largest id that fits one varint byte. 128 needs two: the low seven bits, all zero,
  // with the continuation bit (0x80), then 0x01.
  EXPECT_TRUE(expander.trie()->Find("\x7f", 1, &key_id));
  EXPECT_TRUE(expander.trie()->Find("\x80\x01", 2, &key_id));
  EXPECT_EQ(2u, expander.trie()->GetKeyCount());
  Expansions got;
  std::vector<TokenValue> targets;
  ASSERT_TRUE(Expand(expander, Token(128, 3), &got, &targets));
  EXPECT_EQ((Expansions{{2, 0.0f}}), got);
  EXPECT_EQ(3, targets[0].language);
  // 128 with other high bits is another key.
  ASSERT_TRUE(Expand(expander, Token((1u << 28) | 128, 3), &got));
  // Bit 28 makes the key five bytes long, 80 81 80 80 01, so it shares nothing but the first byte
  // with 80 01.
  EXPECT_TRUE(got.empty());
}

TEST(TrieTokenExpanderTest, NotLoaded) {
  TrieTokenExpander expander;
  EXPECT_EQ(0, expander.GetType());
  EXPECT_EQ(nullptr, expander.CreateIterator());
  EXPECT_EQ(0, expander.GetSerializedSize());
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_FALSE(expander.Save(&persister));
  // A trie iterator may be missing: such an iterator finds nothing and releases safely.
  TrieTokenExpander::ExpanderIterator* it =
      new TrieTokenExpander::ExpanderIterator(&expander, nullptr);
  // Find reports scope, not matches. The default metadata accepts any source, so the result is
  // true even though the iterator is at its end straight away.
  EXPECT_TRUE(it->Find(Token(1)));
  EXPECT_TRUE(it->IsEnd());
  it->Release();
}

// ---- All three

// One expander of each class, all with the given scope and source 5 -> target 6 with code 51
// (-4.0 for the in-memory one, which stores floats).
std::vector<std::unique_ptr<TokenExpanderInterface>> ExpandersWithScope(int category,
                                                                        int language) {
  const proto::TokenExpanderMetaData metadata = Metadata(1, category, language);
  std::vector<std::unique_ptr<TokenExpanderInterface>> expanders;
  DirectImage direct;
  direct.metadata = metadata;
  // One run with one entry: source 5 is entry 0, target 6, with code 51 for -4.
  direct.keys = {5};
  direct.offsets = {0};
  direct.targets = {6};
  direct.codes = {51};
  const std::string images[] = {direct.Bytes(), InMemoryBytes(metadata, {{5, {{6, -4.0f}}}}),
                                TrieExpanderBytes(metadata, {{5, {{6, 51}}}})};
  // In the same order as the images above, as the loop pairs them by index.
  const char* const names[] = {"DirectMappingTokenExpander", "InMemoryTokenExpander",
                               "TrieTokenExpander"};
  for (int i = 0; i < 3; ++i) {
    expanders.emplace_back(CreateTokenExpanderByName(names[i]));
    EXPECT_EQ(names[i], expanders.back()->GetName());
    EXPECT_EQ(static_cast<int>(images[i].size()),
              expanders.back()->Load(ChunkFromString(images[i])));
  }
  return expanders;
}

TEST(TokenExpandersTest, ScopeTest) {
  struct Case {
    int category;
    // The first two fields are the expander's scope, the next two the source's own values. The
    // source's category goes into bits 28-30 of its id, hence at most 7.
    int language;
    uint32_t source_category;
    int16_t source_language;
    bool in_scope;
  };
  const Case cases[] = {
      {2, 4, 2, 4, true},
      {2, 4, 3, 4, false},
      {-1, 4, 7, 4, true},
      {2, 4, 2, 5, false},
      {2, 4, 2, kUnknownLanguageId, true},
      {2, kUnknownLanguageId, 2, 9, true},
      {0, 0, 0, 0, true},
      {-1, kUnknownLanguageId, 5, 11, true},
      {7, 4, 7, 4, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.category << "/" << c.language << " source "
                                    << c.source_category << "/" << c.source_language);
    for (const auto& expander : ExpandersWithScope(c.category, c.language)) {
      SCOPED_TRACE(expander->GetName());
      // The id's bit 31 and bits 21-27 stay clear so that all three match source 5.
      const TokenValue source = Token((c.source_category << 28) | 5, c.source_language);
      Expansions got;
      const bool direct = expander->GetName() == "DirectMappingTokenExpander";
      // Find's answer depends on the scope alone: a source in scope but without an entry is still
      // accepted, with nothing to walk.
      EXPECT_EQ(c.in_scope, Expand(*expander, source, &got));
      // Only the direct expander ignores the category bits in its key.
      if (c.in_scope && (direct || c.source_category == 0)) {
        EXPECT_EQ((Expansions{{6, -4.0f}}), got);
      }
    }
  }
}

TEST(TokenExpandersTest, ScoreCodesAndFactory) {
  const ScoreQuantizer quantizer;
  EXPECT_EQ(0.0f, ExpansionScore(quantizer, 0));
  EXPECT_FLOAT_EQ(-4.0f, ExpansionScore(quantizer, 51));
  EXPECT_FLOAT_EQ(-20.0f, ExpansionScore(quantizer, 255));
  // A code that does not fit a byte gives 0, the same score as code 0.
  EXPECT_EQ(0.0f, ExpansionScore(quantizer, 256));
  // Names must match exactly, case included, and the name of a dictionary class is not taken for
  // an expander.
  for (const char* name : {"", "TokenExpander", "inmemorytokenexpander", "TrieTokenDictionary"}) {
    EXPECT_EQ(nullptr, CreateTokenExpanderByName(name)) << name;
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
