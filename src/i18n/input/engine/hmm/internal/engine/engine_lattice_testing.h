// Test support for the candidate lists and the composition: the engine's three lattices built by
// hand. Input edges of one character per vertex in a real InputDecoder, token edges placed by a
// token decoder that only records what it is given, states placed into a real StateDecoder with
// their token paths, one table provider answering by entry id, and a Viterbi decoder whose best
// paths are scripted.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_ENGINE_LATTICE_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_ENGINE_LATTICE_TESTING_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/converted_state_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/input_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/selected_token_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/separator_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/state_compatible_filter.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_builder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_base.h"
#include "i18n/input/engine/hmm/internal/engine/candidate_list.h"
#include "i18n/input/engine/hmm/internal/engine/segment.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class StateDecoderTestPeer {
 public:
  static TokenPathPool* pool(StateDecoder* decoder) { return &decoder->pool_; }
};

namespace engine_testing {

// Answers by entry id: texts, types (2 unless set), entry data, data sources (0 unless set).
class TableProvider : public StateInfoProviderInterface {
 public:
  bool GetString(const DecodingState& state, std::string* out) override {
    auto it = texts.find(state.entry_id);
    if (it == texts.end()) return false;
    *out = it->second;
    return true;
  }
  bool GetEntryData(const DecodingState& state, int16_t* out) override {
    auto it = entry_data.find(state.entry_id);
    if (it == entry_data.end()) return false;
    *out = it->second;
    return true;
  }
  int GetDataSourceIndex(const DecodingState& state) override {
    auto it = sources.find(state.entry_id);
    return it == sources.end() ? 0 : it->second;
  }
  int GetStateType(const DecodingState& state) override {
    auto it = types.find(state.entry_id);
    return it == types.end() ? kDictionaryState : it->second;
  }

  std::map<uint64_t, std::string> texts;
  std::map<uint64_t, int> types;
  std::map<uint64_t, int16_t> entry_data;
  std::map<uint64_t, int> sources;
};

// Keeps the token edges it is given; decoding changes nothing.
class PlacedTokenDecoder : public TokenDecoderBase {
 public:
  PlacedTokenDecoder(const InputLattice& input, const SeparatorManager& separators)
      : TokenDecoderBase(input, separators, nullptr, nullptr) {}
  int Decode(int start) override { return start; }
  void SetTokenDictionary(const TokenDictionaryInterface*) override {}
  void SetSelectedTokenRecorder(const SelectedTokenRecorder*) override {}

  // A token over (start, end) whose input path takes the first input edge of every vertex; its
  // index in the column of `end`.
  int Place(int start, int end, const std::string& text, int language, bool flag, bool confident) {
    Path path;
    for (int v = end; v > start; --v) path.emplace_back(static_cast<int16_t>(v), 0);
    TokenEdge edge;
    edge.start_vertex = static_cast<int16_t>(start);
    edge.end_vertex = static_cast<int16_t>(end);
    edge.token.text = text;
    edge.token.language = static_cast<int16_t>(language);
    edge.token.flag = flag;
    edge.token.id = next_id_++;
    edge.matched_token = edge.token;
    edge.is_confident = confident ? 1 : 0;
    return PlaceEdge(edge, path);
  }
  // The edge as given, over the input path given latest edge first; its index in its column.
  int PlaceEdge(TokenEdge edge, const Path& path) {
    const int offset = StoreInputPath(path, edge.end_vertex);
    EXPECT_GE(offset, 0);
    edge.input_path_offset = static_cast<uint32_t>(offset);
    edge.input_path_length = static_cast<uint32_t>(path.size());
    AddTokenEdge(edge);
    return token_lattice().GetEdgeCount(edge.end_vertex) - 1;
  }

 private:
  uint32_t next_id_ = 1;
};

// Best paths by end vertex, as given.
class ScriptedViterbi : public ViterbiDecoder<DecodingState> {
 public:
  void GetBestPaths(int v, std::vector<Path>* paths) override {
    auto it = paths_.find(v);
    if (it == paths_.end()) {
      paths->clear();
    } else {
      *paths = it->second;
    }
  }
  bool HasPaths(int v) const override { return paths_.count(v) != 0; }
  void Truncate(int) override { paths_.clear(); }
  void AddBestPath(int v, float score, const std::vector<const DecodingState*>& states) {
    Path path;
    path.score = score;
    path.values = states;
    paths_[v].push_back(path);
  }
  void ClearPaths() { paths_.clear(); }

 private:
  std::map<int, std::vector<Path>> paths_;
};

// How a state is placed.
struct StateSpec {
  uint64_t entry_id = 0;
  int start = 0;
  int end = 0;
  // Column indices of the token edges of its path, the one ending at `end` first.
  std::vector<int16_t> tokens;
  float total = 0.0f;
  float extra = 0.0f;
  float path = 0.0f;
  float entry = 0.0f;
  uint8_t flags = 0;
  // False: the state has no provider.
  bool with_provider = true;
};

// The lattices and the conversion pieces over them. Columns keep up to kLimit edges in arrival
// order.
struct EngineLattice {
  static constexpr int kLimit = 64;

  EngineLattice()
      : tokens(input.lattice(), separators),
        selections(&tokens.token_lattice()),
        states(&tokens.token_lattice(), nullptr, nullptr, &separators, nullptr, &selections,
               nullptr, nullptr, nullptr),
        converted(&states.state_lattice()),
        filter(&converted),
        token_builder(&input.lattice(), &tokens.token_lattice(), &tokens, &states, &selections,
                      nullptr),
        segment_builder(&converted, &token_builder) {
    proto::DecoderSetting setting;
    setting.set_max_input_edges_per_vertex(kLimit);
    setting.set_max_token_edges_per_vertex(kLimit);
    setting.set_max_states_per_vertex(kLimit);
    setting.set_max_input_length(30000);
    input.ApplySetting(setting);
    tokens.ApplySetting(setting);
    states.ApplySetting(setting);
    states.set_token_builder(&token_builder);
    converted.SetMaxStatesPerVertex(kLimit);
    to_end.SetMaxEdgesPerVertex(kLimit);
  }

  // Appends one vertex per character (one byte each) of `text`; each gets one confident input.
  void Type(const std::string& text) {
    for (char c : text) {
      ScoredInput in;
      in.input_string = std::string(1, c);
      input.Append({in}, 1);
    }
  }
  // Appends one vertex with one confident input of the text.
  void TypeUnit(const std::string& text, int input_type = 1) {
    ScoredInput in;
    in.input_string = text;
    input.Append({in}, input_type);
  }
  int Token(int start, int end, const std::string& text = "", int language = kUnknownLanguageId,
            bool flag = false, bool confident = true) {
    return tokens.Place(start, end, text, language, flag, confident);
  }
  // Adds the state (columns keep arrival order up to kLimit, so call in end-vertex order when
  // connectivity matters); the text goes to the provider when not empty.
  void State(const StateSpec& spec, const std::string& text = "", int type = 0) {
    DecodingState s;
    s.entry_id = spec.entry_id;
    s.provider = spec.with_provider ? &provider : nullptr;
    s.flags = spec.flags;
    s.start_vertex = static_cast<int16_t>(spec.start);
    s.end_vertex = static_cast<int16_t>(spec.end);
    s.path_score = spec.path;
    s.entry_score = spec.entry;
    s.total_score = spec.total;
    s.extra_score = spec.extra;
    if (!spec.tokens.empty()) {
      const int offset = StoreTokenPath(spec.tokens, spec.end, StateDecoderTestPeer::pool(&states));
      EXPECT_GE(offset, 0);
      s.set_token_path(static_cast<uint32_t>(offset), static_cast<uint32_t>(spec.tokens.size()));
    }
    if (!text.empty()) provider.texts[spec.entry_id] = text;
    if (type != 0) provider.types[spec.entry_id] = type;
    EXPECT_TRUE(states.mutable_state_lattice()->AddEdge(s));
  }
  // The input path from `end` back to `start` through the given input-edge indices (index 0
  // where not given).
  TokenDecoderBase::Path InputPath(int start, int end, const std::vector<int32_t>& indices) const {
    TokenDecoderBase::Path path;
    for (int v = end; v > start;) {
      const size_t i = path.size();
      const int32_t index = i < indices.size() ? indices[i] : 0;
      path.emplace_back(static_cast<int16_t>(v), index);
      v = input.lattice().GetEdge(v, index).start_vertex;
    }
    return path;
  }
  // A token over (start, end) along InputPath; its index in its column.
  int TokenOver(int start, int end, const std::vector<int32_t>& indices,
                const std::string& text = "") {
    TokenEdge edge;
    edge.start_vertex = static_cast<int16_t>(start);
    edge.end_vertex = static_cast<int16_t>(end);
    edge.token.text = text;
    edge.token.id = 1000 + static_cast<uint32_t>(tokens.token_lattice().GetEdgeCount(end));
    edge.matched_token = edge.token;
    edge.is_confident = 1;
    return tokens.PlaceEdge(edge, InputPath(start, end, indices));
  }
  // The state at index `pick` modulo the visible count of the column, or null.
  const DecodingState* AnyStateAt(int vertex, unsigned pick) const {
    const StateLattice& lattice = states.state_lattice();
    const int count = lattice.GetEdgeCount(vertex);
    if (count == 0) return nullptr;
    return &lattice.GetEdge(vertex, static_cast<int>(pick % static_cast<unsigned>(count)));
  }
  // The visible state with the entry id.
  const DecodingState* Find(uint64_t entry_id) const {
    const StateLattice& lattice = states.state_lattice();
    for (int v = 0; v < lattice.GetVertexCount(); ++v) {
      for (int k = 0; k < lattice.GetEdgeCount(v); ++k) {
        if (lattice.GetEdge(v, k).entry_id == entry_id) return &lattice.GetEdge(v, k);
      }
    }
    ADD_FAILURE() << "no state " << entry_id;
    return nullptr;
  }

  InputDecoder input;
  SeparatorManager separators;
  PlacedTokenDecoder tokens;
  SelectedTokenRecorder selections;
  StateDecoder states;
  ConvertedStateRecorder converted;
  StateCompatibleFilter filter;
  TokenBuilder token_builder;
  SegmentBuilder segment_builder;
  LatticeBestPathToEndRecorder to_end;
  ScriptedViterbi viterbi;
  TableProvider provider;
};

// The lattices with a candidate list over them.
struct CandidateListKit : EngineLattice {
  CandidateListKit()
      : list(&states.state_lattice(), &to_end, &filter, &viterbi, &token_builder,
             &segment_builder) {}
  explicit CandidateListKit(const proto::DecoderSetting& setting) : CandidateListKit() {
    list.ApplySetting(setting);
  }

  // A single-token state over (start, end) with the token placed first.
  void Word(uint64_t id, int start, int end, const std::string& text, float total, int type = 0,
            uint8_t flags = 0, int language = kUnknownLanguageId) {
    StateSpec spec;
    spec.entry_id = id;
    spec.start = start;
    spec.end = end;
    spec.total = total;
    spec.flags = flags;
    spec.tokens = {static_cast<int16_t>(Token(start, end, text, language))};
    State(spec, text, type);
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> out;
    out.reserve(list.GetCount());
    for (int i = 0; i < list.GetCount(); ++i) out.push_back(list.GetText(i));
    return out;
  }

  CandidateList list;
};

}  // namespace engine_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_ENGINE_ENGINE_LATTICE_TESTING_H_
