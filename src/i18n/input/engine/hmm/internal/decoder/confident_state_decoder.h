// ConfidentStateDecoder: the sub state decoder of type 7. For every vertex it makes at most one
// confident state: the chain of confident token edges from the last word boundary to the vertex.
// The chain is found by matching the confident edges against the lexicon with a breadth-first
// iterator of the generation model, or, as a fallback, by joining the best confident edges
// without a lexicon (fewest initial-token marks, then the highest score). The state's text is the
// lexicon value of the whole path, else the tokens' values (or the confident input texts).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CONFIDENT_STATE_DECODER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CONFIDENT_STATE_DECODER_H_

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/decoding_state.h"
#include "i18n/input/engine/hmm/internal/decoder/selected_token_recorder.h"
#include "i18n/input/engine/hmm/internal/decoder/separator_manager.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/token_edge.h"
#include "i18n/input/engine/hmm/internal/storage/lm/generation_model_interface.h"
#include "i18n/input/engine/hmm/lib/lattice/lattice_best_path_recorder.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class TokenBuilder;

class ConfidentStateDecoder : public StateDecoderBase {
 public:
  // The entry and recorder score of the fallback states.
  static constexpr float kFallbackScore = -80.0f;
  // Low bits of entry_id that hold the data source index; all ones for none.
  static constexpr uint64_t kDataSourceMask = 0x3fff;

  // What is known of the token path of one breadth-first state.
  struct PathInfo {
    // The last token edge first.
    std::vector<GenerationModelInterface::BFSIterator::PathElement> path;
    int start_vertex = 0;
    float weight = 0.0f;
    // Some edge's token is not a literal character.
    bool has_non_literal_token = false;
    // With the key iterator: the ids of the entries whose key is the path's own, sorted, read
    // on the first question: first those of every unmerged entry, then, once an asked id that
    // may be merged with another entry is among them, those of the merged entries
    // (`key_entries_merged`).
    std::vector<uint64_t> key_entries;
    // Of the unmerged ids, those that may be merged with another entry, sorted.
    std::vector<uint64_t> shared_key_entries;
    bool key_entries_read = false;
    bool key_entries_merged = false;
  };

  // Nothing but the setting is copied; every pointer but the token lattice, the pool and the
  // state lattice may be null. `token_to_end` and most of `settings` are not used.
  ConfidentStateDecoder(const TokenLattice* token_lattice, GenerationModelInterface* model,
                        const SeparatorManager* separators, const SelectedTokenRecorder* selections,
                        TokenBuilder* token_builder,
                        LatticeBestPathFromStartRecorder* state_from_start,
                        LatticeBestPathToEndRecorder* state_to_end,
                        LatticeBestPathToEndRecorder* token_to_end,
                        const StateDecoderSettings& settings, TokenPathPool* pool,
                        StateLattice* state_lattice, const proto::SubStateDecoderSetting& setting);
  ~ConfidentStateDecoder() override;
  ConfidentStateDecoder(const ConfidentStateDecoder&) = delete;
  ConfidentStateDecoder& operator=(const ConfidentStateDecoder&) = delete;

  bool GetString(const DecodingState& state, std::string* out) override;
  bool GetEntryData(const DecodingState&, int16_t*) override { return false; }
  int GetDataSourceIndex(const DecodingState& state) override;
  int GetStateType(const DecodingState&) override { return kConfidentState; }

  void Decode(int vertex) override { DecodeVertex(vertex, false); }
  void GetEarliestUpdatedVertex(int, int* out) override;
  // Cuts the tables at `vertex`; then matches the vertices after the last boundary again and
  // rewrites their confident states in place.
  void Truncate(int vertex) override;
  // Makes new token and breadth-first iterators; the next decode must start at vertex 0 or 1.
  void SetGenerationModel(GenerationModelInterface* model) override;
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override {
    token_dictionary_ = dictionary;
    state_texts_.clear();
  }

  // The text of a token path (offset and length in the pool row of `end_vertex`).
  bool BuildStateText(uint32_t offset, uint32_t length, int end_vertex, std::string* out);

  const std::deque<int32_t>& boundaries() const { return boundaries_; }
  bool model_reset() const { return model_reset_; }

 private:
  void DecodeVertex(int vertex, bool update);
  void TruncateTables(int vertex);
  // Forgets the state texts of paths ending at `vertex` or later.
  void ForgetStateTexts(int vertex);
  void UpdateVertex(int vertex, bool update);
  void EmitState(int vertex, bool update);
  bool MakeBfsState(int vertex, DecodingState* state);
  bool MakeBestPathState(int vertex, DecodingState* state);
  // Stores the best-path chain from `lower` to `vertex`; false when it cannot be followed.
  bool BacktrackBestPath(int lower, int vertex, int* offset, int* length, bool* has_non_literal);
  // The pool offset of the path stored at `vertex`; -1 when it cannot be stored.
  int StoreBfsPath(const PathInfo& info, int vertex);
  bool GetReversedPath(uint64_t key, PathInfo* info);
  // Whether the breadth-first entry belongs to the key of the path it was found on.
  bool IsEntryOfItsKey(PathInfo* info, const GenerationEntry& entry);
  // Pushes the path's own key into the token iterator and reads the ids of its entries, merged
  // or not, sorted; false when the key is not in the model.
  bool ReadKeyEntries(bool merged, PathInfo* info);
  // For a path of one token whose text may be kept: reads the merged ids of its key as
  // ReadKeyEntries(true, ...) does and keeps the path's text from the same merge; false, with
  // nothing read, for other paths.
  bool ReadKeyEntriesWithText(PathInfo* info);
  // Whether path texts may be kept: the model tells its content revision. A new revision
  // forgets those kept.
  bool KeepingPathTexts();
  DecodingState* FindConfidentStateAt(int vertex);
  bool LookupPathText(const std::vector<const TokenEdge*>& edges, std::string* out);
  // The value of the best-scored entry of a whole key, from the token iterator; with `ids`, the
  // ids of all the key's merged entries are appended to it, found or not.
  bool LookupKeyText(int category, const std::string& key, std::string* out,
                     std::vector<uint64_t>* ids);
  // The key of `path_texts_` for a key of `category`.
  static std::string PathTextKey(int category, const std::string& key);
  bool GetConfidentPathText(const std::vector<const TokenEdge*>& edges, std::string* out);
  bool LookupTokenValue(const TokenEdge& edge, std::string* out);
  bool HasTokenValue(const TokenEdge& edge);
  // Whether a token edge ends at a vertex in 1 .. vertex - 1. A new model's iterator lacks the
  // columns of those vertices; without such edges a decode from `vertex` is one from the start
  // (pinyin's first key, for one, ends no token).
  bool HasTokenEdgesBefore(int vertex) const;
  // The last vertex i in 1 .. vertex - 1 with a word-boundary mark; 0 for none.
  int LastBoundaryBefore(int vertex) const;
  uint64_t NextStateId(uint64_t source);
  // The edges of a stored path from the last to the first; false when the path is not readable.
  bool ReadPath(uint32_t offset, uint32_t length, int end_vertex,
                std::vector<const TokenEdge*>* edges) const;

  const TokenLattice* const token_lattice_;
  GenerationModelInterface* model_ = nullptr;
  const SeparatorManager* const separators_;
  const TokenDictionaryInterface* token_dictionary_ = nullptr;
  const SelectedTokenRecorder* const selections_;
  TokenBuilder* const token_builder_;
  LatticeBestPathFromStartRecorder* const state_from_start_;
  LatticeBestPathToEndRecorder* const state_to_end_;
  StateLattice* const state_lattice_;
  TokenPathPool* const pool_;
  const proto::SubStateDecoderSetting setting_;
  bool model_reset_ = true;
  GenerationTokenIteratorPtr token_iterator_;
  const std::set<int32_t> languages_;
  std::vector<int32_t> best_edge_{-1};
  std::vector<float> best_score_{0.0f};
  std::vector<int32_t> bit21_count_;
  uint64_t state_counter_ = 0;
  GenerationBFSIteratorPtr bfs_iterator_;
  const int32_t iterator_kind_;
  std::deque<int32_t> boundaries_{0};
  // MakeBfsState's paths of the column, reused from key to key.
  std::vector<PathInfo> paths_;
  // An entry that may be chosen: its total, its index in column order and its path in `paths_`.
  struct Ranked {
    // Left unset, so that growing the places writes none of them (`= default` would zero them):
    // a column writes each place it uses before it reads it.
    Ranked() {}
    Ranked(float t, uint32_t i, uint32_t p) : total(t), index(i), path(p) {}
    float total;
    uint32_t index;
    uint32_t path;
  };
  std::vector<Ranked> order_;
  // The column's entries, copied from an iterator that does not give them in place.
  std::vector<GenerationEntry> copies_;
  // LookupPathText's answers by category and key, kept while the model's content revision stays
  // `kept_revision_`: a fill asks again for the text of every confident state before the range
  // end, and the same keys recur within a composition. Forgotten on a truncation to the start,
  // a model change and when full.
  struct PathText {
    bool found = false;
    std::string text;
  };
  std::unordered_map<std::string, PathText> path_texts_;
  uint64_t kept_revision_ = 0;
  // GetString's texts by end vertex and token path, under the same revision: a fill asks for
  // the text of every confident state before the range end, and most of their paths were there
  // at the last key. A vertex's texts go when its token edges may change (a decode that is not an
  // update, a truncation), with the path texts, and when the vertex has too many.
  struct StateText {
    std::vector<int16_t> path;
    std::string text;
  };
  std::vector<std::vector<StateText>> state_texts_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_CONFIDENT_STATE_DECODER_H_
