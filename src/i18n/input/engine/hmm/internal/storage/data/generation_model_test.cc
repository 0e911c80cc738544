#include "i18n/input/engine/hmm/internal/storage/data/generation_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager_testing.h"
#include "i18n/input/engine/hmm/internal/storage/data/generation_model_mergers.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_iterator_wrapper.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/dictionary_testing.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/user_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/lm/key_score_bound.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using storage_testing::ChunkFromString;
using storage_testing::ChunkToString;
using Entry = DictionaryBuilderInterface::Entry;

constexpr float kNo = GenerationEntry::kNoScore;
const char kSettingId[] = "setting";
const char kUser[] = "user";
constexpr int32_t kDictionaryType = 22;

// ---- Dictionaries.

using dictionary_testing::EntriesOf;
using dictionary_testing::Row;

std::unique_ptr<DictionaryInterface> BuildStatic(const std::vector<Row>& rows, bool header_flag,
                                                 bool fingerprints) {
  std::vector<Entry> entries = EntriesOf(rows);
  DictionaryBuilderOptions options;
  options.key_trie_options.type_name = "MarisaTrie";
  options.value_trie_options.type_name = "MarisaTrie";
  options.with_value_fingerprints = fingerprints ? 1 : 0;
  options.header_flag = header_flag ? 1 : 0;
  options.token_category = 0;
  std::unique_ptr<DictionaryInterface> built(StaticDictionaryBuilder().Build(options, &entries));
  EXPECT_NE(built, nullptr);
  return built;
}

// Forwards every read to an inner dictionary; records the options of its breadth-first
// iterators.
class PlainDictionary : public DictionaryInterface {
 public:
  explicit PlainDictionary(std::unique_ptr<DictionaryInterface> inner, int32_t category = 0)
      : inner_(std::move(inner)), category_(category) {}

  int32_t Load(const MemoryChunk&) override { return 0; }
  bool Save(StoragePersisterInterface*) const override { return false; }
  int32_t GetSerializedSize() const override { return 0; }
  int32_t GetEntryCount() const override { return inner_->GetEntryCount(); }
  int32_t GetTokenCategory() const override { return category_; }
  bool GetHeaderFlag() const override { return inner_->GetHeaderFlag(); }
  bool IsReadOnly() const override { return inner_->IsReadOnly(); }
  DictionaryInterface::Iterator* CreateKeyIterator(int32_t type) const override {
    return inner_->CreateKeyIterator(type);
  }
  DictionaryInterface::Iterator* CreateValueIterator(int32_t type) const override {
    return inner_->CreateValueIterator(type);
  }
  DictionaryInterface::BFSIterator* CreateBFSKeyIterator(
      const BFSIteratorOptions& options) const override {
    bfs_options_.push_back(options.min_prefix_input_length);
    return inner_->CreateBFSKeyIterator(options);
  }
  DictionaryInterface::BFSIterator* CreateBFSValueIterator(
      const BFSIteratorOptions& options) const override {
    bfs_options_.push_back(options.min_prefix_input_length);
    return inner_->CreateBFSValueIterator(options);
  }
  bool GetKeyString(uint32_t id, uint32_t flags, std::string* out) const override {
    return inner_->GetKeyString(id, flags, out);
  }
  bool GetValueString(uint32_t id, uint32_t flags, std::string* out) const override {
    return inner_->GetValueString(id, flags, out);
  }
  bool GetPayload(uint32_t id, uint32_t flags, MemoryChunk* out) const override {
    return inner_->GetPayload(id, flags, out);
  }
  bool GetValueData(uint32_t id, uint32_t flags, MemoryChunk* out) const override {
    return inner_->GetValueData(id, flags, out);
  }
  bool GetValueAttribute(uint32_t id, uint32_t flags, int16_t* out) const override {
    return inner_->GetValueAttribute(id, flags, out);
  }
  DictionaryInterface::Editor* CreateEditor() override { return nullptr; }

  const std::vector<int32_t>& bfs_options() const { return bfs_options_; }

 private:
  std::unique_ptr<DictionaryInterface> inner_;
  int32_t category_;
  mutable std::vector<int32_t> bfs_options_;
};

// A real user dictionary holding (key, value, count) entries.
struct UserRow {
  std::string key;
  std::string value;
  int64_t count;
};
UserDictionary* NewUserDictionary(const std::vector<UserRow>& rows) {
  auto* user = new DoubleTrieUserDictionary();
  EXPECT_TRUE(user->CreateEmpty(0));
  for (const UserRow& row : rows) {
    EXPECT_TRUE(user->InsertOrUpdate(row.key, row.value, row.count, false, true, false, 0));
  }
  return user;
}

// The score level a user dictionary gives an entry (payload) or a value (value data).
int UserPayloadLevel(const DictionaryInterface& user, const std::string& key,
                     const std::string& value) {
  DictionaryIteratorPtr it(user.CreateKeyIterator(0));
  if (!it->Push(key.data(), static_cast<int32_t>(key.size()))) return -1;
  for (; !it->IsEnd(); it->Next()) {
    std::string v;
    MemoryChunk payload;
    if (it->GetValueString(&v) && v == value && it->GetPayload(&payload) && payload.size() > 0) {
      return static_cast<unsigned char>(payload.data()[0]);
    }
  }
  return -1;
}
int UserValueLevel(const DictionaryInterface& user, const std::string& value) {
  DictionaryIteratorPtr it(user.CreateValueIterator(0));
  MemoryChunk data;
  if (!it->Push(value.data(), static_cast<int32_t>(value.size())) || it->IsEnd() ||
      !it->GetValueData(&data) || data.size() == 0) {
    return -1;
  }
  return static_cast<unsigned char>(data.data()[0]);
}

using FakeDataManager = hmm_data_testing::HolderDataManager;

std::string DictionarySettingOf(const std::vector<std::pair<int, std::string>>& items) {
  proto::DictionaryDataSetting setting;
  for (const auto& item : items) {
    proto::DictionaryDataSetting::Item* added = setting.add_item();
    added->set_kind(static_cast<proto::DictionaryKind>(item.first));
    added->set_data_id(item.second);
  }
  return setting.SerializeAsString();
}

struct DictionaryOptions {
  std::string data_id;
  int32_t count_offset = -1;  // -1: absent
  int32_t min_prefix = -1;    // -1: absent
  float alpha = -1.0f;        // negative: absent
};

std::string ModelSettingOf(const std::vector<DictionaryOptions>& dictionaries,
                           uint32_t user_word_value) {
  proto::GenerationModelSetting setting;
  for (const DictionaryOptions& d : dictionaries) {
    proto::GenerationModelSetting::DictionarySetting* added = setting.add_per_dictionary_setting();
    if (!d.data_id.empty()) added->set_data_id(d.data_id);
    if (d.count_offset >= 0) added->set_dictionary_int_2(d.count_offset);
    if (d.min_prefix >= 0) added->set_int_3(d.min_prefix);
    if (d.alpha >= 0.0f) added->set_interpolation_float_4(d.alpha);
  }
  setting.set_user_dictionary_entry_value(user_word_value);
  return setting.SerializeAsString();
}

class ModelEnvironment {
 public:
  void SetDictionaries(const std::vector<std::pair<int, std::string>>& items) {
    settings_.Set(kSettingId, kUser, kDictionaryType, DictionarySettingOf(items));
  }
  void SetOptions(const std::vector<DictionaryOptions>& dictionaries, uint32_t user_word_value) {
    settings_.Set(kSettingId, kUser, kGenerationModelSettingType,
                  ModelSettingOf(dictionaries, user_word_value));
  }
  std::unique_ptr<GenerationModel> NewModel() {
    std::unique_ptr<GenerationModel> model(
        new GenerationModel(&data_, &settings_, kSettingId, kUser, kDictionaryType));
    model->RefreshData();
    return model;
  }
  FakeDataManager* data() { return &data_; }
  SettingManager* settings() { return &settings_; }

 private:
  FakeDataManager data_;
  SettingManager settings_;
};

// ---- A reference merge written from the rules, over what the source iterators give.

// One entry as a source iterator gives it.
struct SourceEntry {
  int source;
  int kind;
  uint8_t header_flag;
  uint64_t id;
  std::string value;
  bool has_payload;
  uint8_t payload;
  std::string value_data;
  // Breadth-first only.
  uint64_t state = 0;
  int32_t start_column = 0;
  float state_score = 0.0f;
  bool exact = false;
};

float Level(uint32_t code) {
  return code > 255 ? 0.0f : static_cast<float>(code) * (20.0f / 255.0f);
}

struct Decoded {
  float s;
  uint32_t x, f, y;
};

Decoded DecodeData(const std::string& data) {
  uint8_t b[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  std::copy_n(data.data(), std::min<size_t>(8, data.size()), b);
  const uint32_t w0 = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
  const uint32_t w1 = b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<uint32_t>(b[7]) << 24);
  return {-Level(w0 & 0xFF), w0 >> 8, w1 & 0xFF, w1 >> 8};
}

enum class Mode { kToken, kWord, kExact, kBFSKey, kBFSValue };

struct Reference {
  std::vector<GenerationEntry> records;
  std::vector<std::string> values;
};

Reference ReferenceMerge(const std::vector<SourceEntry>& entries, Mode mode, int type,
                         uint32_t user_word_value, const GenerationModel& model) {
  const bool key_mode = mode == Mode::kToken || mode == Mode::kBFSKey;
  const bool bfs = mode == Mode::kBFSKey || mode == Mode::kBFSValue;
  std::map<std::tuple<int, std::string, int32_t>, size_t> index;
  std::map<size_t, bool> has_state;
  std::map<size_t, int> first_source;
  Reference out;
  for (const SourceEntry& in : entries) {
    // Exact mode: one group per header flag (all entries spell the node's word).
    const auto key =
        std::make_tuple(static_cast<int>(in.header_flag),
                        mode == Mode::kExact ? std::string() : in.value, bfs ? in.start_column : 0);
    auto found = index.find(key);
    size_t i;
    if (found == index.end()) {
      i = out.records.size();
      index[key] = i;
      out.records.emplace_back();
      out.values.push_back(in.value);
      GenerationEntry& fresh = out.records.back();
      fresh.header_flag = in.header_flag;
      first_source[i] = in.source;
      if (mode == Mode::kToken || mode == Mode::kWord) {
        fresh.entry_id = in.id;
        fresh.exact_match = type == 0 ? 1 : 0;
      }
    } else {
      i = found->second;
      GenerationEntry& r = out.records[i];
      if (mode == Mode::kExact) {
        if (first_source[i] != in.source) r.single_source = 0;
      } else if (!bfs && static_cast<int>(r.entry_id & 0xFF) != in.source) {
        r.single_source = 0;
      }
    }
    GenerationEntry& r = out.records[i];
    const float t = in.has_payload ? -Level(in.payload) : 0.0f;
    Decoded d = {0.0f, 0, 0, 0};
    if (!(key_mode && (in.kind == 2 || in.kind == 3))) d = DecodeData(in.value_data);
    if (in.kind == 2) d.x = user_word_value;
    const float m = r.main_score;
    auto relative = [&](float payload) {
      r.payload_score = payload;
      if (r.user_payload_score != kNo) r.user_score = r.user_payload_score - payload;
      if (r.secondary_payload_score != kNo) r.secondary_score = r.secondary_payload_score - payload;
    };
    if (in.kind == 1) {
      if (mode == Mode::kExact) {
        if (d.s >= m) {
          r.main_score = d.s;
          r.entry_id = in.id;
          r.payload_score = 0;
          r.value_word = d.x;
          r.value_word2 = d.y;
          r.exact_match = 1;
        }
      } else if (!bfs) {
        if (d.s > m || (d.s == m && t >= r.payload_score)) {
          r.main_score = d.s;
          r.entry_id = in.id;
          r.value_word = d.x;
          r.value_word2 = d.y;
          r.exact_match = type == 0 ? 1 : 0;
          relative(t);
        }
      } else {
        if (d.s > m) {
          r.main_score = d.s;
          r.entry_id = in.id;
          r.value_word = d.x;
          r.value_word2 = d.y;
        }
        if (m == kNo || (in.exact && !r.exact_match) ||
            (in.exact == (r.exact_match != 0) &&
             t + in.state_score > r.payload_score + r.state_score)) {
          relative(t);
          r.state_id = in.state;
          r.state_score = in.state_score;
          r.exact_match = in.exact;
          has_state[i] = true;
        }
      }
    } else if (in.kind == 2 || in.kind == 3) {
      float s = d.s;
      if (in.kind == 2) {
        if (key_mode) {
          r.user_payload_score = t;
          s = t - r.payload_score;
        }
        r.user_score = s;
        if (r.value_word == 0) r.value_word = d.x;
        r.user_source = in.source;
      } else if (key_mode) {
        if (r.secondary_payload_score == kNo || t > r.secondary_payload_score) {
          r.secondary_payload_score = t;
          r.secondary_score = t - r.payload_score;
        }
      } else if (r.secondary_score == kNo || s > r.secondary_score) {
        r.secondary_score = s;
      }
      if (r.entry_id == ~uint64_t{0}) r.entry_id = in.id;
      if (bfs && m == kNo &&
          !(has_state[i] && ((!in.exact && r.exact_match) || (in.exact == (r.exact_match != 0) &&
                                                              in.state_score <= r.state_score)))) {
        r.state_id = in.state;
        r.state_score = in.state_score;
        r.exact_match = in.exact;
        has_state[i] = true;
      }
    }
    r.flags |= d.f;
  }
  for (GenerationEntry& r : out.records) model.InterpolatorOf(r.user_source).Interpolate(&r);
  return out;
}

// Reads every entry of a depth-first source iterator.
void ReadSource(DictionaryInterface::Iterator* it, int source, int kind, uint8_t header_flag,
                std::vector<SourceEntry>* out) {
  for (; !it->IsEnd(); it->Next()) {
    SourceEntry e;
    e.source = source;
    e.kind = kind;
    e.header_flag = header_flag;
    EntryId id;
    EXPECT_TRUE(it->GetEntryId(&id));
    e.id = (((static_cast<uint64_t>(id.flags) << 32) | id.id) << 8) | static_cast<uint64_t>(source);
    EXPECT_TRUE(it->GetValueString(&e.value));
    MemoryChunk chunk;
    e.has_payload = it->GetPayload(&chunk) && chunk.size() > 0;
    e.payload = e.has_payload ? static_cast<uint8_t>(chunk.data()[0]) : 0;
    if (it->GetValueData(&chunk)) e.value_data = ChunkToString(chunk);
    out->push_back(e);
  }
}

void ExpectSameEntry(const GenerationEntry& want, const GenerationEntry& got) {
  EXPECT_EQ(want.entry_id, got.entry_id);
  EXPECT_EQ(want.state_id, got.state_id);
  EXPECT_EQ(want.value_word, got.value_word);
  EXPECT_EQ(want.value_word2, got.value_word2);
  EXPECT_EQ(want.payload_score, got.payload_score);
  EXPECT_EQ(want.main_score, got.main_score);
  EXPECT_EQ(want.user_score, got.user_score);
  EXPECT_EQ(want.user_payload_score, got.user_payload_score);
  EXPECT_EQ(want.secondary_score, got.secondary_score);
  EXPECT_EQ(want.secondary_payload_score, got.secondary_payload_score);
  EXPECT_EQ(want.score, got.score);
  EXPECT_EQ(want.state_score, got.state_score);
  EXPECT_EQ(want.flags, got.flags);
  EXPECT_EQ(want.user_source, got.user_source);
  EXPECT_EQ(want.single_source, got.single_source);
  EXPECT_EQ(want.exact_match, got.exact_match);
  EXPECT_EQ(want.header_flag, got.header_flag);
}

// Six sources of random words over shared keys and values: two main dictionaries (with and
// without value fingerprints), a user dictionary, a secondary one, a main one whose header flag
// is clear and a kind-0 one. Payload and score codes come from small sets, so equal scores are
// common.
struct SourceSpec {
  const char* data_id;
  int kind;
  bool header_flag;
  bool fingerprints;
  bool user;
};
const SourceSpec kSources[] = {
    {"main1", 1, true, true, false},    {"main2", 1, true, false, false},
    {"user", 2, true, true, true},      {"second", 3, true, false, false},
    {"flagged", 1, false, true, false}, {"words", 0, true, false, false},
};
constexpr int kSourceCount = 6;
constexpr uint32_t kUserWordValue = 77;

class GenerationModelMergeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hmm_testing::ScopedLogCapture quiet;
    std::mt19937 random(20240611);
    std::vector<std::string> words;
    for (int i = 0; i < 25; ++i) {
      std::string word;
      const int length = 1 + static_cast<int>(random() % 4);
      for (int j = 0; j < length; ++j) word.push_back("pqrs"[random() % 4]);
      words.push_back(word);
    }
    const uint8_t payloads[] = {0, 10, 10, 40, 200};
    const uint8_t codes[] = {0, 5, 5, 30};
    std::vector<std::pair<int, std::string>> items;
    for (int d = 0; d < kSourceCount; ++d) {
      const SourceSpec& spec = kSources[d];
      std::map<std::string, std::string> value_data;
      std::set<std::pair<std::string, std::string>> seen;
      std::vector<Row> rows;
      for (int i = 0; i < 60; ++i) {
        std::string key;
        const int length = 1 + static_cast<int>(random() % 3);
        for (int j = 0; j < length; ++j) key.push_back("abc"[random() % 3]);
        const std::string& value = words[random() % words.size()];
        if (!seen.insert({key, value}).second) continue;
        if (value_data.count(value) == 0) {
          std::string data(spec.user ? 4 : 8, '\0');
          data[0] = static_cast<char>(codes[random() % 4]);
          if (!spec.user) {
            for (int j = 1; j < 8; ++j) data[j] = static_cast<char>(random() % 256);
            data[4] = static_cast<char>(1 << (random() % 3));
            // Some values carry fewer than 8 bytes.
            if (random() % 5 == 0) data.resize(3);
          }
          value_data[value] = data;
        }
        rows.push_back({key, value, std::string(1, static_cast<char>(payloads[random() % 5])),
                        value_data[value]});
      }
      DictionaryInterface* dictionary;
      if (spec.user) {
        std::vector<UserRow> user_rows;
        user_rows.reserve(rows.size());
        for (const Row& row : rows) {
          user_rows.push_back({row.key, row.value, static_cast<int64_t>(1 + random() % 6)});
        }
        dictionary = NewUserDictionary(user_rows);
      } else {
        dictionary = new PlainDictionary(BuildStatic(rows, spec.header_flag, spec.fingerprints));
      }
      dictionaries_.push_back(dictionary);
      env_.data()->Put(spec.data_id, dictionary);
      items.emplace_back(spec.kind, spec.data_id);
    }
    env_.SetDictionaries(items);
    env_.SetOptions({{"user", 10, -1, 0.01f}, {"main2", -1, 2, -1.0f}}, kUserWordValue);
    model_ = env_.NewModel();
    ASSERT_EQ(model_->GetDictionaryCount(), kSourceCount);
  }

  // The entries every source gives at `path` (one unit per byte).
  std::vector<SourceEntry> SourceEntries(const std::string& path, bool values, int type) {
    std::vector<SourceEntry> out;
    for (int d = 0; d < kSourceCount; ++d) {
      DictionaryIteratorPtr it(values ? dictionaries_[d]->CreateValueIterator(type)
                                      : dictionaries_[d]->CreateKeyIterator(type));
      bool reached = true;
      for (char c : path) reached = reached && it->Push(&c, 1);
      if (reached) ReadSource(it.get(), d, kSources[d].kind, kSources[d].header_flag, &out);
    }
    return out;
  }

  template <class It>
  std::vector<std::pair<GenerationEntry, std::string>> ReadAny(It* it) {
    std::vector<std::pair<GenerationEntry, std::string>> out;
    for (; !it->IsEnd(); it->Next()) {
      GenerationEntry e;
      std::string value;
      EXPECT_TRUE(it->GetEntry(&e));
      EXPECT_TRUE(it->GetValueString(&value));
      out.emplace_back(e, value);
    }
    return out;
  }

  void ExpectRecords(const Reference& want,
                     const std::vector<std::pair<GenerationEntry, std::string>>& got,
                     const std::string& where) {
    SCOPED_TRACE(where);
    ASSERT_EQ(want.records.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(want.values[i], got[i].second);
      ExpectSameEntry(want.records[i], got[i].first);
    }
  }

  // Walks every path of up to three units depth first (push, recurse, pop), comparing the
  // iterator's records after each successful push with the reference merge.
  template <class It, class PushFn>
  void Walk(It* it, const std::string& path, const char* letters, bool values, int type, Mode mode,
            PushFn push, int* compared) {
    if (path.size() == 3) return;
    for (const char* c = letters; *c != '\0'; ++c) {
      const std::string next = path + *c;
      const std::vector<SourceEntry> entries = SourceEntries(next, values, type);
      // A source takes part only when every unit of the path was accepted by it.
      bool any_source = false;
      for (int d = 0; d < kSourceCount; ++d) {
        DictionaryIteratorPtr probe(values ? dictionaries_[d]->CreateValueIterator(type)
                                           : dictionaries_[d]->CreateKeyIterator(type));
        bool reached = true;
        for (char p : next) reached = reached && probe->Push(&p, 1);
        any_source = any_source || reached;
      }
      const bool pushed = push(it, *c);
      ASSERT_EQ(any_source, pushed) << next;
      if (!pushed) continue;
      Reference want = ReferenceMerge(entries, mode, type, kUserWordValue, *model_);
      if (mode == Mode::kExact) {
        // Group A (header flag set) is read first.
        std::vector<size_t> order;
        for (size_t i = 0; i < want.records.size(); ++i) {
          if (want.records[i].header_flag)
            order.insert(order.begin(), i);
          else
            order.push_back(i);
        }
        Reference sorted;
        for (size_t i : order) {
          sorted.records.push_back(want.records[i]);
          sorted.values.push_back(want.values[i]);
        }
        want = sorted;
      }
      ExpectRecords(want, ReadAny(it), next);
      if (!want.records.empty()) ++*compared;
      Walk(it, next, letters, values, type, mode, push, compared);
      ASSERT_TRUE(it->Pop());
      EXPECT_TRUE(it->IsEnd());
    }
  }

  // The column input of byte i of `key`, from column i to i + 1, also starting at the
  // root when `from_root`.
  static BFSColumnInput ByteInput(const std::string& key, size_t i, bool from_root) {
    BFSColumnInput input;
    input.source_column = static_cast<int32_t>(i);
    input.target_column = static_cast<int32_t>(i + 1);
    input.text = key.data() + i;
    input.text_length = 1;
    input.tag = static_cast<int32_t>(i);
    input.start_from_root = from_root;
    input.extend_states = i != 0;
    input.extendable = true;
    return input;
  }

  // A model over the static sources; "main2" is scored as a user dictionary (alpha 0.01), so its
  // weight moves scores.
  std::unique_ptr<GenerationModel> NewStaticModel() {
    std::vector<std::pair<int, std::string>> items;
    for (const SourceSpec& spec : kSources) {
      if (spec.user) continue;
      items.emplace_back(std::string(spec.data_id) == "main2" ? 2 : spec.kind, spec.data_id);
    }
    env_.SetDictionaries(items);
    env_.SetOptions({{"main2", -1, 2, 0.01f}}, kUserWordValue);
    return env_.NewModel();
  }
  void ScoreMain2At(float alpha, GenerationModel* model) {
    env_.SetOptions({{"main2", -1, 2, alpha}}, kUserWordValue);
    model->RefreshData();
  }

  ModelEnvironment env_;
  std::vector<DictionaryInterface*> dictionaries_;  // owned by the data manager
  std::unique_ptr<GenerationModel> model_;
};

TEST_F(GenerationModelMergeTest, TokenIteratorsEqualTheReferenceMerge) {
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    GenerationModelInterface::TokenIterator* it = model_->CreateTokenIterator(type);
    int compared = 0;
    Walk(
        it, "", "abc", false, type, Mode::kToken,
        [](GenerationModelInterface::TokenIterator* i, char c) { return i->Push(0, &c, 1); },
        &compared);
    EXPECT_GT(compared, 20);
    EXPECT_FALSE(it->Pop());
    it->Release();
  }
}

// A token iterator that keeps its merges reads what one that merges every push reads, on every
// path of up to three bytes: walked again from its kept merges, with room for so few records
// that they are forgotten over and over, under keys pushed through, and after the weights move
// (a kept merge must not outlive them).
TEST_F(GenerationModelMergeTest, KeptMergesReadAsFreshMerges) {
  std::unique_ptr<GenerationModel> model = NewStaticModel();
  struct Case {
    size_t max_records;
    float alpha;
    bool through;  // the first byte pushed through
  };
  const Case cases[] = {
      {100000, 0.01f, false}, {100000, 0.01f, false}, {100000, 0.01f, true},
      {100000, 0.5f, false},  {100000, 0.5f, true},   {3, 0.5f, false},
  };
  GenerationModel::TokenIteratorImpl kept(model.get(), 0);
  size_t room = 100000;
  kept.KeepMerges(room, 1);
  float alpha = 0.01f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max_records << " " << c.alpha << " " << c.through);
    if (c.alpha != alpha) {
      alpha = c.alpha;
      ScoreMain2At(alpha, model.get());
    }
    if (c.max_records != room) kept.KeepMerges(room = c.max_records, 1);
    GenerationModel::TokenIteratorImpl fresh(model.get(), 0);
    kept.Reset();
    fresh.Reset();
    int compared = 0;
    std::function<void(const std::string&)> walk = [&](const std::string& path) {
      for (const char byte : std::string("abc")) {
        const std::string next = path + byte;
        std::vector<uint64_t> ids;
        const bool through = c.through && path.empty();
        const bool pushed =
            through ? fresh.PushThrough(0, &byte, 1, &ids) : fresh.Push(0, &byte, 1);
        ASSERT_EQ(pushed, through ? kept.PushThrough(0, &byte, 1, &ids) : kept.Push(0, &byte, 1))
            << next;
        if (!pushed) continue;
        const auto want = ReadAny(&fresh);
        const auto got = ReadAny(&kept);
        ASSERT_EQ(want.size(), got.size()) << next;
        for (size_t i = 0; i < want.size(); ++i) {
          SCOPED_TRACE(next);
          EXPECT_EQ(want[i].second, got[i].second);
          ExpectSameEntry(want[i].first, got[i].first);
        }
        if (!want.empty()) ++compared;
        if (next.size() < 3) walk(next);
        ASSERT_TRUE(fresh.Pop());
        ASSERT_TRUE(kept.Pop());
      }
    };
    walk("");
    EXPECT_GT(compared, 10);
  }
}

// TakeEntries reads in place what GetEntry and Next read, from fresh merges (the first two
// rounds) and from kept ones (the last two; the last from the second entry on), and leaves the
// iterator at its end.
TEST_F(GenerationModelMergeTest, TakenEntriesReadAsGetEntry) {
  std::unique_ptr<GenerationModel> model = NewStaticModel();
  GenerationModel::TokenIteratorImpl copied(model.get(), 0);
  GenerationModel::TokenIteratorImpl in_place(model.get(), 0);
  in_place.KeepMerges(100000, 1);
  const std::string keys[] = {"a", "ab", "abc", "b", "ba", "bca", "c", "cab", "ccc"};
  for (int round = 0; round < 4; ++round) {
    size_t read = 0;
    for (const std::string& key : keys) {
      SCOPED_TRACE(testing::Message() << "round " << round << " key " << key);
      copied.Reset();
      in_place.Reset();
      bool pushed = true;
      for (size_t i = 0; i < key.size() && pushed; ++i) {
        pushed = copied.Push(0, &key[i], 1);
        ASSERT_EQ(pushed, in_place.Push(0, &key[i], 1));
      }
      if (!pushed) continue;
      if (round == 3 && !copied.IsEnd()) {
        copied.Next();
        in_place.Next();
      }
      const auto want = ReadAny(&copied);
      std::vector<GenerationEntry> got;
      const GenerationEntry* first = nullptr;
      size_t stride = 0;
      const size_t count = in_place.TakeEntries(&first, &stride);
      for (size_t i = 0; i < count; ++i) {
        got.push_back(*reinterpret_cast<const GenerationEntry*>(
            reinterpret_cast<const char*>(first) + i * stride));
      }
      EXPECT_TRUE(in_place.IsEnd());
      EXPECT_EQ(0u, in_place.TakeEntries(&first, &stride));
      ASSERT_EQ(want.size(), got.size());
      for (size_t i = 0; i < got.size(); ++i) ExpectSameEntry(want[i].first, got[i]);
      read += got.size();
    }
    EXPECT_GT(read, 10u);
  }
}

// A breadth-first iterator that keeps its column merges reads what one that merges every
// selection reads: columns of keys of up to three bytes, made again after truncations (also of
// a column below the selected one), with room for so few records that they are forgotten over
// and over, and after the weights move.
TEST_F(GenerationModelMergeTest, KeptColumnMergesReadAsFreshMerges) {
  std::unique_ptr<GenerationModel> model = NewStaticModel();
  struct Case {
    size_t max_records;
    float alpha;
  };
  const Case cases[] = {{100000, 0.01f}, {100000, 0.01f}, {100000, 0.5f}, {3, 0.5f}};
  const BFSIteratorOptions options;
  GenerationModel::BFSIteratorImpl kept(model.get(), true, options);
  GenerationModel::BFSIteratorImpl fresh(model.get(), true, options);
  size_t room = 100000;
  kept.KeepMerges(room, 1);
  float alpha = 0.01f;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max_records << " " << c.alpha);
    if (c.alpha != alpha) {
      alpha = c.alpha;
      ScoreMain2At(alpha, model.get());
    }
    if (c.max_records != room) kept.KeepMerges(room = c.max_records, 1);
    int compared = 0;
    for (const std::string key : {"a", "ab", "abc", "b", "ba", "cab", "ab", "abc", "cc"}) {
      // A key of two bytes or more that starts with 'a' keeps column 1 from the key before (after
      // "cab" it stays 'c': the same later inputs over another first column take no kept merge).
      const int32_t from = key.size() > 1 && key[0] == 'a' ? 1 : 0;
      for (GenerationModel::BFSIteratorImpl* it : {&kept, &fresh}) {
        it->TruncateColumns(from + 1);
        for (size_t i = static_cast<size_t>(from); i < key.size(); ++i) {
          it->AddColumn(0, ByteInput(key, i, true));
        }
      }
      for (int32_t column = 1; column <= static_cast<int32_t>(key.size()); ++column) {
        SCOPED_TRACE(key + " " + std::to_string(column));
        fresh.SelectColumn(column);
        kept.SelectColumn(column);
        const auto want = ReadAny(&fresh);
        const auto got = ReadAny(&kept);
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < want.size(); ++i) {
          EXPECT_EQ(want[i].second, got[i].second);
          ExpectSameEntry(want[i].first, got[i].first);
          std::vector<GenerationModelInterface::BFSIterator::PathElement> want_path, got_path;
          EXPECT_EQ(fresh.GetStatePath(want[i].first.state_id, &want_path),
                    kept.GetStatePath(got[i].first.state_id, &got_path));
          EXPECT_EQ(want_path, got_path);
        }
        if (!want.empty()) ++compared;
      }
    }
    EXPECT_GT(compared, 10);
  }
}

// A breadth-first iterator's entries read in place are those it gives as copies, from a column
// merged afresh or taken from the kept merges, from its first entry or a later one; once taken,
// or once a column at or below the selected one changes, there are none.
TEST_F(GenerationModelMergeTest, TakenColumnEntriesReadAsGetEntry) {
  std::unique_ptr<GenerationModel> model = NewStaticModel();
  const BFSIteratorOptions options;
  GenerationModel::BFSIteratorImpl copied(model.get(), true, options);
  GenerationModel::BFSIteratorImpl in_place(model.get(), true, options);
  in_place.KeepMerges(100000, 1);
  size_t read = 0;
  for (int round = 0; round < 3; ++round) {
    for (const std::string key : {"a", "ab", "abc", "b", "ba", "cab", "cc"}) {
      for (GenerationModel::BFSIteratorImpl* it : {&copied, &in_place}) {
        it->TruncateColumns(1);
        for (size_t i = 0; i < key.size(); ++i) it->AddColumn(0, ByteInput(key, i, true));
      }
      for (int32_t column = 1; column <= static_cast<int32_t>(key.size()); ++column) {
        SCOPED_TRACE(testing::Message() << "round " << round << " " << key << " " << column);
        copied.SelectColumn(column);
        in_place.SelectColumn(column);
        if (round == 2 && !copied.IsEnd()) {
          copied.Next();
          in_place.Next();
        }
        const auto want = ReadAny(&copied);
        const GenerationEntry* first = nullptr;
        size_t stride = 0;
        const size_t count = in_place.TakeEntries(&first, &stride);
        ASSERT_EQ(want.size(), count);
        for (size_t i = 0; i < count; ++i) {
          ExpectSameEntry(want[i].first, *reinterpret_cast<const GenerationEntry*>(
                                             reinterpret_cast<const char*>(first) + i * stride));
        }
        EXPECT_TRUE(in_place.IsEnd());
        EXPECT_EQ(0u, in_place.TakeEntries(&first, &stride));
        read += count;
      }
      // A new input at the selected column ends its entries.
      in_place.SelectColumn(1);
      in_place.AddColumn(0, ByteInput(key, 0, true));
      const GenerationEntry* first = nullptr;
      size_t stride = 0;
      EXPECT_EQ(0u, in_place.TakeEntries(&first, &stride));
    }
  }
  EXPECT_GT(read, 30u);
}

// Scores follow the interpolators' weights from merge to merge of one iterator, and of the
// iterators of one model, which share their main-only scores: after the user words' total count
// moves the default interpolator's weights, the same iterators (depth first and breadth first,
// merging in turn) read what the reference merge mixes with the new weights, main-only entries
// included.
TEST_F(GenerationModelMergeTest, OneIteratorsScoresFollowNewWeights) {
  GenerationModelInterface::TokenIterator* it = model_->CreateTokenIterator(0);
  BFSIteratorOptions options;
  GenerationBFSIteratorPtr bfs(model_->CreateBFSKeyIterator(options));
  auto* user = static_cast<UserDictionary*>(dictionaries_[2]);
  const int64_t counts[] = {0, 4000, 0, 90000};
  for (int64_t added : counts) {
    SCOPED_TRACE(added);
    if (added > 0) {
      ASSERT_TRUE(user->AddCount("z", "weight", added, false, false, 0));
      model_->UpdateUserDictionaryWeights();
    }
    int compared = 0;
    Walk(
        it, "", "abc", false, 0, Mode::kToken,
        [](GenerationModelInterface::TokenIterator* i, char c) { return i->Push(0, &c, 1); },
        &compared);
    EXPECT_GT(compared, 20);
    int main_only = 0;
    for (char c : std::string("abc")) {
      if (!it->Push(0, &c, 1)) continue;
      for (const auto& record : ReadAny(it)) {
        const GenerationEntry& e = record.first;
        if (e.user_source == -1 && e.secondary_score == kNo && e.user_score == kNo) ++main_only;
      }
      ASSERT_TRUE(it->Pop());
    }
    EXPECT_GT(main_only, 5);
    // Breadth first, one unit per byte: the column merges of every key of up to two units.
    for (const char* key_text : {"a", "b", "ab", "ba", "ca", "cc"}) {
      const std::string key = key_text;
      bfs->TruncateColumns(1);
      for (size_t i = 0; i < key.size(); ++i) bfs->AddColumn(0, ByteInput(key, i, i == 0));
      bfs->SelectColumn(static_cast<int32_t>(key.size()));
      for (; !bfs->IsEnd(); bfs->Next()) {
        GenerationEntry got;
        ASSERT_TRUE(bfs->GetEntry(&got));
        GenerationEntry want = got;
        model_->InterpolatorOf(got.user_source).Interpolate(&want);
        EXPECT_EQ(want.score, got.score) << key;
      }
    }
  }
  it->Release();
}

// A key pushed through gives the id of every source entry at it (the merged entries' ids among
// them) and leaves nothing current; pushing on from there reads what pushing on from a merged key
// reads. Every path of up to three units, beside an iterator that only pushes.
TEST_F(GenerationModelMergeTest, APushThroughReadsEveryEntryIdAndKeepsTheWalk) {
  GenerationModelInterface::TokenIterator* merged = model_->CreateTokenIterator(0);
  GenerationModelInterface::TokenIterator* passed = model_->CreateTokenIterator(0);
  int compared = 0;
  std::function<void(const std::string&)> walk = [&](const std::string& path) {
    if (path.size() == 3) return;
    for (char c : std::string("abc")) {
      const std::string next = path + c;
      SCOPED_TRACE(next);
      const bool pushed = merged->Push(0, &c, 1);
      ASSERT_EQ(pushed, passed->Push(0, &c, 1));
      if (!pushed) {
        std::vector<uint64_t> ids;
        ASSERT_FALSE(passed->PushThrough(0, &c, 1, &ids));
        continue;
      }
      const auto records = ReadAny(merged);
      const auto again = ReadAny(passed);
      ASSERT_EQ(records.size(), again.size());
      for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].second, again[i].second);
        ExpectSameEntry(records[i].first, again[i].first);
      }
      ASSERT_TRUE(passed->Pop());
      std::vector<uint64_t> ids{7};
      ASSERT_TRUE(passed->PushThrough(0, &c, 1, &ids));
      EXPECT_TRUE(passed->IsEnd());
      std::vector<uint64_t> want;
      for (const SourceEntry& e : SourceEntries(next, false, 0)) want.push_back(e.id);
      EXPECT_EQ(want, ids);
      for (const auto& record : records) {
        EXPECT_NE(std::find(ids.begin(), ids.end(), record.first.entry_id), ids.end());
      }
      if (!records.empty()) ++compared;
      walk(next);
      ASSERT_TRUE(merged->Pop());
      ASSERT_TRUE(passed->Pop());
    }
  };
  walk("");
  EXPECT_GT(compared, 20);
  merged->Release();
  passed->Release();
}

// A pass-through tells which ids may be merged with another entry: over the fixture's sources
// (equal words under a key merge across those with the header flag and not into the one
// without it) an id it does not call shared is a merged entry's id, every id a merge drops is
// called shared, and the ids are those of PushThrough.
TEST_F(GenerationModelMergeTest, APushThroughTellsTheIdsThatMayMerge) {
  GenerationModelInterface::TokenIterator* merged = model_->CreateTokenIterator(0);
  GenerationModelInterface::TokenIterator* passed = model_->CreateTokenIterator(0);
  int dropped = 0;
  int alone = 0;
  std::function<void(const std::string&)> walk = [&](const std::string& path) {
    if (path.size() == 3) return;
    for (char c : std::string("abc")) {
      const std::string next = path + c;
      SCOPED_TRACE(next);
      std::vector<uint64_t> ids, shared, every;
      const bool pushed = merged->Push(0, &c, 1);
      ASSERT_EQ(pushed, passed->PushThroughShared(0, &c, 1, &ids, &shared));
      if (!pushed) continue;
      EXPECT_TRUE(passed->IsEnd());
      std::set<uint64_t> merged_ids;
      for (const auto& record : ReadAny(merged)) merged_ids.insert(record.first.entry_id);
      ASSERT_TRUE(passed->Pop());
      ASSERT_TRUE(passed->PushThrough(0, &c, 1, &every));
      EXPECT_EQ(every, ids);
      const std::set<uint64_t> shared_ids(shared.begin(), shared.end());
      EXPECT_EQ(shared_ids.size(), shared.size());
      for (uint64_t id : shared) EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end());
      for (uint64_t id : ids) {
        const bool is_shared = shared_ids.count(id) != 0;
        if (merged_ids.count(id) == 0) {
          EXPECT_TRUE(is_shared) << id;
          ++dropped;
        } else if (!is_shared) {
          ++alone;
        }
      }
      walk(next);
      ASSERT_TRUE(merged->Pop());
      ASSERT_TRUE(passed->Pop());
    }
  };
  walk("");
  EXPECT_GT(dropped, 5);
  EXPECT_GT(alone, 20);
  merged->Release();
  passed->Release();
}

// Where a token iterator tells the bytes a next token can start with, they are exactly the bytes
// whose one-byte tokens it takes, and after one of them exactly the bytes whose two-byte tokens
// it takes, at every path of up to three tokens; with a source that does not tell (the user
// dictionary) it tells nothing.
TEST_F(GenerationModelMergeTest, NextBytesAreTheTokensTheIteratorTakes) {
  GenerationModelInterface::TokenIterator* with_user = model_->CreateTokenIterator(0);
  uint64_t bits[4];
  EXPECT_FALSE(with_user->GetNextBytes(nullptr, 0, bits));
  with_user->Release();

  std::vector<std::pair<int, std::string>> items;
  for (const SourceSpec& spec : kSources) {
    if (!spec.user) items.emplace_back(spec.kind, spec.data_id);
  }
  env_.SetDictionaries(items);
  env_.SetOptions({{"main2", -1, 2, -1.0f}}, kUserWordValue);
  std::unique_ptr<GenerationModel> model = env_.NewModel();
  {
    GenerationModelInterface::TokenIterator* it = model->CreateTokenIterator(0);
    int told = 0;
    std::function<void(const std::string&)> walk = [&](const std::string& path) {
      uint64_t next[4];
      ASSERT_TRUE(it->GetNextBytes(nullptr, 0, next)) << path;
      ++told;
      std::string taken;
      for (int b = 0; b < 256; ++b) {
        const char c = static_cast<char>(b);
        const bool pushed = it->Push(0, &c, 1);
        ASSERT_EQ(pushed, (next[b >> 6] >> (b & 63) & 1) != 0) << path << " + " << b;
        if (!pushed) continue;
        ASSERT_TRUE(it->Pop());
        taken.push_back(c);
      }
      for (char first : taken + "z") {
        uint64_t second[4];
        ASSERT_TRUE(it->GetNextBytes(&first, 1, second)) << path;
        for (char c : std::string("abcz")) {
          const char token[2] = {first, c};
          const bool pushed = it->Push(0, token, 2);
          ASSERT_EQ(pushed, (second[static_cast<uint8_t>(c) >> 6] >> (c & 63) & 1) != 0)
              << path << " + " << first << c;
          if (pushed) {
            ASSERT_TRUE(it->Pop());
          }
        }
      }
      if (path.size() == 3) return;
      for (char c : taken) {
        ASSERT_TRUE(it->Push(0, &c, 1));
        walk(path + c);
        ASSERT_TRUE(it->Pop());
      }
    };
    walk("");
    EXPECT_GT(told, 20);
    it->Release();
  }
}

TEST_F(GenerationModelMergeTest, WordIteratorsEqualTheReferenceMerge) {
  struct Case {
    bool merged;
    int type;
    Mode mode;
  } cases[] = {{true, 1, Mode::kWord}, {false, 0, Mode::kExact}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.merged);
    GenerationModelInterface::WordIterator* it = model_->CreateWordIterator(c.merged);
    int compared = 0;
    Walk(
        it, "", "pqrs", true, c.type, c.mode,
        [](GenerationModelInterface::WordIterator* i, char ch) { return i->Push(&ch, 1); },
        &compared);
    EXPECT_GT(compared, 10);
    EXPECT_FALSE(it->Pop());
    std::vector<uint32_t> ids;
    EXPECT_FALSE(it->GetKeyTokenIds(&ids));
    it->Release();
  }
}

// The completion index holds exactly the words the merged word iterator offers under every
// prefix (a word's first record not marked exact-only, the prefix itself left out) with that
// record's score, and GetCompletionEntry gives that record. A model with a user dictionary keeps
// no index; a new interpolation weight rebuilds it.
TEST_F(GenerationModelMergeTest, CompletionIndexIsTheMergedWordIterator) {
  EXPECT_EQ(nullptr, model_->GetCompletionIndex());
  std::unique_ptr<GenerationModel> model = NewStaticModel();
  std::vector<float> first_scores;
  for (const float alpha : {0.01f, 0.5f}) {
    SCOPED_TRACE(alpha);
    if (alpha != 0.01f) ScoreMain2At(alpha, model.get());
    const std::shared_ptr<const CompletionIndex> index = model->GetCompletionIndex();
    ASSERT_NE(nullptr, index);
    GenerationModelInterface::WordIterator* it = model->CreateWordIterator(true);
    int compared = 0;
    std::function<void(const std::string&)> walk = [&](const std::string& prefix) {
      it->Reset();
      if (!it->Push(prefix.data(), static_cast<int>(prefix.size()))) return;
      std::map<std::string, GenerationEntry> want;
      for (; !it->IsEnd(); it->Next()) {
        std::string value;
        GenerationEntry e;
        ASSERT_TRUE(it->GetValueString(&value));
        ASSERT_TRUE(it->GetEntry(&e));
        if (value.size() > prefix.size() && (e.flags & 1) == 0) want.emplace(value, e);
      }
      CompletionIndex::Search search(index.get(), prefix.data(), prefix.size(),
                                     [](uint32_t) { return 0.0f; });
      std::map<std::string, float> got;
      uint32_t word;
      float total;
      while (search.Next(&word, &total)) got[index->word(word)] = total;
      ASSERT_EQ(want.size(), got.size()) << prefix;
      for (const auto& w : want) {
        SCOPED_TRACE(prefix + " -> " + w.first);
        EXPECT_EQ(w.second.score, got[w.first]);
        GenerationEntry e;
        ASSERT_TRUE(model->GetCompletionEntry(w.first, &e));
        ExpectSameEntry(w.second, e);
      }
      if (!want.empty()) ++compared;
      if (prefix.size() < 3) {
        for (char c : std::string("pqrs")) walk(prefix + c);
      }
    };
    walk("");
    it->Release();
    EXPECT_GT(compared, 10);
    std::vector<float> scores;
    for (uint32_t i = 0; i < index->size(); ++i) scores.push_back(index->score(i));
    if (first_scores.empty()) {
      first_scores = scores;
    } else {
      EXPECT_NE(first_scores, scores);
    }
  }
}

// The key bound of a prefix is the best score plus payload score of the entries a push of a
// whole key below it reads, one token per key. A model with a user dictionary that holds entries
// keeps no bound; a new interpolation weight rebuilds it.
TEST_F(GenerationModelMergeTest, KeyScoreBoundIsTheBestEntryOfTheKeysBelow) {
  EXPECT_EQ(nullptr, model_->GetKeyScoreBound());
  std::unique_ptr<GenerationModel> model = NewStaticModel();
  std::vector<std::string> keys;
  for (const char a : std::string("abc")) {
    keys.push_back(std::string(1, a));
    for (const char b : std::string("abc")) {
      keys.push_back(std::string{a, b});
      for (const char c : std::string("abc")) keys.push_back(std::string{a, b, c});
    }
  }
  std::shared_ptr<const KeyScoreBound> first;
  for (const float alpha : {0.01f, 0.5f}) {
    SCOPED_TRACE(alpha);
    if (alpha != 0.01f) ScoreMain2At(alpha, model.get());
    const std::shared_ptr<const KeyScoreBound> bound = model->GetKeyScoreBound();
    ASSERT_NE(nullptr, bound);
    EXPECT_EQ(bound, model->GetKeyScoreBound());
    if (first == nullptr) {
      first = bound;
    } else {
      EXPECT_NE(first, bound);
    }
    GenerationTokenIteratorPtr it(model->CreateTokenIterator(0));
    std::map<std::string, float> want;
    for (const std::string& key : keys) {
      it->Reset();
      if (!it->Push(0, key.data(), static_cast<int>(key.size()))) continue;
      for (; !it->IsEnd(); it->Next()) {
        GenerationEntry e;
        ASSERT_TRUE(it->GetEntry(&e));
        for (size_t n = 1; n <= key.size(); ++n) {
          auto at = want.emplace(key.substr(0, n), e.score + e.payload_score).first;
          at->second = std::max(at->second, e.score + e.payload_score);
        }
      }
    }
    EXPECT_GT(want.size(), 20u);
    for (const std::string& key : keys) {
      const uint64_t hash =
          KeyScoreBound::Extend(KeyScoreBound::kEmptyHash, key.data(), key.size());
      auto at = want.find(key);
      EXPECT_EQ(at == want.end() ? KeyScoreBound::kNoBound : at->second, bound->Get(hash)) << key;
    }
  }
}

// The lattice: at every column two one-letter inputs, each starting a path at the root and
// extending the paths that reach the column.
std::vector<BFSColumnInput> ColumnInputs(int column, const char* letters) {
  std::vector<BFSColumnInput> inputs;
  for (int k = 0; k < 2; ++k) {
    BFSColumnInput input;
    input.source_column = column;
    input.target_column = column + 1;
    input.score = -0.5f * static_cast<float>(k + 1 + column);
    input.text = letters + k;
    input.text_length = 1;
    input.unit_count = 1;
    input.tag = k;
    input.start_from_root = true;
    input.extend_states = column != 0;
    input.extendable = true;
    inputs.push_back(input);
  }
  return inputs;
}

TEST_F(GenerationModelMergeTest, BreadthFirstIteratorsEqualTheReferenceMerge) {
  struct Case {
    bool key;
    int type;
    const char* letters[3];
  } cases[] = {
      {true, 0, {"ab", "bc", "ca"}},
      {true, 1, {"ab", "bc", "ca"}},
      {false, 0, {"pq", "qr", "rs"}},
      {false, 1, {"pq", "qr", "rs"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << c.key << " type " << c.type);
    BFSIteratorOptions options;
    options.type = c.type;
    GenerationModelInterface::BFSIterator* it =
        c.key ? model_->CreateBFSKeyIterator(options) : model_->CreateBFSValueIterator(options);
    // The sources' own iterators, with the options the model gives each.
    std::vector<DictionaryBFSIteratorPtr> own(kSourceCount);
    for (int d = 0; d < kSourceCount; ++d) {
      BFSIteratorOptions source_options = options;
      if (std::string(kSources[d].data_id) == "main2") source_options.min_prefix_input_length = 2;
      own[d].reset(c.key ? dictionaries_[d]->CreateBFSKeyIterator(source_options)
                         : dictionaries_[d]->CreateBFSValueIterator(source_options));
    }
    EXPECT_EQ(own[2] == nullptr, !c.key);  // the user dictionary has no value iterator
    int compared = 0;
    for (int column = 0; column < 3; ++column) {
      for (const BFSColumnInput& input : ColumnInputs(column, c.letters[column])) {
        it->AddColumn(-1, input);
        for (auto& source : own) {
          if (source != nullptr) source->AddColumn(input);
        }
      }
      it->SelectColumn(column + 1);
      std::vector<SourceEntry> entries;
      for (int d = 0; d < kSourceCount; ++d) {
        if (own[d] == nullptr) continue;
        DictionaryInterface::BFSIterator* source = own[d].get();
        source->SelectColumn(column + 1);
        for (; !source->IsEnd(); source->Next()) {
          SourceEntry e;
          e.source = d;
          e.kind = kSources[d].kind;
          e.header_flag = kSources[d].header_flag;
          EntryId id;
          ASSERT_TRUE(source->GetEntryId(&id));
          e.id = GenerationModel::MakeEntryId(id, d);
          ASSERT_TRUE(source->GetValueString(&e.value));
          MemoryChunk chunk;
          e.has_payload = source->GetPayload(&chunk) && chunk.size() > 0;
          e.payload = e.has_payload ? static_cast<uint8_t>(chunk.data()[0]) : 0;
          if (source->GetValueData(&chunk)) e.value_data = ChunkToString(chunk);
          int32_t state;
          ASSERT_TRUE(source->GetCurrentStateId(&state));
          e.state = (static_cast<uint64_t>(static_cast<uint32_t>(state)) << 8) | d;
          int32_t back[2];
          ASSERT_TRUE(source->GetStateBackPointer(state, back));
          e.start_column = back[0];
          ASSERT_TRUE(source->GetStateScore(state, &e.state_score));
          e.exact = source->IsExactMatch();
          entries.push_back(e);
        }
      }
      const Reference want = ReferenceMerge(entries, c.key ? Mode::kBFSKey : Mode::kBFSValue,
                                            c.type, kUserWordValue, *model_);
      const auto got = ReadAny(it);
      ExpectRecords(want, got, "column " + std::to_string(column + 1));
      if (!want.records.empty()) ++compared;
      // A record's state is its source's state.
      for (const auto& record : got) {
        // Words only a kind-0 source gives take no state.
        if (record.first.main_score == kNo && record.first.user_score == kNo &&
            record.first.secondary_score == kNo) {
          continue;
        }
        std::vector<GenerationModelInterface::BFSIterator::PathElement> path;
        ASSERT_TRUE(it->GetStatePath(record.first.state_id, &path));
        std::vector<std::pair<int32_t, int32_t>> source_path;
        const int d = static_cast<int>(record.first.state_id & 0xFF);
        ASSERT_TRUE(
            own[d]->GetStatePath(static_cast<int32_t>(record.first.state_id >> 8), &source_path));
        ASSERT_EQ(path.size(), source_path.size());
        for (size_t i = 0; i < path.size(); ++i) {
          EXPECT_EQ(path[i].first, source_path[i].first);
          EXPECT_EQ(path[i].second, source_path[i].second);
        }
        float score;
        ASSERT_TRUE(it->GetStateScore(record.first.state_id, &score));
        EXPECT_EQ(score, record.first.state_score);
      }
    }
    EXPECT_GE(compared, 2);
    // A source index the iterator has no source of.
    std::vector<GenerationModelInterface::BFSIterator::PathElement> path;
    EXPECT_FALSE(it->GetStatePath(200, &path));
    // A column at or before the selected one ends the records.
    it->SelectColumn(2);
    it->AddColumn(-1, ColumnInputs(1, c.letters[1])[0]);
    EXPECT_TRUE(it->IsEnd());
    it->SelectColumn(3);
    it->TruncateColumns(3);
    EXPECT_TRUE(it->IsEnd());
    it->Release();
  }
}

TEST_F(GenerationModelMergeTest, BreadthFirstOptionsAreRaisedPerSource) {
  // main2's setting asks for 2; the other static dictionaries have no setting.
  struct Case {
    int32_t asked;
    int32_t main2;
    int32_t others;
  } cases[] = {{0, 2, 0}, {3, 3, 3}};
  for (const Case& c : cases) {
    BFSIteratorOptions options;
    options.min_prefix_input_length = c.asked;
    model_->CreateBFSKeyIterator(options)->Release();
    for (int d = 0; d < kSourceCount; ++d) {
      if (kSources[d].user) continue;
      const std::vector<int32_t>& seen =
          static_cast<const PlainDictionary*>(dictionaries_[d])->bfs_options();
      ASSERT_FALSE(seen.empty());
      const std::string id = kSources[d].data_id;
      EXPECT_EQ(seen.back(), id == "main2" ? c.main2 : c.others) << id;
    }
  }
}

// ---- Hand-checked merges and the settings.

// Counts its destructions.
class CountedDictionary : public PlainDictionary {
 public:
  CountedDictionary(std::unique_ptr<DictionaryInterface> inner, int* deleted)
      : PlainDictionary(std::move(inner)), deleted_(deleted) {}
  ~CountedDictionary() override { ++*deleted_; }

 private:
  int* deleted_;
};

std::string Code(int code) { return std::string(1, static_cast<char>(code)); }
// Value data: score code, then the value word's 3 bytes, flag byte, second word's 3 bytes.
std::string Data(int code, uint32_t word, int flags, uint32_t word2) {
  std::string out(8, '\0');
  out[0] = static_cast<char>(code);
  for (int i = 0; i < 3; ++i) out[1 + i] = static_cast<char>((word >> (8 * i)) & 0xFF);
  out[4] = static_cast<char>(flags);
  for (int i = 0; i < 3; ++i) out[5 + i] = static_cast<char>((word2 >> (8 * i)) & 0xFF);
  return out;
}
float L(int code) { return static_cast<float>(code) * (20.0f / 255.0f); }

// A dictionary whose key iterators, depth-first and breadth-first, are wrapped in the given
// wrappers.
template <class KeyWrapper, class BFSWrapper>
class WrappedDictionary : public PlainDictionary {
 public:
  using PlainDictionary::PlainDictionary;
  DictionaryInterface::Iterator* CreateKeyIterator(int32_t type) const override {
    DictionaryInterface::Iterator* inner = PlainDictionary::CreateKeyIterator(type);
    return inner == nullptr ? nullptr : new KeyWrapper(inner);
  }
  DictionaryInterface::BFSIterator* CreateBFSKeyIterator(
      const BFSIteratorOptions& options) const override {
    DictionaryInterface::BFSIterator* inner = PlainDictionary::CreateBFSKeyIterator(options);
    return inner == nullptr ? nullptr : new BFSWrapper(inner);
  }
};

// Reads every entry on its own: its iterators are wrapped, so that they read runs by the
// interfaces' default (the current entry alone, the iterator standing on it).
using EntryByEntryDictionary =
    WrappedDictionary<DictionaryIteratorWrapper, DictionaryBFSIteratorWrapper>;

// The static dictionary of `rows` loaded without its fingerprint table (a file may have none):
// its entries have no value attribute, so a merge reads every entry's word.
std::unique_ptr<DictionaryInterface> WithoutFingerprints(const std::vector<Row>& rows) {
  std::string saved = dictionary_testing::Saved(*BuildStatic(rows, true, true));
  // The flags follow the two trie type names ("MarisaTrie") and two u32 fields.
  saved[4 + 10 + 4 + 10 + 8] = 0;
  std::unique_ptr<StaticDictionary> loaded(new StaticDictionary());
  EXPECT_GT(loaded->Load(ChunkFromString(saved)), 0);
  EXPECT_FALSE(loaded->header().has_fingerprints);
  return loaded;
}

// Merges over sources that read runs of entries at once (the static dictionaries) file what
// merges over the same sources read entry by entry file, record for record and in order: keys of
// more entries than a run holds, words shared across sources and with the user dictionary (their
// records compare words, read by id for the entries a run passed), a source without value
// attributes (every word read), over token and breadth-first iterators.
TEST_F(GenerationModelMergeTest, RunReadsMergeAsEntryByEntryReads) {
  hmm_testing::ScopedLogCapture quiet;
  std::mt19937 random(77);
  const char* const keys[] = {"a", "ab", "abc", "b", "ba", "c"};
  auto rows_of = [&](int per_key) {
    std::vector<Row> rows;
    for (const char* key : keys) {
      std::set<std::string> seen;
      for (int i = 0; i < per_key; ++i) {
        const std::string word = "w" + std::to_string(random() % 160);
        if (!seen.insert(word).second) continue;
        rows.push_back({key, word, Code(static_cast<int>(random() % 4) * 20),
                        Data(static_cast<int>(random() % 3) * 7, 1 + random() % 9,
                             1 << (random() % 3), random() % 5)});
      }
    }
    return rows;
  };
  const std::vector<Row> main_rows = rows_of(100), bare_rows = rows_of(30),
                         second_rows = rows_of(20);
  std::vector<UserRow> user_rows;
  for (const Row& row : rows_of(10)) {
    user_rows.push_back({row.key, row.value, static_cast<int64_t>(1 + random() % 6)});
  }
  ModelEnvironment envs[2];
  std::unique_ptr<GenerationModel> models[2];
  for (int e = 0; e < 2; ++e) {
    auto source = [e](std::unique_ptr<DictionaryInterface> d) -> DictionaryInterface* {
      if (e == 0) return new PlainDictionary(std::move(d));
      return new EntryByEntryDictionary(std::move(d));
    };
    envs[e].data()->Put("main", source(BuildStatic(main_rows, true, true)));
    envs[e].data()->Put("bare", source(WithoutFingerprints(bare_rows)));
    envs[e].data()->Put("second", source(BuildStatic(second_rows, true, true)));
    envs[e].data()->Put("user", NewUserDictionary(user_rows));
    envs[e].SetDictionaries({{1, "main"}, {1, "bare"}, {2, "user"}, {3, "second"}});
    envs[e].SetOptions({{"user", 10, -1, 0.01f}}, kUserWordValue);
    models[e] = envs[e].NewModel();
    ASSERT_EQ(models[e]->GetDictionaryCount(), 4);
  }
  int compared = 0;
  auto expect_same = [&](auto* by_runs, auto* by_entries) {
    const auto want = ReadAny(by_entries);
    const auto got = ReadAny(by_runs);
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(want[i].second, got[i].second);
      ExpectSameEntry(want[i].first, got[i].first);
    }
    if (want.size() > 64) ++compared;
  };
  for (int type : {0, 1}) {
    GenerationModelInterface::TokenIterator* its[2] = {models[0]->CreateTokenIterator(type),
                                                       models[1]->CreateTokenIterator(type)};
    for (const std::string key : keys) {
      for (size_t i = 0; i < key.size(); ++i) {
        SCOPED_TRACE(key.substr(0, i + 1) + " type " + std::to_string(type));
        ASSERT_TRUE(its[0]->Push(0, key.data() + i, 1));
        ASSERT_TRUE(its[1]->Push(0, key.data() + i, 1));
        expect_same(its[0], its[1]);
      }
      for (GenerationModelInterface::TokenIterator* it : its) {
        for (size_t i = 0; i < key.size(); ++i) ASSERT_TRUE(it->Pop());
      }
    }
    for (GenerationModelInterface::TokenIterator* it : its) it->Release();
  }
  BFSIteratorOptions options;
  GenerationModelInterface::BFSIterator* its[2] = {models[0]->CreateBFSKeyIterator(options),
                                                   models[1]->CreateBFSKeyIterator(options)};
  for (const std::string key : {"abc", "ba", "c"}) {
    for (GenerationModelInterface::BFSIterator* it : its) {
      it->TruncateColumns(1);
      for (size_t i = 0; i < key.size(); ++i) it->AddColumn(0, ByteInput(key, i, true));
    }
    for (int32_t column = 1; column <= static_cast<int32_t>(key.size()); ++column) {
      SCOPED_TRACE(key + " column " + std::to_string(column));
      its[0]->SelectColumn(column);
      its[1]->SelectColumn(column);
      expect_same(its[0], its[1]);
    }
  }
  for (GenerationModelInterface::BFSIterator* it : its) it->Release();
  EXPECT_GT(compared, 10);
}

class GenerationModelTest : public ::testing::Test {
 protected:
  // main: "a" -> "x" (payload 10, score 5, words 7 / 9, flag 1), "a" -> "z";
  // user: "a" -> "x" (payload 20, score 3), "a" -> "y" (payload 30);
  // flagged (header flag clear): "a" -> "x".
  void SetUp() override {
    hmm_testing::ScopedLogCapture quiet;
    env_.data()->Put("main",
                     new PlainDictionary(BuildStatic({{"a", "x", Code(10), Data(5, 7, 1, 9)},
                                                      {"a", "z", Code(12), Data(6, 0, 0, 0)}},
                                                     true, true)));
    user_ = NewUserDictionary({{"a", "x", 3}, {"a", "y", 1}});
    env_.data()->Put("user", user_);
    env_.data()->Put("flagged", new PlainDictionary(BuildStatic(
                                    {{"a", "x", Code(40), Data(8, 0, 2, 0)}}, false, true)));
  }

  ModelEnvironment env_;
  UserDictionary* user_ = nullptr;  // owned by the data manager
};

class UnattributedIterator : public DictionaryIteratorWrapper {
 public:
  using DictionaryIteratorWrapper::DictionaryIteratorWrapper;
  bool GetValueAttribute(int16_t*) const override { return false; }
};
class UnattributedBFSIterator : public DictionaryBFSIteratorWrapper {
 public:
  using DictionaryBFSIteratorWrapper::DictionaryBFSIteratorWrapper;
  bool GetValueAttribute(int16_t*) const override { return false; }
};

// Gives no value attributes: a merge files its entries by the fingerprints of their values.
using UnattributedDictionary = WrappedDictionary<UnattributedIterator, UnattributedBFSIterator>;

// The ids a pass-through at "a" calls shared: main's and user's "x" merge into one record;
// flagged's "x" (header flag clear), "y" and "z" make records of their own. An entry without an
// attribute may merge with any.
TEST_F(GenerationModelTest, APushThroughCallsSharedTheIdsThatMayMerge) {
  env_.data()->Put("bare", new UnattributedDictionary(
                               BuildStatic({{"a", "w", Code(10), Data(5, 0, 0, 0)}}, true, true)));
  struct Case {
    std::vector<std::pair<int, std::string>> sources;
    // (source, value) of the shared entries.
    std::set<std::pair<int, std::string>> shared;
  } cases[] = {
      {{{1, "main"}, {2, "user"}, {1, "flagged"}}, {{0, "x"}, {1, "x"}}},
      {{{1, "main"}, {1, "flagged"}}, {}},
      {{{1, "main"}, {1, "bare"}}, {{0, "x"}, {0, "z"}, {1, "w"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sources.size());
    env_.SetDictionaries(c.sources);
    std::unique_ptr<GenerationModel> model = env_.NewModel();
    GenerationModelInterface::TokenIterator* it = model->CreateTokenIterator(0);
    std::vector<uint64_t> ids, shared;
    ASSERT_TRUE(it->PushThroughShared(0, "a", 1, &ids, &shared));
    std::set<std::pair<int, std::string>> got;
    for (uint64_t id : shared) {
      std::string value;
      ASSERT_TRUE(model->GetValueString(id, &value));
      got.emplace(static_cast<int>(id & 0xFF), value);
    }
    EXPECT_EQ(got, c.shared);
    EXPECT_FALSE(it->PushThroughShared(0, "q", 1, &ids, &shared));
    it->Release();
  }
}

TEST_F(GenerationModelTest, MainAndUserScoresMergeIntoOneRecordPerHeaderFlag) {
  env_.SetDictionaries({{1, "main"}, {2, "user"}, {1, "flagged"}});
  env_.SetOptions({}, 55);
  std::unique_ptr<GenerationModel> model = env_.NewModel();
  GenerationModelInterface::TokenIterator* it = model->CreateTokenIterator(0);
  ASSERT_TRUE(it->Push(0, "a", 1));
  std::map<std::pair<std::string, int>, GenerationEntry> got;
  std::vector<std::string> order;
  for (; !it->IsEnd(); it->Next()) {
    GenerationEntry e;
    std::string value;
    ASSERT_TRUE(it->GetEntry(&e));
    ASSERT_TRUE(it->GetValueString(&value));
    std::vector<uint32_t> key;
    ASSERT_TRUE(it->GetKeyTokenIds(&key));
    EXPECT_EQ(key, std::vector<uint32_t>{'a'});
    got[{value, e.header_flag}] = e;
    order.push_back(value + std::to_string(e.header_flag));
  }
  // First-met order: the main dictionary's words, the user's new one, the flagged dictionary's.
  EXPECT_EQ(order, (std::vector<std::string>{"x1", "z1", "y1", "x0"}));
  const GenerationEntry& x = got[{"x", 1}];
  EXPECT_EQ(x.main_score, -L(5));
  EXPECT_EQ(x.payload_score, -L(10));
  const int level = UserPayloadLevel(*user_, "a", "x");
  ASSERT_GT(level, 0);
  EXPECT_EQ(x.user_payload_score, -L(level));
  EXPECT_EQ(x.user_score, -L(level) - -L(10));
  EXPECT_EQ(x.user_source, 1);
  EXPECT_EQ(x.single_source, 0);
  EXPECT_EQ(x.entry_id & 0xFF, 0u);
  EXPECT_EQ(x.value_word, 7u);
  EXPECT_EQ(x.value_word2, 9u);
  EXPECT_EQ(x.flags, 1u);
  // The user dictionary's word alone: no main score, the setting's value word.
  const GenerationEntry& y = got[{"y", 1}];
  EXPECT_EQ(y.main_score, kNo);
  EXPECT_EQ(y.value_word, 55u);
  EXPECT_EQ(y.user_source, 1);
  EXPECT_EQ(y.entry_id & 0xFF, 1u);
  EXPECT_EQ(y.single_source, 1);
  const GenerationEntry& flagged = got[std::make_pair(std::string("x"), 0)];
  EXPECT_EQ(flagged.flags, 2u);
  EXPECT_EQ(flagged.entry_id & 0xFF, 2u);

  // A push no source takes leaves the records; Pop at depth 1 ends them, at depth 0 fails.
  it->Reset();
  ASSERT_TRUE(it->Push(0, "a", 1));
  EXPECT_FALSE(it->Push(0, "q", 1));
  EXPECT_FALSE(it->IsEnd());
  EXPECT_TRUE(it->GetEntry(nullptr));
  EXPECT_TRUE(it->GetValueString(nullptr));
  // A category no source has.
  GenerationModelInterface::TokenIterator* other_category = model->CreateTokenIterator(0);
  EXPECT_FALSE(other_category->Push(5, "a", 1));
  other_category->Release();
  EXPECT_TRUE(it->Pop());
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->GetEntry(nullptr));
  EXPECT_FALSE(it->Pop());
  it->Release();
}

// Two words of one fingerprint at one key stay two records, in one source and across two (where
// one source's id for the first word is the other's id for the second); one word at two keys of a
// breadth-first column is one record.
TEST_F(GenerationModelTest, WordsOfOneFingerprintStayApartAndOneWordMergesAcrossKeys) {
  std::map<int16_t, std::string> by_print;
  std::string u, v;
  for (int n = 1; u.empty(); ++n) {
    // Every word of letters a-z once, shortest first.
    std::string word;
    for (int m = n; m > 0; m = (m - 1) / 26) word.push_back(static_cast<char>('a' + (m - 1) % 26));
    const auto met = by_print.emplace(ValueFingerprint(word.data(), 3), word);
    if (!met.second) std::tie(u, v) = std::make_pair(met.first->second, word);
  }
  std::unique_ptr<DictionaryInterface> clash = BuildStatic({{"a", u, Code(10), Data(5, 1, 0, 0)},
                                                            {"a", v, Code(12), Data(6, 2, 0, 0)},
                                                            {"b", u, Code(14), Data(5, 1, 0, 0)}},
                                                           true, true);
  // The word whose id in "clash" is not 0; alone in "other" it has id 0.
  std::string second;
  DictionaryIteratorPtr probe(clash->CreateKeyIterator(0));
  ASSERT_TRUE(probe->Push("a", 1));
  for (; !probe->IsEnd() && second.empty(); probe->Next()) {
    EntryFields fields;
    probe->GetEntryFields(EntryFields::kAttribute, &fields);
    ASSERT_TRUE(fields.has_value_id);
    if (fields.value_id != 0) {
      ASSERT_TRUE(probe->GetValueString(&second));
    }
  }
  probe.reset();
  env_.data()->Put("clash", new PlainDictionary(std::move(clash)));
  ASSERT_FALSE(second.empty());
  env_.data()->Put("other", new PlainDictionary(BuildStatic(
                                {{"a", second, Code(20), Data(4, 9, 0, 0)}}, true, true)));
  for (const auto& sources : std::vector<std::vector<std::pair<int, std::string>>>{
           {{1, "clash"}}, {{1, "clash"}, {1, "other"}}}) {
    SCOPED_TRACE(sources.size());
    env_.SetDictionaries(sources);
    std::unique_ptr<GenerationModel> model = env_.NewModel();
    GenerationModelInterface::TokenIterator* it = model->CreateTokenIterator(0);
    ASSERT_TRUE(it->Push(0, "a", 1));
    std::map<std::string, GenerationEntry> got;
    for (; !it->IsEnd(); it->Next()) {
      std::string value;
      ASSERT_TRUE(it->GetValueString(&value));
      ASSERT_TRUE(it->GetEntry(&got[value]));
    }
    it->Release();
    // A word's value data is its own in every source; "other"'s score is the better one.
    const bool two = sources.size() == 2;
    const std::string& first = second == u ? v : u;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[first].value_word, first == u ? 1u : 2u);
    EXPECT_EQ(got[first].single_source, 1);
    EXPECT_EQ(got[second].value_word, two ? 9u : (second == u ? 1u : 2u));
    EXPECT_EQ(got[second].single_source, two ? 0 : 1);

    // Column 1 holds the states at "a" and "b": u (at both) is one record.
    BFSIteratorOptions options;
    GenerationModelInterface::BFSIterator* bfs = model->CreateBFSKeyIterator(options);
    for (const BFSColumnInput& input : ColumnInputs(0, "ab")) bfs->AddColumn(-1, input);
    bfs->SelectColumn(1);
    std::map<std::string, int> records;
    for (; !bfs->IsEnd(); bfs->Next()) {
      std::string value;
      ASSERT_TRUE(bfs->GetValueString(&value));
      ++records[value];
    }
    bfs->Release();
    EXPECT_EQ(records, (std::map<std::string, int>{{u, 1}, {v, 1}}));
  }
}

// The float fields and the rest of two entries are the same bit for bit (-0 is not 0).
void ExpectSameBits(const GenerationEntry& want, const GenerationEntry& got) {
  const auto bits = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof(b));
    return b;
  };
  ExpectSameEntry(want, got);
  for (const auto& field :
       {&GenerationEntry::payload_score, &GenerationEntry::main_score, &GenerationEntry::user_score,
        &GenerationEntry::user_payload_score, &GenerationEntry::secondary_score,
        &GenerationEntry::secondary_payload_score, &GenerationEntry::score,
        &GenerationEntry::state_score}) {
    EXPECT_EQ(bits(want.*field), bits(got.*field));
  }
}

// A main entry that meets no record of its key makes its record apart from the general merge;
// without value attributes every entry takes the general merge. Over the same rows (words at
// several keys, codes of level 0, a score of -0, and of the top level) and a user dictionary whose
// words merge into those records, both read the same records in the same order, bit for bit: token
// iterators at every key, and breadth-first key iterators column by column (a word met at two nodes
// of a column is one record).
TEST_F(GenerationModelTest, FirstEntriesMergeAsTheGeneralMergeMergesThem) {
  const std::vector<Row> rows = {
      {"a", "x", Code(10), Data(5, 7, 1, 9)},   {"a", "z", Code(12), Data(6, 0, 0, 0)},
      {"a", "w", Code(0), Data(9, 2, 0, 3)},    {"ab", "z", Code(11), Data(6, 0, 0, 0)},
      {"ab", "v", Code(200), Data(0, 4, 1, 0)}, {"b", "x", Code(30), Data(5, 7, 1, 9)},
      {"b", "y", Code(3), Data(255, 3, 0, 0)},  {"ba", "x", Code(5), Data(5, 7, 1, 9)},
      {"bb", "u", Code(7), Data(250, 1, 4, 1)}};
  std::vector<std::unique_ptr<GenerationModel>> models;
  std::vector<std::unique_ptr<ModelEnvironment>> envs;
  for (bool attributes : {true, false}) {
    envs.emplace_back(new ModelEnvironment);
    std::unique_ptr<DictionaryInterface> main = BuildStatic(rows, true, true);
    envs.back()->data()->Put("main", attributes ? new PlainDictionary(std::move(main))
                                                : new UnattributedDictionary(std::move(main)));
    envs.back()->data()->Put("user", NewUserDictionary({{"a", "x", 3}, {"b", "u", 2}}));
    envs.back()->SetDictionaries({{1, "main"}, {2, "user"}});
    models.push_back(envs.back()->NewModel());
  }
  const auto read = [](auto* it) {
    std::vector<std::pair<GenerationEntry, std::string>> out;
    for (; !it->IsEnd(); it->Next()) {
      out.emplace_back();
      EXPECT_TRUE(it->GetEntry(&out.back().first));
      EXPECT_TRUE(it->GetValueString(&out.back().second));
    }
    return out;
  };
  const auto expect_same = [](const std::vector<std::pair<GenerationEntry, std::string>>& want,
                              const std::vector<std::pair<GenerationEntry, std::string>>& got) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(want[i].second);
      EXPECT_EQ(want[i].second, got[i].second);
      ExpectSameBits(want[i].first, got[i].first);
    }
  };
  size_t records = 0;
  for (const char* key : {"a", "b", "ab", "ba", "bb"}) {
    SCOPED_TRACE(key);
    std::vector<std::pair<GenerationEntry, std::string>> merged[2];
    for (int m = 0; m < 2; ++m) {
      GenerationModelInterface::TokenIterator* it = models[m]->CreateTokenIterator(0);
      for (const char* c = key; *c != '\0'; ++c) ASSERT_TRUE(it->Push(0, c, 1));
      merged[m] = read(it);
      it->Release();
    }
    expect_same(merged[0], merged[1]);
    records += merged[0].size();
  }
  EXPECT_EQ(records, 10u);
  std::vector<std::pair<GenerationEntry, std::string>> columns[2];
  for (int m = 0; m < 2; ++m) {
    GenerationModelInterface::BFSIterator* bfs = models[m]->CreateBFSKeyIterator({});
    for (int column = 0; column < 2; ++column) {
      for (const BFSColumnInput& input : ColumnInputs(column, "ab")) bfs->AddColumn(-1, input);
      bfs->SelectColumn(column + 1);
      const auto got = read(bfs);
      columns[m].insert(columns[m].end(), got.begin(), got.end());
    }
    bfs->Release();
  }
  expect_same(columns[0], columns[1]);
  EXPECT_GE(columns[0].size(), 9u);
}

// The model tells a content revision only while every source is read-only, and every change of
// its own (options, weights, sources) gives a new one.
TEST_F(GenerationModelTest, ContentRevisionOnlyOverReadOnlySourcesAndNewOnEveryChange) {
  env_.SetDictionaries({{2, "user"}, {1, "main"}});
  std::unique_ptr<GenerationModel> with_user = env_.NewModel();
  EXPECT_FALSE(with_user->GetContentRevision(nullptr));
  env_.SetDictionaries({{1, "main"}, {1, "flagged"}});
  std::unique_ptr<GenerationModel> model = env_.NewModel();
  uint64_t last = 0;
  ASSERT_TRUE(model->GetContentRevision(&last));
  const std::function<void()> changes[] = {
      [&] { model->RefreshData(); },
      [&] { model->UpdateUserDictionaryWeights(); },
      [&] { model->LoadGenerationModelSetting(""); },
      [&] { model->ResetUserId("someone"); },
      [&] { model->Reload(); },
  };
  for (const auto& change : changes) {
    change();
    uint64_t revision = last;
    ASSERT_TRUE(model->GetContentRevision(&revision));
    EXPECT_NE(last, revision);
    last = revision;
  }
}

// What the model's caches give: the key bound under "a" and under "b" when one is given, then
// every word of the completion index with its score when one is kept; floats to the bit.
std::vector<std::string> CachedAnswers(GenerationModel* model) {
  const auto bits = [](float f) {
    char text[32];
    std::snprintf(text, sizeof(text), "%a", static_cast<double>(f));
    return std::string(text);
  };
  std::vector<std::string> answers;
  if (const std::shared_ptr<const KeyScoreBound> bound = model->GetKeyScoreBound()) {
    for (const char* key : {"a", "b"}) {
      answers.push_back(std::string("bound ") + key + " " +
                        bits(bound->Get(KeyScoreBound::Extend(KeyScoreBound::kEmptyHash, key, 1))));
    }
  }
  if (const std::shared_ptr<const CompletionIndex> index = model->GetCompletionIndex()) {
    for (uint32_t w = 0; w < index->size(); ++w) {
      answers.push_back("word " + index->word(w) + " " + bits(index->score(w)));
    }
  }
  return answers;
}

// Every change of the data behind the caches (new data at a refresh, an interpolation weight, a
// word learned into or deleted from a user dictionary) moves the epoch of a model that reads
// that data, and what its caches serve after it is what a model made afresh over the same data
// gives, not what they gave before. Two models over the same data: one with an empty user
// dictionary (its key bound is watched), one over read-only sources (its bound and completion
// index are), which no user dictionary change reaches.
TEST_F(GenerationModelTest, EveryChangeOfTheDataMovesTheEpochAndNoCacheOutlivesIt) {
  hmm_testing::ScopedLogCapture quiet;
  ModelEnvironment read_only_env;
  ModelEnvironment* const envs[] = {&env_, &read_only_env};
  const auto put_main = [&](int code) {
    for (ModelEnvironment* env : envs) {
      env->data()->Put("main", new PlainDictionary(BuildStatic(
                                   {{"a", "x", Code(code), Data(code, 0, 0, 0)}}, true, true)));
    }
  };
  // "scored" is read-only, scored as a user dictionary: its weight moves its scores.
  const auto score_at = [&](float alpha) {
    for (ModelEnvironment* env : envs) env->SetOptions({{"scored", -1, -1, alpha}}, 0);
  };
  for (ModelEnvironment* env : envs) {
    env->data()->Put("scored", new PlainDictionary(BuildStatic(
                                   {{"b", "w", Code(1), Data(1, 0, 0, 0)}}, true, true)));
  }
  put_main(10);
  score_at(0.9f);
  UserDictionary* learned = NewUserDictionary({});
  env_.data()->Put("learned", learned);
  env_.SetDictionaries({{1, "main"}, {2, "scored"}, {2, "learned"}});
  read_only_env.SetDictionaries({{1, "main"}, {2, "scored"}});
  std::unique_ptr<GenerationModel> models[] = {env_.NewModel(), read_only_env.NewModel()};
  const auto refresh = [&] {
    for (const auto& model : models) model->RefreshData();
  };
  const struct {
    const char* change;
    std::function<void()> apply;
    bool reaches_read_only;
  } cases[] = {
      {"new data at a refresh",
       [&] {
         put_main(2);
         refresh();
       },
       true},
      {"interpolation weight",
       [&] {
         score_at(0.1f);
         refresh();
       },
       true},
      {"word learned", [&] { EXPECT_TRUE(learned->AddCount("a", "q", 2, true, false, 0)); }, false},
      {"word deleted",
       [&] { EXPECT_TRUE(learned->InsertOrUpdate("a", "q", 0, false, true, false, 0)); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    uint64_t epochs[2];
    std::vector<std::string> before[2];
    for (int m = 0; m < 2; ++m) {
      epochs[m] = models[m]->Epoch();
      before[m] = CachedAnswers(models[m].get());
      EXPECT_EQ(before[m], CachedAnswers(models[m].get()));
    }
    // The read-only model gives its bound and both words.
    EXPECT_EQ(4u, before[1].size());
    c.apply();
    for (int m = 0; m < 2; ++m) {
      SCOPED_TRACE(m);
      const bool reached = m == 0 || c.reaches_read_only;
      EXPECT_EQ(reached, epochs[m] != models[m]->Epoch());
      const std::vector<std::string> after = CachedAnswers(models[m].get());
      EXPECT_EQ(reached, before[m] != after);
      EXPECT_EQ(CachedAnswers(envs[m]->NewModel().get()), after);
    }
  }
}

TEST_F(GenerationModelTest, ExactWordFoundOnlyInTheUserDictionary) {
  env_.SetDictionaries({{1, "main"}, {2, "user"}, {1, "flagged"}});
  std::unique_ptr<GenerationModel> model = env_.NewModel();
  GenerationModelInterface::WordIterator* it = model->CreateWordIterator(false);
  ASSERT_TRUE(it->Push("y", 1));
  GenerationEntry e;
  std::string value;
  ASSERT_TRUE(it->GetEntry(&e));
  ASSERT_TRUE(it->GetValueString(&value));
  EXPECT_EQ(value, "y");
  std::string by_id;
  ASSERT_TRUE(model->GetValueString(e.entry_id, &by_id));
  EXPECT_EQ(by_id, "y");
  EXPECT_EQ(e.entry_id & 0xFF, 1u);
  EXPECT_EQ(e.main_score, kNo);
  ASSERT_GT(UserValueLevel(*user_, "y"), 0);
  EXPECT_EQ(e.user_score, -L(UserValueLevel(*user_, "y")));
  it->Next();
  EXPECT_TRUE(it->IsEnd());
  // "x": group A (main and user), then group B (flagged).
  it->Reset();
  ASSERT_TRUE(it->Push("x", 1));
  ASSERT_TRUE(it->GetEntry(&e));
  EXPECT_EQ(e.header_flag, 1);
  EXPECT_EQ(e.main_score, -L(5));
  EXPECT_EQ(e.user_score, -L(UserValueLevel(*user_, "x")));
  EXPECT_EQ(e.single_source, 0);
  it->Next();
  ASSERT_TRUE(it->GetEntry(&e));
  EXPECT_EQ(e.header_flag, 0);
  EXPECT_EQ(e.main_score, -L(8));
  it->Next();
  EXPECT_TRUE(it->IsEnd());
  EXPECT_FALSE(it->GetValueString(nullptr));
  EXPECT_FALSE(it->Push("q", 1));
  EXPECT_TRUE(it->IsEnd());
  it->Release();
}

// Counts the exact value iterators made over it.
class ExactValueIteratorCounter : public PlainDictionary {
 public:
  ExactValueIteratorCounter(std::unique_ptr<DictionaryInterface> inner, int* made)
      : PlainDictionary(std::move(inner)), made_(made) {}
  DictionaryInterface::Iterator* CreateValueIterator(int32_t type) const override {
    if (type == 0) ++*made_;
    return PlainDictionary::CreateValueIterator(type);
  }

 private:
  int* made_;
};

// The completion lookups' exact-word iterator is made with the completion index, when the data
// comes (the sources build their walk tables then), and not again by the first lookup; a new
// dictionary setting makes it anew with the next index.
TEST_F(GenerationModelTest, TheCompletionIndexMakesTheExactWordIteratorWithIt) {
  int made = 0;
  env_.data()->Put("counted", new ExactValueIteratorCounter(
                                  BuildStatic({{"a", "x", Code(10), Data(5, 7, 1, 9)},
                                               {"b", "xy", Code(12), Data(6, 0, 0, 0)}},
                                              true, true),
                                  &made));
  env_.SetDictionaries({{1, "counted"}, {1, "flagged"}});
  std::unique_ptr<GenerationModel> model = env_.NewModel();
  const int before = made;
  ASSERT_NE(model->GetCompletionIndex(), nullptr);
  EXPECT_EQ(made, before + 1);
  GenerationEntry e;
  ASSERT_TRUE(model->GetCompletionEntry("xy", &e));
  EXPECT_EQ(e.main_score, -L(6));
  EXPECT_FALSE(model->GetCompletionEntry("z", &e));
  EXPECT_EQ(made, before + 1);
  env_.SetDictionaries({{1, "flagged"}, {1, "counted"}});
  model->RefreshData();
  ASSERT_NE(model->GetCompletionIndex(), nullptr);
  EXPECT_EQ(made, before + 2);
  ASSERT_TRUE(model->GetCompletionEntry("xy", &e));
  EXPECT_EQ(made, before + 2);
}

TEST_F(GenerationModelTest, SourcesAndLookups) {
  env_.SetDictionaries({{1, "main"}, {2, "user"}, {1, "main"}, {1, "absent"}});
  std::unique_ptr<GenerationModel> model = env_.NewModel();
  ASSERT_EQ(model->GetDictionaryCount(), 3);
  EXPECT_EQ(model->GetDictionaryIndex("main"), 2);
  EXPECT_EQ(model->GetDictionaryIndex("user"), 1);
  EXPECT_EQ(model->GetDictionaryIndex("absent"), -1);
  std::string id;
  EXPECT_TRUE(model->GetDataId(2, &id));
  EXPECT_EQ(id, "main");
  EXPECT_FALSE(model->GetDataId(3, &id));
  EXPECT_FALSE(model->GetDataId(-1, &id));
  EXPECT_EQ(model->GetDictionaryIndexOfEntry(0xABCDEF05), 5);

  GenerationModelInterface::TokenIterator* it = model->CreateTokenIterator(0);
  ASSERT_TRUE(it->Push(0, "a", 1));
  GenerationEntry e;
  ASSERT_TRUE(it->GetEntry(&e));
  it->Release();
  std::string value;
  int16_t attribute;
  std::vector<uint32_t> key;
  ASSERT_TRUE(model->GetValueString(e.entry_id, &value));
  EXPECT_EQ(value, "x");
  EXPECT_TRUE(model->GetValueAttribute(e.entry_id, &attribute));
  ASSERT_TRUE(model->GetKeyTokenIds(e.entry_id, &key));
  EXPECT_EQ(key, std::vector<uint32_t>{'a'});
  // The same entry under a source index beyond the sources.
  const uint64_t beyond = (e.entry_id & ~uint64_t{0xFF}) | 3;
  EXPECT_FALSE(model->GetValueString(beyond, &value));
  EXPECT_FALSE(model->GetValueAttribute(beyond, &attribute));
  EXPECT_FALSE(model->GetKeyTokenIds(beyond, &key));
  const EntryId split = GenerationModel::SourceEntryId(0x123456789ABCDE07ull);
  EXPECT_EQ(split.id, 0x56789ABCDEull & 0xFFFFFFFFu);
  EXPECT_EQ(split.flags, 0x123456u);
  EXPECT_EQ(GenerationModel::MakeEntryId(split, 7), 0x123456789ABCDE07ull);
}

// A compact source whose key owns more entries than nine bits count: the word of every entry
// the model files is the word its id names.
TEST_F(GenerationModelTest, EveryEntryOfALongCompactKeyIsNamedByItsId) {
  std::vector<Row> rows;
  rows.reserve(600);
  for (int i = 0; i < 600; ++i) {
    rows.push_back({"a", "w" + std::to_string(1000 + i), Code(10), Data(5, 1 + i, 0, 0)});
  }
  std::vector<Entry> entries = EntriesOf(rows);
  DictionaryBuilderOptions options;
  options.key_trie_options.type_name = "MarisaTrie";
  options.value_trie_options.type_name = "MarisaTrie";
  options.compact = true;
  std::unique_ptr<DictionaryInterface> built(StaticDictionaryBuilder().Build(options, &entries));
  ASSERT_NE(built, nullptr);
  env_.data()->Put("long", new PlainDictionary(std::move(built)));
  env_.SetDictionaries({{1, "long"}});
  std::unique_ptr<GenerationModel> model = env_.NewModel();
  GenerationModelInterface::TokenIterator* it = model->CreateTokenIterator(0);
  ASSERT_TRUE(it->Push(0, "a", 1));
  std::set<std::string> words;
  for (; !it->IsEnd(); it->Next()) {
    GenerationEntry e;
    std::string value, by_id;
    ASSERT_TRUE(it->GetEntry(&e));
    ASSERT_TRUE(it->GetValueString(&value));
    EXPECT_TRUE(model->GetValueString(e.entry_id, &by_id));
    EXPECT_EQ(by_id, value);
    words.insert(value);
  }
  it->Release();
  EXPECT_EQ(words.size(), 600u);
}

TEST_F(GenerationModelTest, SettingMessagesAndOptions) {
  struct Case {
    const char* name;
    std::string value;
    const char* message;
  } bad[] = {
      {"unparsable", "\xff\xff\xff", "Unable to parse generation model setting string."},
      {"no data id", ModelSettingOf({{"", 4, -1, -1.0f}}, 1),
       "Missing data id in dictionary setting."},
      {"duplicate", ModelSettingOf({{"user", 5, -1, 0.01f}, {"user", 9, -1, 0.05f}}, 1),
       "Duplicated dictionary setting for data id: user"},
  };
  env_.SetDictionaries({{1, "main"}, {2, "user"}});
  std::unique_ptr<GenerationModel> model = env_.NewModel();
  RefHolder<DictionaryInterface>* holder = env_.data()->GetDictionary("user");
  auto* user = static_cast<UserDictionary*>(holder->object);
  holder->Release();
  for (const Case& c : bad) {
    SCOPED_TRACE(c.name);
    hmm_testing::ScopedLogCapture log;
    model->OnSettingChanged(kGenerationModelSettingType, c.value);
    EXPECT_TRUE(log.Contains(c.message));
  }
  // The first of the duplicates holds.
  EXPECT_EQ(user->GetCountOffset(), 5);
  EXPECT_EQ(model->InterpolatorOf(1).alpha(), 0.01f);
  // An unparsable setting keeps the value word.
  EXPECT_EQ(model->user_word_value(), 1u);
  {
    hmm_testing::ScopedLogCapture log;
    model->OnSettingChanged(kDictionaryType, "\xff\xff\xff");
    EXPECT_TRUE(log.Contains("Unable to parse dictionary setting string."));
    EXPECT_EQ(model->GetDictionaryCount(), 0);
  }
  GenerationModelInterface::TokenIterator* it = model->CreateTokenIterator(0);
  EXPECT_FALSE(it->Push(0, "a", 1));
  it->Release();
}

TEST_F(GenerationModelTest, CountOffsetsGoToUserDictionariesNotListedAsMain) {
  struct Case {
    int kind;
    int32_t offset;
  } cases[] = {{0, 6}, {1, 0}, {2, 6}, {3, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ModelEnvironment env;
    UserDictionary* user = NewUserDictionary({{"a", "x", 1}});
    env.data()->Put("user", user);
    env.SetDictionaries({{c.kind, "user"}});
    env.SetOptions({{"user", 6, -1, -1.0f}}, 0);
    std::unique_ptr<GenerationModel> model = env.NewModel();
    EXPECT_EQ(user->GetCountOffset(), c.offset);
  }
}

TEST_F(GenerationModelTest, UserDictionaryWeights) {
  struct Case {
    int64_t first;
    int64_t second;
  } cases[] = {{30, 10}, {0, 8}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    ModelEnvironment env;
    auto words = [](const char* value, int64_t count) {
      return count == 0 ? std::vector<UserRow>() : std::vector<UserRow>{{"a", value, count}};
    };
    env.data()->Put("u1", NewUserDictionary(words("x", c.first)));
    env.data()->Put("u2", NewUserDictionary(words("y", c.second)));
    // Listed as a user dictionary but not one: it counts no words and gets no offset.
    env.data()->Put("plain",
                    new PlainDictionary(BuildStatic({{"a", "z", Code(1), Code(1)}}, true, true)));
    env.SetDictionaries({{1, "plain"}, {2, "u1"}, {2, "plain"}, {2, "u2"}});
    env.SetOptions({{"plain", 3, -1, -1.0f}}, 0);
    std::unique_ptr<GenerationModel> model = env.NewModel();
    const uint64_t n = static_cast<uint64_t>(c.first + c.second);
    auto weight = [&](int64_t count) {
      return n == 0 || count == 0 ? 0.0f
                                  : std::log(static_cast<float>(count) / static_cast<float>(n));
    };
    const uint64_t stored = n == 0 ? 1 : n;
    EXPECT_EQ(model->default_interpolator().total_count(), stored);
    EXPECT_EQ(model->default_interpolator().source_weight(), 0.0f);
    EXPECT_EQ(model->InterpolatorOf(1).total_count(), stored);
    EXPECT_EQ(model->InterpolatorOf(1).source_weight(), weight(c.first));
    EXPECT_EQ(model->InterpolatorOf(3).source_weight(), weight(c.second));
    EXPECT_EQ(model->InterpolatorOf(2).total_count(), stored);
    EXPECT_EQ(model->InterpolatorOf(2).source_weight(), 0.0f);
    EXPECT_NE(&model->InterpolatorOf(2), &model->default_interpolator());
    EXPECT_EQ(&model->InterpolatorOf(0), &model->default_interpolator());
    // The kind-2 source that is no user dictionary still merges as one.
    GenerationModelInterface::TokenIterator* it = model->CreateTokenIterator(0);
    ASSERT_TRUE(it->Push(0, "a", 1));
    std::vector<int32_t> user_sources;
    for (; !it->IsEnd(); it->Next()) {
      GenerationEntry e;
      ASSERT_TRUE(it->GetEntry(&e));
      user_sources.push_back(e.user_source);
    }
    std::vector<int32_t> want = {2};
    if (c.first > 0) want.push_back(1);
    if (c.second > 0) want.push_back(3);
    EXPECT_EQ(user_sources, want);
    it->Release();
  }
}

TEST_F(GenerationModelTest, StaleHolderRebuildsAndHoldersAreReleased) {
  int deleted = 0;
  RefHolder<DictionaryInterface>* first = env_.data()->Put(
      "main",
      new CountedDictionary(BuildStatic({{"a", "x", Code(1), Code(1)}}, true, true), &deleted));
  env_.SetDictionaries({{1, "main"}});
  std::unique_ptr<GenerationModel> model = env_.NewModel();
  EXPECT_EQ(first->ref_count.load(), 2);
  model->RefreshData();
  EXPECT_EQ(first->ref_count.load(), 2);
  // The data manager replaces the dictionary: the next refresh takes the new one.
  RefHolder<DictionaryInterface>* second = env_.data()->Put(
      "main",
      new CountedDictionary(BuildStatic({{"a", "w", Code(1), Code(1)}}, true, true), &deleted));
  EXPECT_EQ(deleted, 0);
  model->RefreshData();
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(second->ref_count.load(), 2);
  GenerationModelInterface::WordIterator* it = model->CreateWordIterator(false);
  EXPECT_TRUE(it->Push("w", 1));
  it->Release();
  model.reset();
  EXPECT_EQ(second->ref_count.load(), 1);
}

TEST_F(GenerationModelTest, AtMost256Sources) {
  std::vector<std::pair<int, std::string>> items(300, {1, "main"});
  env_.SetDictionaries(items);
  hmm_testing::ScopedLogCapture log;
  std::unique_ptr<GenerationModel> model = env_.NewModel();
  EXPECT_EQ(model->GetDictionaryCount(), GenerationModel::kMaxSources);
  EXPECT_EQ(model->GetDictionaryIndex("main"), 255);
  size_t errors = 0;
  for (const hmm_testing::LogEntry& entry : log.entries())
    errors += entry.text.find("skipped") != std::string::npos;
  EXPECT_EQ(errors, 1u);
}

TEST_F(GenerationModelTest, ALoadStartsTheInterpolatorsAfresh) {
  env_.SetDictionaries({{2, "user"}});
  env_.SetOptions({{"user", -1, -1, 0.5f}}, 0);
  std::unique_ptr<GenerationModel> model = env_.NewModel();
  EXPECT_EQ(model->InterpolatorOf(0).alpha(), 0.5f);
  EXPECT_EQ(model->KindOf(0), 2);
  model->LoadDictionarySetting(DictionarySettingOf({{2, "user"}, {2, "user"}}));
  EXPECT_EQ(model->InterpolatorOf(1).alpha(), 0.5f);
  EXPECT_EQ(model->InterpolatorOf(1).total_count(), 1u);
  EXPECT_NE(&model->InterpolatorOf(0), &model->InterpolatorOf(1));
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
