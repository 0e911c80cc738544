/*
 * Exercises the breadth-first dictionary decoder, from whole decodes down to single rules, over a
 * small hand-filled token lattice and test model. A test fills the fixture's tokens and model,
 * builds a StateDecoder from a setting with one sub decoder, then either decodes and reads the
 * state lattice or queries the sub decoder directly. The model's last_bfs exposes the iterator
 * made for the latest decoder, so tests can see what it was given and can make it fail. Entry ids
 * follow the order in which keys are added, starting at 1, and several expectations rely on that.
 */
#include "i18n/input/engine/hmm/internal/decoder/bfs_dictionary_state_decoder.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoder_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using state_decoder_testing::Key;
using state_decoder_testing::MapGenerationModel;

TokenEdge Token(int start, int end, const std::string& text, float score = 0.0f, uint32_t id = 1) {
  return state_decoder_testing::MakeTokenEdge(start, end, text, score, id);
}

// Owns everything a decoder points to. One fixture may build several decoders, which all share its
// tokens, model and recorders.
struct Fixture {
  Fixture() { tokens.SetMaxEdgesPerVertex(100); }
  StateDecoder* Make(const proto::DecoderSetting& setting) {
    decoders.emplace_back(new StateDecoder(&tokens, &model, nullptr, &separators, nullptr, nullptr,
                                           &from_start, &to_end, nullptr));
    decoders.back()->ApplySetting(setting);
    return decoders.back().get();
  }
  void Decode(StateDecoder* decoder) {
    // Both recorders are shared by all decoders of the fixture, so scores left by an earlier
    // decode would leak into this one unless they are dropped first.
    from_start.Truncate(0);
    to_end.Truncate(0);
    decoder->Decode(0);
  }
  BFSDictionaryStateDecoder* Bfs(StateDecoder* decoder) {
    // The cast is unchecked: call this only for a decoder whose first sub decoder was set up as
    // BFS_DICTIONARY.
    return static_cast<BFSDictionaryStateDecoder*>(decoder->sub_decoders().front().get());
  }

  TokenLattice tokens;
  MapGenerationModel model;
  SeparatorManager separators;
  LatticeBestPathFromStartRecorder from_start;
  LatticeBestPathToEndRecorder to_end;
  // Declared last and so destroyed first, while the lattice, model and recorders whose addresses
  // the decoders hold still exist.
  std::vector<std::unique_ptr<StateDecoder>> decoders;
};

// The single sub decoder sits at index 0, where tests change it further before calling Make. The
// default of -1 completions puts no limit on them.
proto::DecoderSetting Setting(int type, bool prefix = false, int completions = -1) {
  proto::DecoderSetting setting;
  setting.set_max_states_per_vertex(1000);
  setting.set_prediction_candidate_flag_43(true);
  setting.set_decoder_int_31(completions);
  proto::SubStateDecoderSetting* sub = setting.add_sub_state_decoder_setting();
  sub->set_type(static_cast<proto::SubStateDecoderType>(type));
  if (prefix) sub->set_option_mode(proto::OPTION_MODE_1);
  return setting;
}

// Best (path_score, total_score) by (start, end, entry id) at a vertex.
std::map<std::tuple<int, int, uint64_t>, std::pair<float, float>> Best(const StateLattice& states,
                                                                       int vertex) {
  std::map<std::tuple<int, int, uint64_t>, std::pair<float, float>> out;
  for (int i = 0; i < states.GetEdgeCount(vertex); ++i) {
    const DecodingState& s = states.GetEdge(vertex, i);
    auto key = std::make_tuple(static_cast<int>(s.start_vertex), static_cast<int>(s.end_vertex),
                               s.entry_id);
    auto it = out.find(key);
    if (it == out.end()) {
      out[key] = {s.path_score, s.total_score};
    } else {
      // The two maxima are taken separately, so the pair may combine scores of two different
      // states. This makes the result independent of the order and number of states per entry.
      it->second.first = std::max(it->second.first, s.path_score);
      it->second.second = std::max(it->second.second, s.total_score);
    }
  }
  return out;
}

// Uses the depth-first decoder as the reference: on random lattices and keys both must reach the
// same entries over the same spans with equal best scores.
TEST(BFSDictionaryStateDecoderTest, SameStatesAsTheDepthFirstDecoder) {
  // The fixed seed gives a build the same rounds on each run, so the round number in a failure is
  // enough to find it again.
  std::mt19937 rng(122);
  const std::vector<std::string> texts = {"a", "b", "c"};
  int states_seen = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    Fixture f;
    const int vertices = 2 + static_cast<int>(rng() % 5);
    for (int v = 1; v < vertices; ++v) {
      const int count = static_cast<int>(rng() % 4);
      for (int k = 0; k < count; ++k) {
        // The start is drawn below v, so edges run forward; for v = 3 it is 0, 1 or 2. Scores here
        // are multiples of 1/4, and those of the keys of 1/8 and 1/16: sums of such small values
        // are exact in a float, so the decoders can be compared with EXPECT_EQ even if they add in
        // a different order.
        f.tokens.AddEdge(Token(static_cast<int>(rng() % v), v, texts[rng() % texts.size()],
                               -static_cast<float>(rng() % 8) / 4.0f));
      }
    }
    // Twelve keys of one to three pieces over three texts; the same key may be drawn twice, which
    // covers several entries under one key.
    for (int k = 0; k < 12; ++k) {
      Key key;
      const int n = 1 + static_cast<int>(rng() % 3);
      for (int i = 0; i < n; ++i) key.push_back(texts[rng() % texts.size()]);
      f.model.Add(key, -static_cast<float>(rng() % 8) / 8.0f,
                  -static_cast<float>(rng() % 4) / 16.0f);
    }
    // Each decoder feeds the shared recorders in turn, from a clean start.
    StateDecoder* dfs = f.Make(Setting(proto::DICTIONARY));
    f.Decode(dfs);
    StateDecoder* bfs = f.Make(Setting(proto::BFS_DICTIONARY));
    f.Decode(bfs);
    for (int v = 0; v < f.tokens.GetVertexCount(); ++v) {
      const auto expected = Best(dfs->state_lattice(), v);
      EXPECT_EQ(expected, Best(bfs->state_lattice(), v)) << "vertex " << v;
      states_seen += static_cast<int>(expected.size());
    }
  }
  // Guards against an empty success: if the random lattices matched hardly any key, the
  // comparisons above would hold without testing anything.
  EXPECT_GT(states_seen, 300);
}

TEST(BFSDictionaryStateDecoderTest, LatinPruner) {
  BFSDictionaryStateDecoder::LatinPathBasedStatePruner pruner;
  BFSDictionaryStateDecoder::PathSummary summary;
  // Each case is input units, edits and the expected answer. The pairs sit on both sides of each
  // limit: two edits prune over four units but not over five, and zero units fall under the
  // general limit of two.
  const std::vector<std::tuple<int, int, bool>> cases = {
      {1, 0, false}, {1, 1, true},  {0, 1, false}, {0, 2, true}, {4, 1, false},
      {4, 2, true},  {5, 2, false}, {5, 3, true},  {9, 3, true}, {2, 2, true}};
  for (const auto& c : cases) {
    summary.input_unit_total = std::get<0>(c);
    summary.edit_total = std::get<1>(c);
    EXPECT_EQ(std::get<2>(c), pruner.ShouldPrune(summary))
        << std::get<0>(c) << " units " << std::get<1>(c) << " edits";
  }
}

TEST(BFSDictionaryStateDecoderTest, SettingsOfTheSubDecoder) {
  Fixture f;
  proto::DecoderSetting setting = Setting(proto::BFS_DICTIONARY, true);
  proto::SubStateDecoderSetting* sub = setting.mutable_sub_state_decoder_setting(0);
  sub->set_option_value(3);
  sub->set_path_pruner_name("LatinPathBasedStatePruner");
  sub->set_confident_token_ratio(0.5f);
  BFSDictionaryStateDecoder* bfs = f.Bfs(f.Make(setting));
  EXPECT_EQ(1, bfs->options().type);
  EXPECT_EQ(3, bfs->options().min_prefix_input_length);
  EXPECT_NE(nullptr, bfs->pruner());
  // Fatal on failure, because the next lines dereference the iterator.
  ASSERT_NE(nullptr, f.model.last_bfs);
  // The decoder registers itself as the iterator's pruner, which is how the beam gets asked about
  // states.
  EXPECT_EQ(bfs, f.model.last_bfs->pruner());
  EXPECT_EQ(bfs->prefix_arbiter(), f.model.last_bfs->arbiter());

  // An unknown pruner name is logged and leaves the decoder without a path pruner; construction
  // still succeeds. Clearing the ratio likewise leaves no arbiter, neither here nor on the new
  // iterator.
  sub->set_path_pruner_name("OtherPruner");
  sub->clear_confident_token_ratio();
  hmm_testing::ScopedLogCapture log;
  bfs = f.Bfs(f.Make(setting));
  EXPECT_TRUE(log.Contains("Invalid path based pruning arbiter name: OtherPruner"));
  EXPECT_EQ(nullptr, bfs->pruner());
  EXPECT_EQ(nullptr, bfs->prefix_arbiter());
  EXPECT_EQ(nullptr, f.model.last_bfs->arbiter());
  // Exact mode ignores the prefix length; without a model there is no iterator, and Decode and
  // Truncate do nothing.
  setting = Setting(proto::BFS_DICTIONARY);
  setting.mutable_sub_state_decoder_setting(0)->set_option_value(3);
  bfs = f.Bfs(f.Make(setting));
  EXPECT_EQ(0, bfs->options().min_prefix_input_length);
  bfs->SetGenerationModel(nullptr);
  EXPECT_FALSE(bfs->has_iterator());
  // This token and key would match, so the empty lattice below shows that Decode really did
  // nothing without an iterator.
  f.tokens.AddEdge(Token(0, 1, "a"));
  f.model.Add({"a"}, 0.0f);
  bfs->Decode(1);
  bfs->Truncate(0);
  EXPECT_EQ(0, f.decoders.back()->state_lattice().GetVertexCount());
}

TEST(BFSDictionaryStateDecoderTest, BeamPerIterator) {
  Fixture f;
  proto::DecoderSetting setting = Setting(proto::BFS_DICTIONARY);
  BFSDictionaryStateDecoder* off = f.Bfs(f.Make(setting));
  // With no beam set even a very low score passes.
  EXPECT_FALSE(off->ShouldPruneForIterator(&f, 0, 1, -100.0f));
  setting.set_decoder_float_23(2.0f);
  BFSDictionaryStateDecoder* bfs = f.Bfs(f.Make(setting));
  // Only the addresses of these two integers matter: they serve as the identities of two source
  // iterators, by which the scores are kept apart.
  const int one = 1;
  const int other = 2;
  // The column's best is 0.0 over (0, 1); -2.5 lies more than 2.0 below it and is not recorded.
  EXPECT_FALSE(bfs->ShouldPruneForIterator(&one, 0, 1, 0.0f));
  EXPECT_TRUE(bfs->ShouldPruneForIterator(&one, 0, 1, -2.5f));
  // Exactly 2.0 below the best is still kept; only a greater distance prunes.
  EXPECT_FALSE(bfs->ShouldPruneForIterator(&one, 0, 1, -2.0f));
  // Scores add up along the columns: the best at column 1 is 0.0, so this step makes -1.0 the best
  // at column 2. The next call offers -3.5 there, 2.5 below it, and is pruned.
  EXPECT_FALSE(bfs->ShouldPruneForIterator(&one, 1, 2, -1.0f));
  EXPECT_TRUE(bfs->ShouldPruneForIterator(&one, 0, 2, -3.5f));
  // Another source iterator has its own scores.
  EXPECT_FALSE(bfs->ShouldPruneForIterator(&other, 0, 1, -2.5f));
  // A new model gives a new iterator, which inherits nothing.
  bfs->SetGenerationModel(&f.model);
  // The same query was pruned above; it passes now because replacing the model dropped the
  // recorded scores.
  EXPECT_FALSE(bfs->ShouldPruneForIterator(&one, 0, 2, -3.5f));
}

TEST(BFSDictionaryStateDecoderTest, ConfidentTokenRatio) {
  Fixture f;
  f.tokens.AddEdge(Token(0, 1, "a"));
  TokenEdge unsure = Token(0, 1, "b");
  unsure.is_confident = false;
  f.tokens.AddEdge(unsure);
  // Makes vertex 2 the last one, which the column checks below depend on.
  f.tokens.AddEdge(Token(1, 2, "c"));
  proto::DecoderSetting setting = Setting(proto::BFS_DICTIONARY, true);
  setting.mutable_sub_state_decoder_setting(0)->set_confident_token_ratio(0.5f);
  BFSPrefixArbiterInterface* arbiter = f.Bfs(f.Make(setting))->prefix_arbiter();
  ASSERT_NE(nullptr, arbiter);
  BFSColumnInput sure_input;
  sure_input.target_column = 1;
  // The tag is the index of the token edge at the target column: 0 finds the confident a, 1 the
  // unsure b.
  sure_input.tag = 0;
  BFSColumnInput unsure_input = sure_input;
  unsure_input.tag = 1;
  EXPECT_EQ(0x10001, arbiter->Start(sure_input));
  EXPECT_EQ(1, arbiter->Start(unsure_input));
  // Extending adds the token's own amount: 0x10001 for a confident token and 1 for an unsure one,
  // so the results read as two confident of two and one confident of two.
  EXPECT_EQ(0x20002, arbiter->Extend(0x10001, sure_input));
  EXPECT_EQ(0x10002, arbiter->Extend(0x10001, unsure_input));
  // Only at the last vertex (2), and only with more than half the tokens confident.
  EXPECT_FALSE(arbiter->AllowPrefix(0, 1, 0, 0x20002));
  EXPECT_TRUE(arbiter->AllowPrefix(0, 2, 0, 0x20002));
  EXPECT_TRUE(arbiter->AllowPrefix(0, 3, 0, 0x20002));
  // One of two is exactly the ratio of 0.5 and is refused; two of three, in the next line, is
  // above it.
  EXPECT_FALSE(arbiter->AllowPrefix(0, 2, 0, 0x10002));
  EXPECT_TRUE(arbiter->AllowPrefix(0, 2, 0, 0x20003));
}

// Vertex 1 has the token a; keys ab, ac, ad, ae (completions of a) and a itself.
TEST(BFSDictionaryStateDecoderTest, CompletionLimit) {
  // Twice the field is clamped to int32: the extremes keep all or send all straight on.
  for (int field : {-1, 0, 1, 3, INT32_MAX, INT32_MIN}) {
    SCOPED_TRACE(field);
    Fixture f;
    f.tokens.AddEdge(Token(0, 1, "a"));
    f.model.Add({"a"}, -0.1f);
    // Eight keys whose last piece is the token a, scored -1 down to -8, so that each one becomes a
    // completion and its score tells its rank.
    for (int i = 0; i < 8; ++i) f.model.Add({std::string(1, 'p' + i), "a"}, -1.0f - i);
    StateDecoder* decoder = f.Make(Setting(proto::BFS_DICTIONARY, true, field));
    f.Decode(decoder);
    const StateLattice& states = decoder->state_lattice();
    int complete = 0;
    std::vector<float> completions;
    for (int i = 0; i < states.GetEdgeCount(1); ++i) {
      const DecodingState& s = states.GetEdge(1, i);
      if (s.GetStateType() == StateInfoProviderInterface::kDictionaryState) {
        ++complete;
      } else {
        EXPECT_EQ(StateInfoProviderInterface::kCompletionState, s.GetStateType());
        completions.push_back(s.entry_score);
      }
    }
    // The complete key does not count against the limit, and is present even when the limit is 0.
    EXPECT_EQ(1, complete);
    // The limit is twice the field: 1 keeps two completions, 3 keeps six, and a negative field all
    // eight. The doubling is done in 64 bits because INT32_MAX would overflow an int.
    const size_t expected =
        field < 0 ? 8 : static_cast<size_t>(std::min<int64_t>(8, 2 * int64_t{field}));
    ASSERT_EQ(expected, completions.size());
    // Sorting removes any dependence on lattice order; the i-th score must then be -1 - i, which
    // proves that the best completions survived and not just the right number.
    std::sort(completions.begin(), completions.end(), std::greater<float>());
    for (size_t i = 0; i < completions.size(); ++i) EXPECT_EQ(-1.0f - i, completions[i]);
  }
}

TEST(BFSDictionaryStateDecoderTest, ExactOnlyEntries) {
  Fixture f;
  f.tokens.AddEdge(Token(0, 1, "a"));
  TokenEdge corrected = Token(0, 1, "b");
  corrected.is_corrected = true;
  f.tokens.AddEdge(corrected);
  TokenEdge unsure = Token(0, 1, "c");
  unsure.is_confident = false;
  f.tokens.AddEdge(unsure);
  for (const char* t : {"a", "b", "c"}) {
    // Bit 0 of the flags marks an entry as exact-only. Each text gets three entries in turn:
    // exact-only alone, exact-only behind z, and a plain one behind y, giving ids 1 to 3 for a, 4
    // to 6 for b and 7 to 9 for c.
    f.model.Add({t}, 0.0f)->flags |= 1;
    f.model.Add({"z", t}, 0.0f)->flags |= 1;
    f.model.Add({"y", t}, 0.0f);
  }
  StateDecoder* decoder = f.Make(Setting(proto::BFS_DICTIONARY, true));
  f.Decode(decoder);
  // Exact-only: kept complete over the plain token only; never as a completion.
  std::vector<std::pair<uint64_t, uint8_t>> got;
  const StateLattice& states = decoder->state_lattice();
  got.reserve(states.GetEdgeCount(1));
  for (int i = 0; i < states.GetEdgeCount(1); ++i) {
    got.emplace_back(states.GetEdge(1, i).entry_id,
                     states.GetEdge(1, i).flags &
                         (DecodingState::kCompleteKeyFlag | DecodingState::kCorrectedFlag));
  }
  std::sort(got.begin(), got.end());
  // Entries 4 and 7 are missing because their tokens are corrected or unsure, and 2, 5 and 8
  // because they would be completions. The plain completions 3, 6 and 9 remain over all three
  // tokens.
  const std::vector<std::pair<uint64_t, uint8_t>> expected = {
      {1, DecodingState::kCompleteKeyFlag}, {3, 0}, {6, DecodingState::kCorrectedFlag}, {9, 0}};
  EXPECT_EQ(expected, got);
}

TEST(BFSDictionaryStateDecoderTest, SingleTokenOnlyIsNotExtended) {
  Fixture f;
  f.tokens.AddEdge(Token(0, 1, "a", 0.0f, 1 | kSingleTokenOnlyBit));
  f.tokens.AddEdge(Token(0, 1, "b", 0.0f, 0x20000001));
  f.model.Add({"a"}, 0.0f);
  StateDecoder* decoder = f.Make(Setting(proto::BFS_DICTIONARY));
  f.Decode(decoder);
  // Both tokens are handed over although the model has no key for b: inputs are made per token
  // edge, before any key is matched.
  ASSERT_EQ(2u, f.model.last_bfs->inputs.size());
  const BFSColumnInput& single = f.model.last_bfs->inputs[0];
  // A single-token edge may begin a path at the root, but it neither continues earlier states nor
  // can be continued itself.
  EXPECT_TRUE(single.start_from_root);
  EXPECT_FALSE(single.extend_states);
  EXPECT_FALSE(single.extendable);
  EXPECT_EQ(0, single.source_column);
  EXPECT_EQ(1, single.target_column);
  EXPECT_EQ(0, single.tag);
  EXPECT_EQ(1, f.model.last_bfs->inputs[1].tag);
  EXPECT_TRUE(f.model.last_bfs->inputs[1].extend_states);
}

TEST(BFSDictionaryStateDecoderTest, UnreadablePathIsLoggedAndSkipped) {
  Fixture f;
  f.tokens.AddEdge(Token(0, 1, "a"));
  f.tokens.AddEdge(Token(0, 1, "b"));
  f.model.Add({"a"}, 0.0f);
  f.model.Add({"a"}, -1.0f);
  f.model.Add({"b"}, 0.0f);
  StateDecoder* decoder = f.Make(Setting(proto::BFS_DICTIONARY));
  // Must come after Make, which creates the iterator, and before Decode, which reads it. State 0
  // is the one reached by the token a.
  f.model.last_bfs->broken_states.insert(0);
  hmm_testing::ScopedLogCapture log;
  f.Decode(decoder);
  // Both entries of the broken state are logged; the other state still gives its entry.
  int lines = 0;
  for (const auto& entry : log.entries()) {
    if (entry.text.find("Update token path info fail.") != std::string::npos) ++lines;
  }
  // The path is read again for each entry, so the two entries of the state give two messages.
  EXPECT_EQ(2, lines);
  EXPECT_TRUE(log.Contains("Can't get the reversed lattice edge path"));
  ASSERT_EQ(1, decoder->state_lattice().GetEdgeCount(1));
  // Id 3 is the third key added, the one for b.
  EXPECT_EQ(3u, decoder->state_lattice().GetEdge(1, 0).entry_id);
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
