/*
 * Checks the decoder against two plain searches that score in double, then checks truncation,
 * finalisation, limits and beam pruning on small inputs with known results. Random states go both
 * to RunDecoder and to AllPaths or ReferenceSearch; the two references share Junction, and
 * ExpectSamePaths compares the results vertex by vertex. Paths are compared as indices into the
 * state vector, so that vector must keep its storage while a decoder holds pointers into it. The
 * fixture tests use five fixed states whose path scores can be worked out by hand.
 */
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/engine/ngram_viterbi_decoder_delegate.h"
#include "i18n/input/engine/hmm/internal/storage/lm/louds_ngram_model_reader.h"
#include "i18n/input/engine/lib/viterbi/viterbi_testing.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/louds_ngram_model_writer.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using viterbi_testing::ParityProvider;
using viterbi_testing::RandomStates;
using viterbi_testing::ToyModel;
using Decoder = ViterbiDecoder<DecodingState>;

// A path as state indices, with its score.
struct RefPath {
  // Indices into the test's state vector, from the first state of the path to the last.
  std::vector<int> states;
  double score = 0.0;
};

// `base` steers the delegate's column limits: 30000 is meant to keep every path of these small
// inputs, and 0 leaves the columns after the start empty.
proto::DecoderSetting Setting(float probability, int base) {
  proto::DecoderSetting setting;
  setting.set_ngram_delegate_probability(probability);
  setting.set_ngram_delegate_int_39(base);
  return setting;
}

// The junction score of state x after the path `prefix`, in double, from the model's n-gram
// scores of the last `order` words (padded with the start word).
double Junction(const std::vector<DecodingState>& states, const std::vector<int>& prefix, int x,
                const LanguageModelReaderBase* model, const NGramViterbiDecoderDelegate& d) {
  const DecodingState& s = states[x];
  // Without a model the junction is just these two scores: neither the log weights nor extra_score
  // takes part.
  if (model == nullptr) return static_cast<double>(s.path_score) + s.entry_score;
  const int order = model->GetOrder();
  // Filled from the right: the new word goes last and older words before it. For order 3, a path
  // with the one word a extended by b gives {start, a, b}; an empty path gives {start, start, b}.
  std::vector<int> words(order, model->GetSentenceStartWordId());
  words[order - 1] = s.word_id;
  // Stops after order - 1 earlier words or at the start of the path, whichever comes first.
  for (int i = 1; i < order && i <= static_cast<int>(prefix.size()); ++i) {
    words[order - 1 - i] = states[prefix[prefix.size() - i]].word_id;
  }
  const double own = static_cast<double>(s.entry_score) + d.log_probability();
  const double lm = static_cast<double>(model->NGramCost(words.data(), order, nullptr, nullptr)) +
                    d.log_complement();
  // Adds two probabilities given as logs. Taking out the larger one keeps one exponent at 0, so
  // the sum is at least 1. With -1000 and -1001, exp alone would give 0 for both and a log of
  // minus infinity; this form gives about -999.69.
  const double larger = std::max(own, lm);
  return larger + std::log(std::exp(own - larger) + std::exp(lm - larger)) + s.path_score +
         s.extra_score;
}

// Strictly greater, so sorting puts the best path first; paths with equal scores get no defined
// order.
bool ByScore(const RefPath& a, const RefPath& b) { return a.score > b.score; }

// The reference search: per vertex, every (state, new history) group of extensions passes on its
// best N, the main column keeps the best GetMaxPathsAt of them, the completion column the best N;
// the answer at v is the best min(N, min(N, main) + completion) of both. No beam.
std::vector<std::vector<RefPath>> ReferenceSearch(const std::vector<DecodingState>& states,
                                                  int vertices, int n, float offset,
                                                  const LanguageModelReaderBase* model,
                                                  NGramViterbiDecoderDelegate* d) {
  // Without a model the history is one value, so the extensions by one state form a single group.
  const int history = model != nullptr ? model->GetOrder() : 1;
  std::vector<std::vector<RefPath>> main(vertices + 1), completion(vertices + 1),
      answer(vertices + 1);
  // One empty path with score 0, the counterpart of the decoder's start entry; without it no state
  // starting at vertex 0 would have anything to extend.
  main[0].push_back(RefPath());
  // Ascending order matters: main[start_vertex] must already be cut to its limit before a longer
  // path is built on it.
  for (int e = 1; e <= vertices; ++e) {
    std::vector<RefPath> offered_main, offered_completion;
    for (int x = 0; x < static_cast<int>(states.size()); ++x) {
      const DecodingState& state = states[x];
      if (state.end_vertex != e) continue;
      // With a model, word id 0 counts as an invalid transition, so such a state offers no path.
      if (model != nullptr && state.word_id == 0) continue;
      // The key is the new state and up to history - 2 states before it. With history 3, paths {4,
      // 7} and {5, 7} extended by 9 both get key {9, 7} and compete, while {4, 8} gets {9, 8} and
      // does not.
      std::map<std::vector<int>, std::vector<RefPath>> groups;
      for (const RefPath& p : main[state.start_vertex]) {
        std::vector<int> key = {x};
        for (int i = 1; i <= history - 2; ++i) {
          // The path has run out: -1, which is no state index, marks its start, and there is
          // nothing further back to add.
          if (i > static_cast<int>(p.states.size())) {
            key.push_back(-1);
            break;
          }
          key.push_back(p.states[p.states.size() - i]);
        }
        RefPath q = p;
        // Junction takes the path as it was before x, so p.states is passed and x is appended to
        // the copy afterwards.
        q.score += Junction(states, p.states, x, model, *d) + offset;
        q.states.push_back(x);
        groups[key].push_back(q);
      }
      // Completions go to their own list. Extensions read from `main` alone, so a path that ends
      // in a completion grows no further.
      std::vector<RefPath>& offered =
          d->IsCompletionState(state) ? offered_completion : offered_main;
      for (auto& g : groups) {
        // The group limit comes before the column limit: a group with many good paths can pass on
        // n at most, which leaves room for other histories.
        std::sort(g.second.begin(), g.second.end(), ByScore);
        for (int i = 0; i < std::min<int>(n, g.second.size()); ++i) offered.push_back(g.second[i]);
      }
    }
    std::sort(offered_main.begin(), offered_main.end(), ByScore);
    std::sort(offered_completion.begin(), offered_completion.end(), ByScore);
    // Taking the minimum with the current size makes resize shrink the list only; a larger limit
    // would otherwise pad it with empty paths of score 0.
    offered_main.resize(std::min<size_t>(offered_main.size(), d->GetMaxPathsAt(e)));
    offered_completion.resize(std::min<size_t>(offered_completion.size(), n));
    main[e] = offered_main;
    completion[e] = offered_completion;
    // The same count as in GetBestPaths. With n = 3, one main path and one completion give 2; five
    // main paths and two completions give 3.
    const size_t c =
        std::min<size_t>(n, std::min<size_t>(n, main[e].size()) + completion[e].size());
    std::vector<RefPath> all = main[e];
    all.insert(all.end(), completion[e].begin(), completion[e].end());
    std::sort(all.begin(), all.end(), ByScore);
    all.resize(std::min(all.size(), c));
    answer[e] = all;
  }
  return answer;
}

// Every path from vertex 0 to each vertex (completions only last, valid words only).
std::vector<std::vector<RefPath>> AllPaths(const std::vector<DecodingState>& states, int vertices,
                                           float offset, const LanguageModelReaderBase* model,
                                           NGramViterbiDecoderDelegate* d) {
  // `open` holds the paths that may still be extended, `ends` every path that reaches the vertex.
  // Nothing is dropped for its score, so the lists grow quickly with the vertex count and the
  // inputs have to stay small.
  std::vector<std::vector<RefPath>> open(vertices + 1), ends(vertices + 1);
  open[0].push_back(RefPath());
  for (int e = 1; e <= vertices; ++e) {
    for (int x = 0; x < static_cast<int>(states.size()); ++x) {
      const DecodingState& state = states[x];
      if (state.end_vertex != e || (model != nullptr && state.word_id == 0)) continue;
      for (const RefPath& p : open[state.start_vertex]) {
        RefPath q = p;
        q.score += Junction(states, p.states, x, model, *d) + offset;
        q.states.push_back(x);
        ends[e].push_back(q);
        // A completion is recorded in `ends` but kept out of `open`, so no later state follows it.
        if (!d->IsCompletionState(state)) open[e].push_back(q);
      }
    }
  }
  return ends;
}

// Runs the decoder over the states in end-vertex order, decoding after every vertex or at the
// end, and reads the best paths of every vertex as state indices.
std::vector<std::vector<RefPath>> RunDecoder(const std::vector<DecodingState>& states, int vertices,
                                             const Decoder::Options& options,
                                             NGramViterbiDecoderDelegate* d, bool decode_each) {
  Decoder decoder;
  decoder.Initialize(options, d);
  // End-vertex order is required: AddPath finalises its start column on first use, and a finalised
  // column takes no more paths.
  for (int e = 1; e <= vertices; ++e) {
    // Iterates by reference because the decoder keeps the address; a loop copy would leave it with
    // a dangling pointer.
    for (const DecodingState& state : states) {
      if (state.end_vertex == e) decoder.AddPath(state.start_vertex, e, &state);
    }
    if (decode_each) decoder.Decode(e);
  }
  // Needed even though AddPath finalises start columns: the last column starts nothing and
  // completion columns are finalised by Decode alone. Columns that are already finalised are
  // skipped.
  decoder.Decode(vertices);
  std::vector<std::vector<RefPath>> result(vertices + 1);
  std::vector<Decoder::Path> paths;
  for (int v = 1; v <= vertices; ++v) {
    decoder.GetBestPaths(v, &paths);
    for (const Decoder::Path& path : paths) {
      RefPath p;
      p.score = path.score;
      // The values point into `states` itself, so the pointer difference is the state's index.
      for (const DecodingState* s : path.values)
        p.states.push_back(static_cast<int>(s - states.data()));
      result[v].push_back(p);
    }
  }
  return result;
}

// With `any_order` both lists are sorted by their states first, so paths with nearly equal scores
// may come in a different order. Without it the ranking is checked too. Scores get a tolerance
// because the decoder adds in float and the reference in double.
void ExpectSamePaths(const std::vector<RefPath>& want, const std::vector<RefPath>& got,
                     bool any_order) {
  // Leaves this helper on a mismatch, which keeps the loop below from indexing past the shorter
  // list; the calling test itself goes on.
  ASSERT_EQ(want.size(), got.size());
  std::vector<RefPath> w = want, g = got;
  if (any_order) {
    auto by_states = [](const RefPath& a, const RefPath& b) { return a.states < b.states; };
    std::sort(w.begin(), w.end(), by_states);
    std::sort(g.begin(), g.end(), by_states);
  }
  for (size_t i = 0; i < w.size(); ++i) {
    ASSERT_EQ(w[i].states, g[i].states) << i;
    ASSERT_NEAR(w[i].score, g[i].score, 1e-4) << i;
  }
}

// With limits meant to exceed the number of paths, recombination should drop nothing, so the
// decoder has to return the full enumeration.
TEST(ViterbiDecoderTest, LargeLimitsGiveEveryPath) {
  std::mt19937 rng(35);
  ParityProvider provider;
  for (int round = 0; round < 200; ++round) {
    // Fifty rounds for each order. Decoding depends on round % 2, so orders 0 and 2 decode after
    // every vertex, and orders 1 and 3 only at the end.
    const int order = round % 4;  // 0: no model.
    const int vertices = 1 + static_cast<int>(rng() % 6);
    const std::vector<DecodingState> states =
        RandomStates(&rng, vertices, 4, 3, 0.2, 0.1, &provider);
    // Built in every round, with order 1 standing in for 0, but attached to the delegate only when
    // order is above 0.
    ToyModel model(std::max(order, 1), false);
    NGramViterbiDecoderDelegate d;
    d.ApplySetting(Setting(0.3f, 30000));
    if (order > 0) d.SetLanguageModel(&model);
    Decoder::Options options;
    options.max_vertex = 8;
    options.paths_per_group = 30000;
    options.transition_offset = -0.25f;
    const auto want =
        AllPaths(states, vertices, options.transition_offset, order > 0 ? &model : nullptr, &d);
    const auto got = RunDecoder(states, vertices, options, &d, round % 2 == 0);
    for (int v = 1; v <= vertices; ++v) {
      SCOPED_TRACE("round " + std::to_string(round) + " vertex " + std::to_string(v));
      ExpectSamePaths(want[v], got[v], true);
    }
  }
}

// Limits of 1 to 3 paths per group make recombination and column cuts matter. Order is checked as
// well, since ranking decides which paths survive.
TEST(ViterbiDecoderTest, SmallLimitsAgainstTheGroupReferenceInBothModes) {
  std::mt19937 rng(36);
  ParityProvider provider;
  for (int round = 0; round < 300; ++round) {
    const int order = 1 + round % 3;
    const int vertices = 1 + static_cast<int>(rng() % 6);
    const std::vector<DecodingState> states =
        RandomStates(&rng, vertices, 4, 3, 0.2, 0.05, &provider);
    const int n = 1 + static_cast<int>(rng() % 3);
    // Every fifth round takes a base of 0 to 3 for very tight columns; the others take 4 to 33.
    const int base =
        round % 5 == 0 ? static_cast<int>(rng() % 4) : 4 + static_cast<int>(rng() % 30);
    Decoder::Options options;
    options.max_vertex = vertices + static_cast<int>(rng() % 2);
    options.paths_per_group = n;
    std::vector<std::vector<RefPath>> history_result;
    // The unpacked run must come first: it fills history_result, which the packed run is compared
    // with.
    for (bool packed : {false, true}) {
      ToyModel model(order, packed);
      NGramViterbiDecoderDelegate d;
      d.ApplySetting(Setting(0.5f, base));
      d.SetLanguageModel(&model);
      const auto want = ReferenceSearch(states, vertices, n, 0.0f, &model, &d);
      const auto got = RunDecoder(states, vertices, options, &d, round % 2 == 1);
      for (int v = 1; v <= vertices; ++v) {
        SCOPED_TRACE("round " + std::to_string(round) + " packed " + std::to_string(packed) +
                     " vertex " + std::to_string(v));
        ExpectSamePaths(want[v], got[v], false);
        if (packed) {
          ASSERT_EQ(history_result[v].size(), got[v].size());
          for (size_t i = 0; i < got[v].size(); ++i) {
            ASSERT_EQ(history_result[v][i].states, got[v][i].states);
            // Exact equality, unlike the tolerance against the reference: both modes must produce
            // the same float for the same path.
            ASSERT_EQ(history_result[v][i].score, got[v][i].score);
          }
        }
      }
      // Kept for the packed pass over the same states and options.
      if (!packed) history_result = got;
    }
  }
}

// A random order-3 LOUDS model over 30 words; the states' words are its ids 3 .. 29.
std::string LoudsImage(uint32_t seed) {
  // Builds 30 single words, 150 pairs and 150 triples, 330 n-grams in all, with random score
  // codes.
  std::mt19937 rng(seed);
  louds_writer::ModelSpec spec;
  spec.order = 3;
  for (int w = 0; w < 30; ++w) spec.vocabulary.push_back("w" + std::to_string(w));
  std::uniform_int_distribution<int> word(0, 29), code(0, 255);
  // Keyed by the words, which makes duplicates easy to detect and hands the n-grams on in
  // lexicographic order: {0}, {0, 5}, {0, 5, 2}, {1}.
  std::map<std::vector<int>, louds_writer::NGram> grams;
  // Triples are the highest order here, so they are added without a backoff code and store 0.
  auto add = [&](const std::vector<int>& words, bool backoff) {
    louds_writer::NGram g;
    g.words = words;
    g.score_code = static_cast<uint8_t>(code(rng));
    g.backoff_code = backoff ? static_cast<uint8_t>(code(rng)) : 0;
    grams[words] = g;
  };
  for (int w = 0; w < 30; ++w) add({w}, true);
  std::vector<std::vector<int>> pairs;
  // Redraws pairs that already exist. The loop can end because 150 is well below the 900 possible
  // pairs.
  while (pairs.size() < 150) {
    std::vector<int> b = {word(rng), word(rng)};
    if (grams.count(b) != 0) continue;
    add(b, true);
    pairs.push_back(b);
  }
  for (int added = 0; added < 150;) {
    // Extends a copy of an existing pair, so the first two words of every triple are themselves an
    // n-gram of the model.
    std::vector<int> t = pairs[rng() % pairs.size()];
    t.push_back(word(rng));
    if (grams.count(t) != 0) continue;
    add(t, false);
    ++added;
  }
  for (auto& g : grams) spec.ngrams.push_back(g.second);
  return louds_writer::WriteModel(spec, louds_writer::Labels::k16);
}

TEST(ViterbiDecoderTest, LoudsModelAgainstBothReferences) {
  Louds16NgramModelReader model;
  const std::string image = LoudsImage(3);
  // The load must report the whole image as read, not just succeed.
  ASSERT_EQ(static_cast<int>(image.size()),
            model.LoadFromChunk(storage_testing::ChunkFromString(image)));
  // Makes sure that the rounds below run on a model with packed history.
  ASSERT_TRUE(model.HasPackedHistory());
  std::mt19937 rng(37);
  ParityProvider provider;
  for (int round = 0; round < 60; ++round) {
    const int vertices = 1 + static_cast<int>(rng() % 6);
    std::vector<DecodingState> states = RandomStates(&rng, vertices, 4, 3, 0.2, 0.0, &provider);
    // The model knows ids 0 to 29 only, so the random ids are replaced by 3 to 29. None is 0, so
    // no state is dropped as invalid.
    for (DecodingState& s : states) s.word_id = 3 + static_cast<int>(rng() % 27);
    NGramViterbiDecoderDelegate d;
    d.ApplySetting(Setting(0.2f, 30000));
    d.SetLanguageModel(&model);
    Decoder::Options options;
    options.max_vertex = vertices;
    options.paths_per_group = 30000;
    const auto all = AllPaths(states, vertices, 0.0f, &model, &d);
    const auto got = RunDecoder(states, vertices, options, &d, false);
    for (int v = 1; v <= vertices; ++v) {
      SCOPED_TRACE("round " + std::to_string(round) + " vertex " + std::to_string(v));
      ExpectSamePaths(all[v], got[v], true);
    }
  }
}

// A decoder over three vertices with one state per range (1 or 2 long), without a model.
class SmallLatticeTest : public ::testing::Test {
 protected:
  // Gives five states, in end-vertex order: 0-1 (-1.5), 1-2 (-2.5), 0-2 (-3.0), 2-3 (-3.5) and 1-3
  // (-4.0). The paths to vertex 3 therefore score -5.5 for 1+2, -6.5 for 2+1 and -7.5 for 1+1+1,
  // with no ties.
  void SetUp() override {
    for (int e = 1; e <= 3; ++e) {
      for (int span = 1; span <= std::min(e, 2); ++span) {
        DecodingState s;
        s.start_vertex = static_cast<int16_t>(e - span);
        s.end_vertex = static_cast<int16_t>(e);
        s.path_score = -1.0f * e - 0.5f * span;
        states_.push_back(s);
      }
    }
    delegate_.ApplySetting(Setting(0.5f, 77));
  }
  // Adds the states that end at `from` or later, to refill what Truncate(from) removed. The
  // decoder receives addresses inside states_, so the vector must not grow afterwards.
  void Feed(Decoder* decoder, int from) {
    for (const DecodingState& s : states_) {
      if (s.end_vertex >= from) decoder->AddPath(s.start_vertex, s.end_vertex, &s);
    }
  }
  Decoder::Options Options(int n) {
    Decoder::Options options;
    // Vertices 0 to 5 exist: one past the largest fed vertex is still a valid column, while 6 is
    // out of range.
    options.max_vertex = 5;
    options.paths_per_group = n;
    return options;
  }
  std::vector<DecodingState> states_;
  NGramViterbiDecoderDelegate delegate_;
};

TEST_F(SmallLatticeTest, BadRangesAreLoggedAndIgnored) {
  Decoder decoder;
  decoder.Initialize(Options(4), &delegate_);
  hmm_testing::ScopedLogCapture log;
  // One call per rejection: an empty range, an end beyond max_vertex, and a negative start. The
  // first and last are errors, the middle one a warning.
  decoder.AddPath(3, 3, &states_[0]);
  decoder.AddPath(2, 6, &states_[0]);
  decoder.AddPath(-1, 1, &states_[0]);
  const std::vector<hmm_testing::LogEntry> entries = log.entries();
  ASSERT_EQ(3u, entries.size());
  EXPECT_NE(std::string::npos, entries[0].text.find("Invalid vertex range: 3, 3"));
  EXPECT_EQ(2, entries[0].priority - 4);  // Android ERROR is 6, WARNING 5.
  EXPECT_EQ(1, entries[1].priority - 4);
  EXPECT_NE(std::string::npos, entries[1].text.find("Ignore vertex range: 2, 6"));
  EXPECT_NE(std::string::npos, entries[2].text.find("Invalid vertex range: -1, 1"));
  for (int v = 0; v <= 6; ++v) EXPECT_FALSE(decoder.HasPaths(v));
}

TEST_F(SmallLatticeTest, TruncateAndRedecode) {
  Decoder decoder;
  decoder.Initialize(Options(4), &delegate_);
  Feed(&decoder, 1);
  decoder.Decode(3);
  std::vector<Decoder::Path> before;
  decoder.GetBestPaths(3, &before);
  ASSERT_EQ(3u, before.size());  // 1+1+1, 2+1, 1+2.
  // Clearing starts at vertex 1 at the lowest, so the start entry in column 0 survives and the
  // states can be fed again without a new Initialize.
  decoder.Truncate(1);
  EXPECT_EQ(0, decoder.impl()->last_vertex());
  EXPECT_EQ(1u, decoder.impl()->main_columns()[0].kept.elements().size());
  for (int v = 1; v <= 3; ++v) EXPECT_FALSE(decoder.HasPaths(v));
  Feed(&decoder, 1);
  decoder.Decode(3);
  std::vector<Decoder::Path> after;
  decoder.GetBestPaths(3, &after);
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < after.size(); ++i) {
    EXPECT_EQ(before[i].score, after[i].score);
    // Compares addresses, so the paths must run through the very same states, not merely equal
    // ones.
    EXPECT_EQ(before[i].values, after[i].values);
  }
  // Truncating at 3 keeps vertices 1 and 2; re-adding the states of 3 gives the same paths.
  decoder.Truncate(3);
  EXPECT_EQ(2, decoder.impl()->last_vertex());
  // Only the states ending at 3 are fed: columns 1 and 2 are still finalised and would ignore new
  // paths.
  Feed(&decoder, 3);
  decoder.Decode(3);
  decoder.GetBestPaths(3, &after);
  ASSERT_EQ(before.size(), after.size());
  EXPECT_EQ(before[0].values, after[0].values);
}

TEST_F(SmallLatticeTest, UnfinalisedColumnsGiveNoPath) {
  Decoder decoder;
  decoder.Initialize(Options(4), &delegate_);
  Feed(&decoder, 1);
  // HasPaths also counts candidates that are not yet sorted. Column 3 starts no state, so feeding
  // alone has not finalised it.
  EXPECT_TRUE(decoder.HasPaths(3));
  // Starts non-empty, so the checks show that the output is cleared and not just left alone.
  std::vector<Decoder::Path> paths(2);
  decoder.GetBestPaths(3, &paths);
  EXPECT_TRUE(paths.empty());
  decoder.GetBestPaths(0, &paths);
  EXPECT_TRUE(paths.empty());
  decoder.Decode(3);
  // Column 4 exists, but no path reached it, so it lies beyond last_vertex.
  decoder.GetBestPaths(4, &paths);
  EXPECT_TRUE(paths.empty());
  decoder.GetBestPaths(3, &paths);
  EXPECT_EQ(3u, paths.size());
}

TEST_F(SmallLatticeTest, TheLastGroupOfAColumnIsNotLost) {
  // Without a beam nothing flushes the last group but the sort.
  Decoder decoder;
  decoder.Initialize(Options(1), &delegate_);
  // A group moves to the kept list when the next group's first path is pushed. This one call makes
  // one group, which stays pending until Decode sorts the column.
  decoder.AddPath(0, 1, &states_[0]);
  decoder.Decode(1);
  std::vector<Decoder::Path> paths;
  decoder.GetBestPaths(1, &paths);
  ASSERT_EQ(1u, paths.size());
  // The start entry scores 0 and the offset is 0, so the path's score is the state's own -1.5.
  EXPECT_EQ(states_[0].path_score, paths[0].score);
}

TEST_F(SmallLatticeTest, NoStateWithoutPathsPerGroup) {
  // A negative count is treated like 0: Initialize returns before creating any state, and the
  // later calls do nothing.
  for (int n : {0, -3}) {
    Decoder decoder;
    decoder.Initialize(Options(n), &delegate_);
    EXPECT_EQ(nullptr, decoder.impl());
    Feed(&decoder, 1);
    decoder.Decode(3);
    EXPECT_FALSE(decoder.HasPaths(1));
    std::vector<Decoder::Path> paths(1);
    decoder.GetBestPaths(1, &paths);
    EXPECT_TRUE(paths.empty());
  }
}

TEST_F(SmallLatticeTest, ZeroBaseKeepsNothingBeyondTheStart) {
  // Must come before Initialize, which reads the delegate's limit for each column once, when the
  // columns are set up.
  delegate_.ApplySetting(Setting(0.5f, 0));
  Decoder decoder;
  decoder.Initialize(Options(4), &delegate_);
  Feed(&decoder, 1);
  decoder.Decode(3);
  std::vector<Decoder::Path> paths;
  decoder.GetBestPaths(1, &paths);
  EXPECT_TRUE(paths.empty());
}

TEST_F(SmallLatticeTest, MaximumVertexIsClamped) {
  Decoder::Options options = Options(2);
  // Cut to 0, which leaves column 0 alone, so even the range 0 to 1 is too long.
  options.max_vertex = -5;
  Decoder decoder;
  decoder.Initialize(options, &delegate_);
  hmm_testing::ScopedLogCapture log;
  decoder.AddPath(0, 1, &states_[0]);
  EXPECT_TRUE(log.Contains("Ignore vertex range: 0, 1"));
  options.max_vertex = 100000;
  decoder.Initialize(options, &delegate_);
  // The maximum is cut to 0x7fff, and vertex 0 needs a column too, which makes 0x8000 columns.
  EXPECT_EQ(0x8000u, decoder.impl()->main_columns().size());
}

// A column's paths after an AddPath whose start column was never reached are still kept once a
// path reaches that column after a truncation.
TEST_F(SmallLatticeTest, AnEmptyStartColumnIsClearedByTruncate) {
  Decoder decoder;
  decoder.Initialize(Options(4), &delegate_);
  decoder.AddPath(0, 1, &states_[0]);
  decoder.AddPath(2, 3, &states_[3]);  // Column 2 is empty and gets finalised.
  // last_vertex is 1 here, but finalising column 2 raised the highest touched vertex to 2, and
  // Truncate clears up to that. Clearing only up to last_vertex would leave column 2 finalised,
  // and the next AddPath would be ignored.
  decoder.Truncate(2);
  decoder.AddPath(1, 2, &states_[1]);
  decoder.Decode(2);
  EXPECT_TRUE(decoder.HasPaths(2));
  std::vector<Decoder::Path> paths;
  decoder.GetBestPaths(2, &paths);
  EXPECT_EQ(1u, paths.size());
}

// Beam: paths more than the beam below the best go, but with the minimum-kept flag at least N stay.
TEST(ViterbiDecoderBeamTest, BeamAndMinimumKept) {
  std::vector<DecodingState> states(6);
  for (int i = 0; i < 6; ++i) {
    states[i].start_vertex = 0;
    states[i].end_vertex = 1;
    // Scores run from 0 down to -5, and each state forms a group of its own, so the limit of four
    // per group removes nothing.
    states[i].path_score = -1.0f * i;
  }
  NGramViterbiDecoderDelegate d;
  d.ApplySetting(Setting(0.5f, 77));
  struct Case {
    float beam;
    bool keep_minimum;
    size_t kept;
  };
  // A beam of 2.5 keeps 0, -1 and -2, and the minimum raises that to 4. A beam of 0.5 would keep
  // one path without the minimum. Zero and negative beams turn pruning off, so all six stay.
  for (const Case& c : std::vector<Case>{{0.0f, false, 6},
                                         {2.5f, false, 3},
                                         {2.5f, true, 4},
                                         {0.5f, true, 4},
                                         {-1.0f, true, 6}}) {
    Decoder decoder;
    Decoder::Options options;
    options.max_vertex = 2;
    options.paths_per_group = 4;
    options.beam = c.beam;
    options.keep_minimum = c.keep_minimum;
    decoder.Initialize(options, &d);
    for (const DecodingState& s : states) decoder.AddPath(0, 1, &s);
    decoder.Decode(1);
    // Looks at the column itself because GetBestPaths returns at most paths_per_group paths, here
    // 4, and would hide the cases that keep 6.
    EXPECT_EQ(c.kept, decoder.impl()->main_columns()[1].kept.elements().size()) << c.beam;
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
