/*
 * Drives HmmEngine from outside through settings, enrolled data and input calls, and checks its
 * return values, its log text and the vertices where decoding starts. Settings go into the
 * factory's setting manager, and an engine is then created over them or told to take them up by
 * RefreshData or ResetUserId. Decoding is observed through a registered token decoder that appends
 * to one process-wide list, so a test has to clear that list just before the steps it measures.
 * The lifecycle tests cover which settings and data give a working engine and what an
 * uninitialised one answers. The driver tests run without data and cover vertex numbering,
 * separators, suspension and bulk input.
 */
#include "i18n/input/engine/hmm/internal/engine/hmm_engine.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_factory.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/louds_ngram_model_writer.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

constexpr char kSettingId[] = "engine_test";
constexpr char kUser[] = "default_user";
// Must match the engine's log text. SettingsTable also uses it as a text that must not appear, and
// there a stale wording would pass unnoticed.
constexpr char kNotInitialized[] =
    "Engine not initialized. Check whether decoder settings are specified completely.";
// Bytes that parse as no message: a field-0 tag.
const std::string kGarbage("\x00\x01\x02", 3);

// A token decoder that records where each decode starts.
class CountingTokenDecoder : public TokenDecoder {
 public:
  using TokenDecoder::TokenDecoder;
  // Records the start vertex before forwarding, so the order of entries is the order of the calls.
  // The base class still does the real decoding and supplies the result.
  int Decode(int start) override {
    starts().push_back(start);
    return TokenDecoder::Decode(start);
  }
  // One list shared by every CountingTokenDecoder, because the engine builds the decoder itself
  // and a test has no instance of its own to configure. It is created on first use and never
  // destroyed, so it stays valid during static destruction. Entries carry over between engines and
  // tests until cleared.
  static std::vector<int>& starts() {
    static std::vector<int>* s = new std::vector<int>();
    return *s;
  }
};

// Has the constructor's parameters in the order the registry passes them; a change to the
// TokenDecoder constructor must be repeated here.
TokenDecoderBase* NewCountingTokenDecoder(const InputLattice& input,
                                          const SeparatorManager& separators,
                                          LatticeBestPathToEndRecorder* first,
                                          LatticeBestPathToEndRecorder* second,
                                          const proto::TokenDecoderSetting& setting) {
  return new CountingTokenDecoder(input, separators, first, second, setting);
}

// Complete() puts this name in the class_name field, which is how engines in these tests come to
// use the counting decoder.
constexpr char kCountingDecoder[] = "EngineTestCountingTokenDecoder";
// Registration happens during static initialisation, before any test body asks for the class by
// name.
static ::Registerer<TokenDecoderBase>::ClassRegistrar counting_registrar(kCountingDecoder, __FILE__,
                                                                         &NewCountingTokenDecoder);

// Gives a setting that is enough to initialise an engine. viterbi_limit is left unset and so reads
// as 0, which makes the engine ignore language model settings; tests that want a model set it to 2
// themselves. Tests of missing fields start from here and clear one.
proto::DecoderSetting Complete(int max_input_length = 16) {
  proto::DecoderSetting s;
  s.set_decoder_enabled(true);
  s.set_max_input_length(max_input_length);
  s.set_max_input_edges_per_vertex(8);
  s.set_max_token_edges_per_vertex(8);
  s.set_max_states_per_vertex(8);
  s.mutable_token_decoder_setting()->set_class_name(kCountingDecoder);
  return s;
}

// Packs data ids in the serialized form that the data settings (24, 26, 29 and 34) take. An empty
// vector gives a list that names no data, which is how a test drops an object again.
std::string Ids(const std::vector<std::string>& ids) {
  proto::DataIdList list;
  for (const std::string& id : ids) list.add_data_id(id);
  return list.SerializeAsString();
}

// A three-word order-2 LOUDS model.
std::string SmallModel() {
  louds_writer::ModelSpec spec;
  spec.order = 2;
  spec.vocabulary = {"<s>", "</s>", "<unk>", "good", "day"};
  // Adds a unigram for each of the five vocabulary positions, 0 to 4, so the bound has to grow
  // with the vocabulary. The bigram below, {3, 4}, is "good day".
  for (int w = 0; w < 5; ++w) spec.ngrams.push_back({{w}, 40, 10});
  spec.ngrams.push_back({{3, 4}, 5, 0});
  return louds_writer::WriteModel(spec, louds_writer::Labels::k16);
}

// A one-entry static dictionary.
std::string SmallDictionary() {
  std::vector<DictionaryBuilderInterface::Entry> entries(1);
  // The entry keeps raw pointers into these two strings, so they have to outlive the Build call.
  // Lengths are in bytes: 5 for the key and 4 for the value.
  const std::string key = "smile", value = "\xF0\x9F\x98\x80";
  entries[0].key = key.data();
  entries[0].key_length = static_cast<int32_t>(key.size());
  entries[0].value = value.data();
  entries[0].value_length = static_cast<int32_t>(value.size());
  // The count constructor is needed to get a chunk of one zero byte; a plain "\0" literal would
  // convert to an empty string.
  entries[0].payload = storage_testing::ChunkFromString(std::string(1, '\0'));
  entries[0].value_data = storage_testing::ChunkFromString(std::string(1, '\0'));
  DictionaryBuilderOptions options;
  options.key_trie_options.type_name = "MarisaTrie";
  options.value_trie_options.type_name = "MarisaTrie";
  std::unique_ptr<DictionaryInterface> dictionary(
      StaticDictionaryBuilder().Build(options, &entries));
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  // The null test comes first so that a failed Build is reported without calling Save. EXPECT is
  // used because ASSERT returns without a value and would not compile in a function returning a
  // string.
  EXPECT_TRUE(dictionary != nullptr && dictionary->Save(&persister));
  // Passes the size explicitly because the saved bytes may contain zeros, at which a C string
  // conversion would stop.
  return std::string(out.data(), out.size());
}

// Holds one factory and at most one engine for a test. factory_ is declared before engine_, so the
// engine is destroyed first, while the managers it was created over still exist.
class EngineFixture : public ::testing::Test {
 protected:
  // Setting types used here are 24 for the language model, 26 for the twiddler, 28 for the
  // decoder, 29 for the prediction language model and 34 for the emoji dictionary. A failing
  // ASSERT leaves only this helper; the calling test goes on.
  void Set(int type, const std::string& value) {
    ASSERT_TRUE(factory_.GetSettingManager()->Set(kSettingId, kUser, type, value));
  }
  void SetDecoder(const proto::DecoderSetting& s) { Set(28, s.SerializeAsString()); }
  // Makes bytes available under an id that a setting can then name through Ids(). The tests use
  // type 31 for language models, 1 for the emoji dictionary and 10 for twiddler data.
  void Enroll(const std::string& id, int type, const std::string& bytes) {
    ASSERT_TRUE(factory_.GetDataManager()->EnrollData(
        id, DataEnrollmentInfo(type, storage_testing::ChunkFromString(bytes))));
  }
  // The fixture keeps ownership. A second call destroys the previous engine, so pointers returned
  // earlier must not be used afterwards.
  HmmEngine* Create() {
    engine_.reset(factory_.CreateEngine(kSettingId, kUser));
    return engine_.get();
  }

  HmmEngineFactory factory_;
  std::unique_ptr<HmmEngine> engine_;
};

// ---------------------------------------------------------------------------------------------
// Lifecycle.

using EngineLifecycleTest = EngineFixture;

TEST_F(EngineLifecycleTest, SettingsTable) {
  // One row: the settings to store, then the state and log output expected of an engine created
  // over them.
  struct Case {
    const char* name;
    // Applied before the engine is created.
    std::vector<std::pair<int, std::string>> settings;
    // Kept apart from components because the two can differ: an incomplete decoder setting still
    // yields a decoder and a candidate list, yet leaves the engine uninitialised.
    bool initialized;
    bool components;
    // Log texts expected at creation ("" for none) and texts that must not appear.
    std::vector<std::string> logged;
    std::vector<std::string> not_logged;
  };
  proto::DecoderSetting incomplete = Complete();
  // One missing field is enough to make the setting incomplete, although it still parses.
  incomplete.clear_decoder_enabled();
  proto::DecoderSetting unknown_class = Complete();
  unknown_class.mutable_token_decoder_setting()->set_class_name("NoSuchTokenDecoder");
  proto::DecoderSetting with_lm = Complete();
  with_lm.set_viterbi_limit(2);
  const std::string complete = Complete().SerializeAsString();
  const Case cases[] = {
      {"no decoder setting", {}, false, false, {kNotInitialized}, {}},
      {"incomplete decoder setting",
       {{28, incomplete.SerializeAsString()}},
       false,
       true,
       {kNotInitialized},
       {}},
      {"unparsable decoder setting",
       {{28, kGarbage}},
       false,
       false,
       {"Parse decoder setting failed.", kNotInitialized},
       {}},
      {"unknown token decoder class",
       {{28, unknown_class.SerializeAsString()}},
       false,
       false,
       {"Unknown token decoder class", kNotInitialized},
       {}},
      {"complete", {{28, complete}}, true, true, {}, {kNotInitialized}},
      {"unparsable language model setting",
       {{28, with_lm.SerializeAsString()}, {24, kGarbage}},
       true,
       true,
       {"Parsing language model setting failed."},
       {}},
      {"language model setting while viterbi_limit is 0",
       {{28, complete}, {24, kGarbage}},
       true,
       true,
       {},
       {"Parsing language model setting failed.", "Unable to get language model"}},
      {"viterbi_limit without a language model setting",
       {{28, with_lm.SerializeAsString()}},
       true,
       true,
       {"Unable to get language model data setting"},
       {}},
      {"unparsable twiddler setting",
       {{28, complete}, {26, kGarbage}},
       true,
       true,
       {"Parsing twiddler setting failed."},
       {}},
      {"unparsable prediction language model setting",
       {{28, complete}, {29, kGarbage}},
       true,
       true,
       {"Parsing prediction language model setting failed."},
       {}},
      {"unparsable emoji dictionary setting",
       {{28, complete}, {34, kGarbage}},
       true,
       true,
       {"Parsing emoji dictionary setting failed."},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new factory for each row keeps settings of one row from reaching the next.
    HmmEngineFactory factory;
    for (const auto& s : c.settings) {
      ASSERT_TRUE(factory.GetSettingManager()->Set(kSettingId, kUser, s.first, s.second));
    }
    // Capture has to begin before CreateEngine, since the expected messages are logged during
    // creation.
    hmm_testing::ScopedLogCapture log;
    std::unique_ptr<HmmEngine> engine(factory.CreateEngine(kSettingId, kUser));
    EXPECT_EQ(c.initialized, engine->initialized());
    EXPECT_EQ(c.components, engine->token_decoder() != nullptr);
    EXPECT_EQ(c.components, engine->candidate_list() != nullptr);
    for (const std::string& text : c.logged) EXPECT_TRUE(log.Contains(text)) << text;
    for (const std::string& text : c.not_logged) EXPECT_FALSE(log.Contains(text)) << text;
    // Every refresh of an uninitialised engine says so again.
    log.Clear();
    engine->RefreshData();
    // Checks both directions: an uninitialised engine must repeat the message on refresh, and an
    // initialised one must not log it.
    EXPECT_EQ(!c.initialized, log.Contains(kNotInitialized));
  }
}

// An engine that was created with an incomplete setting refuses input with -1, then becomes usable
// in place after a refresh. With a limit of 3, the appends return the new last vertex, 1, 2 and 3,
// and the fourth returns -1.
TEST_F(EngineLifecycleTest, IncompleteSettingCreatesAndCompleteOneConfigures) {
  proto::DecoderSetting incomplete = Complete(3);
  incomplete.clear_decoder_enabled();
  SetDecoder(incomplete);
  HmmEngine* engine = Create();
  EXPECT_FALSE(engine->initialized());
  const TokenDecoderBase* first = engine->token_decoder();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(-1, engine->Append({{"a", 0.0f}}, 2));

  SetDecoder(Complete(3));
  engine->RefreshData();
  EXPECT_TRUE(engine->initialized());
  EXPECT_EQ(1, engine->Append({{"a", 0.0f}}, 2));
  // max_input_length of the second setting bounds the input.
  EXPECT_EQ(2, engine->Append({{"b", 0.0f}}, 2));
  EXPECT_EQ(3, engine->Append({{"c", 0.0f}}, 2));
  EXPECT_EQ(-1, engine->Append({{"d", 0.0f}}, 2));
}

TEST_F(EngineLifecycleTest, DecoderSettingOnAnEngineWithInputStartsAfresh) {
  SetDecoder(Complete());
  HmmEngine* engine = Create();
  engine->Append({{"a", 0.0f}}, 2);
  engine->Append({{"b", 0.0f}}, 2);
  ASSERT_EQ(VertexRange(0, 2), engine->GetDecodingRange());
  proto::DecoderSetting changed = Complete(8);
  SetDecoder(changed);
  // The user is unchanged, yet the call takes up the new decoder setting and discards the two
  // keys. The range falls from (0, 2) to (0, 0), and the next key ends at vertex 1 again.
  engine->ResetUserId(kUser);
  EXPECT_TRUE(engine->initialized());
  EXPECT_EQ(VertexRange(0, 0), engine->GetDecodingRange());
  EXPECT_EQ(0, engine->pending_state_vertex());
  EXPECT_EQ(1, engine->Append({{"a", 0.0f}}, 2));
}

TEST_F(EngineLifecycleTest, LanguageModelFollowsFieldThirtyEightAndStaleness) {
  Enroll("lm", 31, SmallModel());
  Set(24, Ids({"lm"}));
  SetDecoder(Complete());
  HmmEngine* engine = Create();
  // viterbi_limit is 0: the setting is ignored.
  EXPECT_EQ(nullptr, engine->language_model());

  proto::DecoderSetting with_lm = Complete();
  with_lm.set_viterbi_limit(2);
  SetDecoder(with_lm);
  engine->RefreshData();
  const LanguageModelReaderBase* model = engine->language_model();
  ASSERT_NE(nullptr, model);

  // Withdrawn: the held model stays usable; re-enrolled, the next refresh takes the new one.
  ASSERT_TRUE(factory_.GetDataManager()->WithdrawData("lm"));
  // No refresh has run since the withdrawal, so the engine must still return the very same object.
  EXPECT_EQ(model, engine->language_model());
  Enroll("lm", 31, SmallModel());
  engine->RefreshData();
  ASSERT_NE(nullptr, engine->language_model());
  // Both models are built from identical bytes, so the address is what tells the new one from the
  // old.
  EXPECT_NE(model, engine->language_model());
}

TEST_F(EngineLifecycleTest, DataSettingsHoldAndDropTheirObjects) {
  Enroll("emoji", 1, SmallDictionary());
  Enroll("plm", 31, SmallModel());
  Enroll("rail_data", 10, "no twiddler class");
  SetDecoder(Complete());
  Set(34, Ids({"emoji"}));
  Set(29, Ids({"plm"}));
  Set(26, Ids({"rail_data"}));
  HmmEngine* engine = Create();
  EXPECT_NE(nullptr, engine->emoji_dictionary());
  EXPECT_NE(nullptr, engine->prediction_language_model());
  // Nothing registers as a twiddler.
  EXPECT_EQ(nullptr, engine->twiddler());

  // Two ways to lose an object: a list without ids for the emoji dictionary, and an id that was
  // never enrolled for the prediction model. Both must leave null after the refresh and not the
  // object held before.
  Set(34, Ids({}));
  Set(29, Ids({"unknown"}));
  engine->RefreshData();
  EXPECT_EQ(nullptr, engine->emoji_dictionary());
  EXPECT_EQ(nullptr, engine->prediction_language_model());
}

TEST_F(EngineLifecycleTest, ResetUserIdWithTheSameUserKeepsTheEngineWorking) {
  Enroll("plm", 31, SmallModel());
  Set(29, Ids({"plm"}));
  SetDecoder(Complete());
  HmmEngine* engine = Create();
  engine->Append({{"a", 0.0f}}, 2);
  // Cleared before ResetUserId and not after it, so the final {1} also shows that the reset itself
  // decoded nothing.
  CountingTokenDecoder::starts().clear();
  engine->ResetUserId(kUser);
  EXPECT_TRUE(engine->initialized());
  EXPECT_NE(nullptr, engine->prediction_language_model());
  // The refresh resets the input.
  EXPECT_EQ(VertexRange(0, 0), engine->GetDecodingRange());
  EXPECT_EQ(1, engine->Append({{"a", 0.0f}}, 2));
  EXPECT_EQ(std::vector<int>({1}), CountingTokenDecoder::starts());
}

TEST_F(EngineLifecycleTest, FactoryMakesAccessorsOverItsManagers) {
  std::unique_ptr<MutableDictionaryAccessor> accessor(
      factory_.CreateDictionaryAccessor(kSettingId, kUser));
  EXPECT_NE(nullptr, accessor);
  EXPECT_NE(nullptr, factory_.GetDataManager());
  EXPECT_NE(nullptr, factory_.GetSettingManager());
}

// ---------------------------------------------------------------------------------------------
// Uninitialised engine: every operation answers neutrally.

TEST_F(EngineLifecycleTest, UninitialisedEngineAnswersNeutrally) {
  // No decoder setting has been stored, which is what leaves this engine uninitialised.
  HmmEngine* e = Create();
  ASSERT_FALSE(e->initialized());
  // Two neutral ranges occur below: (-1, -1) where a call asks about a particular item or rejects
  // input, and (0, 0) for the decoding and converted-segments ranges. 0x7fff as an end stands for
  // the last vertex.
  const VertexRange all(0, 0x7fff), none(-1, -1);
  EXPECT_EQ(-1, e->Append({{"a", 0.0f}}, 2));
  EXPECT_EQ(none, e->BulkInput({gesture::SourceTokenSequence()}, all));
  EXPECT_EQ(-1, e->AddInputEdge(0, 1, {"a", 0.0f}, 2));
  EXPECT_FALSE(e->AddSeparator(0));
  EXPECT_FALSE(e->RemoveSeparator(0));
  EXPECT_FALSE(e->HasSeparator(0));
  EXPECT_FALSE(e->SetSeparator(0, 1));
  EXPECT_EQ(0, e->GetSeparator(0));
  EXPECT_FALSE(e->Delete(all));
  EXPECT_FALSE(e->SelectRange(all));
  e->Reset();
  e->SuspendDecoding();
  // Suspending has no effect without initialisation, so the flag must stay false.
  EXPECT_FALSE(e->decoding_suspended());
  e->ResumeDecoding();
  EXPECT_EQ(VertexRange(0, 0), e->GetDecodingRange());
  EXPECT_EQ(VertexRange(0, 0), e->GetConvertedSegmentsRange());
  EXPECT_EQ(0, e->GetSegmentCount());
  EXPECT_EQ(nullptr, e->GetSegment(0));
  // A local object that the engine never handed out. Its address is not null, so the neutral
  // answers do not depend on passing null.
  Segment segment;
  EXPECT_FALSE(e->IsSegmentConverted(&segment));
  EXPECT_FALSE(e->IsSegmentConvertible(&segment));
  EXPECT_FALSE(e->IsSegmentTargeted(&segment));
  EXPECT_FALSE(e->IsSegmentTokenFullyMatched(&segment));
  EXPECT_EQ(none, e->GetSegmentRange(&segment));
  EXPECT_EQ("", e->GetSegmentConvertedString(&segment));
  EXPECT_EQ(0, e->GetSegmentTokenCount(&segment));
  EXPECT_EQ(nullptr, e->GetSegmentToken(&segment, 0));
  SegmentToken token;
  EXPECT_FALSE(e->IsTokenSelected(&token));
  EXPECT_EQ(none, e->GetTokenRange(&token));
  EXPECT_EQ("", e->GetTokenString(&token));
  EXPECT_EQ(0, e->GetTokenInputType(&token));
  EXPECT_EQ("", e->GetTokenConfidentString(&token));
  EXPECT_FALSE(e->IsTokenConfident(&token));
  EXPECT_EQ("", e->GetTokenNormalizedString(&token));
  EXPECT_EQ(-1, e->GetTokenCategory(&token));
  EXPECT_EQ(0, e->GetTokenLanguage(&token));
  EXPECT_EQ(0, e->GetTokenInputUnitCount(&token));
  EXPECT_EQ(nullptr, e->GetTokenInputUnit(&token, 0));
  InputUnit unit = nullptr;
  EXPECT_EQ(none, e->GetInputUnitRange(&unit));
  EXPECT_EQ("", e->GetInputUnitString(&unit));
  EXPECT_EQ("", e->GetInputUnitConfidentString(&unit));
  EXPECT_FALSE(e->IsInputUnitConfident(&unit));
  // The one predicate here whose neutral answer is true: a unit that cannot be looked up counts as
  // empty.
  EXPECT_TRUE(e->IsInputUnitEmpty(&unit));
  EXPECT_FALSE(e->FillTokenCandidateList(all));
  EXPECT_EQ(0, e->GetTokenCandidateCount());
  EXPECT_EQ("", e->GetTokenCandidateString(0));
  EXPECT_EQ(none, e->GetTokenCandidateRange(0));
  EXPECT_FALSE(e->SelectTokenCandidate(0));
  EXPECT_EQ(0, e->SelectTokens({&token}));
  EXPECT_FALSE(e->FillCandidateList(all));
  EXPECT_EQ(0, e->GetCandidateCount());
  EXPECT_FALSE(e->SelectCandidate(0));
  EXPECT_FALSE(e->DeleteCandidate(0));
  EXPECT_FALSE(e->GetCandidateFlagBit1(0));
  EXPECT_FALSE(e->HighlightCandidate(0));
  EXPECT_EQ(-1, e->GetHighlightedCandidate());
  EXPECT_EQ("", e->GetCandidateString(0));
  EXPECT_EQ(0, e->GetCandidateDetailCount(0));
  EXPECT_EQ(nullptr, e->GetCandidateDetail(0, 0));
  EXPECT_EQ(none, e->GetCandidateRange(0));
  EXPECT_EQ(0, e->GetCandidateType(0));
  EXPECT_FALSE(e->IsCandidateDuplicated(0));
  EXPECT_EQ(0, e->GetCandidateTokenCount(0));
  EXPECT_EQ(nullptr, e->GetCandidateToken(0, 0));
  EXPECT_EQ(-1, e->GetCandidatePrimaryDataSource(0));
  EXPECT_FALSE(e->IsCandidateFromSingleDataSource(0));
  EXPECT_EQ(-1, e->GetDataSourceIndex("lexicon"));
  EXPECT_EQ(0.0f, e->GetCandidateListValue());
  EXPECT_FALSE(e->FillPredictionCandidateList());
  EXPECT_EQ(0, e->GetPredictionCandidateCount());
  EXPECT_EQ("", e->GetPredictionCandidateString(0));
  EXPECT_FALSE(e->UnconvertSegments(all));
  EXPECT_FALSE(e->UnselectTokens(all));
  EXPECT_EQ(0.0f, e->GetCandidateScore(0));
  EXPECT_EQ(0.0f, e->GetCandidatePathScore(0));
  EXPECT_EQ(0.0f, e->GetCandidatePathSecondaryScore(0));
  e->NoOperation();
  EXPECT_EQ(VertexRange(0, 0), e->GetDecodingRange());
}

// The engine's own override of its second base takes the slot after the interface's last one.
TEST_F(EngineLifecycleTest, SettingChangesTakeTheLastSlot) {
  // In the Itanium C++ ABI a pointer to a virtual member function holds 1 plus the byte offset of
  // its vtable slot in the first word. With 8-byte pointers, slot 79 is offset 632, so the word is
  // 633 and (633 - 1) / 8 gives 79. Adding or removing a virtual function ahead of this slot
  // changes the number.
  auto member = &HmmEngine::OnSettingChanged;
  uintptr_t words[2];
  static_assert(sizeof(member) == sizeof(words), "Itanium member function pointer");
  // Copies the bytes because the language has no cast from a member function pointer to an
  // integer.
  std::memcpy(words, &member, sizeof(words));
  // A set low bit marks the function as virtual; without it the word would be a code address and
  // the division below meaningless.
  ASSERT_EQ(1u, words[0] & 1);
  EXPECT_EQ(79u, (words[0] - 1) / sizeof(void*));
}

// ---------------------------------------------------------------------------------------------
// Driver over an engine without data: input, marks and decoding bookkeeping.

class EngineDriverTest : public EngineFixture {
 protected:
  // Clears the recorded starts after creation, so a test sees just the decodes caused by its own
  // input.
  HmmEngine* CreateWith(const proto::DecoderSetting& s) {
    SetDecoder(s);
    HmmEngine* engine = Create();
    CountingTokenDecoder::starts().clear();
    return engine;
  }
  // A single alternative with score 0, the simplest input that Append accepts.
  static std::vector<ScoredInput> Key(const std::string& text) { return {{text, 0.0f}}; }
};

TEST_F(EngineDriverTest, MaximumInputLength) {
  proto::DecoderSetting s = Complete();
  s.clear_max_input_length();
  HmmEngine* engine = CreateWith(s);
  // With max_input_length cleared, not even the first key is accepted.
  EXPECT_EQ(-1, engine->Append(Key("a"), 2));
  EXPECT_EQ(VertexRange(0, 0), engine->GetDecodingRange());

  engine = CreateWith(Complete(2));
  EXPECT_EQ(1, engine->Append(Key("a"), 2));
  EXPECT_EQ(2, engine->Append(Key("b"), 2));
  EXPECT_EQ(-1, engine->Append(Key("c"), 2));
  EXPECT_EQ(-1, engine->Append({}, 2));
  EXPECT_EQ(VertexRange(0, 2), engine->GetDecodingRange());
  // A key that ends at vertex n is decoded from n. The refused appends leave no entry, so they
  // never reached the decoder.
  EXPECT_EQ(std::vector<int>({1, 2}), CountingTokenDecoder::starts());
}

TEST_F(EngineDriverTest, DeleteRanges) {
  HmmEngine* engine = CreateWith(Complete());
  for (const char* k : {"a", "b", "c", "d"}) engine->Append(Key(k), 2);
  ASSERT_EQ(VertexRange(0, 4), engine->GetDecodingRange());
  // The end must be the last vertex.
  EXPECT_FALSE(engine->Delete(VertexRange(2, 3)));
  EXPECT_FALSE(engine->Delete(VertexRange(3, 2)));
  EXPECT_FALSE(engine->Delete(VertexRange(-1, 4)));
  EXPECT_EQ(VertexRange(0, 4), engine->GetDecodingRange());
  // Keeps everything up to the last vertex, truncating after it.
  EXPECT_TRUE(engine->Delete(VertexRange(0x7fff, 0x7fff)));
  EXPECT_EQ(VertexRange(0, 4), engine->GetDecodingRange());
  EXPECT_TRUE(engine->Delete(VertexRange(2, 0x7fff)));
  EXPECT_EQ(VertexRange(0, 2), engine->GetDecodingRange());
  EXPECT_TRUE(engine->Delete(VertexRange(0, 0x7fff)));
  EXPECT_EQ(VertexRange(0, 0), engine->GetDecodingRange());
  // Vertex 0 survives deleting everything, so numbering starts over at 1.
  EXPECT_EQ(1, engine->Append(Key("a"), 2));
}

TEST_F(EngineDriverTest, SeparatorMarks) {
  HmmEngine* engine = CreateWith(Complete());
  // A new engine already carries mark 2 at vertex 0, before any input.
  EXPECT_EQ(2, engine->GetSeparator(0));
  // On an empty engine only vertex 0 exists.
  EXPECT_FALSE(engine->SetSeparator(1, 1));
  // With no input the last vertex is 0, so the mark lands there and replaces the 2.
  EXPECT_TRUE(engine->SetSeparator(0x7fff, 1));
  EXPECT_EQ(1, engine->GetSeparator(0));
  EXPECT_TRUE(engine->HasSeparator(0));
  engine->Append(Key("a"), 2);
  engine->Append(Key("b"), 2);
  CountingTokenDecoder::starts().clear();
  EXPECT_TRUE(engine->AddSeparator(1));
  // The mark at vertex 1 affects paths that go on from it, so decoding restarts at the vertex
  // after it, 2.
  EXPECT_EQ(std::vector<int>({2}), CountingTokenDecoder::starts());
  // The same mark again decodes nothing.
  EXPECT_TRUE(engine->SetSeparator(1, 1));
  EXPECT_EQ(std::vector<int>({2}), CountingTokenDecoder::starts());
  EXPECT_TRUE(engine->HasSeparator(1));
  EXPECT_FALSE(engine->HasSeparator(2));
  EXPECT_FALSE(engine->HasSeparator(3));
  EXPECT_FALSE(engine->SetSeparator(3, 1));
  EXPECT_FALSE(engine->SetSeparator(-1, 1));
  // Only the special value 0x7fff is mapped to the last vertex here; another index past the end,
  // such as 9, reads as 0, and setting a mark at 3 is refused.
  EXPECT_EQ(0, engine->GetSeparator(9));
  EXPECT_TRUE(engine->SetSeparator(2, 3));
  EXPECT_EQ(3, engine->GetSeparator(0x7fff));
  EXPECT_TRUE(engine->RemoveSeparator(1));
  EXPECT_EQ(0, engine->GetSeparator(1));

  engine->Reset();
  // One mark is left after Reset, for vertex 0. It reads 1, the value set earlier in the test, and
  // not the 2 of a new engine.
  EXPECT_EQ(1, engine->separators().size());
  EXPECT_EQ(1, engine->GetSeparator(0));
}

TEST_F(EngineDriverTest, SuspendedInputDecodesOnceFromTheFirstVertex) {
  HmmEngine* engine = CreateWith(Complete());
  engine->Append(Key("a"), 2);
  CountingTokenDecoder::starts().clear();
  engine->SuspendDecoding();
  // Vertices are still added and numbered while suspended; just the decoding waits.
  EXPECT_EQ(2, engine->Append(Key("b"), 2));
  EXPECT_EQ(3, engine->Append(Key("c"), 2));
  EXPECT_EQ(4, engine->Append(Key("d"), 2));
  EXPECT_TRUE(CountingTokenDecoder::starts().empty());
  engine->ResumeDecoding();
  // Three keys were added at vertices 2, 3 and 4, but resuming makes a single call, from the
  // lowest vertex not yet decoded.
  EXPECT_EQ(std::vector<int>({2}), CountingTokenDecoder::starts());

  // A mark set while suspended is decoded on resuming.
  CountingTokenDecoder::starts().clear();
  engine->SuspendDecoding();
  EXPECT_TRUE(engine->AddSeparator(1));
  engine->ResumeDecoding();
  // The start is 2 for a mark at vertex 1, the same as when the mark is set without suspension.
  EXPECT_EQ(std::vector<int>({2}), CountingTokenDecoder::starts());

  // Reset ends the suspension.
  engine->SuspendDecoding();
  engine->Reset();
  EXPECT_FALSE(engine->decoding_suspended());
}

TEST_F(EngineDriverTest, AddInputEdgeLowersThePendingVertex) {
  HmmEngine* engine = CreateWith(Complete());
  // On empty input only vertex 0 exists, so an edge may reach vertex 1 at most; one ending at 3
  // would leave a gap and is refused.
  EXPECT_EQ(-1, engine->AddInputEdge(0, 3, {"x", 0.0f}, 2));
  EXPECT_EQ(1, engine->AddInputEdge(0, 1, {"a", 0.0f}, 2));
  EXPECT_EQ(2, engine->AddInputEdge(1, 2, {"b", 0.0f}, 2));
  engine->SuspendDecoding();
  CountingTokenDecoder::starts().clear();
  EXPECT_EQ(3, engine->AddInputEdge(2, 3, {"c", 0.0f}, 2));
  // An edge may span several vertices and end at one that already exists. The return value is its
  // end, 3, and no vertex is added.
  EXPECT_EQ(3, engine->AddInputEdge(1, 3, {"bc", 0.0f}, 2));
  // What becomes pending is the vertex where an edge ends, not where it begins: the edge from 1 to
  // 3 leaves 3 pending, and resuming decodes once from there.
  EXPECT_EQ(3, engine->pending_state_vertex());
  engine->ResumeDecoding();
  EXPECT_EQ(std::vector<int>({3}), CountingTokenDecoder::starts());
}

// Builds one gesture alternative with a token for each word, all in the unknown language. The one
// score serves as both the spatial and the total score.
gesture::SourceTokenSequence Gesture(const std::vector<std::string>& words, float score) {
  gesture::SourceTokenSequence s;
  for (const std::string& w : words) s.tokens.emplace_back(w, kUnknownLanguageId);
  s.spatial_score = score;
  s.total_score = score;
  return s;
}

// Bulk input may start at the last vertex or at the start of the bulk input still pending, and it
// needs at least one alternative. After one key the last vertex is 1, so (0, 1) is refused and (1,
// 1) is accepted.
TEST_F(EngineDriverTest, BulkInputRanges) {
  HmmEngine* engine = CreateWith(Complete());
  engine->Append(Key("a"), 2);
  // Neither the last vertex nor the pending bulk start.
  EXPECT_EQ(VertexRange(-1, -1), engine->BulkInput({Gesture({"go"}, -1.0f)}, VertexRange(0, 1)));
  EXPECT_EQ(VertexRange(-1, -1), engine->BulkInput({}, VertexRange(1, 1)));
  const VertexRange first =
      engine->BulkInput({Gesture({"go"}, -1.0f), Gesture({"to"}, -2.0f)}, VertexRange(1, 1));
  ASSERT_EQ(1, first.first);
  EXPECT_EQ(1, engine->pending_bulk_start());
  // The end vertex is compared with the decoding range and not with a fixed number, so the test
  // does not depend on how many vertices an alternative takes.
  const int first_end = first.second;
  EXPECT_EQ(first_end, engine->GetDecodingRange().second);
  // Again from the pending start: the alternatives are rebuilt from vertex 1.
  const VertexRange second = engine->BulkInput({Gesture({"do"}, -1.0f)}, VertexRange(1, 0x7fff));
  EXPECT_EQ(1, second.first);
  EXPECT_EQ(second.second, engine->GetDecodingRange().second);
  // Any other input ends the bulk input.
  EXPECT_NE(-1, engine->Append(Key("b"), 2));
  EXPECT_EQ(-1, engine->pending_bulk_start());
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
