/*
 * Checks a trie that is loaded from a marisa image with an optional table of fixed-width values.
 * Small helpers assemble the serialised bytes by hand, load them, and read keys and values back.
 * The tests then drive loading, saving, lookup, the incremental iterators, the breadth-first
 * iterator and the node calls. Expected answers come from literals, fixture lists, libmarisa
 * mapped over the same image, a brute-force enumeration or the marisa command line tools. The
 * randomised helpers use fixed seeds, so a failing script can be run again unchanged.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie.h"

#include <marisa.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_image.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_test_peer.h"
#include "i18n/input/engine/hmm/internal/storage/trie/marisa_trie_testing.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using marisa_testing::BuildImage;
using marisa_testing::FixturePath;
using marisa_testing::ReadFile;
using marisa_testing::ReadLines;
using marisa_testing::RunCommand;
using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;
using storage_testing::FailingPersister;

// Writes the low byte first whatever the host's byte order is: the cast to char drops everything
// above the lowest eight bits of the shifted value. For 20 the result is the byte 0x14 followed by
// seven zero bytes.
std::string U64(uint64_t v) {
  std::string bytes(8, '\0');
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<char>(v >> (8 * i));
  return bytes;
}

// Rounds the length up to a multiple of 8 and fills with zero bytes: 9 bytes become 16, while 80
// bytes and the empty string keep their length.
std::string Pad(std::string bytes) {
  bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
  return bytes;
}

// The serialised form: T, V, the image and the value table, each padded to 8.
std::string Serialized(const std::string& image, uint64_t value_size, const std::string& values) {
  // The first field is the image length before padding, and the second is the width of one value,
  // not the length of the table. The table length is written nowhere, so it has to follow from the
  // number of keys in the image times the width.
  return U64(image.size()) + U64(value_size) + Pad(image) + Pad(values);
}

// Four bytes per key: the key id times 3, little-endian.
std::string ValueTable(uint32_t num_keys) {
  // The factor 3 keeps a value apart from its key id for every id but 0, so a test that got the id
  // back in place of the value would notice. Key 19 holds 57, stored as 0x39 and three zero bytes,
  // because substr keeps the low half of the eight-byte form.
  std::string values;
  for (uint32_t id = 0; id < num_keys; ++id) values += U64(id * 3).substr(0, 4);
  return values;
}

// A chunk of the wrong size records a failure and yields 0 instead of reading past its end. The
// bytes are copied out because the chunk's data need not be aligned for a uint32_t, and the result
// equals the table's number on a little-endian host.
uint32_t ValueOf(const MemoryChunk& chunk) {
  EXPECT_EQ(chunk.size(), 4u);
  uint32_t v = 0;
  if (chunk.size() == 4) std::memcpy(&v, chunk.data(), 4);
  return v;
}

// Uses EXPECT because an ASSERT cannot return from a function that has a result. After a failed
// load the caller still gets a trie object, but an unloaded one, so later failures in the same
// test may be mere consequences.
std::unique_ptr<MarisaTrie> LoadTrie(const std::string& bytes) {
  std::unique_ptr<MarisaTrie> trie(new MarisaTrie());
  EXPECT_NE(trie->Load(ChunkFromString(bytes)), 0u);
  return trie;
}

// Builds a trie whose values are four bytes wide. The table is sized by the key count of the built
// image and not by keys.size(), since libmarisa gives repeated keys a single id. The probe refers
// to the bytes of the image, which therefore has to live as long as the probe does.
std::unique_ptr<MarisaTrie> TrieOf(const std::vector<std::string>& keys, int flags = 0) {
  const std::string image = BuildImage(keys, flags);
  marisa::Trie probe;
  probe.map(image.data(), image.size());
  return LoadTrie(Serialized(image, 4, ValueTable(probe.size())));
}

// Collects what Save writes into a memory chunk, so that it can be compared byte for byte with the
// input of Load.
std::string SaveToString(const TrieInterface& trie) {
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_TRUE(trie.Save(&persister));
  return ChunkToString(out);
}

TEST(MarisaTrieTest, LoadsTheSerialisedFormAndSavesItBack) {
  const std::string image = ReadFile(FixturePath("small.marisa"));
  // The eight extra bytes at the end must be neither counted nor saved. The expected size is 16
  // for the two header fields, 4144 for the image, which needs no padding, and 20 values of 4
  // bytes, that is 80.
  const std::string bytes = Serialized(image, 4, ValueTable(20)) + "trailing";
  MarisaTrie trie;
  EXPECT_EQ(trie.GetTypeName(), "MarisaTrie");
  ASSERT_EQ(trie.Load(ChunkFromString(bytes)), 16u + 4144u + 80u);
  EXPECT_EQ(trie.GetKeyCount(), 20u);
  EXPECT_EQ(trie.GetSerializedSize(), 16u + 4144u + 80u);
  for (const std::string& line : ReadLines(FixturePath("small.marisa.ids.tsv"))) {
    const std::string word = line.substr(0, line.find('\t'));
    // A fixture line is the word, a tab and the id that the word must have.
    const uint32_t id = static_cast<uint32_t>(std::stoul(line.substr(line.find('\t') + 1)));
    // 99 lies outside the ids 0 to 19, so a Find that returned true without writing the id would
    // fail the comparison.
    uint32_t found = 99;
    ASSERT_TRUE(trie.Find(word.data(), static_cast<int>(word.size()), &found)) << word;
    EXPECT_EQ(found, id);
    std::string key;
    ASSERT_TRUE(trie.GetKey(id, &key));
    EXPECT_EQ(key, word);
    MemoryChunk value;
    // The index 5 must not change the answer: a key has one value here, and the same bytes come
    // back whichever index is asked for.
    ASSERT_TRUE(trie.GetValue(id, 5, &value));
    EXPECT_EQ(ValueOf(value), id * 3);
  }
  // A null output turns the call into a question of whether the value exists. 19 is the last id
  // and 20 the first one past the end, which GetValue and GetKey both refuse.
  EXPECT_TRUE(trie.GetValue(19, 0, nullptr));
  EXPECT_FALSE(trie.GetValue(20, 0, nullptr));
  EXPECT_FALSE(trie.GetKey(20, nullptr));
  // A key may hold any byte, 0x00 included, which is why the length is passed explicitly. Wildcard
  // keys and editing are not supported, as the next two checks pin down.
  EXPECT_TRUE(trie.IsValidKey("\x00\xff", 2));
  EXPECT_FALSE(trie.IsValidWildcardKey("a", 1));
  EXPECT_EQ(EditorPtr(trie.CreateEditor()), nullptr);
  EXPECT_EQ(SaveToString(trie), bytes.substr(0, 16 + 4144 + 80));
}

TEST(MarisaTrieTest, SaveFailsAtTheFirstFailedWrite) {
  auto trie = TrieOf({"a", "b"});
  // A null persister has to make Save return false, not crash. Budgets 0 to 3 then are each too
  // small for a complete save, so a failure must be reported wherever in the output it occurs,
  // while 100 is ample.
  EXPECT_FALSE(trie->Save(nullptr));
  for (int budget = 0; budget < 4; ++budget) {
    FailingPersister persister(budget);
    EXPECT_FALSE(trie->Save(&persister)) << budget;
  }
  FailingPersister enough(100);
  EXPECT_TRUE(trie->Save(&enough));
}

TEST(MarisaTrieTest, FindAnswersExactKeysOnly) {
  // The keys cover the ways a query can miss: "ab" lies on the path to "abc" without being a key,
  // "abcde" runs past the end of a key, and "c" has no path at all. The empty string is found
  // because it was added as a key.
  auto trie = TrieOf({"", "abc", "abcd", "b"});
  const struct {
    const char* key;
    bool found;
  } kCases[] = {{"", true},     {"a", false},     {"ab", false}, {"abc", true},
                {"abcd", true}, {"abcde", false}, {"b", true},   {"c", false}};
  for (const auto& c : kCases) {
    uint32_t id = 99;
    EXPECT_EQ(trie->Find(c.key, static_cast<int>(strlen(c.key)), &id), c.found) << c.key;
    // The id is turned back into a key as a second check. It is read for hits only, since a miss
    // promises nothing about the output.
    if (c.found) {
      std::string key;
      EXPECT_TRUE(trie->GetKey(id, &key));
      EXPECT_EQ(key, c.key);
    }
  }
  // The id may be left out by passing null, but a negative length is refused. The empty query
  // misses in a trie that was not given the empty key, although its root exists.
  EXPECT_TRUE(trie->Find("b", 1, nullptr));
  EXPECT_FALSE(trie->Find("b", -1, nullptr));
  EXPECT_FALSE(TrieOf({"abc"})->Find("", 0, nullptr));
}

TEST(MarisaTrieTest, ValueSizeZeroHasNoTable) {
  const std::string image = ReadFile(FixturePath("small.marisa"));
  // With width 0 the form ends after the image, so 16 + 4144 bytes are consumed. GetValue then
  // returns false even for the existing key 0 and a null output, where a trie with values would
  // return true.
  const std::string bytes = Serialized(image, 0, "");
  MarisaTrie trie;
  ASSERT_EQ(trie.Load(ChunkFromString(bytes)), 16u + 4144u);
  EXPECT_EQ(trie.GetSerializedSize(), 16u + 4144u);
  MemoryChunk value;
  EXPECT_FALSE(trie.GetValue(0, 0, &value));
  EXPECT_FALSE(trie.GetValue(0, 0, nullptr));
  EXPECT_EQ(SaveToString(trie), bytes);
}

TEST(MarisaTrieTest, FailedLoadsKeepThePreviousContents) {
  const std::string image = ReadFile(FixturePath("small.marisa"));
  // One changed byte at the very start spoils the image while its length, and so the header field,
  // stays right. This reaches the check of the image itself and not the size checks.
  std::string bad_header = image;
  bad_header[0] = 'w';
  // Most cases break one rule and keep the rest plausible. The two headers that are off by 8 come
  // with enough bytes for the declared size, so the disagreement with the image is what must be
  // caught. 18 values give 72 bytes where 20 keys need 80. A width of 2^40 has all its low 32 bits
  // clear, so code that cut it to 32 bits would take it for a trie without values.
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"empty", ""},
      {"short header", U64(image.size()).substr(0, 7)},
      {"no value size", U64(image.size())},
      {"image longer than the data", Serialized(image, 4, ValueTable(20)).substr(0, 4000)},
      {"size with high bits", U64((uint64_t{1} << 32) | image.size()) + U64(4) + Pad(image)},
      {"header larger than the image", U64(image.size() + 8) + U64(0) + image + U64(0)},
      {"header smaller than the image", U64(image.size() - 8) + U64(0) + image},
      {"value table does not fit", Serialized(image, 4, ValueTable(18))},
      {"huge value size", Serialized(image, uint64_t{1} << 40, "")},
      {"malformed image", Serialized(bad_header, 0, "")},
  };
  // One trie serves all cases, so each failed load also has to leave it fit for the next one. It
  // starts with a different image of 3000 keys, which makes a partial replacement by the 20-key
  // image visible in the key count.
  MarisaTrie trie;
  ASSERT_NE(trie.Load(ChunkFromString(Serialized(ReadFile(FixturePath("words.marisa")), 0, ""))),
            0u);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Created anew for each case, so the entries seen below come from this load alone and not from
    // an earlier failure.
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(trie.Load(ChunkFromString(c.bytes)), 0u);
    EXPECT_FALSE(log.entries().empty());
    EXPECT_EQ(trie.GetKeyCount(), 3000u);
    uint32_t id = 0;
    EXPECT_TRUE(trie.Find("assiduously", 11, &id));
    EXPECT_EQ(id, 917u);
  }
}

TEST(MarisaTrieTest, UnloadedTrieAnswersNothing) {
  // Every call gets valid arguments and real outputs, so a refusal can come only from the absence
  // of an image. The outputs are left uninitialised where their type allows it because nothing
  // reads them after a refused call.
  MarisaTrie trie;
  std::string text;
  uint32_t id;
  std::vector<std::string> labels;
  std::vector<uint32_t> children;
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_EQ(trie.GetSerializedSize(), 0u);
  EXPECT_EQ(trie.GetKeyCount(), 0u);
  EXPECT_FALSE(trie.Save(&persister));
  EXPECT_EQ(IteratorPtr(trie.CreateIterator(0)), nullptr);
  EXPECT_EQ(BFSIteratorPtr(trie.CreateBFSIterator(TrieInterface::BFSIteratorOptions())), nullptr);
  EXPECT_FALSE(trie.GetKey(0, &text));
  EXPECT_FALSE(trie.GetValue(0, 0, &out));
  EXPECT_FALSE(trie.Find("", 0, &id));
  EXPECT_FALSE(trie.GetRootNodeId(&id));
  EXPECT_FALSE(trie.GetChildNodes(0, &labels, &children));
  EXPECT_FALSE(trie.GetNodeKey(0, &text));
  EXPECT_FALSE(trie.GetNodeLabel(0, &text));
  EXPECT_FALSE(trie.GetNodeKeyId(0, &id));
}

TEST(MarisaTrieTest, OnlyMatchTypesZeroAndOneMakeIterators) {
  auto trie = TrieOf({"a"});
  // Match type 0 asks for exact matches and 1 for all keys with the query as prefix. Any other
  // number, negative ones included, must give a null iterator through both overloads and through
  // the breadth-first factory.
  EXPECT_EQ(IteratorPtr(trie->CreateIterator(2)), nullptr);
  EXPECT_EQ(IteratorPtr(trie->CreateIterator(-1)), nullptr);
  TrieInterface::IteratorOptions options;
  options.match_type = 2;
  EXPECT_EQ(IteratorPtr(trie->CreateIterator(options)), nullptr);
  TrieInterface::BFSIteratorOptions bfs;
  bfs.match_type = 2;
  EXPECT_EQ(BFSIteratorPtr(trie->CreateBFSIterator(bfs)), nullptr);
  for (int type : {0, 1}) {
    options.match_type = type;
    IteratorPtr it(trie->CreateIterator(options));
    ASSERT_NE(it, nullptr);
    // A fresh iterator is at its end with depth 0: it has results only after a push, or for the
    // breadth-first one after a column was added and selected.
    EXPECT_TRUE(it->IsEnd());
    EXPECT_EQ(it->GetDepth(), 0);
    bfs.match_type = type;
    BFSIteratorPtr bfs_it(trie->CreateBFSIterator(bfs));
    ASSERT_NE(bfs_it, nullptr);
    EXPECT_TRUE(bfs_it->IsEnd());
  }
}

TEST(MarisaTrieTest, ExactIteratorResumesAcrossPieces) {
  auto trie = TrieOf({"abcd"});
  IteratorPtr it(trie->CreateIterator(0));
  // Push tells whether some key goes on with the query, not whether the query is a key. So "ab" is
  // accepted while IsEnd stays true, because no key ends there.
  EXPECT_TRUE(it->Push("ab", 2));
  EXPECT_TRUE(it->IsEnd());
  EXPECT_TRUE(it->Push("c", 1));
  EXPECT_TRUE(it->IsEnd());
  // A refused piece must change nothing. The query is still "abc", so "d" can follow, and the
  // depth is still 2 because it counts accepted pushes and not bytes.
  EXPECT_FALSE(it->Push("x", 1));
  EXPECT_TRUE(it->IsEnd());
  EXPECT_EQ(it->GetDepth(), 2);
  EXPECT_TRUE(it->Push("d", 1));
  // Must stop the test here if it fails, since the getters below describe the current result.
  ASSERT_FALSE(it->IsEnd());
  std::string key;
  uint32_t id = 99;
  int32_t index = 7;
  EXPECT_TRUE(it->GetKey(&key));
  EXPECT_EQ(key, "abcd");
  EXPECT_TRUE(it->GetKeyId(&id));
  EXPECT_EQ(id, 0u);
  EXPECT_TRUE(it->GetValueIndex(&index));
  EXPECT_EQ(index, 0);
  MemoryChunk value;
  EXPECT_TRUE(it->GetValue(&value));
  EXPECT_EQ(ValueOf(value), 0u);
  // An exact iterator has at most one result, so a single Next ends it. Reset then drops the whole
  // query, which leaves Pop nothing to undo and makes it return false.
  it->Next();
  EXPECT_TRUE(it->IsEnd());
  it->Reset();
  EXPECT_EQ(it->GetDepth(), 0);
  EXPECT_FALSE(it->Pop());
}

TEST(MarisaTrieTest, PopLeavesTheIteratorAtItsEnd) {
  // Both strings are keys, so after the pop the query stands at the key "ab" again. The iterator
  // must nevertheless report its end, and Next must not bring a result back; results return with
  // the next push.
  auto trie = TrieOf({"ab", "abc"});
  for (int type : {0, 1}) {
    IteratorPtr it(trie->CreateIterator(type));
    EXPECT_TRUE(it->Push("ab", 2));
    EXPECT_FALSE(it->IsEnd());
    EXPECT_TRUE(it->Push("c", 1));
    EXPECT_FALSE(it->IsEnd());
    EXPECT_TRUE(it->Pop());
    EXPECT_TRUE(it->IsEnd()) << type;
    it->Next();
    EXPECT_TRUE(it->IsEnd()) << type;
    EXPECT_EQ(it->GetDepth(), 1);
    // The popped query is still a valid place to go on from: pushing "c" at depth 1 searches for
    // "abc", not for "c".
    EXPECT_TRUE(it->Push("c", 1));
    std::string key;
    it->GetKey(&key);
    EXPECT_EQ(key, "abc");
  }
}

TEST(MarisaTrieTest, PrefixIteratorListsKeysInPredictiveOrder) {
  // Label order makes libmarisa arrange siblings by their bytes, so the order of the results can
  // be written down. The query itself comes first if it is a key, then the longer keys; "b" is not
  // below "a" and must not appear.
  auto trie = TrieOf({"a", "ab", "b"}, MARISA_LABEL_ORDER);
  IteratorPtr it(trie->CreateIterator(1));
  ASSERT_TRUE(it->Push("a", 1));
  std::vector<std::string> keys;
  for (; !it->IsEnd(); it->Next()) {
    std::string key;
    uint32_t id;
    it->GetKey(&key);
    it->GetKeyId(&id);
    uint32_t found;
    EXPECT_TRUE(trie->Find(key.data(), static_cast<int>(key.size()), &found));
    EXPECT_EQ(found, id);
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "ab"}));
  // The refusal leaves the depth at 1 even though the iterator has already run to its end.
  EXPECT_FALSE(it->Push("x", 1));
  EXPECT_EQ(it->GetDepth(), 1);
}

// Pushes random pieces of each key (and of a near miss of it) through both iterators, popping
// and pushing again now and then; after every push the iterators give what libmarisa gives for
// the whole query.
void ExpectPushesMatchWholeQueries(const std::string& image, const std::vector<std::string>& keys,
                                   uint32_t seed) {
  // Works without values, as keys, ids and depths are what is compared. The reference maps the
  // same image, so its ids and its order of results can be compared directly.
  auto trie = LoadTrie(Serialized(image, 0, ""));
  marisa::Trie reference;
  reference.map(image.data(), image.size());
  std::mt19937 rng(seed);
  IteratorPtr exact(trie->CreateIterator(0));
  IteratorPtr prefix(trie->CreateIterator(1));
  for (size_t k = 0; k < keys.size(); ++k) {
    std::string word = keys[k];
    // A third of the words gets a letter appended, a third gets one bit flipped at two thirds of
    // its length (index 6 of 9 bytes), and the rest stay intact. The queries thereby fail late,
    // fail in the middle or end on a key.
    if (k % 3 == 0) word += "q";
    if (k % 3 == 1 && word.size() > 2) word[word.size() * 2 / 3] ^= 1;
    exact->Reset();
    prefix->Reset();
    std::string query;
    for (size_t pos = 0; pos < word.size();) {
      // Pieces are 1 to 3 bytes long, and the last one is cut to what remains, so pos lands
      // exactly on the end of the word.
      const size_t n = std::min<size_t>(1 + rng() % 3, word.size() - pos);
      const std::string piece = word.substr(pos, n);
      const std::string longer = query + piece;
      marisa::Agent agent;
      agent.set_query(longer.data(), longer.size());
      const bool any = reference.predictive_search(agent);
      ASSERT_EQ(exact->Push(piece.data(), static_cast<int>(n)), any) << longer;
      ASSERT_EQ(prefix->Push(piece.data(), static_cast<int>(n)), any) << longer;
      // Once no key starts with the query, no longer query can match either. Both iterators are
      // reset before the next word.
      if (!any) break;
      // Popping a piece and pushing it again must restore the same state. The exact iterator alone
      // does this, so the depth comparison below would show a pop that did not undo exactly one
      // push.
      if (rng() % 4 == 0) {
        ASSERT_TRUE(exact->Pop());
        ASSERT_TRUE(exact->Push(piece.data(), static_cast<int>(n)));
      }
      query = longer;
      pos += n;
      ASSERT_EQ(exact->GetDepth(), prefix->GetDepth());
      std::string first;
      // The agent still holds the first result of the predictive search above, which must equal
      // the first result of the prefix iterator. This comparison has to come before set_query,
      // which discards that result.
      prefix->GetKey(&first);
      ASSERT_EQ(first, std::string(agent.key().ptr(), agent.key().length()));
      agent.set_query(query.data(), query.size());
      const bool is_key = reference.lookup(agent);
      ASSERT_EQ(!exact->IsEnd(), is_key) << query;
      if (is_key) {
        uint32_t got = 99;
        std::string key;
        exact->GetKeyId(&got);
        exact->GetKey(&key);
        ASSERT_EQ(got, agent.key().id());
        ASSERT_EQ(key, query);
      }
    }
  }
}

TEST(MarisaTrieTest, PushedPiecesEqualWholeQuerySearches) {
  ExpectPushesMatchWholeQueries(ReadFile(FixturePath("words.marisa")),
                                ReadLines(FixturePath("words.txt")), 5);
  // Long labels, which the exact iterator keeps while the query runs inside them.
  const auto keys = marisa_testing::SharedSuffixKeys(11, 300);
  // The low bits of the flags are libmarisa's number of nested tries and the named bits choose
  // tail mode and node order, so labels are stored in different ways: the defaults, one trie with
  // a binary tail, and five tries in label order.
  for (int flags : {0, MARISA_BINARY_TAIL | 1, 5 | MARISA_LABEL_ORDER}) {
    ExpectPushesMatchWholeQueries(BuildImage(keys, flags), keys, 6);
  }
}

// Walks pieces of keys and near misses of them, popping back now and then (which leaves the
// iterator inside an edge label it entered before). At every query the exact iterator's next bytes
// after an empty prefix are exactly the bytes b for which libmarisa has a key starting with
// query + b, and after a prefix p (two of those b, and one byte outside them) exactly the bytes
// c with a key starting with query + p + c.
void ExpectNextBytesMatchSearches(const std::string& image, const std::vector<std::string>& keys,
                                  uint32_t seed) {
  auto trie = LoadTrie(Serialized(image, 0, ""));
  marisa::Trie reference;
  reference.map(image.data(), image.size());
  std::mt19937 rng(seed);
  IteratorPtr exact(trie->CreateIterator(0));
  // The bytes after `prefix`, compared with searches; the bytes told.
  const auto expect_after = [&](const std::string& query, const std::string& prefix,
                                std::vector<char>* told) {
    // The output starts with two words of ones and two of zeros, so GetNextBytes must both set and
    // clear bits. An implementation that merely added its bits to the old content would fail here.
    uint64_t bits[4] = {~uint64_t{0}, 0, ~uint64_t{0}, 0};
    ASSERT_TRUE(exact->GetNextBytes(prefix.data(), static_cast<int>(prefix.size()), bits))
        << query << " | " << prefix;
    for (int b = 0; b < 256; ++b) {
      const std::string longer = query + prefix + static_cast<char>(b);
      marisa::Agent agent;
      agent.set_query(longer.data(), longer.size());
      const bool any = reference.predictive_search(agent);
      // Byte b is bit b & 63 of word b >> 6; for 'a', which is 97, that is bit 33 of word 1. A
      // prefix that no key goes on with must still be answered with true, and then with all 256
      // bits clear.
      ASSERT_EQ((bits[b >> 6] >> (b & 63) & 1) != 0, any) << query << " | " << prefix << " + " << b;
      if (any && told != nullptr) told->push_back(static_cast<char>(b));
    }
  };
  const auto expect_at = [&](const std::string& query) {
    std::vector<char> first;
    expect_after(query, "", &first);
    // Shuffling with the seeded generator picks two random bytes from the ones just told, so the
    // follow-up questions do not always go to the smallest bytes. The last question takes any of
    // the 256 values, so it usually leads off every path.
    std::shuffle(first.begin(), first.end(), rng);
    if (first.size() > 2) first.resize(2);
    for (char b : first) expect_after(query, std::string(1, b), nullptr);
    expect_after(query, std::string(1, static_cast<char>(rng() % 256)), nullptr);
  };
  // Takes only some of the keys, 1 to 15 places apart, because each question costs 256 searches in
  // the reference.
  for (size_t k = 0; k < keys.size(); k += 1 + rng() % 15) {
    std::string word = keys[k];
    if (k % 3 == 1 && word.size() > 2) word[word.size() / 2] ^= 1;
    exact->Reset();
    // The query length after each outstanding push, with 0 at the bottom for the empty query. It
    // holds one entry more than the iterator's depth.
    std::vector<size_t> ends = {0};
    expect_at("");
    for (size_t pos = 0; pos < word.size();) {
      const size_t n = std::min<size_t>(1 + rng() % 3, word.size() - pos);
      // Pushes answer as before, whatever the iterator was asked in between.
      const std::string longer = word.substr(0, pos + n);
      marisa::Agent agent;
      agent.set_query(longer.data(), longer.size());
      const bool any = reference.predictive_search(agent);
      ASSERT_EQ(exact->Push(word.data() + pos, static_cast<int>(n)), any) << longer;
      if (!any) break;
      // The query is set again because the agent carries the state of the predictive search, and
      // lookup has to start afresh.
      agent.set_query(longer.data(), longer.size());
      ASSERT_EQ(!exact->IsEnd(), reference.lookup(agent)) << longer;
      pos += n;
      ends.push_back(pos);
      expect_at(longer);
      // More than two entries mean at least two pushes to undo. With ends {0, 2, 3, 5} two pops
      // leave {0, 2}, so pos becomes 2 and the loop pushes the rest of the word again, probably
      // cut in other places.
      if (ends.size() > 2 && rng() % 3 == 0) {
        ASSERT_TRUE(exact->Pop());
        ASSERT_TRUE(exact->Pop());
        ends.resize(ends.size() - 2);
        pos = ends.back();
        // The next bytes are asked directly after the pops. IsEnd is true there, yet the question
        // must be answered for the shortened query without another push.
        expect_at(word.substr(0, pos));
      }
    }
  }
}

TEST(MarisaTrieTest, NextBytesAreTheBytesAPushCanGoOnWith) {
  ExpectNextBytesMatchSearches(ReadFile(FixturePath("words.marisa")),
                               ReadLines(FixturePath("words.txt")), 7);
  // The same three storage layouts as in the push test, followed by keys made of arbitrary bytes,
  // where 0x00 and values above 0x7f may take part in the bit sets.
  const auto keys = marisa_testing::SharedSuffixKeys(13, 200);
  for (int flags : {0, MARISA_BINARY_TAIL | 1, 5 | MARISA_LABEL_ORDER}) {
    ExpectNextBytesMatchSearches(BuildImage(keys, flags), keys, 8);
  }
  const auto binary = marisa_testing::RandomBinaryKeys(17, 300, 12);
  ExpectNextBytesMatchSearches(BuildImage(binary, 3), binary, 9);
}

// Every answer of an exact iterator after each step, stale key ids included.
std::string Answers(const TrieInterface::Iterator& it) {
  // GetKey and GetKeyId have to succeed in every state, even at the end, while GetValue may fail
  // and then shows as "none". Joining everything into one string lets a single comparison cover
  // all getters and prints both states when they differ. A trie with values must use four bytes
  // for each, as ValueOf checks.
  std::string key;
  uint32_t key_id = 0;
  MemoryChunk value;
  const bool has_value = it.GetValue(&value);
  EXPECT_TRUE(it.GetKey(&key));
  EXPECT_TRUE(it.GetKeyId(&key_id));
  return std::to_string(it.IsEnd()) + " depth " + std::to_string(it.GetDepth()) + " id " +
         std::to_string(key_id) + " value " +
         (has_value ? std::to_string(ValueOf(value)) : std::string("none")) + " key " + key;
}

// Runs one random script of pushes (pieces of keys that go on from the query, random bytes with
// 0x00 and 0xff, empty and refused pieces), pops, resets, next-byte questions (no prefix, and
// prefixes of one to three bytes) and Next on the byte-table iterator and on the label road, and
// compares every answer.
void ExpectByteTableWalksTheLabelRoad(const MarisaTrie& trie, std::vector<std::string> keys,
                                      uint32_t seed, size_t steps) {
  // The list is a private copy, sorted so that lower_bound can find the keys that continue a
  // query.
  std::sort(keys.begin(), keys.end());
  std::mt19937 rng(seed);
  IteratorPtr table(trie.CreateIterator(0));
  IteratorPtr label(MarisaTrieTestPeer::LabelIterator(trie));
  ASSERT_NE(table, nullptr);
  ASSERT_NE(label, nullptr);
  std::string query;
  // One entry per accepted push, empty pieces included, so that a pop takes exactly the right
  // number of bytes off the query.
  std::vector<size_t> lengths;
  // Up to `n` bytes that some key has after the query and `after`, else random ones.
  const auto bytes_on = [&](const std::string& after, size_t n) {
    const std::string from = query + after;
    auto it = std::lower_bound(keys.begin(), keys.end(), from);
    // Moves up to three keys onward, never past the end, so that the script does not always follow
    // the first key with this prefix. The step may leave the range of the prefix, in which case
    // the comparison below sends it to random bytes.
    it += std::min<size_t>(rng() % 4, keys.end() - it);
    // About one time in eight random bytes are returned although a key would fit. The piece taken
    // from a key can be shorter than n, or empty when the key ends exactly here.
    if (it != keys.end() && it->compare(0, from.size(), from) == 0 && rng() % 8 != 0) {
      return it->substr(from.size(), n);
    }
    std::string random(n, '\0');
    for (char& c : random) {
      const uint32_t r = rng() % 4;
      // A quarter of the bytes is 0x00, a quarter 0xFF and the rest anything, since the two
      // extremes are where comparisons and table bounds are most likely to differ.
      c = static_cast<char>(r == 0 ? 0x00 : r == 1 ? 0xFF : rng() % 256);
    }
    return random;
  };
  for (size_t step = 0; step < steps; ++step) {
    // Of sixteen draws, eight push, one tries malformed pushes, two pop, one resets or calls Next,
    // and four ask for next bytes. Pushes outnumber pops so that the scripts get deep into the
    // trie.
    const uint32_t op = rng() % 16;
    SCOPED_TRACE(std::to_string(step) + " op " + std::to_string(op));
    if (op < 8) {
      const std::string piece = bytes_on("", rng() % 5);
      const int length = static_cast<int>(piece.size());
      const bool pushed = table->Push(piece.data(), length);
      ASSERT_EQ(pushed, label->Push(piece.data(), length)) << query << " + " << piece;
      // The model follows accepted pushes only; a refused piece must leave both iterators at the
      // old query.
      if (pushed) {
        query += piece;
        lengths.push_back(piece.size());
      }
    } else if (op == 8) {
      // A negative length, and a null pointer with a positive length, must be refused by both
      // iterators and leave no trace in the comparison after the step.
      ASSERT_FALSE(table->Push("ab", -1));
      ASSERT_FALSE(label->Push("ab", -1));
      ASSERT_FALSE(table->Push(nullptr, 2));
      ASSERT_FALSE(label->Push(nullptr, 2));
    } else if (op < 11) {
      ASSERT_EQ(table->Pop(), label->Pop());
      // With no push outstanding the two pops are still compared, but the model has nothing to
      // remove.
      if (!lengths.empty()) {
        query.resize(query.size() - lengths.back());
        lengths.pop_back();
      }
    } else if (op == 11) {
      // Resets one time in four and otherwise calls Next, because frequent resets would keep the
      // queries short.
      if (rng() % 4 == 0) {
        table->Reset();
        label->Reset();
        query.clear();
        lengths.clear();
      } else {
        table->Next();
        label->Next();
      }
    } else {
      const std::string prefix =
          op == 12 ? std::string() : bytes_on("", op - 12 == 1 ? 1 : rng() % 3 + 1);
      // One question in four of the last kind has length -1. If such a call is refused, both
      // outputs must still agree, and their equal starting numbers reveal an iterator that wrote
      // something before it refused.
      const int length = op == 15 && rng() % 4 == 0 ? -1 : static_cast<int>(prefix.size());
      uint64_t ours[4] = {1, 2, 3, 4}, theirs[4] = {1, 2, 3, 4};
      const bool answered = table->GetNextBytes(prefix.data(), length, ours);
      ASSERT_EQ(answered, label->GetNextBytes(prefix.data(), length, theirs)) << query;
      ASSERT_TRUE(std::equal(ours, ours + 4, theirs)) << query << " | " << prefix;
    }
    // Runs after every step, refused ones too, so a failure names the first step after which the
    // two iterators part.
    ASSERT_EQ(Answers(*table), Answers(*label)) << query;
  }
}

// Images of many shapes: both iterators give the same answers at every step, and the exact
// iterator is the byte table's.
TEST(MarisaTrieTest, ByteTableWalksEqualTheLabelRoad) {
  std::vector<std::string> reversed = marisa_testing::DictionaryWords();
  // Reversed words share their beginnings where the originals share endings, which gives
  // branchings of a different shape from ordinary dictionary words.
  for (std::string& word : reversed) std::reverse(word.begin(), word.end());
  // Words of three-byte characters, and reversed runs of syllables.
  std::mt19937 rng(21);
  std::vector<std::string> wide, syllables;
  const char* const kSyllables[] = {"zhong", "guo", "ni", "hao", "shi", "jie", "a", "ang", "er"};
  for (int i = 0; i < 3000; ++i) {
    std::string word, run;
    for (size_t n = 1 + rng() % 4; n > 0; --n) {
      // Takes one of 600 consecutive code points and spells it as three UTF-8 bytes: 0x4E00
      // becomes E4 B8 80. The lead byte is E4 or E5 throughout, so the keys branch little at the
      // first byte and more at the later ones.
      const uint32_t c = 0x4E00 + rng() % 600;
      word += static_cast<char>(0xE0 | (c >> 12));
      word += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      word += static_cast<char>(0x80 | (c & 0x3F));
      run += kSyllables[rng() % 9];
    }
    wide.push_back(word);
    std::reverse(run.begin(), run.end());
    syllables.push_back(run);
  }
  std::vector<std::string> binary = marisa_testing::RandomBinaryKeys(19, 400, 12);
  // The empty key makes the root itself a key, a state that the exact iterator meets without
  // having consumed any byte.
  binary.push_back("");
  const std::vector<std::string> suffixes = marisa_testing::SharedSuffixKeys(23, 300);
  struct Case {
    const char* name;
    std::vector<std::string> keys;
    std::vector<int> configs;
  };
  const std::vector<int> all = marisa_testing::AllConfigurations();
  const std::vector<Case> cases = {
      {"reversed dictionary words", reversed, {0, 1 | MARISA_BINARY_TAIL}},
      {"three-byte characters", wide, {0, 2 | MARISA_LABEL_ORDER}},
      {"reversed syllables", syllables, {0, 4 | MARISA_BINARY_TAIL}},
      {"binary keys and the empty key", binary, all},
      {"long shared suffixes", suffixes, all},
      {"only the empty key", {""}, {0}},
      {"one key", {"a"}, {0}},
      {"bytes 0x00 and 0xff",
       {"", std::string(1, '\0'), "\xff", "\xff\xff", std::string(3, '\0')},
       {0, 1 | MARISA_BINARY_TAIL}},
  };
  for (const Case& c : cases) {
    for (int flags : c.configs) {
      SCOPED_TRACE(std::string(c.name) + " flags " + std::to_string(flags));
      const auto trie = TrieOf(c.keys, flags);
      // Without this check, a trie that had silently fallen back to labels would be compared with
      // itself and the test would prove nothing.
      ASSERT_TRUE(MarisaTrieTestPeer::HasByteTable(*trie));
      // The flags double as the seed, so each configuration gets a script that can be repeated.
      // Large key sets get 20000 steps to reach more of their nodes.
      ExpectByteTableWalksTheLabelRoad(*trie, c.keys, flags, c.keys.size() > 1000 ? 20000 : 3000);
    }
  }
  const std::string words = ReadFile(FixturePath("words.marisa"));
  // This trie has no values, so here both iterators must agree on failing GetValue as well.
  const auto fixture = LoadTrie(Serialized(words, 0, ""));
  ExpectByteTableWalksTheLabelRoad(*fixture, ReadLines(FixturePath("words.txt")), 3, 20000);
  // No keys: no table, and the label road's answers.
  EXPECT_FALSE(MarisaTrieTestPeer::HasByteTable(*TrieOf({})));
}

// The first exact iterators of a trie, made by several threads at once, share the one table
// their trie builds, and each finds every key.
TEST(MarisaTrieTest, ExactIteratorsOfSeveralThreadsShareOneByteTable) {
  const std::vector<std::string> words = ReadLines(FixturePath("words.txt"));
  const auto trie = TrieOf(words);
  std::vector<std::thread> threads;
  // Both vectors have their full size before the threads start, and each thread writes only its
  // own element, so no lock is needed and nothing is reallocated.
  std::vector<size_t> found(4, 0);
  std::vector<const void*> tables(4, nullptr);
  for (size_t t = 0; t < found.size(); ++t) {
    // The index is captured by value because the loop changes it while threads run. The rest is
    // captured by reference and outlives the threads, which are joined before the results are
    // read.
    threads.emplace_back([&, t] {
      IteratorPtr it(trie->CreateIterator(0));
      // Read after CreateIterator, the call that has the table built if it does not exist yet.
      tables[t] = MarisaTrieTestPeer::ByteTableOf(*trie);
      for (const std::string& word : words) {
        it->Reset();
        found[t] += it->Push(word.data(), static_cast<int>(word.size())) && !it->IsEnd();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(found, std::vector<size_t>(4, words.size()));
  // Four null pointers would be equal to each other too, so the first one is checked on its own.
  ASSERT_NE(tables[0], nullptr);
  EXPECT_EQ(tables, std::vector<const void*>(4, tables[0]));
}

// Whether two children of one node have labels that start with the same byte.
bool SiblingsShareAFirstByte(const MarisaTrie& trie) {
  // Visits the nodes from the root with an explicit stack; a node without an answer for its
  // children is skipped. A node with children "ab" and "ac" gives true, because the second insert
  // of 'a' fails. In a well-formed trie siblings already differ in their first byte.
  std::vector<uint32_t> stack = {0};
  std::vector<std::string> labels;
  std::vector<uint32_t> children;
  while (!stack.empty()) {
    const uint32_t node = stack.back();
    stack.pop_back();
    if (!trie.GetChildNodes(node, &labels, &children)) continue;
    std::set<char> first;
    for (const std::string& label : labels) {
      if (!first.insert(label[0]).second) return true;
    }
    stack.insert(stack.end(), children.begin(), children.end());
  }
  return false;
}

// A flipped bit of an image that still loads (6,000 samples an image): the byte table, when the
// image gets one, answers as the label road does. Images whose siblings come to share a first byte
// (a label byte flipped where no cache entry holds the edge) get none. The second image, every
// two-letter key under the smallest cache, leaves most edges out of the cache.
TEST(MarisaTrieTest, ByteTableWalksEqualTheLabelRoadOnFlippedBits) {
  std::vector<std::string> pairs;
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = 'a'; b <= 'z'; ++b) pairs.push_back(std::string{a, b});
  }
  const std::vector<std::pair<std::string, std::vector<std::string>>> images = {
      {ReadFile(FixturePath("small.marisa")), ReadLines(FixturePath("small.txt"))},
      {BuildImage(pairs, 1 | MARISA_TINY_CACHE), pairs}};
  // Both counters must end above zero, or the loop might have skipped one of the two outcomes
  // entirely and still passed.
  size_t with_table = 0, shared_first_bytes = 0;
  hmm_testing::ScopedLogCapture log;
  std::mt19937 rng(29);
  for (const auto& [good, keys] : images) {
    for (size_t round = 0; round < 6000; ++round) {
      // Picks one bit of the whole image: bit 13 is in byte 1 and is flipped with the mask 0x20.
      const size_t bit = rng() % (good.size() * 8);
      std::string bytes = good;
      bytes[bit / 8] ^= static_cast<char>(1 << (bit % 8));
      MarisaTrieImage image;
      // Flips that the image check rejects are skipped. What it accepts must also be accepted by
      // Load, given a value table sized for the key count of the changed image, which the flip may
      // have altered.
      if (image.Map(bytes.data(), bytes.size()) == 0) continue;
      MarisaTrie trie;
      ASSERT_NE(trie.Load(ChunkFromString(Serialized(bytes, 4, ValueTable(image.num_keys())))), 0u);
      SCOPED_TRACE(bit);
      const bool shared = SiblingsShareAFirstByte(trie);
      // The table must exist exactly when the image has keys and no node has two children with the
      // same first byte. A walk that picks the child by one byte could not tell such siblings
      // apart.
      ASSERT_EQ(MarisaTrieTestPeer::HasByteTable(trie), !shared && image.num_keys() != 0);
      if (shared) {
        ++shared_first_bytes;
        continue;
      }
      ++with_table;
      marisa::Trie probe;
      probe.map(bytes.data(), bytes.size());
      // The script draws its pieces from the original keys and from up to 1000 keys that libmarisa
      // reads out of the changed image, so it follows both the intact paths and the altered ones.
      std::vector<std::string> found = keys;
      for (const auto& [id, key] : marisa_testing::MarisaPredict(probe, "", 1000)) {
        found.push_back(key);
      }
      ExpectByteTableWalksTheLabelRoad(trie, found, static_cast<uint32_t>(bit), 40);
    }
  }
  EXPECT_GT(with_table, 0u);
  EXPECT_GT(shared_first_bytes, 0u);
}

TEST(MarisaTrieTest, NodeOperations) {
  const std::string image = ReadFile(FixturePath("words.marisa"));
  auto trie = LoadTrie(Serialized(image, 0, ""));
  uint32_t root = 99;
  ASSERT_TRUE(trie->GetRootNodeId(&root));
  EXPECT_EQ(root, 0u);
  // Starts with other text, so the check below proves that the root's empty label is really
  // written to the output.
  std::string text = "x";
  EXPECT_TRUE(trie->GetNodeLabel(0, &text));
  EXPECT_EQ(text, "");
  // The root exists but the empty string is not a key in this image, so it has no key id. The node
  // id 3792, in contrast, is refused by each call that gets it.
  EXPECT_FALSE(trie->GetNodeKeyId(0, nullptr));
  EXPECT_FALSE(trie->GetNodeKey(3792, &text));
  EXPECT_FALSE(trie->GetNodeLabel(3792, &text));
  // Old content must be cleared even when the call fails, so a caller that reuses its vectors
  // cannot take the children of an earlier node for those of this one.
  std::vector<std::string> labels = {"stale"};
  std::vector<uint32_t> children = {7};
  EXPECT_FALSE(trie->GetChildNodes(3792, &labels, &children));
  EXPECT_TRUE(labels.empty());
  EXPECT_TRUE(children.empty());
  // Labels and children run in parallel: node 2925 is reached by "i" and node 2926 by "ed". The
  // order is the one stored in the image, not the alphabetical one.
  ASSERT_TRUE(trie->GetChildNodes(2016, &labels, &children));
  EXPECT_EQ(labels, (std::vector<std::string>{"i", "ed", "ness", "ly", "s"}));
  EXPECT_EQ(children, (std::vector<uint32_t>{2925, 2926, 2927, 2928, 2929}));

  // Walked from the root, the children meet every key exactly once; each node's key is the
  // concatenation of the labels and its key id is Find's.
  std::vector<std::string> walked;
  std::vector<std::pair<uint32_t, std::string>> stack = {{0, ""}};
  while (!stack.empty()) {
    // Copies the pair out, because pop_back destroys the element in the next step.
    const auto [node, path] = stack.back();
    stack.pop_back();
    std::string key;
    ASSERT_TRUE(trie->GetNodeKey(node, &key));
    ASSERT_EQ(key, path);
    uint32_t key_id = 0;
    uint32_t found = 0;
    const bool is_key = trie->GetNodeKeyId(node, &key_id);
    // A node has a key id exactly if its path is a key, so Find has to agree for inner nodes such
    // as a mere common prefix as well.
    ASSERT_EQ(is_key, trie->Find(path.data(), static_cast<int>(path.size()), &found)) << path;
    if (is_key) {
      ASSERT_EQ(key_id, found);
      walked.push_back(path);
    }
    if (!trie->GetChildNodes(node, &labels, &children)) continue;
    for (size_t i = 0; i < children.size(); ++i) {
      std::string label;
      ASSERT_TRUE(trie->GetNodeLabel(children[i], &label));
      ASSERT_EQ(label, labels[i]);
      stack.emplace_back(children[i], path + labels[i]);
    }
  }
  std::vector<std::string> words = ReadLines(FixturePath("words.txt"));
  // The walk meets the keys in stack order, while the fixture is compared as it stands and so must
  // list its words sorted and without repeats.
  std::sort(walked.begin(), walked.end());
  EXPECT_EQ(walked, words);

  // A trie loaded from an image without keys has no root id to give, just like one that was never
  // loaded.
  EXPECT_FALSE(TrieOf({})->GetRootNodeId(&root));
}

// A breadth-first state id: index in the high 16 bits, column in the low ones.
uint32_t StateId(uint32_t column, uint32_t index) { return (index << 16) | column; }

// One root-started piece per AddColumn, extended piece by piece.
void AddPiece(TrieInterface::BFSIterator* it, int32_t source, int32_t target, const char* text,
              bool from_root) {
  // A piece either begins a new match at the root or extends the states of the source column,
  // never both, so a test controls exactly which states arise. The text is measured with strlen
  // and cannot contain a zero byte.
  BFSColumnInput input;
  input.source_column = source;
  input.target_column = target;
  input.text = text;
  input.text_length = static_cast<int32_t>(strlen(text));
  input.unit_count = 1;
  input.start_from_root = from_root;
  input.extend_states = !from_root;
  input.extendable = true;
  it->AddColumn(input);
}

// (key, key id, exact) of every result of a column, in order.
std::vector<std::tuple<std::string, uint32_t, bool>> Results(TrieInterface::BFSIterator* it,
                                                             int32_t column) {
  std::vector<std::tuple<std::string, uint32_t, bool>> results;
  for (it->SelectColumn(column); !it->IsEnd(); it->Next()) {
    std::string key;
    uint32_t id = 0;
    // Starts at 9 so that the check sees the index being written as 0.
    int32_t index = 9;
    EXPECT_TRUE(it->GetKey(&key));
    EXPECT_TRUE(it->GetKeyId(&id));
    EXPECT_TRUE(it->GetValueIndex(&index));
    EXPECT_EQ(index, 0);
    MemoryChunk value;
    EXPECT_TRUE(it->GetValue(&value));
    // Ties the value to the key id and so requires a trie built with a four-byte value table; a
    // trie without values would fail here.
    EXPECT_EQ(ValueOf(value), id * 3);
    results.emplace_back(key, id, it->IsExactMatch());
  }
  return results;
}

TEST(MarisaTrieTest, BreadthFirstPiecesInsideOneEdge) {
  auto trie = TrieOf({"abcd"});
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    TrieInterface::BFSIteratorOptions options;
    options.match_type = type;
    BFSIteratorPtr it(trie->CreateBFSIterator(options));
    // "ab" ends in the middle of the single edge "abcd", and column 1 must still hold a state
    // there that "cd" can extend. "cx" leaves the edge, so column 3 stays empty.
    AddPiece(it.get(), 0, 1, "ab", true);
    AddPiece(it.get(), 1, 2, "cd", false);
    AddPiece(it.get(), 1, 3, "cx", false);
    float score;
    // The score is not looked at; the return value tells whether the state exists. Column 1 has a
    // state for both match types, although the exact type lists no result for it.
    EXPECT_TRUE(it->GetStateScore(StateId(1, 0), &score));
    EXPECT_TRUE(it->GetStateScore(StateId(2, 0), &score));
    EXPECT_FALSE(it->GetStateScore(StateId(3, 0), &score));
    using R = std::vector<std::tuple<std::string, uint32_t, bool>>;
    EXPECT_EQ(Results(it.get(), 1), (type == 0 ? R{} : R{{"abcd", 0, false}}));
    EXPECT_EQ(Results(it.get(), 2), (R{{"abcd", 0, true}}));
    EXPECT_EQ(Results(it.get(), 3), R{});
  }
}

// Every substring of a text, cut into pieces of 1 to 3 bytes in every way, against brute force:
// the states of column j are the cuttings of the texts [s, j) that are paths of the trie.
TEST(MarisaTrieTest, BreadthFirstResultsEqualBruteForce) {
  const std::string image = ReadFile(FixturePath("words.marisa"));
  marisa::Trie reference;
  reference.map(image.data(), image.size());
  auto trie = LoadTrie(Serialized(image, 4, ValueTable(3000)));
  const std::vector<std::string> words = ReadLines(FixturePath("words.txt"));
  const std::string text = "aabandonmentsabstractlyabacus";
  const int n = static_cast<int>(text.size());
  // Ways to cut a length into pieces of 1 to 3 bytes.
  std::vector<int> cuttings(n + 1, 0);
  cuttings[0] = 1;
  for (int len = 1; len <= n; ++len) {
    // The last piece has 1, 2 or 3 bytes, so the counts add up from the three shorter lengths: 1,
    // 1, 2, 4, 7, 13 for lengths 0 to 5. Three bytes can be cut as 3, 2+1, 1+2 and 1+1+1.
    for (int piece = 1; piece <= 3 && piece <= len; ++piece) cuttings[len] += cuttings[len - piece];
  }
  for (int type : {0, 1}) {
    for (int min_depth : {0, 2}) {
      SCOPED_TRACE(type * 10 + min_depth);
      TrieInterface::BFSIteratorOptions options;
      options.match_type = type;
      options.prefix_min_depth = min_depth;
      BFSIteratorPtr it(trie->CreateBFSIterator(options));
      // Targets go up and every source lies before its target, so a column is complete by the time
      // later pieces extend it. Here each piece both starts at the root and extends, which
      // produces all starts s and all cuttings in one pass.
      for (int j = 1; j <= n; ++j) {
        for (int i = std::max(0, j - 3); i < j; ++i) {
          BFSColumnInput input;
          input.source_column = i;
          input.target_column = j;
          const std::string piece = text.substr(i, j - i);
          input.text = piece.data();
          input.text_length = j - i;
          input.unit_count = 1;
          input.start_from_root = true;
          input.extend_states = true;
          input.extendable = true;
          it->AddColumn(input);
        }
      }
      size_t total = 0;
      for (int j = 1; j <= n; ++j) {
        std::vector<std::tuple<std::string, uint32_t, bool>> expected;
        for (int s = 0; s < j; ++s) {
          const std::string path = text.substr(s, j - s);
          // One state per cutting, when the text is a path; its matches, in predictive order.
          const auto predicted = marisa_testing::MarisaPredict(reference, path, 10000);
          if (predicted.empty()) continue;
          std::vector<std::tuple<std::string, uint32_t, bool>> matches;
          for (const auto& [id, key] : predicted) {
            if (key == path) {
              matches.emplace_back(key, id, true);
            } else if (type == 1) {
              matches.emplace_back(key, id, false);
            }
          }
          // Prefix completion needs a unit count (the number of pieces) of min_depth: with
          // min_depth 2, only cuttings into two or more pieces complete.
          for (int c = 0; c < cuttings[j - s]; ++c) {
            for (const auto& m : matches) {
              // Exactly one cutting of a text of up to 3 bytes is a single piece, and c == 0
              // stands for it. Of the four cuttings of three bytes, three therefore complete with
              // min_depth 2. Longer texts always need at least two pieces, and exact matches are
              // listed whatever the depth.
              if (!std::get<2>(m) && min_depth == 2 && j - s <= 3 && c == 0) continue;
              expected.push_back(m);
            }
          }
        }
        auto got = Results(it.get(), j);
        // Both sides are sorted because the order of states within a column is not under test.
        // Repeated entries remain, so the number of cuttings is compared too.
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, expected) << "column " << j;
        total += got.size();
      }
      // A lower bound that keeps the comparison from passing on columns that are nearly all empty.
      EXPECT_GT(total, type == 0 ? 20u : 1000u);
    }
  }
}

// Images made by the marisa-build tool load, and our lookups and our own predictive search (a
// breadth-first prefix iterator started at the root) print what marisa-lookup and
// marisa-predictive-search print.
TEST(MarisaTrieTest, AgreesWithTheMarisaTools) {
  storage_testing::ScopedTempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::vector<std::string> keys = ReadLines(FixturePath("words.txt"));
  for (std::string key : marisa_testing::SharedSuffixKeys(3, 200)) {
    // Keeps the letters a to z, because the tools read one key per line and print fields separated
    // by tabs. Keys that end up empty are left out.
    key.erase(std::remove_if(key.begin(), key.end(), [](char c) { return c < 'a' || c > 'z'; }),
              key.end());
    if (!key.empty()) keys.push_back(key);
  }
  std::string key_lines;
  for (const std::string& key : keys) key_lines += key + "\n";
  std::string query_lines;
  // From every 37th key come two queries: its first half, rounded up (5 of 9 bytes), which has at
  // least that key as a match, and the key with an "x" appended, which mostly has none.
  for (size_t i = 1; i < keys.size(); i += 37) {
    query_lines += keys[i].substr(0, (keys[i].size() + 1) / 2) + "\n" + keys[i] + "x\n";
  }
  storage_testing::WriteFile(dir.File("keys.txt"), key_lines + "abandonments\nzebra\n");
  storage_testing::WriteFile(dir.File("queries.txt"), query_lines);

  for (const char* options : {"", "-b -n 1", "-n 5 -l", "-t -n 2 -c 1", "-w -c 5"}) {
    SCOPED_TRACE(options);
    // Each round of options writes the same path again, so the image is read back only after the
    // build command has finished.
    const std::string image_path = dir.File("trie.marisa");
    RunCommand(std::string("marisa-build ") + options + " -o " + image_path + " " +
               dir.File("keys.txt") + " 2>/dev/null");
    const std::string image = ReadFile(image_path);
    ASSERT_FALSE(image.empty());
    auto trie = LoadTrie(Serialized(image, 0, ""));

    // marisa-lookup: "id<TAB>key", id -1 when the key is missing.
    std::string ours;
    for (const std::string& key : ReadLines(dir.File("keys.txt"))) {
      uint32_t id = 0;
      const bool found = trie->Find(key.data(), static_cast<int>(key.size()), &id);
      ours += (found ? std::to_string(id) : "-1") + "\t" + key + "\n";
    }
    EXPECT_EQ(ours, RunCommand("marisa-lookup " + image_path + " < " + dir.File("keys.txt")));

    // marisa-predictive-search: "<n> found" then "id<TAB>key<TAB>query" lines, or "not found".
    ours.clear();
    TrieInterface::BFSIteratorOptions prefix;
    prefix.match_type = 1;
    for (const std::string& query : ReadLines(dir.File("queries.txt"))) {
      // A new iterator per query, so that column 1 holds the states of this query alone. The whole
      // query goes in as one piece from the root.
      BFSIteratorPtr it(trie->CreateBFSIterator(prefix));
      AddPiece(it.get(), 0, 1, query.c_str(), true);
      std::string lines;
      size_t count = 0;
      // Listed by hand and not through Results, which checks values that this trie does not have.
      // The lines are kept aside because the count has to be printed before them.
      for (it->SelectColumn(1); !it->IsEnd(); it->Next(), ++count) {
        std::string key;
        uint32_t id = 0;
        it->GetKey(&key);
        it->GetKeyId(&id);
        lines += std::to_string(id) + "\t" + key + "\t" + query + "\n";
      }
      ours += count == 0 ? "not found\n" : std::to_string(count) + " found\n" + lines;
    }
    // The limit 0 makes the tool print all matches, as the loop above does. The texts are compared
    // unsorted, so the order of the results has to agree as well.
    EXPECT_EQ(ours, RunCommand("marisa-predictive-search -n 0 " + image_path + " < " +
                               dir.File("queries.txt")));
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
