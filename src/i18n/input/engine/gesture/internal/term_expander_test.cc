#include "i18n/input/engine/gesture/internal/term_expander.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager_testing.h"
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/in_memory_token_expander.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_expander_interface.h"
#include "i18n/input/engine/hmm/proto/setting.pb.h"
#include "i18n/input/engine/hmm/proto/setting_type.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/forward_token_dictionary_writer.h"
#include "kit/writers/image_writer.h"

namespace i18n_input {
namespace engine {
namespace gesture {
namespace {

using hmm::BFSColumnInput;
using hmm::TokenDictionaryInterface;
using hmm::TokenExpanderInterface;
using hmm::TokenValue;

TokenValue Token(uint32_t id) {
  TokenValue token;
  token.id = id;
  return token;
}

// A token dictionary whose breadth-first iterator finds a term as one token when the whole term
// is one column's only piece; records the columns it was given.
class FakeTokenDictionary : public TokenDictionaryInterface {
 public:
  FakeTokenDictionary(std::map<std::string, uint32_t> ids, bool has_bfs_iterator, int* live)
      : ids_(std::move(ids)), has_bfs_iterator_(has_bfs_iterator), live_(live) {
    ++*live_;
  }
  ~FakeTokenDictionary() override { --*live_; }

  class Iterator : public hmm::TokenDictionaryBFSIterator {
   public:
    Iterator(const FakeTokenDictionary* dictionary, int* live)
        : dictionary_(dictionary), live_(live) {
      ++*live_;
    }
    ~Iterator() override { --*live_; }
    void AddColumn(const BFSColumnInput& piece) override {
      columns.push_back(piece);
      texts.emplace_back(piece.text, piece.text_length);
    }
    void SelectColumn(int column) override { selected = column; }
    int TruncateColumns(int column) override {
      columns.resize(column < static_cast<int>(columns.size()) ? column : columns.size());
      texts.resize(columns.size());
      ++truncations;
      return 0;
    }
    bool GetCurrentStateId(StateId*) const override { return false; }
    bool GetStatePath(StateId, std::vector<std::pair<int32_t, int32_t>>*) const override {
      return false;
    }
    bool GetStateBackPointer(StateId, StateId*) const override { return false; }
    bool GetStateScore(StateId, float*) const override { return false; }
    bool GetToken(TokenValue* out) const override {
      if (selected != 1 || columns.size() != 1) return false;
      const auto it = dictionary_->ids_.find(texts[0]);
      if (it == dictionary_->ids_.end()) return false;
      *out = Token(it->second);
      return true;
    }
    float GetScore() const override { return 0.0f; }
    void Next() override {}
    bool IsEnd() const override { return true; }
    void SetPruner(hmm::BFSPrunerInterface*) override {}

    std::vector<BFSColumnInput> columns;
    std::vector<std::string> texts;
    int selected = -1;
    int truncations = 0;

   private:
    const FakeTokenDictionary* dictionary_;
    int* live_;
  };

  hmm::TokenDictionaryBFSIterator* CreateBFSIterator() const override {
    if (!has_bfs_iterator_) return nullptr;
    last_iterator = new Iterator(this, live_);
    return last_iterator;
  }
  bool GetTokenString(const TokenValue& token, std::string* out) const override {
    for (const auto& entry : ids_) {
      if (entry.second == token.id) {
        *out = entry.first;
        return true;
      }
    }
    return false;
  }
  std::string GetName() const override { return "FakeTokenDictionary"; }
  int Load(const MemoryChunk&) override { return 0; }
  bool Save(StoragePersisterInterface*) const override { return false; }
  int GetSerializedSize() const override { return 0; }
  int GetTokenCategory() const override { return 1; }
  int GetLanguageId() const override { return hmm::kUnknownLanguageId; }
  hmm::TokenDictionaryIterator* CreateIterator() const override { return nullptr; }
  bool FillTokenText(TokenValue*) const override { return false; }
  bool Tokenize(int, const std::string&, int*, std::vector<std::string>*,
                std::vector<int>*) const override {
    return false;
  }
  bool IsUsingReversedToken() const override { return false; }

  mutable Iterator* last_iterator = nullptr;

 private:
  std::map<std::string, uint32_t> ids_;
  bool has_bfs_iterator_;
  int* live_;
};

// An expander of one type over a table of targets per source id; counts its Find calls.
class TableExpander : public TokenExpanderInterface {
 public:
  TableExpander(int32_t type, std::map<uint32_t, std::vector<uint32_t>> table)
      : type_(type), table_(std::move(table)) {}
  class TableIterator : public Iterator {
   public:
    explicit TableIterator(const TableExpander* expander) : expander_(expander) {}
    bool Find(const TokenValue& source) override {
      ++expander_->finds;
      const auto it = expander_->table_.find(source.id);
      targets_ = it == expander_->table_.end() ? nullptr : &it->second;
      next_ = 0;
      // Every token is in scope; one without an entry has no expansions.
      return true;
    }
    bool GetTarget(TokenValue* target, float* score) override {
      if (IsEnd()) return false;
      if (target != nullptr) *target = Token((*targets_)[next_]);
      if (score != nullptr) *score = -1.0f;
      return true;
    }
    void Next() override { ++next_; }
    bool IsEnd() const override { return targets_ == nullptr || next_ >= targets_->size(); }

   private:
    const TableExpander* expander_;
    const std::vector<uint32_t>* targets_ = nullptr;
    size_t next_ = 0;
  };
  std::string GetName() const override { return "TableExpander"; }
  int Load(const MemoryChunk&) override { return 0; }
  bool Save(StoragePersisterInterface*) const override { return false; }
  int GetSerializedSize() const override { return 0; }
  int32_t GetType() const override { return type_; }
  Iterator* CreateIterator() const override { return new TableIterator(this); }

  mutable int finds = 0;

 private:
  int32_t type_;
  std::map<uint32_t, std::vector<uint32_t>> table_;
};

using FakeDataManager = hmm_data_testing::HolderDataManager;

class TermExpanderTest : public ::testing::Test {
 protected:
  TermExpanderTest() {
    // Type 2: colour (1) -> kolor (3), color (2); lone (5) -> nothing. Type 1: colour -> four.
    type2_ = new TableExpander(2, {{1, {3, 2}}, {5, {}}});
    type1_ = new TableExpander(1, {{1, {4}}});
    data_.Put("e1", type1_);
    data_.Put("e2", type2_);
    hmm::proto::DataIdList list;
    list.add_data_id("e1");
    list.add_data_id("e2");
    settings_.Set("s", "u", hmm::kTokenExpanderIdsSettingType, list.SerializeAsString());
  }

  std::unique_ptr<TermExpander> Make(bool has_bfs_iterator) {
    dictionary_ = new FakeTokenDictionary(
        {{"colour", 1}, {"color", 2}, {"kolor", 3}, {"four", 4}, {"lone", 5}}, has_bfs_iterator,
        &live_);
    std::unique_ptr<hmm::TokenExpanderManager> manager(
        new hmm::TokenExpanderManager(&data_, &settings_, "s", "u"));
    manager->RefreshData();
    return std::unique_ptr<TermExpander>(new TermExpander(
        hmm::MakeRefPtr<TokenDictionaryInterface>(dictionary_), std::move(manager)));
  }

  int live_ = 0;
  FakeDataManager data_;
  hmm::SettingManager settings_;
  TableExpander* type1_;
  TableExpander* type2_;
  FakeTokenDictionary* dictionary_ = nullptr;
};

TEST_F(TermExpanderTest, TargetsOfTypeTwoExpandersInIteratorOrder) {
  std::unique_ptr<TermExpander> expander = Make(true);
  const std::string term = "colour";
  // The manager yields targets in token id order.
  EXPECT_EQ(expander->Expand(term.data(), static_cast<int>(term.size())),
            (std::vector<std::string>{"color", "kolor"}));
  EXPECT_EQ(type1_->finds, 0);
  EXPECT_EQ(type2_->finds, 1);
  // One column from 0 to 1 holding the whole term, any category and language.
  const FakeTokenDictionary::Iterator& iterator = *dictionary_->last_iterator;
  ASSERT_EQ(iterator.columns.size(), 1u);
  EXPECT_EQ(iterator.texts[0], term);
  EXPECT_EQ(iterator.columns[0].source_column, 0);
  EXPECT_EQ(iterator.columns[0].target_column, 1);
  EXPECT_EQ(iterator.columns[0].category, -1);
  EXPECT_EQ(iterator.columns[0].language, hmm::kUnknownLanguageId);
  EXPECT_EQ(iterator.selected, 1);
  // A second term starts from no columns again.
  const std::string lone = "lone";
  EXPECT_TRUE(expander->Expand(lone.data(), static_cast<int>(lone.size())).empty());
  EXPECT_EQ(dictionary_->last_iterator->texts, (std::vector<std::string>{"lone"}));
  EXPECT_EQ(dictionary_->last_iterator->truncations, 2);
  EXPECT_EQ(type1_->finds, 0);
}

TEST_F(TermExpanderTest, WithoutBreadthFirstIteratorNothingExpands) {
  std::unique_ptr<TermExpander> expander = Make(false);
  EXPECT_TRUE(expander->Expand("colour", 6).empty());
  EXPECT_EQ(type2_->finds, 0);
}

TEST_F(TermExpanderTest, DestructionReleasesIteratorAndDictionary) {
  {
    std::unique_ptr<TermExpander> expander = Make(true);
    EXPECT_EQ(live_, 2);
  }
  EXPECT_EQ(live_, 0);
  // A null holder expands nothing.
  TermExpander none(nullptr, nullptr);
  EXPECT_TRUE(none.Expand("colour", 6).empty());
}

TEST_F(TermExpanderTest, TrieTokenDictionaryGivesNothing) {
  std::unique_ptr<hmm::TokenExpanderManager> manager(
      new hmm::TokenExpanderManager(&data_, &settings_, "s", "u"));
  manager->RefreshData();
  TermExpander expander(hmm::MakeRefPtr<TokenDictionaryInterface>(new hmm::TokenDictionary()),
                        std::move(manager));
  EXPECT_TRUE(expander.Expand("colour", 6).empty());
  EXPECT_EQ(type2_->finds, 0);
}

// Real engine data: a forward token dictionary and an in-memory type-2 expander.
TEST(TermExpanderDataTest, ForwardTokenDictionaryWithInMemoryExpander) {
  constexpr uint32_t kCategory = 1;
  auto id = [](uint32_t index) { return (kCategory << 28) | index; };
  hmm::forward_writer::Spec spec;
  spec.keys = {{"colour", {{id(1)}}},
               {"color", {{id(2)}}},
               {"kolor", {{id(3)}}},
               {"colourful", {{id(4)}}},
               {"lone", {{id(5)}}}};
  spec.metadata.set_token_category(kCategory);
  spec.metadata.set_language_id(4);
  const std::string image = hmm::forward_writer::Image(spec);
  auto* dictionary = new hmm::ForwardTokenDictionary();
  ASSERT_EQ(dictionary->Load(storage_testing::ChunkFromString(image)),
            static_cast<int>(image.size()));

  // colour -> kolor, color (in that order); colourful -> colour; any category, any language.
  hmm::proto::TokenExpanderMetaData metadata;
  metadata.set_expander_type(static_cast<hmm::proto::TokenExpanderType>(2));
  metadata.set_token_category(-1);
  metadata.set_language_id(hmm::kUnknownLanguageId);
  hmm::image_writer::ImageWriter stream;
  stream.AlignedLengthPrefixed(metadata.SerializeAsString()).U32(2);
  stream.U32(id(1)).U32(2).U32(id(3)).F32(-0.5f).U32(id(2)).F32(-1.0f);
  stream.U32(id(4)).U32(1).U32(id(1)).F32(0.0f);
  auto* in_memory = new hmm::InMemoryTokenExpander();
  ASSERT_EQ(in_memory->Load(storage_testing::ChunkFromString(stream.str())),
            static_cast<int>(stream.str().size()));
  // A type-1 expander that would map colour to four.
  auto* type1 = new TableExpander(1, {{id(1), {id(5)}}});

  FakeDataManager data;
  data.Put("e1", type1);
  data.Put("e2", in_memory);
  hmm::SettingManager settings;
  hmm::proto::DataIdList list;
  list.add_data_id("e1");
  list.add_data_id("e2");
  settings.Set("s", "u", hmm::kTokenExpanderIdsSettingType, list.SerializeAsString());
  std::unique_ptr<hmm::TokenExpanderManager> manager(
      new hmm::TokenExpanderManager(&data, &settings, "s", "u"));
  manager->RefreshData();
  TermExpander expander(hmm::MakeRefPtr<TokenDictionaryInterface>(dictionary), std::move(manager));

  struct Case {
    std::string term;
    std::vector<std::string> targets;
  } cases[] = {
      {"colour", {"kolor", "color"}},
      {"colourful", {"colour"}},
      // A token without expansions, a prefix of a key only, and no key at all.
      {"kolor", {}},
      {"colo", {}},
      {"xyz", {}},
  };
  // The order among one source's targets is the expander manager's; the set is checked here.
  for (Case& c : cases) {
    std::vector<std::string> got = expander.Expand(c.term.data(), static_cast<int>(c.term.size()));
    std::sort(got.begin(), got.end());
    std::sort(c.targets.begin(), c.targets.end());
    EXPECT_EQ(got, c.targets) << c.term;
  }
  EXPECT_EQ(type1->finds, 0);
}

}  // namespace
}  // namespace gesture
}  // namespace engine
}  // namespace i18n_input
