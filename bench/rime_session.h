// librime as a benchmark peer: one session of the pinyin_simp schema over the shared data's
// prebuilt tables, with its own user directory in a scratch folder. Header-only; the benchmarks
// that include it link librime (PkgConfig::RIME).

#ifndef BENCH_RIME_SESSION_H_
#define BENCH_RIME_SESSION_H_

#include <rime_api.h>

#include <string>

#include "i18n/input/engine/storage/storage_testing.h"

namespace bench_rime {

struct Rime {
  Rime() {
    if (user_dir.path().empty()) return;
    api = rime_get_api();
    RIME_STRUCT(RimeTraits, traits);
    traits.shared_data_dir = "/usr/share/rime-data";
    traits.user_data_dir = user_dir.path().c_str();
    traits.app_name = "rime.hmm_bench";
    traits.min_log_level = 2;
    traits.log_dir = user_dir.path().c_str();
    api->setup(&traits);
    api->initialize(&traits);
    session = api->create_session();
    if (session == 0 || !api->select_schema(session, "pinyin_simp")) {
      session = 0;
      return;
    }
    // One typed string shows whether the schema's tables load.
    for (char c : std::string("nihao")) api->process_key(session, c, 0);
    RIME_STRUCT(RimeContext, context);
    ok = api->get_context(session, &context) && context.menu.num_candidates > 0;
    api->free_context(&context);
    api->clear_composition(session);
  }
  i18n_input::engine::storage_testing::ScopedTempDir user_dir;
  RimeApi* api = nullptr;
  RimeSessionId session = 0;
  bool ok = false;
};

}  // namespace bench_rime

#endif  // BENCH_RIME_SESSION_H_
