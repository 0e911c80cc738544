// The engine data kit that scripts/demo writes (build/demo-data, or HMM_KIT_DIR), enrolled into a
// factory for the benchmarks that type over it.

#ifndef BENCH_DEMO_KIT_H_
#define BENCH_DEMO_KIT_H_

#include <stdlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/engine/hmm_engine_factory.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/engine_data_kit.h"

namespace bench_kit {

inline std::string KitDir() {
  const char* dir = getenv("HMM_KIT_DIR");
  return dir != nullptr && *dir != '\0' ? dir : std::string(HMM_SOURCE_DIR) + "/build/demo-data";
}

// Enrolls the kit's data scheme and the setting schemes of `setting_ids` for the default user.
// Returns "" or why the kit could not be enrolled.
inline std::string EnrollKit(i18n_input::engine::hmm::HmmEngineFactory* factory,
                             const std::vector<std::string>& setting_ids) {
  namespace hmm = i18n_input::engine::hmm;
  using i18n_input::engine::storage_testing::ReadFileOrDie;
  const std::string dir = KitDir();
  if (!std::ifstream(dir + "/data_scheme.pb")) {
    return "no kit in " + dir + " (run scripts/demo, or set HMM_KIT_DIR)";
  }
  if (!factory->GetDataManager()->EnrollDataScheme(ReadFileOrDie(dir + "/data_scheme.pb"))) {
    return "the kit's schemes were refused";
  }
  for (const std::string& id : setting_ids) {
    if (!factory->GetSettingManager()->SetSettingScheme(
            id, hmm::kDefaultUserId,
            ReadFileOrDie(dir + "/" + hmm::data_kit::SettingSchemeFileName(id)))) {
      return "the kit's schemes were refused";
    }
  }
  return "";
}

}  // namespace bench_kit

#endif  // BENCH_DEMO_KIT_H_
