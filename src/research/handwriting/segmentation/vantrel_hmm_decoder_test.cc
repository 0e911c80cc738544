/*
 * Pins down the exact sequence of engine calls, the results and the log lines of the decoder,
 * using an engine that records each call as a line of text. Chain and Spell build small lattices,
 * EngineSpec the matching RecognizerSpec, and the Decode helper runs one decode and returns the
 * recorded calls. FeedCalls writes out the calls expected for a run of single edges, and operator+
 * joins such pieces into a whole expected log. Because whole logs are compared in many tests, an
 * added, dropped or reordered engine call in the decoder shows up here even when the results stay
 * the same. The later tests cover refused Inits, engine ownership and decoding without an engine.
 */
#include "research/handwriting/segmentation/vantrel_hmm_decoder.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/recording_hmm_engine_testing.h"
#include "testing/log_capture.h"

namespace research_handwriting {
namespace {

using hw_testing::RecordingHmmEngine;
using Results = std::vector<std::pair<std::string, double>>;
using Log = std::shared_ptr<std::vector<std::string>>;

// Adds nothing for an empty range, so a chain without steps gets an empty set.
IntervalSet Span(int begin, int end) {
  IntervalSet set;
  if (begin < end) set.Add({begin, end});
  return set;
}

// One step of a chain lattice: the labels of the parallel edges from state k to k + 1, each with
// the value of feature "f".
using Step = std::vector<std::pair<std::string, double>>;

std::unique_ptr<SegmentationLattice> Chain(const std::vector<Step>& steps) {
  const int n = static_cast<int>(steps.size());
  auto lattice = std::make_unique<SegmentationLattice>(Span(0, n));
  // Asking again for the same span returns the same state, so the alternatives of a step run in
  // parallel between two shared states.
  auto state = [&](int k) {
    return k == 0 ? lattice->begin_
                  : lattice->GetOrAddState(lattice->begin_, Span(0, k), 0, -1).first;
  };
  const int32_t f = lattice->GetOrAddFeatureIndex("f");
  for (int k = 0; k < n; ++k) {
    for (const auto& alternative : steps[k]) {
      LatticeEdge* edge = lattice->AddEdge(state(k), state(k + 1), nullptr, alternative.first);
      // A zero value adds no feature at all. The edge then has cost 0, which is negated and
      // recorded as "-0", the default score in FeedCalls.
      if (alternative.second != 0.0) edge->features.emplace_back(f, alternative.second);
    }
  }
  return lattice;
}

// A chain of one-character steps spelling `text` (ASCII), each without cost.
std::vector<Step> Spell(const std::string& text) {
  std::vector<Step> steps;
  // Word markers are ordinary characters here: "{ab" becomes three steps, the first labelled "{".
  for (char c : text) steps.push_back({{std::string(1, c), 0.0}});
  return steps;
}

// Carries no engine_setting, so it fits the Init that borrows an engine. Weight 1.0 on "f" lets
// the tests read an edge's score as its minus feature value.
RecognizerSpec EngineSpec(bool quote_words, bool plain_input = false) {
  RecognizerSpec spec;
  spec.mutable_hmm_engine()->set_insert_word_markers(quote_words);
  spec.mutable_hmm_engine()->set_use_plain_input_type(plain_input);
  varkel::DecoderWeights::Weight* weight = spec.mutable_decoder_weights()->add_weight();
  weight->set_name("f");
  weight->set_weight(1.0);
  return spec;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  // One call per line, so a failed comparison prints a line-by-line diff of the two logs.
  for (const std::string& line : lines) out += line + "\n";
  return out;
}

// The decoder over a recording engine, which `setup` may configure first.
struct DecodeRun {
  // Shared with the engine, so the log outlives it and still holds the line written by its
  // destructor.
  Log log = std::make_shared<std::vector<std::string>>();
  Results results;
  std::string log_text;
};

// Runs one decode in an inner scope and returns what is left after the engine is gone.
DecodeRun Decode(const RecognizerSpec& spec, const std::vector<Step>& steps,
                 const std::string& pre_context,
                 const std::function<void(RecordingHmmEngine*)>& setup = nullptr) {
  DecodeRun run;
  {
    // Declared before the decoder and so destroyed after it, as a borrowed engine must stay alive
    // until the decoder's end.
    RecordingHmmEngine engine(run.log);
    if (setup) setup(&engine);
    VantrelHmmDecoder decoder;
    // EXPECT_TRUE, because ASSERT_TRUE cannot be used in a function that returns a value.
    EXPECT_TRUE(decoder.Init(spec, &engine));
    std::unique_ptr<SegmentationLattice> lattice = Chain(steps);
    // Capture starts after Init, so log_text holds only what Decode logs.
    hmm_testing::ScopedLogCapture capture;
    decoder.Decode(lattice.get(), pre_context, &run.results);
    run.log_text = capture.text();
  }
  // The engine dies with the decoder (the lifecycle test checks when).
  EXPECT_EQ(run.log->back(), "~");
  // Drops the destructor's "~", so the tests compare only calls made while decoding.
  run.log->pop_back();
  return run;
}

// Feeding a chain of single edges spelling `text` from vertex `offset`, then reading the range.
std::vector<std::string> FeedCalls(const std::string& text, int offset, const std::string& scores,
                                   int input_type = 2) {
  // The range is read before feeding to find the last vertex, and after it to see whether the
  // input grew. FeedCalls("ab", 0, "-1 -0.5") gives GetDecodingRange, "AddInputEdge 0 1 a -1 2",
  // "AddInputEdge 1 2 b -0.5 2" and GetDecodingRange.
  std::vector<std::string> calls = {"GetDecodingRange"};
  std::istringstream score_in(scores);
  for (size_t i = 0; i < text.size(); ++i) {
    std::string score = "-0";
    // `scores` holds one space-separated score per character; an empty string means that no edge
    // has a cost.
    if (!scores.empty()) score_in >> score;
    calls.push_back("AddInputEdge " + std::to_string(offset + i) + " " +
                    std::to_string(offset + i + 1) + " " + text[i] + " " + score + " " +
                    std::to_string(input_type));
  }
  calls.push_back("GetDecodingRange");
  return calls;
}

// Lets expected logs be written as a sum of pieces. A bare braced list cannot be an operand of +,
// which is why the pieces spell out their vector type.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The two steps end at vertex 2. Candidate "a" ends at 1, so its range is read but its string is
// not, and it gives no result.
TEST(HwEngineDecoderTest, EmptyPreContextFeedsFromPositionOneAndSkipsShortCandidates) {
  const DecodeRun run =
      Decode(EngineSpec(false), {{{"a", 1.0}}, {{"b", 0.5}}}, "", [](RecordingHmmEngine* engine) {
        engine->candidates = {{"ab", {0, 2}}, {"a", {0, 1}}, {"ac", {0, 2}}};
      });
  EXPECT_EQ(Join(*run.log),
            Join(std::vector<std::string>{"RefreshData", "Reset"} + FeedCalls("ab", 0, "-1 -0.5") +
                 std::vector<std::string>{
                     "GetConvertedSegmentsRange", "FillCandidateList 0 32767", "GetDecodingRange",
                     "GetCandidateCount", "GetCandidateRange 0", "GetCandidateString 0",
                     "GetCandidateRange 1", "GetCandidateRange 2", "GetCandidateString 2"}));
  // "ac" keeps its engine index 2 and scores -2, although it is only the second result.
  EXPECT_EQ(run.results, (Results{{"ab", 0.0}, {"ac", -2.0}}));
  // This line is logged on a successful run too, so finding it does not mean that an error
  // occurred.
  EXPECT_NE(run.log_text.find("FillResults"), std::string::npos);
}

// The space in "good day" turns into "}{" and the last word stays open, which gives 6 + 4 = 10
// characters. In "good " the trailing space closes the word and opens no new one, so the match
// ends at 6.
TEST(HwEngineDecoderTest, QuotedPreContextsAreSelectedThenTheWordStartIsAppended) {
  struct Case {
    const char* pre_context;
    const char* lattice_pre_context;  // the characters that precede the handwriting
    int end;                          // where the matched pre-context ends
  } cases[] = {
      {"good day", "{good}{day", 10},
      {"good ", "{good}", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pre_context);
    std::vector<Step> steps = Spell(c.lattice_pre_context);
    // The handwriting follows the pre-context directly. The lattice has no "{" between them, as
    // the decoder adds that edge to the engine itself.
    steps.push_back({{"x", 1.0}});
    const DecodeRun run =
        Decode(EngineSpec(true), steps, c.pre_context, [&](RecordingHmmEngine* e) {
          // The candidates span two vertices, one for the added "{" and one for "x". With "good
          // day" that is 10 to 12.
          e->candidates = {
              {"x}", {c.end, c.end + 2}}, {"", {c.end, c.end + 2}}, {"word}", {c.end, c.end + 2}}};
        });
    const std::string end = std::to_string(c.end);
    const std::string after = std::to_string(c.end + 1);
    const std::string last = std::to_string(c.end + 2);
    // The pre-context is fed and selected first, then "{" is added at its end, and only then comes
    // the handwriting, moved on by one vertex. The added edge is recorded with score 0, unlike the
    // "-0" of a lattice edge without cost. The candidate list starts where the selection ended, so
    // the pre-context is not part of the candidates.
    EXPECT_EQ(Join(*run.log),
              Join(std::vector<std::string>{"RefreshData", "Reset"} +
                   FeedCalls(c.lattice_pre_context, 0, "") +
                   std::vector<std::string>{
                       "SelectRange 0 " + end, "GetDecodingRange",
                       "AddInputEdge " + end + " " + after + " { 0 2", "GetDecodingRange",
                       "AddInputEdge " + after + " " + last + " x -1 2", "GetDecodingRange",
                       "GetConvertedSegmentsRange", "FillCandidateList " + end + " 32767",
                       "GetDecodingRange", "GetCandidateCount", "GetCandidateRange 0",
                       "GetCandidateString 0", "GetCandidateRange 1", "GetCandidateString 1",
                       "GetCandidateRange 2", "GetCandidateString 2"}));
    // The word-end marker comes off; an empty candidate has none and stays empty.
    EXPECT_EQ(run.results, (Results{{"x", 0.0}, {"", -1.0}, {"word", -2.0}}));
  }
}

// With nothing before the handwriting there is neither a selection nor an added "{", even though
// word markers are on. The engine has no candidates set, so the calls stop at the count.
TEST(HwEngineDecoderTest, EmptyPreContextWithQuotesAddsNoWordStart) {
  const DecodeRun run = Decode(EngineSpec(true), Spell("ab"), "");
  EXPECT_EQ(Join(*run.log),
            Join(std::vector<std::string>{"RefreshData", "Reset"} + FeedCalls("ab", 0, "") +
                 std::vector<std::string>{"GetConvertedSegmentsRange", "FillCandidateList 0 32767",
                                          "GetDecodingRange", "GetCandidateCount"}));
  EXPECT_TRUE(run.results.empty());
}

// A pre-context that is not found must not lose the handwriting: the whole lattice is fed from
// vertex 0 and nothing is selected. "zebra" fails on the first character of "xyz", runs past the
// end of "zeb", and "zeb" fails at the second step, where "e" and "q" are parallel.
TEST(HwEngineDecoderTest, UnmatchedPreContextFeedsTheWholeLattice) {
  struct Case {
    const char* name;
    const char* pre_context;
    std::vector<Step> steps;
    const char* fed;
  } cases[] = {
      {"other characters", "zebra", Spell("xyz"), "xyz"},
      {"longer than the chain", "zebra", Spell("zeb"), "zeb"},
      {"parallel edges stop the match",
       "zeb",
       {{{"z", 0}}, {{"e", 0}, {"q", 0}}, {{"b", 0}}},
       "zeqb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DecodeRun run = Decode(EngineSpec(false), c.steps, c.pre_context);
    // The log gives the length instead of the text: 5 bytes for "zebra", 3 for "zeb".
    EXPECT_NE(run.log_text.find("Can't find prev context in the converted lattice prev_context:" +
                                std::to_string(std::string(c.pre_context).size()) + " bytes"),
              std::string::npos)
        << run.log_text;
    EXPECT_EQ(run.log_text.find("zebra"), std::string::npos) << "pre-context text in the log";
    std::vector<std::string> fed;
    for (const std::string& call : *run.log) {
      // SelectRange is kept in the filtered list although none is expected, so that a selection
      // made by mistake fails the comparison.
      if (call.rfind("AddInputEdge", 0) == 0 || call.rfind("SelectRange", 0) == 0) {
        fed.push_back(call);
      }
    }
    std::vector<std::string> expected;
    // Both alternatives of the second step run from vertex 1 to 2, so four edges still end at
    // vertex 3.
    if (std::string(c.name) == "parallel edges stop the match") {
      expected = {"AddInputEdge 0 1 z -0 2", "AddInputEdge 1 2 e -0 2", "AddInputEdge 1 2 q -0 2",
                  "AddInputEdge 2 3 b -0 2"};
    } else {
      // Both remaining lattices spell three characters as single edges, so edge i runs from i to i
      // + 1.
      for (size_t i = 0; i < 3; ++i) {
        expected.push_back("AddInputEdge " + std::to_string(i) + " " + std::to_string(i + 1) + " " +
                           c.fed[i] + " -0 2");
      }
    }
    EXPECT_EQ(fed, expected);
  }
}

// "c" is refused, but "b" between the same vertices is taken, so vertex 2 exists and "d" can
// follow from it.
TEST(HwEngineDecoderTest, RefusedEdgesAreLoggedAndSkipped) {
  const std::vector<Step> steps = {{{"a", 0}}, {{"b", 0}, {"c", 0.5}}, {{"d", 0}}};
  const DecodeRun run =
      Decode(EngineSpec(false), steps, "", [](RecordingHmmEngine* e) { e->refused_texts = {"c"}; });
  // The message gives the label's length, not its text, and the cost with its own sign: 0.5, where
  // the engine was offered -0.5.
  EXPECT_NE(run.log_text.find("Add input edge: ret = -1 i = 2 start = 1 end = 2 label = 1 bytes "
                              "cost = 0.5 offset = 0"),
            std::string::npos)
      << run.log_text;
  EXPECT_NE(std::find(run.log->begin(), run.log->end(), "AddInputEdge 2 3 d -0 2"), run.log->end());
  // One refused edge does not count as a failure of the whole lattice, because the input still
  // grew.
  EXPECT_EQ(run.log_text.find("Can't append partial lattice"), std::string::npos);

  // When nothing is taken the whole lattice is reported, by counts.
  const DecodeRun none =
      Decode(EngineSpec(false), steps, "", [](RecordingHmmEngine* e) { e->refused_texts = {"a"}; });
  // Refusing "a" is enough to stop everything, as the later edges then have no vertex 1 to build
  // on. The counts are those of the lattice: three steps make four positions, and a, b, c and d
  // are four edges.
  EXPECT_NE(none.log_text.find("Can't append partial lattice from: 0 to 4 (4 positions, 4 edges)"),
            std::string::npos)
      << none.log_text;
}

// Without the word start the handwriting would follow the pre-context as if it continued that
// word, so the decoder resets the engine and stops.
TEST(HwEngineDecoderTest, RefusedWordStartResetsAndGivesNoResults) {
  // Pre-context "{ab" ends at position 3, where the word start would go.
  const DecodeRun run = Decode(EngineSpec(true), Spell("{abx"), "ab", [](RecordingHmmEngine* e) {
    e->refused_start_vertices = {3};
    // Would count as a full candidate if the list were read, so the empty results show that
    // decoding really stopped.
    e->candidates = {{"x}", {0, 4}}};
  });
  // The log ends with Reset: "x" is not fed and no candidate list is requested.
  EXPECT_EQ(Join(*run.log),
            Join(std::vector<std::string>{"RefreshData", "Reset"} + FeedCalls("{ab", 0, "") +
                 std::vector<std::string>{"SelectRange 0 3", "GetDecodingRange",
                                          "AddInputEdge 3 4 { 0 2", "Reset"}));
  EXPECT_NE(run.log_text.find("Can't append { to the end of lattice"), std::string::npos);
  EXPECT_TRUE(run.results.empty());
}

TEST(HwEngineDecoderTest, FailedSelectionAndFailedListAreLogged) {
  // A failed selection does not end the decode. The reset drops the two pre-context edges, so "x"
  // is fed from vertex 0 instead of 2 and the list starts at 0 as well.
  const DecodeRun select = Decode(EngineSpec(false), Spell("abx"), "ab",
                                  [](RecordingHmmEngine* e) { e->select_succeeds = false; });
  // The log holds two Resets in a row: SelectRange itself resets on failure, and another one comes
  // before the handwriting is fed.
  EXPECT_EQ(Join(*select.log),
            Join(std::vector<std::string>{"RefreshData", "Reset"} + FeedCalls("ab", 0, "") +
                 std::vector<std::string>{
                     "SelectRange 0 2", "GetDecodingRange", "Reset", "Reset", "GetDecodingRange",
                     "AddInputEdge 0 1 x -0 2", "GetDecodingRange", "GetConvertedSegmentsRange",
                     "FillCandidateList 0 32767", "GetDecodingRange", "GetCandidateCount"}));
  EXPECT_NE(select.log_text.find("SelectRange failed:  decoding range max : 2 start : 0 end : 2"),
            std::string::npos)
      << select.log_text;

  // The engine has a matching candidate but reports that filling the list failed, so the candidate
  // must not be read.
  const DecodeRun fill = Decode(EngineSpec(false), Spell("ab"), "", [](RecordingHmmEngine* e) {
    e->fill_succeeds = false;
    e->candidates = {{"ab", {0, 2}}};
  });
  EXPECT_NE(fill.log_text.find("FillCandidateList failed: decoding range :0,2 selected range :0,0 "
                               "kMaxVertexIndex:32767"),
            std::string::npos)
      << fill.log_text;
  EXPECT_NE(fill.log_text.find("Get nothing from hmm engine"), std::string::npos);
  EXPECT_TRUE(fill.results.empty());
}

// With f = 0.5 and g = 0.25, weight 2 on f and the default 1 on g give 2 * 0.5 + 0.25 = 1.25, fed
// as -1.25. A default weight of 4 gives 0.5 + 4 * 0.25 = 1.5.
TEST(HwEngineDecoderTest, EdgeScoresAreTheScaledWeightedSums) {
  struct Case {
    const char* name;
    // Repeated names matter, so the order is kept. For "f" the last entry counts: 3 * 0.5 + 0.25 =
    // 1.75. For "lm1" the first one does.
    std::vector<std::pair<std::string, double>> weights;  // in spec order
    double default_weight;
    // "lm1" divides the sum: 1.25 / 2 = 0.625, and 0.75 / 4 = 0.1875 when f and g both take the
    // default weight. A zero "lm1" leaves the cost as it is. These values are exact in binary, so
    // they can be compared as text.
    const char* score;  // of an edge with f = 0.5 and g = 0.25
  } cases[] = {
      {"plain weighted sum", {{"f", 2.0}}, 1.0, "-1.25"},
      {"a name's last entry wins", {{"f", 1.0}, {"f", 3.0}}, 1.0, "-1.75"},
      {"unlisted features take the default weight", {{"f", 1.0}}, 4.0, "-1.5"},
      {"lm1 scales the cost", {{"f", 2.0}, {"lm1", 2.0}}, 1.0, "-0.625"},
      {"the first lm1 scales", {{"lm1", 4.0}, {"lm1", 2.0}}, 1.0, "-0.1875"},
      {"a zero lm1 does not", {{"f", 2.0}, {"lm1", 0.0}}, 1.0, "-1.25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecognizerSpec spec = EngineSpec(false);
    // Removes the "f" entry that EngineSpec adds, so that the case's list is the whole list.
    spec.mutable_decoder_weights()->clear_weight();
    for (const auto& w : c.weights) {
      varkel::DecoderWeights::Weight* weight = spec.mutable_decoder_weights()->add_weight();
      weight->set_name(w.first);
      weight->set_weight(w.second);
    }
    spec.mutable_decoder_weights()->set_default_weight(c.default_weight);
    auto engine_log = std::make_shared<std::vector<std::string>>();
    RecordingHmmEngine engine(engine_log);
    VantrelHmmDecoder decoder;
    ASSERT_TRUE(decoder.Init(spec, &engine));
    std::unique_ptr<SegmentationLattice> lattice = Chain({{{"a", 0.5}}});
    // Chain only knows feature "f", so "g" is added to the single edge by hand.
    lattice->edges()[0]->features.emplace_back(lattice->GetOrAddFeatureIndex("g"), 0.25);
    Results results;
    hmm_testing::ScopedLogCapture capture;
    decoder.Decode(lattice.get(), "", &results);
    EXPECT_NE(std::find(engine_log->begin(), engine_log->end(),
                        std::string("AddInputEdge 0 1 a ") + c.score + " 2"),
              engine_log->end())
        << Join(*engine_log);
  }
}

// The "{" that stands in the lattice is fed with type 0 like its neighbours. Only the "{" that the
// decoder adds at vertex 3 keeps type 2.
TEST(HwEngineDecoderTest, PlainInputFeedsTypeZeroButTheWordStartStaysHandwriting) {
  std::vector<Step> steps = Spell("{ab");
  steps.push_back({{"x", 0.0}});
  const DecodeRun run = Decode(EngineSpec(true, true), steps, "ab");
  EXPECT_EQ(
      Join(*run.log),
      Join(std::vector<std::string>{"RefreshData", "Reset"} + FeedCalls("{ab", 0, "", 0) +
           std::vector<std::string>{
               "SelectRange 0 3", "GetDecodingRange", "AddInputEdge 3 4 { 0 2", "GetDecodingRange",
               "AddInputEdge 4 5 x -0 0", "GetDecodingRange", "GetConvertedSegmentsRange",
               "FillCandidateList 3 32767", "GetDecodingRange", "GetCandidateCount"}));
}

// Works on a copy and fills in the id, the data scheme and the setting scheme, so a test can clear
// one of them and have just that one missing.
RecognizerSpec WithEngineSetting(RecognizerSpec spec) {
  VantrelHmmEngineSetting* setting = spec.mutable_hmm_engine()->mutable_engine_setting();
  setting->set_engine_id("en");
  setting->mutable_data_scheme()->add_data_info()->set_data_id("lexicon");
  setting->mutable_setting_scheme()->set_scheme_name("decoder");
  return spec;
}

// Each refused Init must log its reason and leave both the engine and the RecognizerSpec of the
// earlier Init in use.
TEST(HwEngineDecoderTest, RefusedInitKeepsTheEarlierEngine) {
  RecognizerSpec no_section;
  RecognizerSpec setting_and_engine = WithEngineSetting(EngineSpec(false));
  RecognizerSpec address_alone = EngineSpec(false);
  // Any non-zero value will do: it is refused without being used as an address.
  address_alone.mutable_hmm_engine()->set_native_engine_pointer(0xdeadbeef);
  RecognizerSpec no_id = WithEngineSetting(EngineSpec(false));
  no_id.mutable_hmm_engine()->mutable_engine_setting()->clear_engine_id();
  RecognizerSpec no_data = WithEngineSetting(EngineSpec(false));
  no_data.mutable_hmm_engine()->mutable_engine_setting()->clear_data_scheme();
  RecognizerSpec no_setting = WithEngineSetting(EngineSpec(false));
  no_setting.mutable_hmm_engine()->mutable_engine_setting()->clear_setting_scheme();
  struct Case {
    const RecognizerSpec* spec;
    // When false, a null engine is passed, which Init treats as a request to build its own.
    bool with_engine;
    const char* error;
  } cases[] = {
      {&no_section, true, "Check failed: spec.has_hmm_engine() "},
      {&no_section, false, "Check failed: spec.has_hmm_engine() "},
      {&setting_and_engine, true, "Check failed: !spec.hmm_engine().has_engine_setting() "},
      {&address_alone, false,
       "hmm_engine names an engine address but no engine was given; the address is not used"},
      {&no_id, false, "Check failed: !engine_id.empty() "},
      {&no_data, false, "Check failed: !data_scheme_str.empty() "},
      {&no_setting, false, "Check failed: !setting_scheme_str.empty() "},
  };
  auto first_log = std::make_shared<std::vector<std::string>>();
  RecordingHmmEngine first(first_log);
  VantrelHmmDecoder decoder;
  EXPECT_FALSE(decoder.initialized());
  ASSERT_TRUE(decoder.Init(EngineSpec(true), &first));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    auto refused_log = std::make_shared<std::vector<std::string>>();
    RecordingHmmEngine refused(refused_log);
    hmm_testing::ScopedLogCapture capture;
    EXPECT_FALSE(decoder.Init(*c.spec, c.with_engine ? &refused : nullptr));
    EXPECT_NE(capture.text().find(c.error), std::string::npos) << capture.text();
    // A refused engine is neither used nor destroyed.
    EXPECT_EQ(*refused_log, std::vector<std::string>{});
  }
  // The first engine and spec (with word markers) still decode.
  first_log->clear();
  std::unique_ptr<SegmentationLattice> lattice = Chain(Spell("{ab"));
  Results results;
  hmm_testing::ScopedLogCapture capture;
  decoder.Decode(lattice.get(), "ab", &results);
  // Shows both halves at once. The call is in the first engine's log, and "ab" was matched as
  // "{ab" up to position 3, which takes the word markers of the first RecognizerSpec.
  EXPECT_NE(std::find(first_log->begin(), first_log->end(), "SelectRange 0 3"), first_log->end());
}

// A lent engine stays its owner's: replaced by another or outlived, it is never destroyed by the
// decoder (on the stack here, so a delete of it would fail the run).
TEST(HwEngineDecoderTest, ALentEngineIsNeverDestroyedByTheDecoder) {
  auto first_log = std::make_shared<std::vector<std::string>>();
  auto second_log = std::make_shared<std::vector<std::string>>();
  // Both engines are declared outside the decoder's scope, so they are still alive when their logs
  // are checked below.
  RecordingHmmEngine first(first_log);
  RecordingHmmEngine second(second_log);
  {
    VantrelHmmDecoder decoder;
    ASSERT_TRUE(decoder.Init(EngineSpec(false), &first));
    ASSERT_TRUE(decoder.Init(EngineSpec(false), &second));
    std::unique_ptr<SegmentationLattice> lattice = Chain(Spell("ab"));
    Results results;
    hmm_testing::ScopedLogCapture capture;
    decoder.Decode(lattice.get(), "", &results);
  }
  // An empty log means that Init makes no calls on a borrowed engine, and that replacing it
  // neither resets nor destroys it.
  EXPECT_EQ(*first_log, std::vector<std::string>{});
  ASSERT_FALSE(second_log->empty());
  EXPECT_EQ(second_log->front(), "RefreshData") << Join(*second_log);
  // The decoder is gone by now, so a "~" here could only have come from the decoder.
  EXPECT_EQ(std::count(second_log->begin(), second_log->end(), "~"), 0) << Join(*second_log);
}

TEST(HwEngineDecoderTest, AnOutsideEngineFactoryInTheProcessIsNeverCalled) {
  // RTLD_GLOBAL makes the library's symbols visible to lookups across the process, as an outside
  // engine library's would be.
  void* probe = dlopen(HMM_ENGINE_PROBE_LIBRARY, RTLD_NOW | RTLD_GLOBAL);
  ASSERT_NE(probe, nullptr) << dlerror();
  const int32_t* calls = static_cast<const int32_t*>(dlsym(probe, "vantrel_engine_probe_calls"));
  ASSERT_NE(calls, nullptr);
  // Makes sure that a factory of this name can be looked up at all; otherwise a count of zero
  // would prove little.
  ASSERT_NE(dlsym(RTLD_DEFAULT, "CreateVantrelHmmEngine"), nullptr);
  {
    VantrelHmmDecoder decoder;
    hmm_testing::ScopedLogCapture capture;
    // The result is left unchecked, since the test is about which factory gets called, not whether
    // an engine comes out.
    decoder.Init(WithEngineSetting(EngineSpec(false)));
    RecognizerSpec address = EngineSpec(false);
    address.mutable_hmm_engine()->set_native_engine_pointer(0xdeadbeef);
    EXPECT_FALSE(decoder.Init(address));
  }
  // Must be read before dlclose, because `calls` points into the library.
  EXPECT_EQ(*calls, 0);
  dlclose(probe);
}

TEST(HwEngineDecoderDeathTest, DecodeWithoutAnEngineIsFatal) {
  VantrelHmmDecoder decoder;
  std::unique_ptr<SegmentationLattice> lattice = Chain(Spell("a"));
  Results results;
  // EXPECT_DEATH runs the decode in a child process, so the abort does not end the test run. The
  // message is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH(decoder.Decode(lattice.get(), "", &results), "Check failed: hmm_engine_.get\\(\\) ");
}

}  // namespace
}  // namespace research_handwriting
