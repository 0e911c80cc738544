// Choosing among the token edges found for one vertex: the filter interface, the tokenize
// advisor interface, and the least-initial forms of both, which keep the edges that reach their
// vertex over the fewest initials (input units of tokens whose matched id carries
// kInitialTokenBit).

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_LEAST_INITIAL_FILTER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_LEAST_INITIAL_FILTER_H_

#include <cstdint>
#include <vector>

#include "i18n/input/engine/hmm/internal/decoder/token_edge.h"

namespace i18n_input {
namespace engine {
namespace hmm {

class TokenEdgeFilter {
 public:
  virtual ~TokenEdgeFilter() {}
  // Fills `keep` with one entry per edge (all ending at one vertex), true for the edges to keep.
  virtual void Filter(const std::vector<TokenEdge>& edges, std::vector<bool>* keep) = 0;
  // Forgets what was learned at `vertex` and after it.
  virtual void Truncate(int vertex) = 0;
};

// Judges a token (matched id, start, end, number of input edges) against what is recorded for
// its end vertex.
class TokenizeAdvisor {
 public:
  virtual ~TokenizeAdvisor() {}
  // > 0 when the token improves on the record of its end vertex, 0 when it equals it, < 0 when
  // it is worse.
  virtual int Evaluate(uint32_t matched_id, int start, int end, int input_count) = 0;
  virtual bool Record(uint32_t matched_id, int start, int end, int input_count) = 0;
  virtual void Truncate(int vertex) = 0;
};

// Keeps the least number of initials with which each vertex has been reached; vertex 0 is
// reached with none.
class LeastInitialTokenizeAdvisor : public TokenizeAdvisor {
 public:
  static constexpr int32_t kNotRecorded = 0x7fff;

  LeastInitialTokenizeAdvisor() : least_initials_(1, 0) {}

  int Evaluate(uint32_t matched_id, int start, int end, int input_count) override;
  bool Record(uint32_t matched_id, int start, int end, int input_count) override;
  void Truncate(int vertex) override;
  // The recorded least count of the vertex; for a vertex without one, vertex + 1, the most a
  // path to it can have.
  int InitialCount(int vertex) const;

 private:
  int Cost(uint32_t matched_id, int start, int input_count) const;

  std::vector<int32_t> least_initials_;
};

class LeastInitialFilter : public TokenEdgeFilter {
 public:
  // Edges whose token is of another language than `language` are always kept.
  explicit LeastInitialFilter(int32_t language) : language_(language) {}

  void Filter(const std::vector<TokenEdge>& edges, std::vector<bool>* keep) override;
  void Truncate(int vertex) override;

  int32_t language() const { return language_; }
  const LeastInitialTokenizeAdvisor& confident_advisor() const { return confident_advisor_; }
  const LeastInitialTokenizeAdvisor& advisor() const { return advisor_; }

 private:
  // Marks 2 on the least-cost candidates of `advisor` (ties included, none when all are worse
  // than its record), recording them; the winners also go to `also` when it is given.
  void Select(const std::vector<TokenEdge>& edges, const std::vector<size_t>& candidates,
              LeastInitialTokenizeAdvisor* advisor, LeastInitialTokenizeAdvisor* also,
              std::vector<int>* marks);

  const int32_t language_;
  // Follows the confident paths.
  LeastInitialTokenizeAdvisor confident_advisor_;
  // Follows every kept path.
  LeastInitialTokenizeAdvisor advisor_;
  // Filter's and Select's working lists, kept between calls for their storage.
  std::vector<int> marks_;
  std::vector<size_t> candidates_;
  std::vector<size_t> winners_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_LEAST_INITIAL_FILTER_H_
