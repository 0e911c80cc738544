// ViterbiDecoder: the N-best search over values that cover vertex ranges of the input. Values are
// fed vertex by vertex with AddPath; each joins every kept path that ends where it starts, scored
// by a delegate; Decode finalises the columns, GetBestPaths reads the best paths at a vertex.
//
// A decoder without state (never initialised, or initialised with no paths per group) does
// nothing: HasPaths answers false and GetBestPaths gives no path. Values are borrowed: they must
// stay in place until the paths through them are truncated.

#ifndef I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_DECODER_H_
#define I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_DECODER_H_

#include <memory>
#include <vector>

#include "i18n/input/engine/lib/viterbi/viterbi_decoder_delegate.h"
#include "i18n/input/engine/lib/viterbi/viterbi_decoder_impl.h"

namespace i18n_input {
namespace engine {
namespace hmm {

template <typename T>
class ViterbiDecoder {
 public:
  using Options = ViterbiDecoderOptions;
  using Path = ViterbiPath<T>;

  ViterbiDecoder() {}
  ViterbiDecoder(const ViterbiDecoder&) = delete;
  ViterbiDecoder& operator=(const ViterbiDecoder&) = delete;
  virtual ~ViterbiDecoder() {}

  // Replaces any previous state. The delegate is borrowed and must outlive the state.
  virtual void Initialize(const Options& options, ViterbiDecoderDelegate<T>* delegate) {
    impl_.reset();
    if (options.paths_per_group <= 0 || delegate == nullptr) return;
    impl_.reset(new ViterbiDecoderImpl<T>(options, delegate));
  }
  // Re-reads the delegate's history length and key mode (after its language model changed).
  virtual void Refresh() {
    if (impl_) impl_->Refresh();
  }
  // Forgets the paths of vertices from v on.
  virtual void Truncate(int v) {
    if (impl_) impl_->Truncate(v);
  }
  // Extends every kept path ending at `start` by `value`, which ends at `end`.
  virtual void AddPath(int start, int end, const T* value) {
    if (impl_) impl_->AddPath(start, end, value);
  }
  // Finalises every column up to v.
  virtual void Decode(int v) {
    if (impl_) impl_->Decode(v);
  }
  // The best paths ending at v, best first; nothing for a column that is not finalised.
  virtual void GetBestPaths(int v, std::vector<Path>* paths) {
    if (impl_) {
      impl_->GetBestPaths(v, paths);
    } else {
      paths->clear();
    }
  }
  // Whether a path reached v.
  virtual bool HasPaths(int v) const { return impl_ != nullptr && impl_->HasPaths(v); }

  // The state, for tests and benchmarks; null without one.
  const ViterbiDecoderImpl<T>* impl() const { return impl_.get(); }

 private:
  std::unique_ptr<ViterbiDecoderImpl<T>> impl_;
};

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_LIB_VITERBI_VITERBI_DECODER_H_
