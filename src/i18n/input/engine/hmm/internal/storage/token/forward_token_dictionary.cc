/*
 * Answers token queries from a trie whose keys lead to ranges of candidates, with parallel vectors
 * holding each candidate's token id, source length and score level. Load parses and validates all
 * tables before it installs them, then looks up the special token. The depth-first and
 * breadth-first iterators turn pushed pieces or columns into trie walks, gather candidates through
 * AddCandidates, cut them to a limit and turn the current one into a token. Targets skip the trie
 * and get an id made from their code point. Iterators keep a plain pointer to the dictionary,
 * which must outlive them.
 */
#include "i18n/input/engine/hmm/internal/storage/token/forward_token_dictionary.h"

#include <algorithm>
#include <utility>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dict_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token/trie_token_tables.h"
#include "i18n/input/engine/hmm/internal/storage/token/unicode_block_encoding.h"
#include "i18n/input/engine/hmm/internal/storage/trie/load_padded_object.h"
#include "i18n/input/engine/hmm/internal/storage/trie/text_helpers.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/coding.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "strings/varint.h"
#include "util/utf8/rune.h"

namespace i18n_input {
namespace engine {
namespace hmm {

namespace {

constexpr float kCompleteMatchScore = -0.10536052f;  // ln 0.9
constexpr float kPartialMatchScore = -2.3025851f;    // ln 0.1
// A cursor at the limit can't point into a finished list, whose last possible index is one lower,
// so the value serves as the end mark.
constexpr uint16_t kEndCursor = ForwardTokenDictionary::kCandidateLimit;
constexpr uint32_t kMaxCandidates = 0x10000;  // candidate indexes are 16-bit

// The metadata fields the schema numbers only, by what they do.
// A breadth-first column whose text is the wildcard goes in once per expansion instead.
const std::string& Wildcard(const proto::ForwardTokenDictionaryMetaData& m) { return m.string_2(); }
const google::protobuf::RepeatedPtrField<std::string>& WildcardExpansions(
    const proto::ForwardTokenDictionaryMetaData& m) {
  return m.strings_3();
}
// Iterators take a target push (and a target column) as a source push.
bool TargetsAsSources(const proto::ForwardTokenDictionaryMetaData& m) { return m.flag_8(); }

// ASCII A-Z folded to a-z.
void Lowercase(const char* text, int length, std::string* out) {
  out->assign(text, static_cast<size_t>(length));
  for (char& c : *out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

bool HasCapital(const char* text, int length) {
  for (int i = 0; i < length; ++i) {
    if (text[i] >= 'A' && text[i] <= 'Z') return true;
  }
  return false;
}

// The only code point of a one-character UTF-8 text.
bool SingleCodePoint(const std::string& text, int32_t* code_point) {
  int used = 0;
  return !text.empty() &&
         Utf8DecodeRuneChecked(text.data(), static_cast<int>(text.size()), code_point, &used) &&
         static_cast<size_t>(used) == text.size();
}

// A null pointer is accepted together with length 0 only; a negative length is refused before it
// could become a huge size_t.
bool ValidPiece(const char* text, int length) {
  return length >= 0 && (text != nullptr || length == 0);
}

}  // namespace

// ---- The candidate list both iterators walk.

template <typename TrieIterator>
class ForwardTokenDictionary::IteratorBase {
 protected:
  // Takes over the trie iterator, which is given back through ReleaseDeleter, but merely borrows
  // the dictionary.
  IteratorBase(const ForwardTokenDictionary* dict, TrieIterator* trie_iterator)
      : trie_iterator_(trie_iterator),
        dict_(dict),
        case_sensitive_(dict->metadata().case_sensitive()),
        target_as_source_(TargetsAsSources(dict->metadata())) {
    candidates_.reserve(kCandidateLimit);
  }

  void EndCandidates() {
    candidates_.clear();
    cursor_ = kEndCursor;
  }
  // The limit is applied before the cursor opens the list. An empty list needs no special case, as
  // a cursor of 0 then already equals the size.
  void FinishCandidates() {
    LimitCandidates(&candidates_);
    cursor_ = 0;
  }
  bool CandidatesAtEnd() const { return cursor_ >= kEndCursor || cursor_ >= candidates_.size(); }
  // Does no bounds check, so callers must test for the end first.
  const Candidate& current() const { return candidates_[cursor_]; }
  bool Matches(int category, int language) const { return dict_->MatchesQuery(category, language); }

  std::unique_ptr<TrieIterator, ReleaseDeleter> trie_iterator_;
  const ForwardTokenDictionary* dict_;
  std::vector<Candidate> candidates_;
  uint16_t cursor_ = kEndCursor;
  bool case_sensitive_;
  bool target_as_source_;
  // Scratch: a lowercased piece.
  std::string folded_;
};

// ---- Depth-first iterator.

class ForwardTokenDictionary::DFSIterator
    : public ForwardTokenDictionary::IteratorBase<TrieInterface::Iterator>,
      public TokenDictionaryIterator {
 public:
  DFSIterator(const ForwardTokenDictionary* dict, TrieInterface::Iterator* trie_iterator)
      : IteratorBase(dict, trie_iterator) {}

  // After a successful Start no further piece is taken until Pop or Reset clears started_. Folding
  // happens here, so the recorded pieces can be compared and walked as they are.
  bool PushSource(int category, int language, const char* text, int length) override {
    if (!Matches(category, language) || started_ || target_mode_) return false;
    if (!ValidPiece(text, length)) return false;
    std::string& piece = NewPiece();
    if (case_sensitive_) {
      piece.assign(text, static_cast<size_t>(length));
    } else {
      Lowercase(text, length, &piece);
    }
    return true;
  }

  // Needs an empty iterator, since a target can't be joined with other pieces. The text is kept
  // without case folding and its length in characters isn't checked here; GetToken fails later if
  // it isn't one character.
  bool PushTarget(int category, int language, const char* text, int length) override {
    if (target_as_source_) return PushSource(category, language, text, length);
    if (!Matches(category, language) || piece_count_ != 0 || !ValidPiece(text, length)) {
      return false;
    }
    NewPiece().assign(text, static_cast<size_t>(length));
    target_mode_ = true;
    target_passed_ = false;
    cursor_ = 0;
    target_language_ = language;
    return true;
  }

  // With no pieces or with a target there is nothing to walk, and the call succeeds. If a trie
  // step fails, the list stays at its end and started_ stays set, so Pop or Reset is needed before
  // the next source push.
  bool Start() override {
    if (piece_count_ == 0 || target_mode_) return true;
    started_ = true;
    EndCandidates();
    // The trie key is the pieces from the last pushed to the first; keep the leading pieces
    // already in the trie iterator and re-walk only the rest.
    const size_t n = piece_count_;
    // Example: the trie holds "b", "c" and the pieces pushed are now "x", "b". The last push, "b",
    // matches the first trie piece, so common is 1; "c" is popped, "x" is pushed and the key
    // becomes "bx".
    size_t common = 0;
    while (common < trie_piece_count_ && common < n &&
           trie_pieces_[common] == pieces_[n - 1 - common]) {
      ++common;
    }
    // The count goes down with each trie pop, so the record still matches the trie iterator if a
    // later pop fails.
    while (trie_piece_count_ > common) {
      if (!trie_iterator_->Pop()) return false;
      --trie_piece_count_;
    }
    if (common == n) {
      // Every piece is in place, but the trie iterator may have moved on: walk the last again.
      if (!trie_iterator_->Pop()) return false;
      --trie_piece_count_;
      --common;
    }
    // The length is in bytes and covers reused pieces too, because AddCandidates compares it with
    // the source length of each candidate.
    uint32_t key_length = 0;
    for (size_t j = 0; j < common; ++j)
      key_length += static_cast<uint32_t>(pieces_[n - 1 - j].size());
    for (size_t j = common; j < n; ++j) {
      const std::string& piece = pieces_[n - 1 - j];
      if (!trie_iterator_->Push(piece.data(), static_cast<int>(piece.size()))) return false;
      if (trie_pieces_.size() <= trie_piece_count_) trie_pieces_.emplace_back();
      // Recorded only after the trie took the piece; a failed push leaves the earlier ones
      // available to the next Start.
      trie_pieces_[trie_piece_count_++] = piece;
      key_length += static_cast<uint32_t>(piece.size());
    }
    // The exact-match iterator stands on the key equal to the whole query, if any.
    for (; !trie_iterator_->IsEnd(); trie_iterator_->Next()) {
      uint32_t key_id = 0;
      if (trie_iterator_->GetKeyId(&key_id))
        dict_->AddCandidates(key_id, key_length, -1, &candidates_);
    }
    FinishCandidates();
    return true;
  }

  // Drops the last pushed piece from the record and leaves the trie iterator alone; the next Start
  // works out the difference. The list and both mode flags are cleared even when there was no
  // piece to remove.
  bool Pop() override {
    EndCandidates();
    started_ = false;
    target_mode_ = false;
    if (piece_count_ == 0) return false;
    --piece_count_;
    return true;
  }

  int GetDepth() const override { return static_cast<int>(piece_count_); }

  // For a target this can fail although IsEnd is false, namely when its text isn't exactly one
  // character.
  bool GetToken(TokenValue* out) const override {
    if (out == nullptr || IsEnd()) return false;
    if (target_mode_) return dict_->TargetToken(pieces_[0], target_language_, out);
    return dict_->CandidateToken(current(), out);
  }

  float GetScore() const override {
    if (IsEnd() || target_mode_) return 0.0f;
    return dict_->CandidateGetScore(current());
  }

  bool IsEnd() const override { return target_mode_ ? target_passed_ : CandidatesAtEnd(); }

  // A target has a single position, so one step ends it. The source cursor stops at kEndCursor and
  // so can't wrap round its 16 bits.
  void Next() override {
    if (target_mode_) {
      target_passed_ = true;
    } else if (cursor_ < kEndCursor) {
      ++cursor_;
    }
  }

  // The pieces recorded for the trie are kept on purpose: if the next query shares its leading
  // pieces with them, Start walks only the rest.
  void Reset() override {
    EndCandidates();
    started_ = false;
    target_mode_ = false;
    piece_count_ = 0;
  }

 private:
  // The next piece slot (strings are kept, so a reused iterator allocates nothing).
  std::string& NewPiece() {
    if (pieces_.size() <= piece_count_) pieces_.emplace_back();
    return pieces_[piece_count_++];
  }

  bool started_ = false;
  bool target_mode_ = false;
  bool target_passed_ = false;
  int target_language_ = kUnknownLanguageId;
  // The pushed pieces in push order: the first piece_count_ entries.
  std::vector<std::string> pieces_;
  size_t piece_count_ = 0;
  // The pieces pushed into the trie iterator, in trie order: the first trie_piece_count_.
  std::vector<std::string> trie_pieces_;
  size_t trie_piece_count_ = 0;
};

// ---- Breadth-first iterator.

class ForwardTokenDictionary::BFSIterator
    : public ForwardTokenDictionary::IteratorBase<TrieInterface::BFSIterator>,
      public TokenDictionaryBFSIterator {
 public:
  BFSIterator(const ForwardTokenDictionary* dict, TrieInterface::BFSIterator* trie_iterator)
      : IteratorBase(dict, trie_iterator) {}

  // A column of another category or language is dropped without a sign to the caller, as is a
  // target whose end column is out of range.
  void AddColumn(const BFSColumnInput& input) override {
    if (!Matches(input.category, input.language)) return;
    if (input.input_type == 2 && !target_as_source_) {
      if (input.target_column < 0 || input.target_column >= kMaxColumns) return;
      // The list is indexed by end column and grows on demand, so columns skipped on the way get
      // empty lists.
      if (targets_.size() <= static_cast<size_t>(input.target_column)) {
        targets_.resize(input.target_column + 1);
      }
      Target target;
      // A missing text is stored as an empty one; the target is still listed, but GetToken will
      // fail on it.
      if (input.text != nullptr && input.text_length > 0) {
        target.text.assign(input.text, static_cast<size_t>(input.text_length));
      }
      target.start = input.source_column;
      target.end = input.target_column;
      target.tag = input.tag;
      target.score = input.score;
      target.language = input.language;
      targets_[input.target_column].push_back(std::move(target));
      return;
    }
    // A null text or a negative length counts as empty, so the comparisons below never read
    // through a null pointer.
    const int length = input.text == nullptr || input.text_length < 0 ? 0 : input.text_length;
    const std::string& wildcard = Wildcard(dict_->metadata());
    if (static_cast<size_t>(length) == wildcard.size() &&
        std::equal(wildcard.begin(), wildcard.end(), input.text == nullptr ? "" : input.text)) {
      for (const std::string& expansion : WildcardExpansions(dict_->metadata())) {
        // Each copy keeps the original columns, score and tag and differs only in its text, which
        // points into the dictionary's metadata. Expansions go in as stored, without folding.
        BFSColumnInput copy = input;
        copy.text = expansion.data();
        copy.text_length = static_cast<int32_t>(expansion.size());
        trie_iterator_->AddColumn(copy);
      }
      return;
    }
    // Most useful for text without capitals: the input is passed on as it is and no folded copy is
    // made.
    if (case_sensitive_ || !HasCapital(input.text, length)) {
      trie_iterator_->AddColumn(input);
      return;
    }
    Lowercase(input.text, length, &folded_);
    BFSColumnInput copy = input;
    // The text now points into folded_, which the next folded column overwrites, so it can't be
    // relied on after this call. The length is still right because folding keeps the byte count.
    copy.text = folded_.data();
    trie_iterator_->AddColumn(copy);
  }

  // Runs the trie iterator through the whole column at once and keeps the result here, so later
  // steps move over the stored list and not over the trie.
  void SelectColumn(int column) override {
    EndCandidates();
    trie_iterator_->SelectColumn(column);
    for (; !trie_iterator_->IsEnd(); trie_iterator_->Next()) {
      uint32_t key_id = 0;
      uint32_t state = 0;
      // A state needs a key id, a state id and its key to become a candidate; one that lacks any
      // of them is passed over.
      if (!trie_iterator_->GetKeyId(&key_id) || !trie_iterator_->GetCurrentStateId(&state) ||
          !trie_iterator_->GetKey(&key_)) {
        continue;
      }
      // The key's own size serves as the query length, since states that end in the same column
      // can stand on keys of different lengths.
      dict_->AddCandidates(key_id, static_cast<uint32_t>(key_.size()), static_cast<int32_t>(state),
                           &candidates_);
    }
    FinishCandidates();
    selected_ = column;
    target_cursor_ = 0;
  }

  // Removes the given column and those after it. With column 3 selected, a cut at 3 ends the walk,
  // while a cut at 4 leaves the stored candidates and cursors as they are.
  int TruncateColumns(int column) override {
    trie_iterator_->TruncateColumns(column);
    if (selected_ >= 0 && selected_ >= column) {
      selected_ = -1;
      target_cursor_ = kNoTarget;
      EndCandidates();
    }
    const size_t keep = column < 0 ? 0 : static_cast<size_t>(column);
    if (targets_.size() > keep) targets_.resize(keep);
    return 0;
  }

  bool GetCurrentStateId(StateId* out) const override {
    if (out == nullptr || IsEnd()) return false;
    if (OnTarget()) {
      // Packs the target's index above its column: index 1 in column 5 gives 0x10005. FindTarget
      // takes it apart again.
      out->first = static_cast<int32_t>((target_cursor_ << 16) | static_cast<uint32_t>(selected_));
      out->second = 1;
    } else {
      out->first = current().state;
      out->second = 0;
    }
    return true;
  }

  // A target is one input long, so its path is a single step, whereas a trie state may have been
  // built from several.
  bool GetStatePath(StateId state, std::vector<std::pair<int32_t, int32_t>>* path) const override {
    if (path == nullptr) return false;
    if (state.second == 0)
      return trie_iterator_->GetStatePath(static_cast<uint32_t>(state.first), path);
    const Target* target = FindTarget(state);
    if (target == nullptr) return false;
    path->assign(1, std::make_pair(target->end, target->tag));
    return true;
  }

  bool GetStateBackPointer(StateId state, StateId* out) const override {
    if (out == nullptr) return false;
    if (state.second == 0) {
      int32_t start = 0;
      int32_t column = 0;
      if (!trie_iterator_->GetStateBackPointer(static_cast<uint32_t>(state.first), &start,
                                               &column)) {
        return false;
      }
      // The start column goes first and the other column second, the same layout as for a target
      // below.
      out->first = start;
      out->second = column;
      return true;
    }
    const Target* target = FindTarget(state);
    if (target == nullptr) return false;
    out->first = target->start;
    out->second = target->end;
    return true;
  }

  // For a target this returns the score given with its column, unlike GetScore, which returns 0
  // for a target.
  bool GetStateScore(StateId state, float* out) const override {
    if (out == nullptr) return false;
    if (state.second == 0) {
      return trie_iterator_->GetStateScore(static_cast<uint32_t>(state.first), out);
    }
    const Target* target = FindTarget(state);
    if (target == nullptr) return false;
    *out = target->score;
    return true;
  }

  bool GetToken(TokenValue* out) const override {
    if (out == nullptr || IsEnd()) return false;
    if (OnTarget()) {
      const Target& target = SelectedTargets()[target_cursor_];
      return dict_->TargetToken(target.text, target.language, out);
    }
    return dict_->CandidateToken(current(), out);
  }

  // The value depends on whether the current candidate is complete; the score along the path comes
  // from GetStateScore.
  float GetScore() const override {
    if (IsEnd() || OnTarget()) return 0.0f;
    return dict_->CandidateGetScore(current());
  }

  // The candidate cursor doesn't move until the targets are used up, so no candidate is skipped
  // when the walk passes from one list to the other.
  void Next() override {
    if (OnTarget()) {
      ++target_cursor_;
    } else if (cursor_ < kEndCursor) {
      ++cursor_;
    }
  }

  bool IsEnd() const override { return !OnTarget() && CandidatesAtEnd(); }

  void SetPruner(BFSPrunerInterface* pruner) override { trie_iterator_->SetPruner(pruner); }

 private:
  // Keeps target columns below 0x8000, so they fit in the low 16 bits of a state id.
  static constexpr int32_t kMaxColumns = 32768;
  // Lies past the end of any target list in practice, which makes OnTarget false.
  static constexpr uint32_t kNoTarget = 0x7FFFFFFF;

  // A target input, recorded for its end column.
  struct Target {
    std::string text;
    int32_t start = 0;
    int32_t end = 0;
    int32_t tag = 0;
    float score = 0.0f;
    int32_t language = kUnknownLanguageId;
  };

  // Gives a shared empty list when nothing is selected or the column never received a target, so
  // callers can index and measure it without special cases.
  const std::vector<Target>& SelectedTargets() const {
    static const std::vector<Target> kNone;
    if (selected_ < 0 || static_cast<size_t>(selected_) >= targets_.size()) return kNone;
    return targets_[selected_];
  }
  bool OnTarget() const { return target_cursor_ < SelectedTargets().size(); }

  // The recorded input of a target state id: (index << 16) | column.
  const Target* FindTarget(StateId state) const {
    if (state.second != 1) return nullptr;
    // The unsigned cast turns a negative id into a large index, which the bounds test rejects. The
    // same test covers ids whose column has since been cut off.
    const uint32_t id = static_cast<uint32_t>(state.first);
    const uint32_t column = id & 0xFFFF;
    const uint32_t index = id >> 16;
    if (column >= targets_.size() || index >= targets_[column].size()) return nullptr;
    return &targets_[column][index];
  }

  int32_t selected_ = -1;
  uint32_t target_cursor_ = kNoTarget;
  std::vector<std::vector<Target>> targets_;
  std::string key_;
};

// ---- The dictionary.

ForwardTokenDictionary::ForwardTokenDictionary() {}
ForwardTokenDictionary::~ForwardTokenDictionary() {}

int ForwardTokenDictionary::GetTokenCategory() const {
  return loaded_ ? tables_.metadata.token_category() : kNoTokenCategory;
}

int ForwardTokenDictionary::GetLanguageId() const {
  return loaded_ ? tables_.metadata.language_id() : kUnknownLanguageId;
}

bool ForwardTokenDictionary::MatchesQuery(int category, int language) const {
  return TokenQueryMatches(category, language, GetTokenCategory(), GetLanguageId());
}

// Checks the tables before Load installs them, because later lookups index the vectors without
// bounds checks of their own.
bool ForwardTokenDictionary::Validate(const Tables& tables) {
  auto refuse = [](const std::string& cause) {
    LOG(ERROR) << "ForwardTokenDictionary: " << cause;
    return false;
  };
  const uint32_t candidates = tables.vectors[kTokenIds]->size();
  const uint32_t score_levels = tables.vectors[kScoreLevels]->size();
  // Lengths must match the token ids one for one. Score levels may be left out entirely, but just
  // when the metadata says there are no word scores: 5 ids with 0 levels pass then and fail
  // otherwise.
  if (tables.vectors[kSourceLengths]->size() != candidates ||
      (score_levels != candidates && (tables.metadata.has_word_scores() || score_levels != 0))) {
    return refuse("candidate vectors of unequal length");
  }
  const uint32_t reverse = tables.vectors[kReverseIndexes]->size();
  if (tables.vectors[kReverseKeyIds]->size() != reverse) {
    return refuse("reverse-lookup vectors of unequal length");
  }
  const MarisaTrie& trie = *tables.trie;
  const uint32_t keys = trie.GetKeyCount();
  for (uint32_t i = 0; i < reverse; ++i) {
    if (tables.vectors[kReverseKeyIds]->Get(i) >= keys) {
      return refuse("reverse-lookup key id past the trie's keys");
    }
  }
  // Without stored values the key id itself is the candidate index. There must be a candidate for
  // each key, and the highest id must fit in 16 bits: 0x10000 keys end at 0xFFFF.
  if (trie.value_size() == 0) {
    if (keys > candidates || keys > kMaxCandidates) {
      return refuse("more trie keys than candidates");
    }
    return true;
  }
  if (trie.value_size() != 4) return refuse("trie values are not 4 bytes");
  const char* values = trie.value_table().data();
  for (uint32_t k = 0; k < keys; ++k) {
    const uint32_t value = DecodeFixed32(values + 4 * static_cast<size_t>(k));
    // The low half is the first candidate and the high half is one past the last. 0x00050002 means
    // candidates 2, 3 and 4; equal halves give an empty range, which is allowed.
    const uint32_t begin = value & 0xFFFF;
    const uint32_t end = value >> 16;
    if (begin > end || end > candidates)
      return refuse("candidate range out of order or past the candidates");
  }
  return true;
}

// Returns the number of bytes used, or 0 on failure. Everything is read into a local Tables, so a
// failed load leaves the present contents in place. The blocks must be read in the order in which
// Save writes them.
int ForwardTokenDictionary::Load(const MemoryChunk& chunk) {
  auto refuse = [](const char* cause) {
    LOG(ERROR) << "ForwardTokenDictionary: " << cause;
    return 0;
  };
  Tables tables;
  tables.trie.reset(new MarisaTrie());
  const uint32_t trie_size = tables.trie->Load(chunk);
  if (trie_size == 0) return refuse("unreadable token trie");
  // Worked out in 64 bits so that rounding up can't wrap; a trie of 13 bytes takes 16.
  const uint64_t padded = PaddedSize(trie_size, 8);
  if (padded > chunk.size()) return refuse("token trie padding passes the end");
  uint32_t offset = static_cast<uint32_t>(padded);
  if (!ReadAlignedLengthPrefixedString(chunk.data(), chunk.size(), 8, &offset,
                                       &tables.metadata_bytes) ||
      !tables.metadata.ParseFromString(tables.metadata_bytes)) {
    return refuse("unreadable metadata");
  }
  for (auto& v : tables.vectors) {
    v.reset(new FlatVector<32>());
    if (LoadPaddedObject(chunk, 8, &offset, v.get()) == 0) return refuse("unreadable vector");
  }
  // The encoding block is present for this type alone. For others the pointer stays null, and Save
  // and GetSerializedSize go by that.
  if (tables.metadata.encode_type() == proto::UNICODE_BLOCK) {
    if (!ReadAlignedTypeName(chunk.data(), chunk.size(), 8, &offset, &tables.encoding_name)) {
      return refuse("unreadable token encoding name");
    }
    tables.encoding.reset(ReadTypedTokenEncoding(chunk, tables.encoding_name, 8, &offset));
    if (tables.encoding == nullptr) return refuse("unknown or unreadable token encoding");
  }
  // The padding of the last block must be inside the chunk too.
  if (!ReadAlignedSizedChunk(chunk, 8, &offset, &tables.prefix_scores) || offset > chunk.size()) {
    return refuse("unreadable prefix scores");
  }
  if (!Validate(tables)) return 0;
  tables_ = std::move(tables);
  // Must be set before the special token is looked up, since CreateBFSIterator returns null on a
  // dictionary that isn't loaded.
  loaded_ = true;
  FindSpecialToken();
  return static_cast<int>(offset);
}

// Finds the id of the hidden text by running it as a one-column query on the dictionary itself,
// and takes the first candidate, complete or not. An id of 0 means that there is none, which is
// also the result when iterators are refused.
void ForwardTokenDictionary::FindSpecialToken() {
  // Cleared first, so a reload can't keep the old id and the lookup's own GetToken call treats no
  // token as special.
  special_token_id_ = 0;
  const std::string& text = tables_.metadata.hidden_token_text();
  if (text.empty()) return;
  std::unique_ptr<TokenDictionaryBFSIterator, ReleaseDeleter> iterator(CreateBFSIterator());
  if (iterator == nullptr) return;
  BFSColumnInput input;
  input.source_column = 0;
  input.target_column = 1;
  input.score = 0.0f;
  input.input_type = 1;
  input.text = text.data();
  input.text_length = static_cast<int32_t>(text.size());
  // One piece from the root.
  input.start_from_root = true;
  // The dictionary's own category and language make the column pass the Matches test in AddColumn.
  input.category = GetTokenCategory();
  input.language = GetLanguageId();
  iterator->AddColumn(input);
  iterator->SelectColumn(1);
  TokenValue token;
  if (!iterator->IsEnd() && iterator->GetToken(&token)) special_token_id_ = token.id;
}

// Mirrors Load block by block. Metadata and encoding name are written from the bytes kept at load
// time, so they come out unchanged rather than serialized anew.
bool ForwardTokenDictionary::Save(StoragePersisterInterface* out) const {
  if (!loaded_ || out == nullptr) return false;
  static const char kZeros[8] = {};
  if (!tables_.trie->Save(out)) return false;
  const uint32_t padding = PaddingSize(tables_.trie->GetSerializedSize(), 8);
  // Rounding up to 8 needs at most 7 bytes, so the eight zeros are enough.
  if (padding != 0 && !out->Write(kZeros, padding)) return false;
  if (!WriteAlignedLengthPrefixedString(tables_.metadata_bytes.data(),
                                        static_cast<uint32_t>(tables_.metadata_bytes.size()), 8,
                                        out)) {
    return false;
  }
  for (const auto& v : tables_.vectors) {
    if (!v->Save(8, out)) return false;
  }
  if (tables_.encoding != nullptr) {
    if (!WriteAlignedLengthPrefixedString(tables_.encoding_name.data(),
                                          static_cast<uint32_t>(tables_.encoding_name.size()), 8,
                                          out) ||
        !tables_.encoding->Save(out)) {
      return false;
    }
    const uint32_t encoding_padding = PaddingSize(tables_.encoding->GetSerializedSize(), 8);
    if (encoding_padding != 0 && !out->Write(kZeros, encoding_padding)) return false;
  }
  return WriteAlignedSizedChunk(tables_.prefix_scores, 8, out);
}

// Must follow the layout in Save. A string takes a 4-byte length plus its bytes, rounded up to 8:
// 10 bytes of metadata take 14, hence 16. The prefix scores have 8 bytes in front of their padded
// data.
int ForwardTokenDictionary::GetSerializedSize() const {
  if (!loaded_) return 0;
  uint64_t size = PaddedSize(tables_.trie->GetSerializedSize(), 8) +
                  PaddedSize(4 + tables_.metadata_bytes.size(), 8);
  for (const auto& v : tables_.vectors) size += v->GetSerializedSize();
  if (tables_.encoding != nullptr) {
    size += PaddedSize(4 + tables_.encoding_name.size(), 8) +
            PaddedSize(tables_.encoding->GetSerializedSize(), 8);
  }
  size += 8 + PaddedSize(tables_.prefix_scores.size(), 8);
  return static_cast<int>(size);
}

// True means refused. It stops both kinds of iterator, but string lookup and Tokenize don't ask it
// and still work on an encoded trie.
bool ForwardTokenDictionary::RefuseEncoded() const {
  if (!Encoded()) return false;
  LOG(ERROR) << "Only traverse operation is allowed on token dictionary "
             << "with encoded token trie";
  return true;
}

// The new iterator takes over the trie iterator and belongs to the caller. Null is returned if the
// dictionary isn't loaded, is encoded, or the trie gives no iterator.
TokenDictionaryIterator* ForwardTokenDictionary::CreateIterator() const {
  if (!loaded_ || RefuseEncoded()) return nullptr;
  TrieInterface::Iterator* trie_iterator = tables_.trie->CreateIterator(0);
  if (trie_iterator == nullptr) return nullptr;
  return new DFSIterator(this, trie_iterator);
}

TokenDictionaryBFSIterator* ForwardTokenDictionary::CreateBFSIterator() const {
  if (!loaded_ || RefuseEncoded()) return nullptr;
  TrieInterface::BFSIteratorOptions options;
  options.prefix_min_depth = 1;
  options.match_type = 0;
  TrieInterface::BFSIterator* trie_iterator = tables_.trie->CreateBFSIterator(options);
  if (trie_iterator == nullptr) return nullptr;
  return new BFSIterator(this, trie_iterator);
}

// Gives a half-open range. An unknown key yields an empty one, so the loop in AddCandidates simply
// does nothing.
void ForwardTokenDictionary::CandidateRange(uint32_t key_id, uint32_t* begin, uint32_t* end) const {
  const MarisaTrie& trie = *tables_.trie;
  if (key_id >= trie.GetKeyCount()) {
    *begin = *end = 0;
  } else if (trie.value_size() == 0) {
    *begin = key_id;
    *end = key_id + 1;
  } else {
    const uint32_t value =
        DecodeFixed32(trie.value_table().data() + 4 * static_cast<size_t>(key_id));
    *begin = value & 0xFFFF;
    *end = value >> 16;
  }
}

// The flag is tested before the vector is read, because Validate lets the score levels be empty
// when it is false.
float ForwardTokenDictionary::CandidateScore(uint32_t index) const {
  return tables_.metadata.has_word_scores() ? LevelScore(vector(kScoreLevels).Get(index)) : 0.0f;
}

// A candidate is complete when its source length equals the length of the query: a 3-byte query
// completes a source of length 3, while one of length 5 is partial. The narrowing to 16 bits holds
// because Validate bounds the range.
void ForwardTokenDictionary::AddCandidates(uint32_t key_id, uint32_t key_length, int32_t state,
                                           std::vector<Candidate>* out) const {
  uint32_t begin = 0;
  uint32_t end = 0;
  CandidateRange(key_id, &begin, &end);
  const FlatVector<32>& lengths = vector(kSourceLengths);
  for (uint32_t i = begin; i < end; ++i) {
    Candidate candidate;
    candidate.index = static_cast<uint16_t>(i);
    candidate.key_length = key_length;
    candidate.complete = lengths.Get(i) == key_length;
    // Used for choosing which candidates survive the limit. A partial one with word score -1 ranks
    // at about -3.3, a complete one at 0.
    candidate.ranking = candidate.complete ? 0.0f : CandidateScore(i) + kPartialMatchScore;
    candidate.state = state;
    out->push_back(candidate);
  }
}

// A list within the limit keeps its trie order and isn't sorted. A longer one comes out by falling
// ranking, so callers can't count on one order for both cases.
void ForwardTokenDictionary::LimitCandidates(std::vector<Candidate>* candidates) {
  if (candidates->size() <= static_cast<size_t>(kCandidateLimit)) return;
  // Ties keep the candidates' order.
  std::stable_sort(candidates->begin(), candidates->end(),
                   [](const Candidate& a, const Candidate& b) { return a.ranking > b.ranking; });
  candidates->resize(kCandidateLimit);
}

float ForwardTokenDictionary::CandidateGetScore(const Candidate& candidate) const {
  return candidate.complete ? kCompleteMatchScore : kPartialMatchScore;
}

// The flag marks a partial match. The id, language and flag are already written when FillTokenText
// fails, so on false the token must not be used.
bool ForwardTokenDictionary::CandidateToken(const Candidate& candidate, TokenValue* out) const {
  out->id = vector(kTokenIds).Get(candidate.index);
  out->language = static_cast<int16_t>(tables_.metadata.language_id());
  out->flag = !candidate.complete;
  return FillTokenText(out);
}

// Builds the token from the character alone, with the category of the dictionary but the language
// of the query. The direct bit tells GetTokenString to read the code point back from the id and
// not to search the trie.
bool ForwardTokenDictionary::TargetToken(const std::string& text, int language,
                                         TokenValue* out) const {
  int32_t code_point = 0;
  if (!SingleCodePoint(text, &code_point)) {
    LOG(ERROR) << "Only support target token of 1 character";
    return false;
  }
  // Bit 26 is cleared; a code point never reaches it.
  out->id = ((static_cast<uint32_t>(GetTokenCategory()) << kTokenCategoryShift) |
             kDirectCodePointBit | static_cast<uint32_t>(code_point)) &
            ~(1u << 26);
  out->language = static_cast<int16_t>(language);
  out->flag = false;
  out->text = text;
  return true;
}

// Derives the text from the id according to the encode type. The special token succeeds with an
// empty text, which is how it stays hidden.
bool ForwardTokenDictionary::FillTokenText(TokenValue* token) const {
  if (token == nullptr) return false;
  token->text.clear();
  if (special_token_id_ != 0 && special_token_id_ == token->id) return true;
  switch (tables_.metadata.encode_type()) {
    case proto::CODE_POINT_IN_ID:
      // The key code is written as a varint, seven bits to a byte with the lowest first: code 300
      // becomes the bytes AC 02.
      AppendVarint32(&token->text, TokenKeyCode(token->id));
      return true;
    case proto::CODE_POINT_LOW_BITS:
      token->text = CodepointToUtf8(static_cast<int32_t>(token->id & kTokenIndexMask));
      return true;
    case proto::UNICODE_BLOCK: {
      std::string key;
      // Two steps: the id leads to the token's string in the trie, and the encoding turns that
      // string into the text.
      if (tables_.encoding == nullptr || !GetTokenString(*token, &key)) return false;
      return tables_.encoding->Encode(key.data(), static_cast<int>(key.size()), &token->text);
    }
  }
  LOG(ERROR) << "Unknown Encode type : " << tables_.metadata.encode_type();
  return false;
}

bool ForwardTokenDictionary::FindKeyIdOfIndex(uint32_t index, uint32_t* key_id) const {
  return FindKeyIdOfTokenIndex(vector(kReverseIndexes), vector(kReverseKeyIds), index, key_id);
}

// A direct id is decoded without the trie. Otherwise the low bits are an index that the reverse
// vectors map to a key id, and the trie gives that key's text.
bool ForwardTokenDictionary::GetTokenString(const TokenValue& token, std::string* out) const {
  if (!loaded_) return false;
  if ((token.id & kDirectCodePointBit) != 0) {
    if (out != nullptr) *out = CodepointToUtf8(static_cast<int32_t>(token.id & kTokenIndexMask));
    return true;
  }
  uint32_t key_id = 0;
  return FindKeyIdOfIndex(token.id & kTokenIndexMask, &key_id) && tables_.trie->GetKey(key_id, out);
}

// Goes from encoded text back to token strings, the reverse of FillTokenText. Results are appended
// to both lists and the offset moves past what was read; an offset equal to the key's size is
// valid and leaves nothing to read.
bool ForwardTokenDictionary::Tokenize(int /*category*/, const std::string& key, int* offset,
                                      std::vector<std::string>* strings,
                                      std::vector<int>* languages) const {
  if (offset == nullptr || strings == nullptr || languages == nullptr) return false;
  if (*offset < 0 || static_cast<size_t>(*offset) > key.size()) return false;
  const int language = GetLanguageId();
  std::string text;
  switch (tables_.metadata.encode_type()) {
    case proto::CODE_POINT_IN_ID:
      return TokenizeKeyCodes(*this, key, offset, strings, languages);
    case proto::CODE_POINT_LOW_BITS: {
      // Without tables no character can be looked up, so success is possible only when there is
      // nothing left to read.
      if (!loaded_) return static_cast<size_t>(*offset) == key.size();
      while (static_cast<size_t>(*offset) < key.size()) {
        const char* at = key.data() + *offset;
        const int left = static_cast<int>(key.size()) - *offset;
        const int32_t code_point = FirstCodepoint(at, left);
        const int length = Utf8LengthFromLeadByte(static_cast<unsigned char>(*at));
        uint32_t key_id = 0;
        // Stops at a character that can't be read, is cut short or has no token. A lone C3
        // announces 2 bytes with 1 left and fails. The offset then stays on that character, and
        // strings found before it remain in the lists.
        if (code_point == 0 || length > left ||
            !FindKeyIdOfIndex(static_cast<uint32_t>(code_point) & kTokenIndexMask, &key_id) ||
            !tables_.trie->GetKey(key_id, &text)) {
          return false;
        }
        strings->push_back(text);
        languages->push_back(language);
        *offset += length;
      }
      return true;
    }
    case proto::UNICODE_BLOCK: {
      if (tables_.encoding == nullptr) return false;
      // This type is all or nothing: the old size lets a failed decode take back whatever it
      // appended, and the offset isn't moved.
      const size_t before = strings->size();
      if (!tables_.encoding->DecodeToUnits(key.data() + *offset,
                                           static_cast<int>(key.size()) - *offset, strings)) {
        strings->resize(before);
        return false;
      }
      // Gives each new string the dictionary's language. This pairs them correctly as long as both
      // lists had the same length on entry.
      languages->resize(strings->size(), language);
      *offset = static_cast<int>(key.size());
      return true;
    }
  }
  LOG(ERROR) << "Unknown Encode type : " << tables_.metadata.encode_type();
  return false;
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
