// Takes arbitrary bytes as a dictionary setting and as a generation model setting, then walks
// the merged token, word and breadth-first views of the dictionaries the setting names.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/data/data_manager_testing.h"
#include "i18n/input/engine/hmm/internal/storage/data/generation_model.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_testing.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary_builder.h"

namespace {

namespace hmm = i18n_input::engine::hmm;

hmm::DictionaryInterface* Build(bool header_flag) {
  // The first row's value data needs its explicit length, because a plain literal would stop at
  // the first zero byte. DecodeValueBytes reads these 8 bytes as score code 2, word 1, flag byte 1
  // and second word 0.
  const std::vector<hmm::dictionary_testing::Row> rows = {
      {"a", "x", "\x05", std::string("\x02\x01\x00\x00\x01\x00\x00\x00", 8)},
      {"ab", "y", "\x10", "\x03"},
      {"b", "x", "\x20", ""},
  };
  std::vector<hmm::DictionaryBuilderInterface::Entry> entries =
      hmm::dictionary_testing::EntriesOf(rows);
  hmm::DictionaryBuilderOptions options;
  // Find compares header flags, so "x" from a flagged dictionary and "x" from an unflagged one
  // stay separate records.
  options.header_flag = header_flag ? 1 : 0;
  options.with_value_fingerprints = header_flag ? 1 : 0;
  return hmm::StaticDictionaryBuilder().Build(options, &entries);
}

void Walk(hmm::GenerationModel* model) {
  // The walk's score bound over every key, under the fuzzed weights.
  model->GetKeyScoreBound();
  hmm::GenerationEntry entry;
  std::string value;
  std::vector<uint32_t> ids;
  hmm::GenerationTokenIteratorPtr tokens(model->CreateTokenIterator(0));
  // There is no Pop between the keys: once "a" is pushed, "b" extends it and reaches "ab". Only
  // when "a" fails does "b" start from the root.
  for (const char* key : {"a", "b"}) {
    if (!tokens->Push(-1, key, 1)) continue;
    for (; !tokens->IsEnd(); tokens->Next()) {
      tokens->GetEntry(&entry);
      tokens->GetValueString(&value);
      tokens->GetKeyTokenIds(&ids);
    }
  }
  for (bool merged : {false, true}) {
    hmm::GenerationWordIteratorPtr words(model->CreateWordIterator(merged));
    if (words->Push("x", 1)) {
      for (; !words->IsEnd(); words->Next()) words->GetEntry(&entry);
    }
  }
  hmm::BFSIteratorOptions options;
  options.type = 1;
  hmm::GenerationBFSIteratorPtr bfs(model->CreateBFSKeyIterator(options));
  hmm::BFSColumnInput input;
  input.target_column = 1;
  input.text = "a";
  input.text_length = 1;
  input.start_from_root = true;
  // Columns are added before selection, since adding one at or before the selected column ends the
  // iteration.
  bfs->AddColumn(-1, input);
  bfs->SelectColumn(1);
  std::vector<hmm::GenerationModelInterface::BFSIterator::PathElement> path;
  for (; !bfs->IsEnd(); bfs->Next()) {
    bfs->GetEntry(&entry);
    // The low 8 bits of a state id pick the source and the rest is that source's own state: 769 is
    // state 3 of source 1.
    bfs->GetStatePath(entry.state_id, &path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static hmm_data_testing::HolderDataManager* dictionaries = [] {
    auto* manager = new hmm_data_testing::HolderDataManager;
    manager->Put("a", Build(true));
    manager->Put("b", Build(false));
    return manager;
  }();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Declared before the model, so it is destroyed after it, as the borrowed pointer requires.
  hmm::SettingManager settings;
  hmm::GenerationModel model(dictionaries, &settings, "s", "u", 22);
  model.OnSettingChanged(22, bytes);
  model.OnSettingChanged(hmm::kGenerationModelSettingType, bytes);
  // Runs after the sources are rebuilt, so that the walk mixes scores with weights that match
  // them.
  model.UpdateUserDictionaryWeights();
  Walk(&model);
  return 0;
}
