/*
 * Puts matched tokens into the token lattice: a match is expanded into its variants, the batch for
 * one end vertex passes the optional filter, and each survivor goes into the lattice and on to the
 * recorders. The input path behind an edge lies in a pool with one row per end vertex, and the
 * edge holds only an offset and a length into that row. Lattice, pool, recorders, filter and
 * corrector therefore have to be cut back together, which Truncate does. ApplySetting empties them
 * and builds the filter and the corrector anew.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoder_base.h"

#include <string>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/proto/setting_fields.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// The expander types a matched token goes through, in this order.
const std::vector<int32_t>& ExpanderTypes() {
  // Allocated on first use and never deleted, so no destructor runs at program exit.
  static const std::vector<int32_t>* types = new std::vector<int32_t>{1, 2};
  return *types;
}

}  // namespace

TokenDecoderBase::TokenDecoderBase(const InputLattice& input_lattice,
                                   const SeparatorManager& separators,
                                   LatticeBestPathToEndRecorder* first_recorder,
                                   LatticeBestPathToEndRecorder* second_recorder)
    : input_lattice_(input_lattice),
      separators_(separators),
      first_recorder_(first_recorder),
      second_recorder_(second_recorder) {}

// The corrector was given pointers to the pool and the token lattice, so it is released here while
// both members still exist.
TokenDecoderBase::~TokenDecoderBase() {
  filter_.reset();
  expander_iterator_.reset();
  corrector_.reset();
}

LatticePathIterator<InputLattice> TokenDecoderBase::CreatePathIterator(
    const TokenEdge& edge) const {
  LatticePathIterator<InputLattice> it;
  it.vertex = edge.end_vertex;
  it.lattice = &input_lattice_;
  // Returning before the three pointers are set leaves a path that is at its end from the start.
  if (edge.end_vertex < 0 || static_cast<size_t>(edge.end_vertex) >= pool_.size()) return it;
  const std::vector<int16_t>& row = pool_[edge.end_vertex];
  const size_t offset = edge.input_path_offset;
  const size_t end = offset + edge.input_path_length;
  // An edge of another decoder, or one whose row was truncated, reads as an empty path.
  if (end > row.size()) return it;
  // The iterator points into the row itself, so it holds only until the row grows or is truncated.
  // Offset 3 with length 2 covers entries 3 and 4.
  it.begin = row.data() + offset;
  it.current = it.begin;
  it.end = row.data() + end;
  return it;
}

void TokenDecoderBase::Truncate(int vertex) {
  if (vertex < 0) return;
  if (vertex < token_lattice_.GetVertexCount()) token_lattice_.Truncate(vertex);
  // Rows from `vertex` on are named by no remaining edge; dropping them also when the lattice
  // is shorter keeps a row that gets no edge from piling up runs over repeated decodes.
  if (pool_.size() > static_cast<size_t>(vertex)) pool_.resize(static_cast<size_t>(vertex));
  // The recorders were told of the edges just dropped; left uncut, they would keep scoring them
  // beside those of the next decode.
  if (second_recorder_ != nullptr) second_recorder_->Truncate(vertex);
  if (first_recorder_ != nullptr) first_recorder_->Truncate(vertex);
  if (filter_ != nullptr) filter_->Truncate(vertex);
  if (corrector_ != nullptr) corrector_->Truncate(vertex);
}

void TokenDecoderBase::ApplySetting(const proto::DecoderSetting& setting) {
  // Clearing the lattice alone would leave the pool rows and the recorders filled, so everything
  // is truncated first, while the old filter and corrector are still there.
  Truncate(0);
  token_lattice_.Clear();
  token_lattice_.SetMaxEdgesPerVertex(setting.max_token_edges_per_vertex());
  filter_.reset();
  if (setting.least_initial_filter_enabled()) {
    filter_.reset(new LeastInitialFilter(setting.least_initial_filter_language()));
  }
  reports_score_ = StatePathBeam(setting) > 0.0f;
  corrector_ = CreateAutoCorrector(setting);
}

std::unique_ptr<AutoCorrector> TokenDecoderBase::CreateAutoCorrector(
    const proto::DecoderSetting& setting) {
  std::unique_ptr<AutoCorrector> corrector;
  if (!setting.has_corrector_setting()) return corrector;
  const proto::CorrectorSetting& corrector_setting = setting.corrector_setting();
  if (!corrector_setting.has_class_name() || !corrector_setting.has_correction_model_setting()) {
    return corrector;
  }
  corrector.reset(new AutoCorrector(&input_lattice_, &separators_, corrector_dictionary_, &pool_,
                                    &token_lattice_, corrector_setting.class_name(),
                                    corrector_setting.correction_model_setting(),
                                    MaxEdits(corrector_setting), KeepsMinEdits(corrector_setting)));
  return corrector;
}

// The pointer is kept as well as passed on, so the order of calls does not matter: a corrector
// built by a later ApplySetting starts with the same dictionary.
void TokenDecoderBase::SetCorrectorTokenDictionary(const TokenDictionaryInterface* dictionary) {
  corrector_dictionary_ = dictionary;
  if (corrector_ != nullptr) corrector_->SetTokenDictionary(dictionary);
}

void TokenDecoderBase::SetTokenExpanderManager(const TokenExpanderManager* manager) {
  SetTokenExpanderIterator(TokenExpanderIteratorPtr(
      manager != nullptr ? manager->CreateIterator(ExpanderTypes()) : nullptr));
}

void TokenDecoderBase::SetTokenExpanderIterator(TokenExpanderIteratorPtr iterator) {
  expander_iterator_ = std::move(iterator);
}

bool TokenDecoderBase::PruneDisconnectedTokens(const VertexRange& range) {
  return token_lattice_.PruneDisconnected(range.first, range.second);
}

void TokenDecoderBase::AddTokenEdge(const TokenEdge& edge) {
  token_lattice_.AddEdge(edge);
  // The first recorder takes the secondary score whatever the setting says; only the second
  // depends on reports_score_.
  if (first_recorder_ != nullptr) {
    ScoredEdge scored;
    scored.start_vertex = edge.start_vertex;
    scored.end_vertex = edge.end_vertex;
    scored.score = edge.secondary_score;
    first_recorder_->AddEdge(scored);
  }
  if (reports_score_ && second_recorder_ != nullptr) {
    ScoredEdge scored;
    scored.start_vertex = edge.start_vertex;
    scored.end_vertex = edge.end_vertex;
    scored.score = edge.score;
    second_recorder_->AddEdge(scored);
  }
}

void TokenDecoderBase::AddTokenEdges(const std::vector<TokenEdge>& edges) {
  if (filter_ == nullptr) {
    for (const TokenEdge& edge : edges) AddTokenEdge(edge);
    return;
  }
  // The filter judges the whole batch together and answers by index, keep_[i] for edges[i]. Edges
  // that compete for one end vertex must therefore arrive in one call. Those kept stay in their
  // order.
  filter_->Filter(edges, &keep_);
  for (size_t i = 0; i < edges.size(); ++i) {
    if (keep_[i]) AddTokenEdge(edges[i]);
  }
}

bool TokenDecoderBase::ExpandTokenEdge(const TokenEdge& edge, std::vector<TokenEdge>* out) {
  out->clear();
  if (expander_iterator_ == nullptr) {
    out->push_back(edge);
    return true;
  }
  expander_iterator_->Find(edge.token);
  for (; !expander_iterator_->IsEnd(); expander_iterator_->Next()) {
    // Filled in place: a token edge holds two texts, copied once each this way.
    TokenEdge& expanded = out->emplace_back();
    float score = 0.0f;
    expander_iterator_->GetTarget(&expanded.token, &score);
    TokenValue& target = expanded.token;
    // The slot was already taken by emplace_back, so a dropped target has to give it back.
    if ((target.id & kDroppedExpansionBit) != 0) {
      out->pop_back();
      continue;
    }
    // The source's own text is at hand and is copied; another id has its text looked up, and
    // without a dictionary it stays as GetTarget left it.
    if (target.id == edge.token.id) {
      target.text = edge.token.text;
    } else if (token_dictionary_ != nullptr) {
      token_dictionary_->FillTokenText(&target);
    }
    target.flag = edge.token.flag;
    expanded.start_vertex = edge.start_vertex;
    expanded.end_vertex = edge.end_vertex;
    // Scores add up: a match at -3 with an expander score of -2 gives -5.
    expanded.score = edge.score + score;
    expanded.matched_token = edge.token;
    // All expansions of a match share its one run in the pool.
    expanded.input_path_offset = edge.input_path_offset;
    expanded.input_path_length = edge.input_path_length;
    expanded.secondary_score = edge.secondary_score;
    expanded.edit_count = 0;
    expanded.is_confident = edge.is_confident;
    expanded.is_corrected = false;
  }
  return !out->empty();
}

int TokenDecoderBase::StoreInputPath(const Path& path, int end_vertex) {
  if (end_vertex < 0) return -1;
  if (path.size() > kMaxInputPathLength) {
    LOG(ERROR) << "Token input path of " << path.size() << " edges ending at vertex " << end_vertex
               << " is longer than " << kMaxInputPathLength << "; no token edge made.";
    return -1;
  }
  if (pool_.size() < static_cast<size_t>(end_vertex) + 1) pool_.resize(end_vertex + 1);
  std::vector<int16_t>& row = pool_[end_vertex];
  // The limit applies to where a run starts, not where it ends, so a run starting just below it is
  // still stored whole.
  if (row.size() >= kInputPathOffsetLimit) {
    LOG(ERROR) << "Token input path pool row of vertex " << end_vertex << " is full at "
               << row.size() << " entries; no token edge made.";
    return -1;
  }
  const int offset = static_cast<int>(row.size());
  // Only the edge index is stored. The vertices come back on reading, by walking from the end
  // vertex over each edge to its start.
  for (const PathElement& element : path) row.push_back(static_cast<int16_t>(element.second));
  return offset;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
