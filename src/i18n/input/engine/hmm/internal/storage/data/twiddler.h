// Twiddler: the data object of data type 10. No class of the engine implements it; the data
// manager creates one through its registry under the alias "rail" and loads it from a file.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_TWIDDLER_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_TWIDDLER_H_

#include <string>

namespace i18n_input {
namespace engine {
namespace hmm {

class CandidateList;

class Twiddler {
 public:
  virtual ~Twiddler() {}
  virtual bool LoadFromFile(const std::string& path) = 0;
  // Called during a fill with the joined confident input texts of the top candidate's tokens and
  // the list, whose candidates it may change.
  virtual void Adjust(const std::string& text, CandidateList* list) = 0;
};

// The registry alias the data manager creates twiddlers by.
constexpr char kTwiddlerAlias[] = "rail";

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_TWIDDLER_H_
