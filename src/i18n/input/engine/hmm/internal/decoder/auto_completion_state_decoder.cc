/*
 * Turns the readings of the word being typed into completion states at the last vertex of the
 * state lattice. A run starts in GetEarliestUpdatedVertex, which fixes the vertex range, collects
 * readings from the confident state and the Viterbi paths, looks words up through the model's
 * index or else by a scan, ranks them and adds the states. Readings live in a vector local to the
 * run and candidates point into it, so neither outlives the run. Token paths go into the shared
 * pool before a state is added, since readings hold pointers to lattice states. The Viterbi search
 * must already have been decoded when a run starts.
 */
#include "i18n/input/engine/hmm/internal/decoder/auto_completion_state_decoder.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_interface.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

// UTF-8 code points: the bytes that are not continuation bytes.
int CodepointCount(const std::string& text) {
  // "éa" is the bytes c3 a9 61: a9 masks to 80 and is skipped, so the count is 2.
  int count = 0;
  for (unsigned char c : text) count += (c & 0xc0) != 0x80;
  return count;
}

// True when `word` is longer than `text` and begins with it.
bool Extends(const std::string& word, const std::string& text) {
  // The size test makes the match strict: a word equal to the reading has nothing left to
  // complete.
  return word.size() > text.size() && word.compare(0, text.size(), text) == 0;
}

}  // namespace

AutoCompletionStateDecoder::AutoCompletionStateDecoder(
    const TokenLattice* token_lattice, GenerationModelInterface* completion_model,
    ViterbiDecoder<DecodingState>* viterbi, LatticeBestPathFromStartRecorder* state_from_start,
    LatticeBestPathToEndRecorder* state_to_end, float recorder_bonus, int32_t min_prefix_length,
    int32_t max_prefixes, int32_t max_completions, float length_weight, float completion_bonus,
    TokenPathPool* pool, StateLattice* state_lattice)
    : token_lattice_(token_lattice),
      completion_model_(completion_model),
      viterbi_(viterbi),
      state_from_start_(state_from_start),
      state_to_end_(state_to_end),
      recorder_bonus_(recorder_bonus),
      min_prefix_length_(min_prefix_length),
      max_prefixes_(max_prefixes),
      max_completions_(max_completions),
      length_weight_(length_weight),
      completion_bonus_(completion_bonus),
      pool_(pool),
      state_lattice_(state_lattice) {}

AutoCompletionStateDecoder::~AutoCompletionStateDecoder() = default;

bool AutoCompletionStateDecoder::GetString(const DecodingState& state, std::string* out) {
  // A completion state carries only its entry id, so its text is read back from the model here;
  // the state names this decoder as its provider.
  return completion_model_ != nullptr && completion_model_->GetValueString(state.entry_id, out);
}

bool AutoCompletionStateDecoder::GetEntryData(const DecodingState& state, int16_t* out) {
  return completion_model_ != nullptr && completion_model_->GetValueAttribute(state.entry_id, out);
}

void AutoCompletionStateDecoder::SetGenerationModel(GenerationModelInterface*) {
  // Called after every data refresh: the completion model's index is built (when it has to be)
  // now rather than on the next key. The decoder keeps the model it was built with.
  if (completion_model_ != nullptr) completion_model_->GetCompletionIndex();
}

void AutoCompletionStateDecoder::SetTokenDictionary(const TokenDictionaryInterface* dictionary) {
  // The old ids go first, so a null dictionary or a failed query leaves the set empty, and
  // FindClosingTokenEdge then finds no edge.
  closing_token_ids_.clear();
  if (dictionary == nullptr) return;
  TokenDictionaryIteratorPtr it(dictionary->CreateIterator());
  if (it == nullptr) return;
  // The ids are read only when the push is accepted and Start answers true.
  if (it->PushSource(-1, kUnknownLanguageId, "}", 1) && it->Start()) {
    for (; !it->IsEnd(); it->Next()) {
      TokenValue token;
      token.language = kUnknownLanguageId;
      token.flag = false;
      if (it->GetToken(&token)) closing_token_ids_.insert(token.id);
    }
  }
}

// With last = 4 and a literal at vertex 2 the answer is (2, 4), or (2, 3) when the first state at
// vertex 4 ends in "}". Callers treat an equal pair as a reason to stop.
std::pair<int, int> AutoCompletionStateDecoder::ComputePrefixRange() const {
  const int last = token_lattice_->GetLastVertex();
  if (last <= 0) return {0, 0};
  int first = 0;
  // Scanning downwards makes the latest literal win. Only the first token edge of a vertex is
  // tested, and a vertex without edges is passed over. With no literal, first stays 0 and whole
  // paths are read.
  for (int i = last; i >= 1; --i) {
    if (token_lattice_->GetEdgeCount(i) != 0 &&
        (token_lattice_->GetEdge(i, 0).token.id & kDirectCodePointBit) != 0) {
      first = i;
      break;
    }
  }
  if (first == last) return {last, last};
  int second = last;
  // No state at the last vertex counts as a first state without text.
  std::string text;
  // The edge count is tested first because GetEdge needs an existing edge. A text that can be read
  // but is empty keeps second at the last vertex.
  if (state_lattice_->GetEdgeCount(last) == 0 ||
      !state_lattice_->GetEdge(last, 0).GetString(&text) || (!text.empty() && text.back() == '}')) {
    second = last - 1;
  }
  // The pair can still come out equal: with last = 1 and a first state ending in "}", second drops
  // to 0, which is first.
  return {first, second};
}

// The first confident state in lattice order wins. The pointer leads into the lattice, so it must
// not be kept across an added state.
const DecodingState* AutoCompletionStateDecoder::FindConfidentState() const {
  const int last = state_lattice_->GetLastVertex();
  for (int i = 0; i < state_lattice_->GetEdgeCount(last); ++i) {
    const DecodingState& state = state_lattice_->GetEdge(last, i);
    if (state.GetStateType() == kConfidentState) return &state;
  }
  return nullptr;
}

// Adds at most one reading, ahead of the Viterbi ones, which makes it the first reading for every
// word it begins. It is not held to min_prefix_length_.
void AutoCompletionStateDecoder::CollectConfidentPrefix(
    std::vector<std::unique_ptr<Prefix>>* prefixes) const {
  const DecodingState* state = FindConfidentState();
  if (state == nullptr) return;
  std::unique_ptr<ConfidentPrefix> prefix(new ConfidentPrefix);
  // Whatever the provider leaves in the text counts, read or not.
  state->GetString(&prefix->text);
  // "ab}" looks up words that begin with "ab". Only one brace goes, and a lone "}" leaves an empty
  // text, which makes LookupBestCompletions decline.
  if (!prefix->text.empty() && prefix->text.back() == '}') prefix->text.pop_back();
  prefix->score = state->path_score;
  prefix->start_vertex = state->start_vertex;
  prefix->token_path_length = static_cast<int32_t>(state->token_path_length());
  // The state ends at the last vertex, so its path already lies in the pool row that completion
  // states refer to. The offset is therefore set from the start and RegisterTokenPath is not
  // needed.
  prefix->token_path_offset = static_cast<int32_t>(state->token_path_offset());
  prefixes->push_back(std::move(prefix));
}

// With from = 1 and states a (0,1), b (1,2), c (2,3), the text is "bc", the score is that of b
// plus c, and the start is 1. On false the outputs may be half filled and must be ignored.
bool AutoCompletionStateDecoder::JoinStatePath(const std::vector<const DecodingState*>& states,
                                               int from, std::string* text, float* score,
                                               int* start) {
  text->clear();
  *score = 0.0f;
  *start = -1;
  std::string piece;
  for (const DecodingState* state : states) {
    // The end vertex decides, so a state that spans `from` is kept whole and the start can lie
    // before `from`: a state (0,2) with from = 1 starts the reading at 0.
    if (state->end_vertex <= from) continue;
    if (*start == -1) *start = state->start_vertex;
    piece.clear();
    if (!state->GetString(&piece)) return false;
    text->append(piece);
    *score += state->path_score;
  }
  return *start != -1;
}

void AutoCompletionStateDecoder::CollectViterbiPrefixes(
    int first, int second, std::vector<std::unique_ptr<Prefix>>* prefixes) {
  if (viterbi_ == nullptr) return;
  std::vector<ViterbiDecoder<DecodingState>::Path> paths;
  viterbi_->GetBestPaths(second, &paths);
  // Maps a text to its position in `prefixes`. The confident reading is not entered, so the same
  // text can occur there twice; both lookups allow for that.
  std::map<std::string, size_t> seen;
  std::string text;
  for (const ViterbiDecoder<DecodingState>::Path& path : paths) {
    // The limit counts the confident reading too. Since it is tested first, paths after it neither
    // add a reading nor raise the score of one already taken.
    if (static_cast<int64_t>(prefixes->size()) >= max_prefixes_) break;
    float score;
    int start;
    if (!JoinStatePath(path.values, first, &text, &score, &start)) continue;
    if (CodepointCount(text) < min_prefix_length_) continue;
    auto it = seen.find(text);
    if (it != seen.end()) {
      Prefix* prefix = (*prefixes)[it->second].get();
      // Only the score rises; the start vertex and the states stay those of the first path that
      // gave this text.
      prefix->score = std::max(prefix->score, score);
      continue;
    }
    // The size before the push is the position the new reading will get.
    seen.emplace(text, prefixes->size());
    std::unique_ptr<ViterbiPrefix> prefix(new ViterbiPrefix);
    prefix->text = text;
    prefix->score = score;
    prefix->start_vertex = start;
    prefix->viterbi_score = path.score;
    prefix->states = path.values;
    // Walks back over the states that end after the reading's start. For a (0,1), b (1,2), c (2,3)
    // with start 1 it stops at index 1, the state b. This relies on the states standing in rising
    // order of their end vertices.
    size_t first_state = prefix->states.size();
    while (first_state > 0 && prefix->states[first_state - 1]->end_vertex > start) --first_state;
    prefix->first_state = first_state;
    prefixes->push_back(std::move(prefix));
  }
}

// Lengths are in bytes. With 2 of 4 bytes typed, weight 4.6 and bonus 0.25 the result is (0.5 - 1)
// * 4.6 + 0.25 = -2.05. `word` must not be 0; the scan passes only words longer than the reading.
float AutoCompletionStateDecoder::BaseScore(size_t typed, size_t word) const {
  const float ratio = static_cast<float>(typed) / static_cast<float>(word);
  return (ratio - 1.0f) * length_weight_ + completion_bonus_;
}

bool AutoCompletionStateDecoder::LookupBestCompletions(
    const std::vector<std::unique_ptr<Prefix>>& prefixes,
    std::vector<CompletionCandidate>* candidates) {
  candidates->clear();
  // A word's score never grows with its length only for a weight of at least 0; the search
  // orders by finite sums only.
  if (max_completions_ < 0 || !(length_weight_ >= 0.0f) || !std::isfinite(length_weight_) ||
      !std::isfinite(completion_bonus_)) {
    return false;
  }
  for (const std::unique_ptr<Prefix>& prefix : prefixes) {
    // One unusable reading sends the whole run to the scan, so results of the two methods are
    // never mixed.
    if (prefix->text.empty() || !std::isfinite(prefix->score)) return false;
  }
  const std::shared_ptr<const CompletionIndex> index = completion_model_->GetCompletionIndex();
  if (index == nullptr) return false;

  // One search per reading text, each best first by the total its words get from it.
  struct Stream {
    size_t prefix;
    std::unique_ptr<CompletionIndex::Search> search;
    bool live;
    // The stream's next word, not yet delivered, and its total; both count only while `live` is
    // true. Word numbers compare as the words do, which the tie rule of the merge needs.
    uint32_t word;
    float total;
  };
  std::vector<Stream> streams;
  for (size_t i = 0; i < prefixes.size(); ++i) {
    const Prefix* prefix = prefixes[i].get();
    bool again = false;
    for (size_t j = 0; j < i && !again; ++j) again = prefixes[j]->text == prefix->text;
    // The words of a text met again were all met under its first reading.
    if (again) continue;
    const size_t typed = prefix->text.size();
    const float score = prefix->score;
    Stream stream;
    stream.prefix = i;
    // The function gives what a word of that length gets before its entry score; the total
    // delivered by Next includes the entry score, as the comparison below requires.
    stream.search.reset(new CompletionIndex::Search(
        index.get(), prefix->text.data(), typed,
        [this, typed, score](uint32_t length) { return BaseScore(typed, length) + score; }));
    stream.live = stream.search->Next(&stream.word, &stream.total);
    streams.push_back(std::move(stream));
  }
  // The streams merged best total first, then word order: a word counts under the first reading
  // it extends, whose stream gives it with its total, so skipping its other copies keeps the
  // order, and the first max_completions words kept are the best.
  while (candidates->size() < static_cast<size_t>(max_completions_)) {
    Stream* best = nullptr;
    for (Stream& stream : streams) {
      if (stream.live && (best == nullptr || stream.total > best->total ||
                          (stream.total == best->total && stream.word < best->word))) {
        best = &stream;
      }
    }
    if (best == nullptr) break;
    const size_t first = best->prefix;
    const float total = best->total;
    std::string word = index->word(best->word);
    // Prefix, total and word were copied out above because this call overwrites the stream's
    // current word and total. Advancing before the skip below also keeps the loop moving.
    best->live = best->search->Next(&best->word, &best->total);
    bool earlier = false;
    // With the readings "a" and "ab", "abc" comes from both streams; the copy from "ab" is dropped
    // even if its total is higher, because the total belongs to the first reading.
    for (size_t j = 0; j < first && !earlier; ++j) earlier = Extends(word, prefixes[j]->text);
    if (earlier) continue;
    CompletionCandidate c;
    c.prefix = prefixes[first].get();
    c.score = BaseScore(c.prefix->text.size(), word.size()) + c.prefix->score;
    // The index stands for the model's entries: when one disagrees, the scan decides.
    if (!completion_model_->GetCompletionEntry(word, &c.entry) ||
        c.score + c.entry.score != total) {
      // Words already kept are dropped as well, so the scan starts from nothing.
      candidates->clear();
      return false;
    }
    c.total_score = total;
    // A later reading can raise only the path score. The total, and with it the ranking, stays
    // that of the first reading.
    for (size_t j = first + 1; j < prefixes.size(); ++j) {
      if (Extends(word, prefixes[j]->text)) {
        c.score = std::max(c.score,
                           BaseScore(prefixes[j]->text.size(), word.size()) + prefixes[j]->score);
      }
    }
    c.word = std::move(word);
    candidates->push_back(std::move(c));
  }
  return true;
}

void AutoCompletionStateDecoder::LookupCompletions(
    const std::vector<std::unique_ptr<Prefix>>& prefixes,
    std::vector<CompletionCandidate>* candidates) {
  if (LookupBestCompletions(prefixes, candidates)) return;
  candidates->clear();
  // Open addressing over the candidates by word: index + 1, 0 for an empty slot.
  std::vector<uint32_t> slots(64, 0);
  const auto find_or_add = [&](const std::string& word, bool* added) -> CompletionCandidate& {
    // Growing at half full (64 slots become 128 at 32 candidates) leaves an empty slot, without
    // which the probing would not end. The size stays a power of two, as the mask requires.
    if (candidates->size() * 2 >= slots.size()) {
      slots.assign(slots.size() * 2, 0);
      const size_t mask = slots.size() - 1;
      for (size_t i = 0; i < candidates->size(); ++i) {
        size_t at = std::hash<std::string>()((*candidates)[i].word) & mask;
        while (slots[at] != 0) at = (at + 1) & mask;
        slots[at] = static_cast<uint32_t>(i + 1);
      }
    }
    const size_t mask = slots.size() - 1;
    size_t at = std::hash<std::string>()(word) & mask;
    for (; slots[at] != 0; at = (at + 1) & mask) {
      CompletionCandidate& c = (*candidates)[slots[at] - 1];
      if (c.word == word) {
        *added = false;
        return c;
      }
    }
    slots[at] = static_cast<uint32_t>(candidates->size() + 1);
    // The new candidate has no word yet. The caller must set it before the next call, because
    // growing the table hashes every candidate's word again. The returned reference is good only
    // until then too, as the vector may move.
    candidates->emplace_back();
    *added = true;
    return candidates->back();
  };
  // Per looked-up reading: the candidate of every word it gave and the word's score before the
  // reading's own. A reading met again (the confident state's text is most often the best
  // path's too) gives those words again, all of them met before: only their scores can rise.
  struct Looked {
    const std::string* text;
    // Positions rather than pointers, since the candidate vector moves as it grows.
    std::vector<std::pair<uint32_t, float>> words;
  };
  std::vector<Looked> looked;
  std::string word;
  for (const std::unique_ptr<Prefix>& prefix : prefixes) {
    const Looked* again = nullptr;
    for (const Looked& l : looked) {
      if (*l.text == prefix->text) again = &l;
    }
    if (again != nullptr) {
      for (const std::pair<uint32_t, float>& w : again->words) {
        CompletionCandidate& c = (*candidates)[w.first];
        c.score = std::max(c.score, w.second + prefix->score);
      }
      continue;
    }
    // One iterator serves all readings in turn, so what the previous reading pushed is dropped
    // first.
    word_iterator_->Reset();
    if (!word_iterator_->Push(prefix->text.data(), static_cast<int>(prefix->text.size()))) continue;
    looked.push_back({&prefix->text, {}});
    std::vector<std::pair<uint32_t, float>>& given = looked.back().words;
    for (; !word_iterator_->IsEnd(); word_iterator_->Next()) {
      word.clear();
      // Only words longer than the reading complete it.
      if (!word_iterator_->GetValueString(&word) || word.size() <= prefix->text.size()) continue;
      GenerationEntry entry;
      // Entries with bit 0 of the flags set are not offered. A word that occurs again can still be
      // taken from a later entry without the bit.
      if (!word_iterator_->GetEntry(&entry) || (entry.flags & 1) != 0) continue;
      const float base = BaseScore(prefix->text.size(), word.size());
      const float score = base + prefix->score;
      bool added = false;
      CompletionCandidate& c = find_or_add(word, &added);
      // A word given twice by one reading is listed twice, which does no harm to the maximum taken
      // later.
      given.emplace_back(static_cast<uint32_t>(&c - candidates->data()), base);
      if (!added) {
        // Prefix, entry and total stay those of the first meeting, the same rule the index search
        // follows.
        c.score = std::max(c.score, score);
        continue;
      }
      c.prefix = prefix.get();
      c.entry = entry;
      c.word = word;
      c.score = score;
      c.total_score = score + entry.score;
    }
  }
}

int AutoCompletionStateDecoder::GetPathTokenCategory(int vertex, int offset) const {
  if (vertex < 0 || static_cast<size_t>(vertex) >= pool_->size() || offset < 0) return -2;
  const std::vector<int16_t>& row = (*pool_)[vertex];
  if (static_cast<size_t>(offset) >= row.size()) return -2;
  // A pool entry is an index into the token edges of the same vertex, so it is checked against
  // their count before use.
  const int index = row[offset];
  if (index < 0 || index >= token_lattice_->GetEdgeCount(vertex)) return -2;
  return TokenCategoryOf(token_lattice_->GetEdge(vertex, index).token.id);
}

// Category -1 accepts a closing edge of any category, -2 accepts none. The first match in edge
// order is returned, or -1.
int AutoCompletionStateDecoder::FindClosingTokenEdge(int vertex, int category) const {
  if (category == -2) return -1;
  for (int i = 0; i < token_lattice_->GetEdgeCount(vertex); ++i) {
    const TokenEdge& edge = token_lattice_->GetEdge(vertex, i);
    if (closing_token_ids_.count(edge.token.id) != 0 &&
        (category == -1 || TokenCategoryOf(edge.token.id) == category)) {
      return i;
    }
  }
  return -1;
}

// Paths are stored from the end backwards. For a (0,1) and b (1,2) read before a "}" at vertex 3,
// the row gets the closing edge's index, then b's entries, then a's.
bool AutoCompletionStateDecoder::RegisterTokenPath(ViterbiPrefix* prefix) {
  const int last = token_lattice_->GetLastVertex();
  size_t total = 1;
  for (size_t i = prefix->first_state; i < prefix->states.size(); ++i) {
    total += prefix->states[i]->token_path_length();
  }
  std::vector<int16_t> indices;
  indices.reserve(total);
  const DecodingState* tail = prefix->states.back();
  // True when the paths were read one vertex before the last, because of a closing brace. If no
  // matching edge exists, the path is stored without one.
  if (tail->end_vertex != last) {
    const int category =
        GetPathTokenCategory(tail->end_vertex, static_cast<int>(tail->token_path_offset()));
    const int k = FindClosingTokenEdge(last, category);
    if (k != -1) indices.push_back(static_cast<int16_t>(k));
  }
  // The test compares i before decrementing it, so the unsigned counter stops at first_state
  // without wrapping, even when that is 0.
  for (size_t i = prefix->states.size(); i-- > prefix->first_state;) {
    const DecodingState* state = prefix->states[i];
    const size_t end = static_cast<size_t>(state->end_vertex);
    const size_t offset = state->token_path_offset();
    const size_t length = state->token_path_length();
    // A state's own run must lie inside its row.
    if (end >= pool_->size() || offset + length > (*pool_)[end].size()) return false;
    const std::vector<int16_t>& row = (*pool_)[end];
    indices.insert(indices.end(), row.begin() + offset, row.begin() + offset + length);
  }
  const int offset = StoreTokenPath(indices, last, pool_);
  // The prefix is changed only on success, so after a failure the offset is still -1 and the
  // caller can mark it.
  if (offset < 0) return false;
  prefix->token_path_offset = offset;
  prefix->token_path_length = static_cast<int32_t>(indices.size());
  return true;
}

void AutoCompletionStateDecoder::GetEarliestUpdatedVertex(int from, int* out) {
  *out = StateDecoder::kNoVertex;
  if (max_completions_ == 0 || max_prefixes_ <= 0 || completion_model_ == nullptr) return;
  const int vertex_count = token_lattice_->GetVertexCount();
  const int last = vertex_count - 1;
  // `from` serves only as a bound here. The vertex counts differ when no state reaches the last
  // token vertex, and then there is nothing to build on.
  if (last < from || state_lattice_->GetVertexCount() != vertex_count) return;
  const std::pair<int, int> range = ComputePrefixRange();
  if (range.first == range.second) return;
  // A fresh iterator for each run that looks words up, so it sees the model as it is now.
  word_iterator_.reset(completion_model_->CreateWordIterator(true));
  if (word_iterator_ == nullptr) return;

  std::vector<std::unique_ptr<Prefix>> prefixes;
  CollectConfidentPrefix(&prefixes);
  // A confident reading alone fills a limit of 1, and the Viterbi paths are then not read at all.
  if (static_cast<int64_t>(prefixes.size()) < max_prefixes_) {
    CollectViterbiPrefixes(range.first, range.second, &prefixes);
  }
  std::vector<CompletionCandidate> candidates;
  LookupCompletions(prefixes, &candidates);

  // Best total first; equal totals in word order. Only the kept ones are put in order.
  std::vector<CompletionCandidate*> chosen;
  // These pointers lead into `candidates`, which must not grow or be reordered from here on.
  chosen.reserve(candidates.size());
  for (CompletionCandidate& c : candidates) chosen.push_back(&c);
  auto better = [](const CompletionCandidate* a, const CompletionCandidate* b) {
    return a->total_score > b->total_score ||
           (a->total_score == b->total_score && a->word < b->word);
  };
  if (max_completions_ >= 0 && static_cast<size_t>(max_completions_) < chosen.size()) {
    const auto kept = chosen.begin() + max_completions_;
    std::partial_sort(chosen.begin(), kept, chosen.end(), better);
    chosen.erase(kept, chosen.end());
  } else {
    std::sort(chosen.begin(), chosen.end(), better);
  }

  // Every token path first: a Viterbi prefix points at states of the lattice, and adding a
  // state to the last vertex may move that vertex's states.
  for (CompletionCandidate* c : chosen) {
    Prefix* prefix = c->prefix;
    // Words of one reading share its path, so it is stored once: afterwards the offset is 0 or
    // more, or -2. A confident reading comes with its offset and is passed over.
    if (prefix->token_path_offset == -1) {
      ViterbiPrefix* viterbi_prefix = dynamic_cast<ViterbiPrefix*>(prefix);
      // A path that cannot be stored makes no states; -2 marks it tried.
      if (viterbi_prefix == nullptr || !RegisterTokenPath(viterbi_prefix)) {
        prefix->token_path_offset = -2;
      }
    }
  }
  for (CompletionCandidate* c : chosen) {
    const Prefix* prefix = c->prefix;
    // The place of a skipped word is not filled by the next best. With no words at all the loop
    // adds nothing, and the run still answers the last vertex.
    if (prefix->token_path_offset < 0) continue;
    DecodingState state;
    state.entry_id = c->entry.entry_id;
    state.provider = this;
    state.flags = EntryStateFlags(c->entry);
    state.word_id = static_cast<int32_t>(c->entry.value_word);
    state.aux_value = static_cast<int32_t>(c->entry.value_word2);
    state.set_token_path(static_cast<uint32_t>(prefix->token_path_offset),
                         static_cast<uint32_t>(prefix->token_path_length));
    state.start_vertex = static_cast<int16_t>(prefix->start_vertex);
    state.end_vertex = static_cast<int16_t>(last);
    state.path_score = c->score;
    state.entry_score = c->entry.score;
    const float from_start =
        state_from_start_ != nullptr ? state_from_start_->GetBestScore(prefix->start_vertex) : 0.0f;
    // path_score holds the best reading's score, while this total is built on the first reading's.
    // The recorders below get the candidate's total plus the bonus, without from_start.
    state.total_score = from_start + c->total_score;
    state.extra_score = 0.0f;
    state_lattice_->AddEdge(state);
    RecordStateEdge(state, c->total_score + recorder_bonus_, state_from_start_, state_to_end_);
  }
  *out = last;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
