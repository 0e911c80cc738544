// A (start, end) pair of lattice vertices, as the decoders and recorders take it.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_VERTEX_RANGE_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_VERTEX_RANGE_H_

#include <cstdint>
#include <utility>

namespace i18n_input {
namespace engine {
namespace hmm {

// first: the start vertex; second: the end vertex.
using VertexRange = std::pair<int32_t, int32_t>;

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_DECODER_VERTEX_RANGE_H_
