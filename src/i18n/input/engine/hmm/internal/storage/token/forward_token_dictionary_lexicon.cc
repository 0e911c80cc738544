// The gesture decoder's walk over a forward token dictionary: one lexicon node per byte of a
// trie key (TrieLexiconWalker), labelled by code point.

#include <memory>
#include <string>
#include <vector>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/storage/token/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/unicode_block_encoding.h"
#include "i18n/input/engine/hmm/internal/storage/trie/lexicon_interface.h"
#include "i18n/input/engine/hmm/internal/storage/trie/trie_lexicon_walker.h"

namespace i18n_input {
namespace engine {
namespace hmm {

using keyboard::decoder::LexiconNode;

class ForwardTokenDictionary::TraversableLexiconImpl : public keyboard::decoder::LexiconInterface {
 public:
  // The dictionary must outlive the lexicon. `encoding`, owned, decodes the labels and texts of
  // an encoded trie (null: they are raw bytes).
  TraversableLexiconImpl(const ForwardTokenDictionary* dict, UnicodeBlockEncoding* encoding)
      : dict_(dict),
        encoding_(encoding),
        walker_(dict->tables_.trie.get(), encoding == nullptr ? 0 : encoding->block_offset()) {}

  LexiconNode Root() override { return walker_.Root(); }

  std::string NodeText(const LexiconNode& node) override {
    std::string key;
    if (!walker_.NodeBytes(node, &key)) return std::string();
    if (encoding_ == nullptr) return key;
    std::string text;
    encoding_->Decode(key.data(), static_cast<int>(key.size()), &text);
    return text;
  }

  void Children(const LexiconNode& node, std::vector<LexiconNode>* children) override {
    walker_.Children(node, children);
  }

  bool WordScore(const LexiconNode& node, float* score) override {
    uint32_t key_id = 0;
    if (!walker_.KeyId(node, &key_id)) return false;
    uint32_t begin = 0;
    uint32_t end = 0;
    dict_->CandidateRange(key_id, &begin, &end);
    if (begin >= end) return false;
    // The word is the key's first candidate; bit 21 of its id marks a token that is no word.
    if ((dict_->vector(kTokenIds).Get(begin) & 0x200000) != 0) return false;
    if (score != nullptr) *score = dict_->CandidateScore(begin);
    return true;
  }

  bool PrefixScore(const LexiconNode& node, float* score) override {
    const MemoryChunk& scores = dict_->tables_.prefix_scores;
    const uint32_t id = TrieLexiconWalker::TrieNode(node);
    // A node past the array has no prefix score.
    const bool known = id < scores.size();
    if (score != nullptr) {
      *score = known ? dict_->LevelScore(static_cast<uint8_t>(scores.data()[id])) : 0.0f;
    }
    return known;
  }

  bool IsWord(const LexiconNode& node) override { return WordScore(node, nullptr); }
  bool HasPrefixScores() override { return dict_->tables_.prefix_scores.size() != 0; }
  bool IsCodepointLabeled() override { return true; }

 private:
  const ForwardTokenDictionary* dict_;
  std::unique_ptr<UnicodeBlockEncoding> encoding_;
  TrieLexiconWalker walker_;
};

keyboard::decoder::LexiconInterface* ForwardTokenDictionary::CreateTraversableLexicon() const {
  uint32_t root = 0;
  if (!loaded_ || !tables_.trie->GetRootNodeId(&root)) return nullptr;
  std::unique_ptr<UnicodeBlockEncoding> encoding;
  if (Encoded()) {
    encoding.reset(new UnicodeBlockEncoding(false));
    if (!encoding->SetLanguage(GetLanguageId())) {
      encoding.reset();
      LOG(ERROR) << "Failed to initialize UnicodeBlockEncoding for language: " << GetLanguageId();
    }
  }
  return new TraversableLexiconImpl(this, encoding.release());
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
