// The cache of edge recognition results: the character recognizer's response for a sub-ink, by
// the sub-ink's 64-bit ink fingerprint. Each entry is one unit and holds a vector of exactly one
// response; the recognizer keeps at most 300, each dropped after 60 s without use.

#ifndef RESEARCH_HANDWRITING_SEGMENTATION_EDGE_RESULT_CACHE_H_
#define RESEARCH_HANDWRITING_SEGMENTATION_EDGE_RESULT_CACHE_H_

#include <cstdint>
#include <functional>
#include <vector>

#include "research/handwriting/proto/service.pb.h"
#include "util/cache/simple_lru_cache.h"

namespace research_handwriting {

// Deletes every response of the vector, then the vector.
struct RecognitionResponseVectorDeleter {
  void operator()(std::vector<RecognitionResponse*>* responses) const {
    for (RecognitionResponse* response : *responses) delete response;
    delete responses;
  }
};

typedef SimpleLRUCacheWithDeleter<
    unsigned long long, std::vector<RecognitionResponse*>, SimpleLRUHash<unsigned long long>,
    std::equal_to<unsigned long long>, RecognitionResponseVectorDeleter>
    EdgeResultCache;

// Process-wide sizes of every recognizer's cache.
constexpr int64_t kEdgeCacheSize = 300;
constexpr double kEdgeCacheMaxIdleSeconds = 60.0;

}  // namespace research_handwriting

#endif  // RESEARCH_HANDWRITING_SEGMENTATION_EDGE_RESULT_CACHE_H_
