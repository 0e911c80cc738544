/*
 * Checks what the trie interface answers when a subclass overrides only the pure operations, and
 * how the factories turn a type name into a trie, a builder or a trie read from a larger chunk.
 * The factory tests share a pattern: a builder or helper makes an image, an empty trie of the same
 * name loads it, and lookups and a second serialization confirm the result. Most refusals are
 * checked along with the captured log, because a null pointer alone does not show which path was
 * taken.
 */
#include "i18n/input/engine/hmm/internal/storage/trie/trie_interface.h"

#include <memory>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie.h"
#include "i18n/input/engine/hmm/internal/storage/trie/da_trie_testing.h"
#include "i18n/input/engine/hmm/internal/storage/trie/darts_clone_testing.h"
#include "i18n/input/engine/storage/coding.h"
#include "testing/log_capture.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// A kind that overrides only the pure operations, so the defaults of the interface show.
class BareTrie : public TrieInterface {
 public:
  std::string GetTypeName() const override { return "BareTrie"; }
  uint32_t Load(const MemoryChunk&) override { return 0; }
  bool Save(StoragePersisterInterface*) const override { return false; }
  uint32_t GetSerializedSize() const override { return 0; }
  uint32_t GetKeyCount() const override { return 0; }
  // Records the match type and creates nothing, so a test can see what reached this overload from
  // the one that takes options.
  Iterator* CreateIterator(int32_t match_type) const override {
    last_match_type = match_type;
    return nullptr;
  }
  using TrieInterface::CreateIterator;
  BFSIterator* CreateBFSIterator(const BFSIteratorOptions&) const override { return nullptr; }
  bool GetKey(uint32_t, std::string*) const override { return false; }
  bool GetValue(uint32_t, int32_t, MemoryChunk*) const override { return false; }
  bool Find(const char*, int, uint32_t*) const override { return false; }
  bool IsValidKey(const char*, int) const override { return true; }
  bool IsValidWildcardKey(const char*, int) const override { return true; }
  Editor* CreateEditor() override { return nullptr; }

  // Mutable because CreateIterator is const. The start value -1 differs from the 2 that the test
  // sends, so a call that never arrives shows up.
  mutable int32_t last_match_type = -1;
};

TEST(TrieInterfaceTest, OptionsFormForwardsTheMatchType) {
  BareTrie trie;
  TrieInterface::IteratorOptions options;
  options.match_type = 2;
  options.wildcard_text = "?";
  // IteratorPtr takes over the returned pointer, so an unexpected iterator would be freed as well
  // as reported.
  EXPECT_EQ(nullptr, IteratorPtr(trie.CreateIterator(options)));
  EXPECT_EQ(2, trie.last_match_type);
}

TEST(TrieInterfaceTest, NodeWalkDefaultsAnswerFalseAndWriteNothing) {
  BareTrie trie;
  // Every output starts with a recognizable value, so a default that wrote anything before
  // returning false would be caught. GetRootNodeId and GetNodeKeyId share `node`, and the single
  // check for 77 covers both.
  uint32_t node = 77;
  std::string text = "kept";
  std::vector<std::string> labels = {"x"};
  std::vector<uint32_t> children = {5};
  EXPECT_FALSE(trie.GetRootNodeId(&node));
  EXPECT_FALSE(trie.GetChildNodes(1, &labels, &children));
  EXPECT_FALSE(trie.GetNodeKey(1, &text));
  EXPECT_FALSE(trie.GetNodeLabel(1, &text));
  EXPECT_FALSE(trie.GetNodeKeyId(1, &node));
  EXPECT_EQ(77u, node);
  EXPECT_EQ("kept", text);
  EXPECT_EQ(1u, labels.size());
  EXPECT_EQ(1u, children.size());
}

TEST(TrieInterfaceTest, DefaultBuilderOptions) {
  TrieBuilderInterface::Options options;
  ASSERT_EQ(255u, options.alphabet.size());
  // The default alphabet is the values 1 to 255 in ascending order: index 0 holds 1 and index 254
  // holds 255. Zero is left out.
  for (int i = 0; i < 255; ++i) EXPECT_EQ(i + 1, options.alphabet[i]);
  EXPECT_EQ(0, options.wildcard);
  EXPECT_EQ(0, options.node_order);
  EXPECT_TRUE(options.key_trie_type.empty());
  // A negative length means the caller has to choose one for kinds that need it:
  // VariableValueLengthTrieBuilder returns null for -1.
  EXPECT_EQ(-1, options.value_length);

  TrieInterface::BFSIteratorOptions bfs;
  EXPECT_EQ(0, bfs.prefix_min_depth);
  EXPECT_EQ(0, bfs.match_type);
}

TEST(TrieFactoryTest, UnknownNamesAreRefusedWithOneErrorLine) {
  // Names match exactly: a different case, a trailing space or an empty name does not select
  // DATrie.
  for (const std::string name : {"", "datrie", "DATRIE", "DATrie ", "NoSuchTrie"}) {
    SCOPED_TRACE(name);
    // A fresh capture for each name, so the entry count below starts from zero every time round
    // the loop.
    hmm_testing::ScopedLogCapture log;
    EXPECT_EQ(nullptr, CreateTrieByName(name));
    EXPECT_FALSE(IsValidTrieTypeName(name));
    // One line comes from CreateTrieByName and one from IsValidTrieTypeName, which makes two. The
    // checks below read the first.
    ASSERT_EQ(2u, log.entries().size());
    EXPECT_EQ(6, log.entries()[0].priority);
    // The newline directly after the name shows that a short name is logged whole, without the
    // dots used for a long one.
    EXPECT_NE(std::string::npos,
              log.entries()[0].text.find("Invalid trie type name: " + name + "\n"));
  }
}

TEST(TrieFactoryTest, AHugeUnknownNameIsLoggedShortened) {
  const std::string name(1 << 20, 'x');
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(nullptr, CreateTrieByName(name));
  ASSERT_EQ(1u, log.entries().size());
  // Only the first 128 of the 1048576 characters are kept, and the dots mark the cut.
  EXPECT_NE(std::string::npos,
            log.entries()[0].text.find("Invalid trie type name: " + name.substr(0, 128) + "...\n"));
  // The message itself takes 24 + 128 + 3 + 1 = 156 bytes. The bound leaves some room for text
  // around it but fails if the full name is logged.
  EXPECT_LT(log.entries()[0].text.size(), 300u);
}

// Both refusals return null, so the log is the only thing that tells a known kind without a
// builder from an unknown name.
TEST(TrieFactoryTest, BuilderFactoryRefusesDartsCloneLoudlyAndUnknownNamesSilently) {
  hmm_testing::ScopedLogCapture log;
  EXPECT_EQ(nullptr, CreateTrieBuilderByName("DartsCloneTrie"));
  ASSERT_EQ(1u, log.entries().size());
  EXPECT_TRUE(log.Contains("Does not support building darts-clone in client."));
  // Without this the darts-clone line would still be there and the final emptiness check would
  // fail.
  log.Clear();
  EXPECT_EQ(nullptr, CreateTrieBuilderByName("NoSuchTrie"));
  EXPECT_EQ(nullptr, CreateTrieBuilderByName(""));
  EXPECT_TRUE(log.entries().empty());
}

// Every kind through the factories: an empty trie by name, its builder (none for darts-clone),
// and a built image that the named trie loads, answers and saves back byte for byte, alone and
// inside a typed blob.
TEST(TrieFactoryTest, EveryKindRoundTripsThroughTheFactories) {
  const std::vector<std::string> keys = {"ab", "b"};
  struct Kind {
    const char* name;
    bool has_builder;
    TrieBuilderInterface::Options options;
  };
  std::vector<Kind> kinds = {{"DATrie", true, {}},
                             {"DartsCloneTrie", false, {}},
                             {"MarisaTrie", true, {}},
                             {"MultiValueTrie", true, {}},
                             {"VariableValueLengthTrie", true, {}}};
  // The composite kinds are addressed by their position in the list above, so a new kind inserted
  // before them shifts these indexes. VariableValueLengthTrieBuilder passes this name to
  // CreateTrieBuilderByName, which returns null for the empty default.
  kinds[3].options.key_trie_type = "DATrie";
  kinds[4].options.key_trie_type = "DATrie";
  kinds[4].options.value_length = 4;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    hmm_testing::ScopedLogCapture log;
    std::unique_ptr<TrieInterface> empty(CreateTrieByName(kind.name));
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(kind.name, empty->GetTypeName());
    EXPECT_EQ(0u, empty->GetSerializedSize());
    EXPECT_EQ(0u, empty->GetKeyCount());
    EXPECT_TRUE(IsValidTrieTypeName(kind.name));
    std::unique_ptr<TrieBuilderInterface> builder(CreateTrieBuilderByName(kind.name));
    EXPECT_EQ(kind.has_builder, builder != nullptr);
    // Creating and validating a known name logs nothing, so the one line allowed for darts-clone
    // is the refusal of its builder.
    EXPECT_EQ(kind.has_builder ? 0u : 1u, log.entries().size()) << log.text();

    std::string image;
    if (builder != nullptr) {
      std::vector<TrieBuilderInterface::Entry> entries(keys.size());
      for (size_t i = 0; i < keys.size(); ++i) {
        // Entries point into `keys` instead of copying, so `keys` has to outlive the Build call.
        entries[i].key = keys[i].data();
        entries[i].key_length = static_cast<int>(keys[i].size());
        // Exactly one value per key, 10 for "ab" and 11 for "b"; VariableValueLengthTrieBuilder
        // refuses any other number of values.
        entries[i].values = {da_trie_testing::ValueChunk(static_cast<int32_t>(10 + i))};
      }
      std::unique_ptr<TrieInterface> built(builder->Build(kind.options, &entries));
      ASSERT_NE(nullptr, built);
      image = da_trie_testing::Serialize(*built);
    } else {
      image = darts_clone_testing::BuildTrieImage(keys, {"v000", "v001"}, 4);
    }
    ASSERT_FALSE(image.empty());

    // A refused load names its cause for the caller; a good one clears it.
    std::unique_ptr<TrieInterface> loaded(CreateTrieByName(kind.name));
    EXPECT_EQ("", loaded->GetLoadError());
    EXPECT_EQ(0u, loaded->Load(da_trie_testing::ChunkOf(image.substr(0, image.size() / 2))));
    EXPECT_NE("", loaded->GetLoadError());
    std::string typed_error;
    uint32_t at = 0;
    EXPECT_EQ(nullptr,
              std::unique_ptr<TrieInterface>(ReadTypedTrie(
                  da_trie_testing::ChunkOf(image.substr(0, 20)), kind.name, 8, &at, &typed_error)));
    // A position of 0 means the error starts with the type name, for example "DATrie: ".
    EXPECT_EQ(0, typed_error.find(std::string(kind.name) + ": ")) << typed_error;
    // Loads into the same object that just refused half an image, so a refusal must leave the trie
    // able to load again.
    ASSERT_EQ(image.size(), loaded->Load(da_trie_testing::ChunkOf(image)));
    EXPECT_EQ("", loaded->GetLoadError());
    EXPECT_EQ(image, da_trie_testing::Serialize(*loaded));
    for (const std::string& key : keys) {
      EXPECT_TRUE(loaded->Find(key.data(), static_cast<int>(key.size()), nullptr)) << key;
    }
    // "a" is a proper prefix of the key "ab" but not a key itself, so reaching its node must not
    // count as a match.
    EXPECT_FALSE(loaded->Find("a", 1, nullptr));

    // The image sits between 8 leading bytes and 8 zero bytes. The trailing bytes leave room for
    // the padding to 8, which is at most 7 bytes.
    uint32_t offset = 8;
    std::unique_ptr<TrieInterface> typed(
        ReadTypedTrie(da_trie_testing::ChunkOf(std::string(8, 'h') + image + std::string(8, '\0')),
                      kind.name, 8, &offset));
    ASSERT_NE(nullptr, typed);
    EXPECT_EQ(8 + PaddedSize(image.size(), 8), offset);
    EXPECT_TRUE(typed->Find("ab", 2, nullptr));
  }
}

TEST(TrieFactoryTest, ReadTypedTrie) {
  DATrie example;
  ASSERT_TRUE(example.Initialize("ab", 2, 0));
  ASSERT_TRUE(example.InsertKey("ab", 2, 3, nullptr, nullptr));
  // 4648 bytes, 8 past a multiple of 16.
  const std::string image = da_trie_testing::Serialize(example);
  const std::string lead(8, '\0');
  struct Case {
    std::string bytes;
    std::string type_name;
    uint32_t alignment;
    uint32_t offset;
    uint32_t end;  // Offset after a success; 0 for a failure.
  };
  // Padding follows the image size, not the position in the chunk: 4648 rounds up to 4656 for an
  // alignment of 16, so 8 more bytes must be present. Filling them with 'p' shows that their
  // content is not checked. In the fourth case the offset 8 + 4649 = 4657 lies one past the
  // 4656-byte chunk, and in the fifth the read begins one byte before the image.
  const Case cases[] = {
      {lead + image, "DATrie", 8, 8, 8 + 4648},
      {lead + image + std::string(8, 'p'), "DATrie", 16, 8, 8 + 4656},
      // The padding to 16 would pass the end of the chunk.
      {lead + image + "ppp", "DATrie", 16, 8, 0},
      {lead + image, "DATrie", 8, 8 + 4649, 0},
      {lead + image, "DATrie", 8, 7, 0},
      {lead + image, "MarisaTrie2", 8, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    uint32_t offset = c.offset;
    std::unique_ptr<TrieInterface> trie(
        ReadTypedTrie(da_trie_testing::ChunkOf(c.bytes), c.type_name, c.alignment, &offset));
    if (c.end == 0) {
      EXPECT_EQ(nullptr, trie);
      // A failed read leaves the caller's offset where it was; only a success moves it.
      EXPECT_EQ(c.offset, offset);
    } else {
      ASSERT_NE(nullptr, trie);
      EXPECT_EQ(c.end, offset);
      EXPECT_TRUE(trie->Find("ab", 2, nullptr));
    }
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
