// Test library: exports an engine-creating function under the name an outside engine library
// would use, and counts its calls. The decoder builds its engines itself and must never call it.

#include <cstdint>

extern "C" {

__attribute__((visibility("default"))) int32_t vantrel_engine_probe_calls = 0;

__attribute__((visibility("default"))) void* CreateVantrelHmmEngine(const char*, int32_t,
                                                                    const char*, int32_t,
                                                                    const char*, int32_t) {
  ++vantrel_engine_probe_calls;
  return nullptr;
}

}  // extern "C"
