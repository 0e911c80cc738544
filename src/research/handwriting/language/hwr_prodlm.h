// Character n-gram language model of the handwriting decoder: an HwrTrie mapped read-only from
// a file or from a range of one, with the RecognizerSpec's "lm1" and "lm1_end" weights. Start,
// LabelCost and EndCost only read the model: several threads call them at once, each with its
// own history.

#ifndef RESEARCH_HANDWRITING_LANGUAGE_HWR_PRODLM_H_
#define RESEARCH_HANDWRITING_LANGUAGE_HWR_PRODLM_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "research/handwriting/language/trie.h"
#include "research/handwriting/proto/recognizer_spec.pb.h"

namespace research_handwriting {

class HwrProdLM {
 public:
  static constexpr char kStartSymbol[] = "<S>";
  static constexpr char kEndSymbol[] = "</S>";

  HwrProdLM() = default;
  ~HwrProdLM();
  HwrProdLM(const HwrProdLM&) = delete;
  HwrProdLM& operator=(const HwrProdLM&) = delete;

  // Copies the RecognizerSpec, takes the weights and opens its language-model path ("BUNDLED":
  // the model comes later through MapLM).
  bool Init(const RecognizerSpec& spec);
  bool Open(const std::string& path);
  // Maps `length` bytes of `fd` from `offset` and reads the model there. False (with one ERROR
  // or INFO line, and no model) when the range is not inside the file, the mapping fails or the
  // model does not read. Once a model is mapped, a further call is refused (false, one ERROR
  // line) and the first model stays.
  bool MapLM(int fd, int64_t offset, int64_t length);

  // With no model these cost 0 and leave the history unchanged.
  void Start(std::deque<std::string>* history) const;
  void LabelCost(const std::string& label, std::deque<std::string>* history, float* cost) const;
  float EndCost(std::deque<std::string>* history) const;

  bool has_model() const { return trie_ != nullptr; }
  float lm1_weight() const { return lm1_weight_; }
  float lm1_end_weight() const { return lm1_end_weight_; }

 private:
  RecognizerSpec spec_;
  std::unique_ptr<HwrTrie> trie_;
  float lm1_weight_ = 1.0f;
  float lm1_end_weight_ = 1.0f;
  void* mapped_region_ = nullptr;
  size_t mapped_length_ = 0;  // the model plus the bytes before it on its first page
};

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_LANGUAGE_HWR_PRODLM_H_
