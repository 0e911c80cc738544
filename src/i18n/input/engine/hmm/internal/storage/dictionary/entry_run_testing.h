// Test helpers of the dictionaries' entry runs (ReadEntryRun): gtest checks that a run reads as
// its entries one by one.

#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_ENTRY_RUN_TESTING_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_ENTRY_RUN_TESTING_H_

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/public/dictionary_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace dictionary_testing {

// Every answer of a fields read, as text: two reads agree when their texts do. The value id is
// left out without `value_id` (the single getters do not tell it).
inline std::string FieldsText(const EntryFields& f, bool value_id = true) {
  std::ostringstream out;
  out << "id " << f.has_id;
  if (f.has_id) out << " " << f.id.id << "/" << f.id.flags;
  out << " attribute " << f.has_attribute;
  if (f.has_attribute) out << " " << f.attribute;
  if (value_id) out << " value id " << f.has_value_id;
  if (value_id && f.has_value_id) out << " " << f.value_id;
  out << " payload " << f.has_payload;
  if (f.has_payload)
    out << " [" << std::string(f.payload, f.payload == nullptr ? 0 : f.payload_size) << "]";
  out << " value data " << f.has_value_data;
  if (f.has_value_data) {
    out << " [" << std::string(f.value_data, f.value_data == nullptr ? 0 : f.value_data_size)
        << "]";
  }
  return out.str();
}

// ReadEntryRun of either iterator kind; a breadth-first run's state is checked against the
// per-entry getters of `by_entry` standing on each of its entries by ExpectRunState.
inline size_t ReadRun(DictionaryInterface::Iterator* it, uint32_t wanted, size_t max,
                      EntryFields* out, EntryRunState*) {
  return it->ReadEntryRun(wanted, max, out);
}
inline size_t ReadRun(DictionaryInterface::BFSIterator* it, uint32_t wanted, size_t max,
                      EntryFields* out, EntryRunState* state) {
  return it->ReadEntryRun(wanted, max, out, state);
}
inline void ExpectRunState(const DictionaryInterface::Iterator&, const EntryRunState&) {}
inline void ExpectRunState(const DictionaryInterface::BFSIterator& it, const EntryRunState& state) {
  int32_t id = -1;
  it.GetCurrentStateId(&id);
  EXPECT_EQ(state.state_id, id);
  EXPECT_EQ(state.exact_match, it.IsExactMatch());
}

// Reads from where both iterators stand (the same place) to the end, `by_run` by runs of at most
// `max` entries and `by_entry` entry by entry (GetEntryFields, Next), and expects the same entries
// in the same order with the same fields (those of the single getters too, but for the value
// id), and for a breadth-first run the state of each of its entries. A run keeps to one key and
// leaves its iterator on its last entry; the entries it passed read by id from `dictionary` as the
// iterator read them. Answers the entries read.
template <typename EntryIterator>
int ExpectRunsReadAsEntries(const DictionaryInterface& dictionary, uint32_t wanted, size_t max,
                            EntryIterator* by_entry, EntryIterator* by_run) {
  std::vector<EntryFields> run(max);
  int read = 0;
  while (!by_entry->IsEnd()) {
    EXPECT_FALSE(by_run->IsEnd());
    if (by_run->IsEnd()) return read;
    EntryRunState state;
    const size_t n = ReadRun(by_run, wanted, max, run.data(), &state);
    EXPECT_GE(n, 1u);
    EXPECT_LE(n, max);
    for (size_t k = 0; k < n && !by_entry->IsEnd(); ++k, ++read, by_entry->Next()) {
      SCOPED_TRACE(testing::Message() << "entry " << read << ", " << k << " of a run of " << n);
      EntryFields one, getters;
      by_entry->GetEntryFields(wanted, &one);
      ReadEntryFieldsByGetters(*by_entry, wanted, &getters);
      EXPECT_EQ(FieldsText(run[k]), FieldsText(one));
      EXPECT_EQ(FieldsText(run[k], false), FieldsText(getters, false));
      EXPECT_EQ(run[k].id.id, run[0].id.id);
      ExpectRunState(*by_entry, state);
      if (k + 1 == n) {
        EntryFields standing;
        by_run->GetEntryFields(wanted, &standing);
        EXPECT_EQ(FieldsText(standing), FieldsText(one));
        continue;
      }
      std::string by_id, value;
      EXPECT_EQ(dictionary.GetValueString(run[k].id.id, run[k].id.flags, &by_id),
                by_entry->GetValueString(&value));
      EXPECT_EQ(by_id, value);
    }
    by_run->Next();
  }
  EXPECT_TRUE(by_run->IsEnd());
  // At the end: one entry without an id, and none asked, none read.
  EntryRunState state;
  EXPECT_EQ(ReadRun(by_run, wanted, max, run.data(), &state), 1u);
  EXPECT_FALSE(run[0].has_id);
  EXPECT_EQ(ReadRun(by_run, wanted, 0, run.data(), &state), 0u);
  return read;
}

}  // namespace dictionary_testing
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DICTIONARY_ENTRY_RUN_TESTING_H_
