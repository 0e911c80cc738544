// The breadth-first iterators of DATrie against a brute-force enumeration of lattice paths.

#include <algorithm>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/bfs_prefix_arbiter_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/bfs_pruner_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// One input piece of the lattice.
struct Piece {
  // RunLattice keeps source below target and lists the pieces by ascending target, so every piece
  // that ends in a column comes before the pieces that leave it.
  int32_t source;
  int32_t target;
  // May be empty: such a piece carries the paths of its source column into the target column and
  // adds no key byte.
  std::string text;
  float score;
  int32_t units;
  int32_t tag;
  // Lets a piece with text begin a path at its source column; extend lets it be appended to paths
  // ending there. An empty piece ignores both: it begins no path and extends those it finds unless
  // the column is closed.
  bool from_root;
  bool extend;
  bool extendable;
};

// Refuses new states above a score limit, in the target columns it names.
class LimitPruner : public BFSPrunerInterface {
 public:
  LimitPruner(float limit, std::set<int32_t> columns)
      : limit_(limit), columns_(std::move(columns)) {}
  using BFSPrunerInterface::ShouldPrune;
  bool ShouldPrune(int32_t, int32_t target, float score) override {
    return columns_.count(target) > 0 && score > limit_;
  }
  // Same test as ShouldPrune, but const, for the brute force. The two conditions must stay equal,
  // or each side drops different paths.
  bool Refuses(int32_t target, float score) const {
    return columns_.count(target) > 0 && score > limit_;
  }

 private:
  float limit_;
  std::set<int32_t> columns_;
};

// Counts the pieces of a path and allows prefix completion after an even number of them.
class StepArbiter : public BFSPrefixArbiterInterface {
 public:
  // value is the number of pieces so far: Start gives 1 and each Extend adds 1, so a path of 2
  // pieces may be completed and one of 3 may not. Enumerate keeps the same number in steps, where
  // empty pieces count too.
  bool AllowPrefix(int32_t, int32_t, uint32_t, int32_t value) override { return value % 2 == 0; }
  int32_t Extend(int32_t value, const BFSColumnInput&) override { return value + 1; }
  int32_t Start(const BFSColumnInput&) override { return 1; }
};

// A path through the lattice, as the brute force sees it.
struct Path {
  std::string text;
  float score;
  int32_t units;
  int32_t steps;
  int32_t start_column;
  bool extendable;
  std::vector<std::pair<int32_t, int32_t>> path;  // (column, tag), newest first.
};

// One result: key, exact, state path, start column, own column.
using Result =
    std::tuple<std::string, bool, std::vector<std::pair<int32_t, int32_t>>, int32_t, int32_t>;

// Keys that begin with text stand together in the ordered set, from the first key not less than
// text, so testing that one key is enough. With keys ab and b, text a finds ab and succeeds; text
// c finds the end and fails.
bool IsPrefixOfSomeKey(const std::set<std::string>& keys, const std::string& text) {
  auto it = keys.lower_bound(text);
  return it != keys.end() && it->compare(0, text.size(), text) == 0;
}

// Builds every path by going through the pieces once and extending what already ends in the source
// column. This needs the pieces in ascending order of target with source below target, or
// paths[p.source] would still be incomplete when read. Two paths with the same text stay separate
// results.
std::vector<std::vector<Path>> Enumerate(const std::set<std::string>& keys,
                                         const std::vector<Piece>& pieces, int columns,
                                         const LimitPruner* pruner,
                                         const std::set<int32_t>& closed) {
  std::vector<std::vector<Path>> paths(columns);
  for (const Piece& p : pieces) {
    std::vector<Path> made;
    const bool extend = closed.count(p.source) == 0 && (p.text.empty() || p.extend);
    if (extend) {
      for (const Path& from : paths[p.source]) {
        if (!p.text.empty() && !from.extendable) continue;
        const float score = from.score + p.score;
        // A refused path is not stored, so no later piece can extend it either. With limit 3 and
        // scores 2 and 2, the sum 4 is refused in column 2 but kept in column 3.
        if (pruner != nullptr && pruner->Refuses(p.target, score)) continue;
        Path to = from;
        to.text += p.text;
        if (!p.text.empty() && !IsPrefixOfSomeKey(keys, to.text)) continue;
        to.score = score;
        to.units += p.units;
        to.steps += 1;
        to.extendable = p.text.empty() ? from.extendable : p.extendable;
        to.path.insert(to.path.begin(), {p.target, p.tag});
        made.push_back(to);
      }
    }
    // A closed column stops extension alone: a piece that leaves it may still begin a new path
    // here, with that column as its start.
    if (!p.text.empty() && p.from_root && IsPrefixOfSomeKey(keys, p.text) &&
        !(pruner != nullptr && pruner->Refuses(p.target, p.score))) {
      made.push_back(
          Path{p.text, p.score, p.units, 1, p.source, p.extendable, {{p.target, p.tag}}});
    }
    paths[p.target].insert(paths[p.target].end(), made.begin(), made.end());
  }
  return paths;
}

// Totals over all lattices, so that the comparison is known to cover real results.
struct Coverage {
  int results = 0;
  int extended = 0;
  int completions = 0;
};

void RunLattice(std::mt19937* rng, int match_type, bool use_pruner, bool use_arbiter,
                Coverage* coverage) {
  const std::string alphabet = "abc";
  std::set<std::string> keys;
  const int key_count = 5 + (*rng)() % 30;
  for (int i = 0; i < key_count; ++i) {
    std::string key;
    for (int len = 1 + (*rng)() % 5; len > 0; --len) key += alphabet[(*rng)() % 3];
    keys.insert(key);
  }
  DATrie trie;
  ASSERT_TRUE(trie.Initialize(alphabet.data(), 3, 0));
  for (const std::string& key : keys) {
    ASSERT_TRUE(trie.InsertKey(key.data(), static_cast<int>(key.size()), 1, nullptr, nullptr));
  }

  const int columns = 6;
  std::vector<Piece> pieces;
  for (int target = 1; target < columns; ++target) {
    for (int n = 1 + (*rng)() % 4; n > 0; --n) {
      Piece p;
      p.source = static_cast<int32_t>((*rng)() % target);
      p.target = target;
      const int length = (*rng)() % 4 == 0 ? 0 : 1 + (*rng)() % 2;
      for (int i = 0; i < length; ++i) p.text += alphabet[(*rng)() % 3];
      p.score = static_cast<float>((*rng)() % 5);
      p.units = 1 + (*rng)() % 2;
      // The index is unique, so a state path tells exactly which pieces were joined, even when two
      // have equal text and columns.
      p.tag = static_cast<int32_t>(pieces.size());
      p.from_root = (*rng)() % 3 != 0;
      p.extend = (*rng)() % 4 != 0;
      p.extendable = (*rng)() % 5 != 0;
      pieces.push_back(p);
    }
  }
  std::set<int32_t> closed;
  if ((*rng)() % 3 == 0) closed.insert(static_cast<int32_t>(1 + (*rng)() % 3));
  // The limit lies between 3 and 8. Columns 1 and 3 are not pruned, so high scores can pass
  // through them and be refused further on.
  LimitPruner pruner(static_cast<float>(3 + (*rng)() % 6), {2, 4, 5});
  StepArbiter arbiter;
  TrieInterface::BFSIteratorOptions options;
  options.match_type = match_type;
  options.prefix_min_depth = static_cast<int32_t>((*rng)() % 4);

  BFSIteratorPtr it(trie.CreateBFSIterator(options));
  ASSERT_NE(nullptr, it);
  if (use_pruner) it->SetPruner(&pruner);
  if (use_arbiter) it->SetPrefixArbiter(&arbiter);
  for (const Piece& p : pieces) {
    // All pieces into this column came earlier, so its paths are complete and still expected as
    // results; closing it keeps later pieces from extending them.
    if (closed.count(p.source) > 0) it->CloseColumn(p.source);
    BFSColumnInput input;
    input.source_column = p.source;
    input.target_column = p.target;
    input.score = p.score;
    input.text = p.text.data();
    input.text_length = static_cast<int32_t>(p.text.size());
    input.unit_count = p.units;
    input.tag = p.tag;
    input.start_from_root = p.from_root;
    input.extend_states = p.extend;
    input.extendable = p.extendable;
    it->AddColumn(input);
  }

  const auto paths = Enumerate(keys, pieces, columns, use_pruner ? &pruner : nullptr, closed);
  for (int column = 0; column < columns; ++column) {
    std::vector<Result> want;
    for (const Path& path : paths[column]) {
      // Completion needs match type 1 and enough units; the arbiter can then withhold it but not
      // grant it.
      bool prefix = match_type == 1 && path.units >= options.prefix_min_depth;
      if (prefix && use_arbiter) prefix = path.steps % 2 == 0;
      for (auto k = keys.lower_bound(path.text);
           k != keys.end() && k->compare(0, path.text.size(), path.text) == 0; ++k) {
        if (*k != path.text && !prefix) continue;
        want.emplace_back(*k, *k == path.text, path.path, path.start_column, column);
      }
    }
    std::vector<Result> got;
    // Cannot equal a real state here: its low 16 bits are 65535, while the check below ties those
    // bits to a column under 6.
    uint32_t last_state = 0xFFFFFFFFu;
    std::string last_key;
    for (it->SelectColumn(column); !it->IsEnd(); it->Next()) {
      std::string key;
      uint32_t state = 0, id = 0;
      ASSERT_TRUE(it->GetKey(&key));
      ASSERT_TRUE(it->GetKeyId(&id));
      ASSERT_TRUE(it->GetCurrentStateId(&state));
      uint32_t found = 0;
      ASSERT_TRUE(trie.Find(key.data(), static_cast<int>(key.size()), &found));
      ASSERT_EQ(found, id);
      ASSERT_EQ(static_cast<uint32_t>(column), state & 0xFFFF);
      // Within one state, keys come in ascending order, the state's own key first.
      if (state == last_state) {
        ASSERT_LT(last_key, key);
      }
      last_state = state;
      last_key = key;
      std::vector<std::pair<int32_t, int32_t>> path;
      ASSERT_TRUE(it->GetStatePath(state, &path));
      // No column is -9, so an output left unwritten shows up in the comparison.
      int32_t start = -9, own = -9;
      ASSERT_TRUE(it->GetStateBackPointer(state, &start, &own));
      got.emplace_back(key, it->IsExactMatch(), path, start, own);
      coverage->results++;
      coverage->extended += path.size() > 1;
      coverage->completions += !it->IsExactMatch();
    }
    // The order of states within a column is left open, so both lists are sorted. They stay
    // vectors, which makes a result delivered twice count as a difference.
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    ASSERT_EQ(want, got) << "column " << column;
  }
}

// The fixed seed makes a failing round repeatable. Odd rounds use match type 1, rounds not
// divisible by 3 use the pruner, and rounds 1, 5, 9 and so on use the arbiter; round 5 has all
// three.
TEST(DATrieBFSTest, MatchesBruteForceEnumerationOfLatticePaths) {
  std::mt19937 rng(77);
  Coverage coverage;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const int match_type = round % 2;
    RunLattice(&rng, match_type, round % 3 != 0, match_type == 1 && round % 4 == 1, &coverage);
    // An ASSERT inside RunLattice leaves that function alone, so the loop has to stop by itself.
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(coverage.results, 3000);
  EXPECT_GT(coverage.extended, 1000);
  EXPECT_GT(coverage.completions, 500);
  RecordProperty("results", coverage.results);
}

// Both columns hold the one-piece path a, but with 1 and 2 units. With a minimum of 2, column 1
// gives just a, while column 2 also gives the completions ab and abb.
TEST(DATrieBFSTest, PrefixMinDepthCountsUnitsNotSteps) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("ab", 2, 0));
  for (const char* key : {"a", "ab", "abb"}) {
    ASSERT_TRUE(trie.InsertKey(key, static_cast<int>(strlen(key)), 1, nullptr, nullptr));
  }
  TrieInterface::BFSIteratorOptions options;
  options.match_type = 1;
  options.prefix_min_depth = 2;
  BFSIteratorPtr it(trie.CreateBFSIterator(options));
  for (int units : {1, 2}) {
    BFSColumnInput input;
    input.source_column = 0;
    input.target_column = units;
    input.text = "a";
    input.text_length = 1;
    input.unit_count = units;
    input.start_from_root = true;
    it->AddColumn(input);
  }
  std::vector<std::pair<std::string, bool>> results;
  for (int column : {1, 2}) {
    for (it->SelectColumn(column); !it->IsEnd(); it->Next()) {
      std::string key;
      ASSERT_TRUE(it->GetKey(&key));
      results.emplace_back(key, it->IsExactMatch());
    }
  }
  EXPECT_EQ((std::vector<std::pair<std::string, bool>>{
                {"a", true}, {"a", true}, {"ab", false}, {"abb", false}}),
            results);
}

TEST(DATrieBFSTest, MatchTypesAndAccessors) {
  DATrie trie;
  ASSERT_TRUE(trie.Initialize("ab", 2, 0));
  ASSERT_TRUE(trie.InsertKey("ab", 2, -6, nullptr, nullptr));
  TrieInterface::BFSIteratorOptions options;
  options.match_type = 2;
  EXPECT_EQ(nullptr, BFSIteratorPtr(trie.CreateBFSIterator(options)));
  options.match_type = 0;
  BFSIteratorPtr it(trie.CreateBFSIterator(options));
  MemoryChunk value;
  EXPECT_FALSE(it->GetValue(&value));
  BFSColumnInput input;
  input.target_column = 3;
  input.text = "ab";
  input.text_length = 2;
  input.start_from_root = true;
  it->AddColumn(input);
  it->SelectColumn(3);
  ASSERT_FALSE(it->IsEnd());
  ASSERT_TRUE(it->GetValue(&value));
  ASSERT_EQ(4u, value.size());
  int32_t word;
  memcpy(&word, value.data(), 4);
  EXPECT_EQ(-6, word);
  // Starts at 5 so that the expected 0 must have been written by the call.
  int32_t index = 5;
  ASSERT_TRUE(it->GetValueIndex(&index));
  EXPECT_EQ(0, index);
  EXPECT_TRUE(it->IsExactMatch());
  it->Next();
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->GetValue(&value));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
