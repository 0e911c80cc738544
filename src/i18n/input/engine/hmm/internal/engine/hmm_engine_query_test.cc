// The engine's queries and selections over the decoding road's data kit: letters, a lexicon
// filed under the key generator's keys, the Latin corrector.

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/road_data_kit_testing.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/bigram_model_writer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using road_testing::KitWord;
using road_testing::RoadDataKit;
using road_testing::RoadSetting;

// A key press: the input type the correction model corrects.
constexpr int kKeyInput = 0;
const VertexRange kAll(0, 0x7fff);
const VertexRange kNone(-1, -1);

std::string Encode(const RoadSetting& setting) {
  std::string bytes, error;
  EXPECT_TRUE(road_testing::ProtocEncodeSettingScheme(
      HMM_PROTOC, HMM_SOURCE_DIR, road_testing::SettingSchemeText(setting), &bytes, &error))
      << error;
  return bytes;
}

// The kit over `words` and an engine over it; `adjust` changes the decoder setting first.
struct Kit {
  explicit Kit(const std::vector<KitWord>& words,
               const std::function<void(proto::DecoderSetting*)>& adjust = nullptr,
               const RoadSetting& setting = RoadSetting()) {
    std::string error;
    EXPECT_TRUE(kit.Build(words, Encode(setting), road_testing::KeysInTypingOrder(setting), &error))
        << error;
    if (adjust) {
      RefHolder<std::string>* value =
          kit.setting_manager()->Get(road_testing::kRoadSettingId, kDefaultUserId, 28);
      proto::DecoderSetting decoder;
      EXPECT_TRUE(value != nullptr && decoder.ParseFromString(*value->object));
      if (value != nullptr) value->Release();
      adjust(&decoder);
      EXPECT_TRUE(kit.setting_manager()->Set(road_testing::kRoadSettingId, kDefaultUserId, 28,
                                             decoder.SerializeAsString()));
    }
    engine.reset(new HmmEngine(road_testing::kRoadSettingId, kDefaultUserId, kit.data_manager(),
                               kit.setting_manager()));
    engine->RefreshData();
    EXPECT_TRUE(engine->initialized());
  }
  // One input per key; the last vertex.
  int Type(const std::string& text) {
    int v = -1;
    for (char c : text) v = engine->Append({{std::string(1, c), 0.0f}}, kKeyInput);
    return v;
  }
  std::vector<std::string> Candidates() {
    std::vector<std::string> out;
    out.reserve(engine->GetCandidateCount());
    for (int i = 0; i < engine->GetCandidateCount(); ++i) {
      out.push_back(engine->GetCandidateString(i));
    }
    return out;
  }
  int IndexOf(const std::string& text) {
    for (int i = 0; i < engine->GetCandidateCount(); ++i) {
      if (engine->GetCandidateString(i) == text) return i;
    }
    return -1;
  }

  RoadDataKit kit;
  std::unique_ptr<HmmEngine> engine;
};

std::vector<KitWord> Words(const std::vector<std::string>& texts) {
  std::vector<KitWord> words;
  for (size_t i = 0; i < texts.size(); ++i) {
    words.push_back({texts[i], static_cast<uint8_t>(10 + i)});
  }
  return words;
}

const std::vector<KitWord>& WalkLexicon() {
  static const std::vector<KitWord> words =
      Words({"new", "york", "news", "now", "yolk", "good", "day", "go", "on", "the", "then",
             "there", "they"});
  return words;
}

// ---------------------------------------------------------------------------------------------

using EngineSelectionTest = ::testing::Test;

TEST_F(EngineSelectionTest, NewYorkWalk) {
  Kit k(WalkLexicon());
  HmmEngine* e = k.engine.get();
  ASSERT_EQ(7, k.Type("newyork"));
  EXPECT_EQ(VertexRange(0, 7), e->GetDecodingRange());

  // The first word's candidates.
  ASSERT_TRUE(e->FillCandidateList(VertexRange(0, 3)));
  const int is_new = k.IndexOf("new");
  ASSERT_GE(is_new, 0) << ::testing::PrintToString(k.Candidates());
  EXPECT_EQ(VertexRange(0, 3), e->GetCandidateRange(is_new));
  EXPECT_NE(0, e->GetCandidateType(is_new));
  ASSERT_TRUE(e->SelectCandidate(is_new));
  EXPECT_EQ(VertexRange(0, 3), e->GetConvertedSegmentsRange());
  // Filling again from inside the conversion fails; from its end it gives the second word.
  EXPECT_FALSE(e->FillCandidateList(VertexRange(1, 0x7fff)));
  ASSERT_TRUE(e->FillCandidateList(VertexRange(3, 0x7fff)));
  const int is_york = k.IndexOf("york");
  ASSERT_GE(is_york, 0) << ::testing::PrintToString(k.Candidates());
  EXPECT_EQ(VertexRange(3, 7), e->GetCandidateRange(is_york));

  // Segment -> token -> input unit.
  ASSERT_GE(e->GetSegmentCount(), 2);
  const Segment* first = e->GetSegment(0);
  ASSERT_NE(nullptr, first);
  EXPECT_TRUE(e->IsSegmentConverted(first));
  EXPECT_EQ(VertexRange(0, 3), e->GetSegmentRange(first));
  EXPECT_EQ("new", e->GetSegmentConvertedString(first));
  std::string typed;
  for (int t = 0; t < e->GetSegmentTokenCount(first); ++t) {
    const SegmentToken* token = e->GetSegmentToken(first, t);
    ASSERT_NE(nullptr, token);
    typed += e->GetTokenString(token);
    EXPECT_EQ(kKeyInput, e->GetTokenInputType(token));
    const VertexRange range = e->GetTokenRange(token);
    EXPECT_EQ(range.second - range.first, e->GetTokenInputUnitCount(token))
        << range.first << "-" << range.second << " of " << e->GetSegmentTokenCount(first);
    for (int u = 0; u < e->GetTokenInputUnitCount(token); ++u) {
      const InputUnit* unit = e->GetTokenInputUnit(token, u);
      ASSERT_NE(nullptr, unit);
      EXPECT_EQ(VertexRange(range.first + u, range.first + u + 1), e->GetInputUnitRange(unit));
      EXPECT_EQ(std::string(1, "new"[range.first + u]), e->GetInputUnitString(unit));
      EXPECT_TRUE(e->IsInputUnitConfident(unit));
      EXPECT_FALSE(e->IsInputUnitEmpty(unit));
    }
    EXPECT_EQ(nullptr, e->GetTokenInputUnit(token, e->GetTokenInputUnitCount(token)));
  }
  EXPECT_EQ("new", typed);
  EXPECT_EQ(nullptr, e->GetSegmentToken(first, e->GetSegmentTokenCount(first)));

  // A candidate token handed out goes stale with the next input: neutral answers, no read.
  ASSERT_GT(e->GetCandidateTokenCount(is_york), 0);
  const SegmentToken* kept = e->GetCandidateToken(is_york, 0);
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(VertexRange(3, kept->end_vertex), e->GetTokenRange(kept));
  const InputUnit* kept_unit = e->GetTokenInputUnit(kept, 0);
  ASSERT_NE(nullptr, kept_unit);
  ASSERT_EQ(8, k.Type("s"));
  EXPECT_EQ(kNone, e->GetTokenRange(kept));
  EXPECT_EQ("", e->GetTokenString(kept));
  EXPECT_EQ(kNone, e->GetInputUnitRange(kept_unit));
  EXPECT_TRUE(e->IsInputUnitEmpty(kept_unit));
  EXPECT_EQ(0, e->SelectTokens({kept}));
  EXPECT_TRUE(e->Delete(VertexRange(7, 0x7fff)));

  // Unconverting gives the whole input back.
  EXPECT_TRUE(e->UnconvertSegments(VertexRange(0, 3)));
  EXPECT_EQ(VertexRange(0, 0), e->GetConvertedSegmentsRange());
  ASSERT_TRUE(e->FillCandidateList(kAll));

  // Token candidates over the first letter, and selecting one.
  ASSERT_TRUE(e->FillTokenCandidateList(VertexRange(0, 1)));
  ASSERT_GT(e->GetTokenCandidateCount(), 0);
  EXPECT_EQ(VertexRange(0, 1), e->GetTokenCandidateRange(0));
  EXPECT_EQ("n", e->GetTokenCandidateString(0));
  EXPECT_TRUE(e->SelectTokenCandidate(0));
  EXPECT_FALSE(e->SelectTokenCandidate(e->GetTokenCandidateCount()));
}

TEST_F(EngineSelectionTest, SelectRangeAndHighlight) {
  Kit k(WalkLexicon());
  HmmEngine* e = k.engine.get();
  k.Type("new");
  // An explicit end must be the last state vertex.
  EXPECT_FALSE(e->SelectRange(VertexRange(0, 2)));
  ASSERT_TRUE(e->SelectRange(VertexRange(0, 0x7fff)));
  EXPECT_EQ(VertexRange(0, 3), e->GetConvertedSegmentsRange());
  EXPECT_TRUE(e->UnconvertSegments(VertexRange(0, 0x7fff)));
  EXPECT_EQ(VertexRange(0, 0), e->GetConvertedSegmentsRange());

  // Typed and corrected: two candidates.
  e->Reset();
  k.Type("teh");
  ASSERT_TRUE(e->FillCandidateList(kAll));
  ASSERT_GE(e->GetCandidateCount(), 2) << ::testing::PrintToString(k.Candidates());
  const int highlighted = e->GetHighlightedCandidate();
  ASSERT_GE(highlighted, 0);
  const Segment* before = e->GetSegment(0);
  const std::string text = e->GetSegmentConvertedString(before);
  // The highlighted one again: true, the composition stays.
  EXPECT_TRUE(e->HighlightCandidate(highlighted));
  EXPECT_EQ(before, e->GetSegment(0));
  EXPECT_EQ(text, e->GetSegmentConvertedString(e->GetSegment(0)));
  const int other = highlighted == 0 ? 1 : 0;
  EXPECT_TRUE(e->HighlightCandidate(other));
  EXPECT_EQ(other, e->GetHighlightedCandidate());
  EXPECT_FALSE(e->HighlightCandidate(e->GetCandidateCount()));

  // Deleting a candidate re-decodes from its start and empties the list.
  EXPECT_TRUE(e->DeleteCandidate(0));
  EXPECT_EQ(0, e->GetCandidateCount());
}

TEST_F(EngineSelectionTest, CompositionFollowsTheFirstCandidateWithFieldFortyEight) {
  Kit k(WalkLexicon(), [](proto::DecoderSetting* s) { s->set_mode_48(proto::MODE_48_1); });
  HmmEngine* e = k.engine.get();
  k.Type("teh");
  ASSERT_TRUE(e->FillCandidateList(kAll));
  ASSERT_GE(e->GetCandidateCount(), 2);
  const std::string first = e->GetCandidateString(0);
  ASSERT_GT(e->GetSegmentCount(), 0);
  EXPECT_EQ(first, e->GetSegmentConvertedString(e->GetSegment(0)));
  // Highlighting another keeps the composition on the first.
  EXPECT_TRUE(e->HighlightCandidate(1));
  EXPECT_EQ(first, e->GetSegmentConvertedString(e->GetSegment(0)));
}

// A fill composes the best path again, whether it lists or stops early, with or without the
// Viterbi search: a highlighted candidate's composition does not outlive it.
TEST_F(EngineSelectionTest, FillComposesTheBestPathAgain) {
  for (const int viterbi_limit : {-1, 0}) {
    SCOPED_TRACE(viterbi_limit);
    Kit k(WalkLexicon(), [viterbi_limit](proto::DecoderSetting* s) {
      if (viterbi_limit >= 0) s->set_viterbi_limit(viterbi_limit);
    });
    HmmEngine* e = k.engine.get();
    k.Type("teh");
    ASSERT_GT(e->GetSegmentCount(), 0);
    const std::string best = e->GetSegmentConvertedString(e->GetSegment(0));
    ASSERT_TRUE(e->FillCandidateList(kAll));
    const int other = k.IndexOf("new");
    ASSERT_GE(other, 0) << ::testing::PrintToString(k.Candidates());
    const auto highlight_other = [&] {
      ASSERT_TRUE(e->HighlightCandidate(other));
      ASSERT_EQ("new", e->GetSegmentConvertedString(e->GetSegment(0)));
    };
    highlight_other();
    EXPECT_FALSE(e->FillCandidateList(VertexRange(0x7fff, 0x7fff)));
    EXPECT_EQ(best, e->GetSegmentConvertedString(e->GetSegment(0)));
    ASSERT_TRUE(e->FillCandidateList(kAll));
    highlight_other();
    EXPECT_FALSE(e->FillCandidateList(VertexRange(1, 0x7fff)));
    EXPECT_EQ(best, e->GetSegmentConvertedString(e->GetSegment(0)));
  }
}

// ---------------------------------------------------------------------------------------------

using EngineQueryTest = ::testing::Test;

// Truncating recomputes the confident states before the cut in place: a conversion of such a
// state is dropped rather than read stale.
TEST_F(EngineQueryTest, ConversionOfARewrittenStateIsDropped) {
  Kit k(WalkLexicon());
  HmmEngine* e = k.engine.get();
  k.Type("now");
  ASSERT_TRUE(e->FillCandidateList(kAll));
  int confident = -1;
  for (int i = 0; i < e->GetCandidateCount() && confident < 0; ++i) {
    if (e->GetCandidateType(i) == 7) confident = i;
  }
  ASSERT_GE(confident, 0);
  ASSERT_TRUE(e->SelectCandidate(confident));
  EXPECT_EQ(VertexRange(0, 3), e->GetConvertedSegmentsRange());
  ASSERT_TRUE(e->Delete(VertexRange(0x7fff, 0x7fff)));
  EXPECT_EQ(VertexRange(0, 0), e->GetConvertedSegmentsRange());
  EXPECT_TRUE(e->FillCandidateList(kAll));
}

TEST_F(EngineQueryTest, EdgeCases) {
  {
    SCOPED_TRACE("deferred states");
    Kit k(WalkLexicon(), [](proto::DecoderSetting* s) { s->set_flag_12(true); });
    k.Type("new");
    EXPECT_EQ(0, k.engine->GetSegmentCount());
    EXPECT_EQ(nullptr, k.engine->GetSegment(0));
    ASSERT_TRUE(k.engine->FillCandidateList(kAll));
    EXPECT_GT(k.engine->GetSegmentCount(), 0);
  }
  Kit k(WalkLexicon());
  HmmEngine* e = k.engine.get();
  k.Type("now");
  EXPECT_FALSE(e->FillCandidateList(VertexRange(0x7fff, 0x7fff)));
  ASSERT_TRUE(e->FillCandidateList(kAll));
  ASSERT_GE(k.IndexOf("now"), 0);
  EXPECT_EQ(VertexRange(0, 3), e->GetCandidateRange(k.IndexOf("now")));

  // A range inside the conversion.
  ASSERT_TRUE(e->SelectCandidate(k.IndexOf("now")));
  EXPECT_FALSE(e->FillCandidateList(VertexRange(1, 0x7fff)));
  EXPECT_TRUE(e->UnconvertSegments(kAll));
  EXPECT_EQ(VertexRange(0, 0), e->GetConvertedSegmentsRange());

  // The first token already selected: skipped and counted.
  ASSERT_TRUE(e->FillCandidateList(kAll));
  const int now = k.IndexOf("now");
  ASSERT_GE(now, 0);
  std::vector<const SegmentToken*> tokens;
  tokens.reserve(e->GetCandidateTokenCount(now));
  for (int t = 0; t < e->GetCandidateTokenCount(now); ++t) {
    tokens.push_back(e->GetCandidateToken(now, t));
  }
  ASSERT_FALSE(tokens.empty());
  EXPECT_EQ(static_cast<int>(tokens.size()), e->SelectTokens(tokens));
  ASSERT_TRUE(e->FillCandidateList(kAll));
  tokens.clear();
  for (int t = 0; t < e->GetCandidateTokenCount(k.IndexOf("now")); ++t) {
    tokens.push_back(e->GetCandidateToken(k.IndexOf("now"), t));
  }
  ASSERT_FALSE(tokens.empty());
  ASSERT_TRUE(e->IsTokenSelected(tokens[0]));
  EXPECT_EQ(static_cast<int>(tokens.size()), e->SelectTokens(tokens));
  EXPECT_TRUE(e->UnselectTokens(kAll));
  EXPECT_EQ(0, e->SelectTokens({}));

  EXPECT_EQ(kNone, e->GetTokenCandidateRange(0));
  EXPECT_EQ(kNone, e->GetTokenCandidateRange(-1));
}

TEST_F(EngineQueryTest, RangeSegmentTokenHasNoSourceToken) {
  // Without the confident states, input that no word covers is one range segment.
  RoadSetting setting;
  setting.sub_decoders = {4, 1};
  Kit k(WalkLexicon(), nullptr, setting);
  HmmEngine* e = k.engine.get();
  k.Type("qqq");
  ASSERT_GT(e->GetSegmentCount(), 0);
  const Segment* tail = e->GetSegment(e->GetSegmentCount() - 1);
  ASSERT_GT(e->GetSegmentTokenCount(tail), 0);
  const SegmentToken* token = e->GetSegmentToken(tail, 0);
  EXPECT_EQ(-1, e->GetTokenCategory(token));
  EXPECT_EQ("", e->GetTokenNormalizedString(token));
  EXPECT_FALSE(e->IsSegmentConvertible(tail));
  EXPECT_TRUE(e->IsSegmentTokenFullyMatched(tail));
  EXPECT_EQ(VertexRange(0, 3), e->GetSegmentRange(tail));
  EXPECT_EQ("qqq", e->GetTokenString(token));
}

TEST_F(EngineQueryTest, EveryIndexOutOfRangeIsNeutral) {
  Kit k(WalkLexicon());
  HmmEngine* e = k.engine.get();
  k.Type("good");
  ASSERT_TRUE(e->FillCandidateList(kAll));
  const int n = e->GetCandidateCount();
  ASSERT_GT(n, 0);
  for (int index : {-1, n, 0x7fff}) {
    SCOPED_TRACE(index);
    EXPECT_FALSE(e->SelectCandidate(index));
    EXPECT_FALSE(e->DeleteCandidate(index));
    EXPECT_FALSE(e->GetCandidateFlagBit1(index));
    EXPECT_FALSE(e->HighlightCandidate(index));
    EXPECT_EQ("", e->GetCandidateString(index));
    EXPECT_EQ(0, e->GetCandidateDetailCount(index));
    EXPECT_EQ(nullptr, e->GetCandidateDetail(index, 0));
    EXPECT_EQ(kNone, e->GetCandidateRange(index));
    EXPECT_EQ(0, e->GetCandidateType(index));
    EXPECT_FALSE(e->IsCandidateDuplicated(index));
    EXPECT_EQ(0, e->GetCandidateTokenCount(index));
    EXPECT_EQ(nullptr, e->GetCandidateToken(index, 0));
    EXPECT_EQ(-1, e->GetCandidatePrimaryDataSource(index));
    EXPECT_FALSE(e->IsCandidateFromSingleDataSource(index));
    EXPECT_EQ(0.0f, e->GetCandidateScore(index));
    EXPECT_EQ(0.0f, e->GetCandidatePathScore(index));
    EXPECT_EQ(0.0f, e->GetCandidatePathSecondaryScore(index));
    EXPECT_EQ(nullptr, e->GetSegment(index));
    EXPECT_EQ("", e->GetTokenCandidateString(index));
    EXPECT_EQ(kNone, e->GetTokenCandidateRange(index));
    EXPECT_FALSE(e->SelectTokenCandidate(index));
    EXPECT_EQ("", e->GetPredictionCandidateString(index));
  }
  EXPECT_EQ(n, e->GetCandidateCount());
  // Detail indices outside the candidate's details.
  EXPECT_EQ(nullptr, e->GetCandidateDetail(0, -1));
  EXPECT_EQ(nullptr, e->GetCandidateDetail(0, e->GetCandidateDetailCount(0)));
  EXPECT_EQ(nullptr, e->GetCandidateToken(0, -1));
  EXPECT_EQ(nullptr, e->GetCandidateToken(0, e->GetCandidateTokenCount(0)));
  // Records that the engine never handed out.
  Segment segment;
  SegmentToken token;
  InputUnit unit = nullptr;
  EXPECT_EQ(kNone, e->GetSegmentRange(&segment));
  EXPECT_EQ(kNone, e->GetTokenRange(&token));
  EXPECT_EQ(kNone, e->GetInputUnitRange(&unit));
  EXPECT_EQ(0, e->SelectTokens({&token}));
  EXPECT_EQ(nullptr, e->GetSegmentToken(nullptr, 0));
  // Invalid ranges.
  EXPECT_FALSE(e->FillCandidateList(VertexRange(3, 2)));
  EXPECT_FALSE(e->FillCandidateList(VertexRange(-1, 2)));
  EXPECT_FALSE(e->FillTokenCandidateList(VertexRange(2, 2)));
  EXPECT_FALSE(e->UnconvertSegments(VertexRange(3, 1)));
  EXPECT_TRUE(e->UnconvertSegments(VertexRange(2, 2)));
  EXPECT_FALSE(e->UnselectTokens(VertexRange(5, 9)));
  EXPECT_EQ(-1, e->GetDataSourceIndex("no such data"));
  EXPECT_EQ(0, e->GetDataSourceIndex(road_testing::kLexiconId));
}

// After "good" and a word boundary the predictions are next words of "good" in the bigram model
// (those the lexicon holds).
TEST_F(EngineQueryTest, PredictionsAreNextWordsOfTheTypedWord) {
  std::vector<std::string> vocabulary = {"<s>", "</s>", "<unk>"};
  for (const KitWord& w : WalkLexicon()) vocabulary.push_back(w.text);
  std::vector<uint32_t> key_ids;
  const std::string table = bigram_writer::KeyIdTableImage(vocabulary, &key_ids);
  auto id_of = [&](const std::string& word) {
    return key_ids[std::find(vocabulary.begin(), vocabulary.end(), word) - vocabulary.begin()];
  };
  bigram_writer::BigramSpec spec;
  spec.lists.resize(vocabulary.size());
  spec.unigrams.assign(vocabulary.size(), 100);
  spec.backoffs.assign(vocabulary.size(), 10);
  const std::set<std::string> next = {"day", "news", "york"};
  auto& successors = spec.lists[id_of("good")];
  for (const std::string& w : next) successors.emplace_back(id_of(w), 20);
  std::sort(successors.begin(), successors.end());

  Kit k(WalkLexicon());
  ASSERT_TRUE(k.kit.data_manager()->EnrollData(
      "bigram", DataEnrollmentInfo(29, storage_testing::ChunkFromString(
                                           bigram_writer::BigramImage(table, spec)))));
  proto::DataIdList ids;
  ids.add_data_id("bigram");
  ASSERT_TRUE(k.kit.setting_manager()->Set(road_testing::kRoadSettingId, kDefaultUserId, 29,
                                           ids.SerializeAsString()));
  HmmEngine* e = k.engine.get();
  e->RefreshData();
  ASSERT_NE(nullptr, e->prediction_language_model());
  for (char c : std::string("good")) ASSERT_NE(-1, e->Append({{std::string(1, c), 0.0f}}, 2));
  ASSERT_TRUE(e->SetSeparator(4, 2));
  ASSERT_TRUE(e->FillPredictionCandidateList());
  std::set<std::string> predicted;
  for (int i = 0; i < e->GetPredictionCandidateCount(); ++i) {
    predicted.insert(e->GetPredictionCandidateString(i));
  }
  EXPECT_EQ(next, predicted);
}

// Typed key by key with three neighbouring keys each, every lexicon word lists one of its
// spellings; a typed non-word gets no dictionary candidate spelling it.
TEST_F(EngineQueryTest, TypedWordsListTheirSpellings) {
  std::vector<std::string> all;
  std::ifstream in("/usr/share/dict/american-english");
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 2 || line.size() > 8) continue;
    if (!std::all_of(line.begin(), line.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
      continue;
    }
    all.push_back(line);
  }
  ASSERT_GT(all.size(), 10000u);
  std::mt19937 random(72);
  std::shuffle(all.begin(), all.end(), random);
  const std::vector<std::string> lexicon(all.begin(), all.begin() + 1500);
  // Spellings by key: the key is the word's letters.
  std::multimap<std::string, std::string> spellings;
  for (const std::string& w : lexicon) spellings.emplace(w, w);
  std::vector<KitWord> words;
  words.reserve(lexicon.size());
  for (const std::string& w : lexicon) words.push_back({w, static_cast<uint8_t>(random() % 200)});
  Kit k(words);

  // Taps (no correction model: the alternatives are the neighbours).
  auto type = [&](const std::string& text) {
    k.engine->Reset();
    for (char c : text) ASSERT_NE(-1, k.engine->Append(road_testing::KeyWithNeighbours(c), 2));
  };
  for (size_t i = 0; i < 300; ++i) {
    const std::string& word = lexicon[i];
    SCOPED_TRACE(word);
    type(word);
    ASSERT_TRUE(k.engine->FillCandidateList(VertexRange(0, 0x7fff)));
    const auto range = spellings.equal_range(word);
    bool listed = false;
    for (auto it = range.first; it != range.second && !listed; ++it) {
      listed = k.IndexOf(it->second) >= 0;
    }
    EXPECT_TRUE(listed) << ::testing::PrintToString(k.Candidates());
  }
  const std::set<std::string> known(lexicon.begin(), lexicon.end());
  int non_words = 0;
  for (size_t i = 1500; non_words < 200 && i < all.size(); ++i) {
    std::string text = all[i];
    std::reverse(text.begin(), text.end());
    if (known.count(text) != 0 || spellings.count(text) != 0) continue;
    ++non_words;
    SCOPED_TRACE(text);
    type(text);
    k.engine->FillCandidateList(VertexRange(0, 0x7fff));
    for (int c = 0; c < k.engine->GetCandidateCount(); ++c) {
      if (k.engine->GetCandidateType(c) != 2) continue;
      EXPECT_NE(text, k.engine->GetCandidateString(c));
    }
  }
  EXPECT_EQ(200, non_words);
}

// ---------------------------------------------------------------------------------------------
// A gesture's alternatives that lead nowhere are pruned by the next input: nothing read
// afterwards may go through what the prune dropped.

using EngineBulkInputTest = ::testing::Test;

// One result of a gesture, its spatial and total scores alike.
gesture::SourceTokenSequence Gesture(const std::vector<std::string>& words, float score) {
  gesture::SourceTokenSequence s{{}, score, score};
  for (const std::string& w : words) s.tokens.emplace_back(w, kUnknownLanguageId);
  return s;
}

// Two builds of one gesture: the second replaces the nodes after the first's "the", so the
// first's alternatives end at vertices that reach nothing; the last vertex is 5.
void DeadEndGesture(HmmEngine* e) {
  const int start = e->GetDecodingRange().second;
  ASSERT_NE(-1, e->BulkInput({Gesture({"the"}, -1.0f), Gesture({"he", "the"}, -2.0f)},
                             VertexRange(start, start))
                    .first);
  ASSERT_NE(-1, e->BulkInput({Gesture({"hen"}, -1.0f)}, VertexRange(start, 0x7fff)).first);
}

// Empty when every Viterbi path at a vertex of the state lattice runs through states the state
// lattice holds; else the first path state that it does not hold.
std::string StalePathState(HmmEngine* e) {
  const StateLattice& lattice = e->state_decoder()->state_lattice();
  std::vector<ViterbiPath<DecodingState>> paths;
  for (int v = 0; v < lattice.GetVertexCount(); ++v) {
    e->viterbi()->GetBestPaths(v, &paths);
    for (const ViterbiPath<DecodingState>& path : paths) {
      for (const DecodingState* state : path.values) {
        bool held = false;
        const int end = state->end_vertex;
        for (int i = 0; end < lattice.GetVertexCount() && i < lattice.GetEdgeCount(end); ++i) {
          held = held || &lattice.GetEdge(end, i) == state;
        }
        if (!held) {
          return "path at " + std::to_string(v) + " through a state " +
                 std::to_string(state->start_vertex) + "-" + std::to_string(end);
        }
      }
    }
  }
  return "";
}

// Empty when every state starts at vertex 0 or at a vertex that holds states reached from 0, so
// that no state is scored from the best path to a vertex that a prune emptied; else the first
// state that does not.
std::string StateFromAnEmptyStart(HmmEngine* e) {
  const StateLattice& lattice = e->state_decoder()->state_lattice();
  for (int v = 1; v < lattice.GetVertexCount(); ++v) {
    for (int i = 0; i < lattice.GetEdgeCount(v); ++i) {
      const int start = lattice.GetEdge(v, i).start_vertex;
      if (start != 0 && (lattice.GetEdgeCount(start) == 0 || !lattice.IsConnected(0, start))) {
        return "state " + std::to_string(start) + "-" + std::to_string(v);
      }
    }
  }
  return "";
}

// What a host reads after an input: every candidate, the composition, and their tokens.
std::string HostReads(HmmEngine* e) {
  std::string out;
  const auto tokens = [&](const SegmentToken* token) {
    out += " <" + e->GetTokenString(token) + ">";
    for (int u = 0; u < e->GetTokenInputUnitCount(token); ++u) {
      out += e->GetInputUnitString(e->GetTokenInputUnit(token, u));
    }
  };
  for (int i = 0; i < e->GetCandidateCount(); ++i) {
    out += " candidate " + e->GetCandidateString(i);
    for (int t = 0; t < e->GetCandidateTokenCount(i); ++t) tokens(e->GetCandidateToken(i, t));
  }
  for (int i = 0; i < e->GetSegmentCount(); ++i) {
    const Segment* segment = e->GetSegment(i);
    out += " segment " + e->GetSegmentConvertedString(segment);
    for (int t = 0; t < e->GetSegmentTokenCount(segment); ++t) {
      tokens(e->GetSegmentToken(segment, t));
    }
  }
  return out;
}

// A mark inside the gesture: the states it drops leave no Viterbi path behind, also at the
// vertex the state lattice now ends at.
TEST_F(EngineBulkInputTest, MarkInsideAGestureLeavesNoPathThroughDroppedStates) {
  Kit k(WalkLexicon());
  HmmEngine* e = k.engine.get();
  ASSERT_EQ(VertexRange(0, 2), e->BulkInput({Gesture({"the"}, -1.0f)}, VertexRange(0, 0)));
  ASSERT_TRUE(e->SetSeparator(1, 1));
  EXPECT_EQ("", StalePathState(e));
  HostReads(e);
}

// An edge to a new vertex from before the gesture: the lattices are not decoded up to that
// vertex yet, so the gesture's input stays under the states composed at the old last vertex.
TEST_F(EngineBulkInputTest, EdgeToANewVertexKeepsTheInputUnderTheGesture) {
  Kit k(WalkLexicon());
  HmmEngine* e = k.engine.get();
  DeadEndGesture(e);
  ASSERT_EQ(6, k.Type("t"));
  // Vertex 1 (the first build's "the") reaches nothing since: it has no tokens to start from.
  ASSERT_EQ(0, e->input_decoder().lattice().GetEdgeCount(1));
  ASSERT_EQ(VertexRange(6, 8), e->BulkInput({Gesture({"the"}, -1.0f)}, VertexRange(6, 6)));
  ASSERT_EQ(9, e->AddInputEdge(1, 9, {"e", 0.0f}, kKeyInput));
  EXPECT_EQ(8, e->state_decoder()->state_lattice().GetLastVertex());
  EXPECT_GT(e->input_decoder().lattice().GetEdgeCount(8), 0);
  EXPECT_EQ("", StalePathState(e));
  // The gesture's word with the input unit under it.
  EXPECT_NE(std::string::npos, HostReads(e).find("<the>the")) << HostReads(e);
}

// The candidates of every range, with their scores.
std::string CandidatesOfEveryRange(HmmEngine* e) {
  std::string out;
  const int last = e->GetDecodingRange().second;
  for (int start = 0; start < last; ++start) {
    for (int end = start + 1; end <= last; ++end) {
      if (!e->FillCandidateList(VertexRange(start, end))) continue;
      out += " " + std::to_string(start) + "-" + std::to_string(end) + ":";
      for (int i = 0; i < e->GetCandidateCount(); ++i) {
        out += " " + e->GetCandidateString(i) + " " + std::to_string(e->GetCandidateScore(i));
      }
    }
  }
  return out;
}

// A key and an edge to a new vertex after a rebuilt gesture both prune its dead ends: the first
// build's "the" at vertex 1 is listed after neither, nor does a later edge from vertex 1 make
// words of it.
TEST_F(EngineBulkInputTest, EdgeToANewVertexPrunesTheGestureLikeAKey) {
  for (const int from : {-1, 0, 1, 4}) {
    SCOPED_TRACE(from);
    Kit by_key(WalkLexicon());
    Kit by_edge(WalkLexicon());
    DeadEndGesture(by_key.engine.get());
    DeadEndGesture(by_edge.engine.get());
    ASSERT_EQ(6, by_key.Type("t"));
    ASSERT_EQ(6, by_edge.engine->AddInputEdge(5, 6, {"t", 0.0f}, kKeyInput));
    for (Kit* k : {&by_key, &by_edge}) {
      if (from >= 0) {
        ASSERT_EQ(6, k->engine->AddInputEdge(from, 6, {"x", 0.0f}, kKeyInput));
      }
      ASSERT_EQ(7, k->Type("e"));
    }
    const std::string lists = CandidatesOfEveryRange(by_edge.engine.get());
    EXPECT_EQ(CandidatesOfEveryRange(by_key.engine.get()), lists);
    EXPECT_EQ(std::string::npos, lists.find("0-1:")) << lists;
    EXPECT_EQ(std::string::npos, lists.find("thex")) << lists;
  }
}

// A mark set while decoding is suspended prunes without decoding again: the lists over the
// dropped states go with them.
TEST_F(EngineBulkInputTest, SuspendedMarkDropsTheCandidatesOverPrunedStates) {
  Kit k(WalkLexicon());
  HmmEngine* e = k.engine.get();
  DeadEndGesture(e);
  ASSERT_TRUE(e->FillCandidateList(VertexRange(0, 1)));
  ASSERT_EQ("the", e->GetCandidateString(0));
  e->SuspendDecoding();
  ASSERT_TRUE(e->SetSeparator(0x7fff, 1));
  EXPECT_EQ(0, e->state_decoder()->state_lattice().GetEdgeCount(1));
  EXPECT_EQ(0, e->GetCandidateCount());
  // The composition was made over the dropped states: none of it is handed out.
  EXPECT_EQ(0, e->GetSegmentCount());
  HostReads(e);
}

// Seeded runs of keys, gestures rebuilt from their start, edges, marks, candidate lists and
// suspensions: after every step the Viterbi paths hold only live states, no state starts where a
// prune left nothing, and the host reads answer.
TEST_F(EngineBulkInputTest, RandomRunsReadOnlyLiveStates) {
  Kit k(WalkLexicon());
  HmmEngine* e = k.engine.get();
  const std::vector<std::string> words = {"the", "then", "new", "now", "go", "on", "xq", "th"};
  const std::string letters = "thenow";
  std::mt19937 random(4711);
  const auto pick = [&random](size_t n) { return static_cast<int>(random() % n); };
  for (int run = 0; run < 300; ++run) {
    e->Reset();
    std::string steps;
    for (int n = 0, length = 2 + pick(5); n < length; ++n) {
      const int last = e->GetDecodingRange().second;
      const std::string key(1, letters[static_cast<size_t>(pick(letters.size()))]);
      switch (pick(8)) {
        case 0:
        case 1:
          e->Append({{key, 0.0f}}, kKeyInput);
          steps += " key " + key;
          break;
        case 2:
        case 3:
          for (int build = 0, builds = 1 + pick(3); build < builds; ++build) {
            std::vector<gesture::SourceTokenSequence> results;
            for (int r = 0, count = 1 + pick(3); r < count; ++r) {
              std::vector<std::string> sequence;
              for (int w = 0, m = 1 + pick(3); w < m; ++w) {
                sequence.push_back(words[static_cast<size_t>(pick(words.size()))]);
              }
              results.push_back(Gesture(sequence, -1.0f - static_cast<float>(r)));
            }
            const VertexRange range =
                build == 0 ? VertexRange(last, last) : VertexRange(e->pending_bulk_start(), 0x7fff);
            e->BulkInput(results, range);
          }
          steps += " gesture";
          break;
        case 4: {
          const int start = pick(static_cast<size_t>(last) + 1);
          const int end = last + pick(2);
          e->AddInputEdge(start, end, {key, 0.0f}, kKeyInput);
          steps += " edge " + std::to_string(start) + "-" + std::to_string(end);
          break;
        }
        case 5: {
          const int vertex = pick(static_cast<size_t>(last) + 1);
          e->SetSeparator(vertex, 1);
          steps += " mark " + std::to_string(vertex);
          break;
        }
        case 6: {
          const int end = pick(static_cast<size_t>(last) + 1);
          e->FillCandidateList(VertexRange(0, end));
          e->FillTokenCandidateList(VertexRange(0, end));
          steps += " candidates to " + std::to_string(end);
          break;
        }
        default:
          if (e->decoding_suspended()) {
            e->ResumeDecoding();
          } else {
            e->SuspendDecoding();
          }
          steps += " suspend";
      }
      ASSERT_EQ("", StalePathState(e)) << "run " << run << ":" << steps;
      ASSERT_EQ("", StateFromAnEmptyStart(e)) << "run " << run << ":" << steps;
      HostReads(e);
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
