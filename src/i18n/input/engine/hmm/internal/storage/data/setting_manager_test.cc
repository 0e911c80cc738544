/*
 * Exercises the setting store through its public calls: the key hash, edge cases of keys, the life
 * of held values, replacement by a scheme, and readers racing a writer. ValueOf gives its
 * reference back at once, while the tests of holder lifetime call Get themselves and must match
 * each non-null result with one Release. Scheme bytes come from ProtocEncode, or are written by
 * hand where an unknown, empty or broken field is needed.
 */
#include "i18n/input/engine/hmm/internal/storage/data/setting_manager.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/proto/wire_test_util.h"
#include "testing/log_capture.h"
#include "util/hash/hash.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

using hmm_schema_testing::Hex;
using hmm_schema_testing::ProtocEncode;
using hmm_testing::ScopedLogCapture;

const char kSettingProto[] = "i18n/input/engine/hmm/proto/setting.proto";
const char kConfigProto[] = "i18n/input/engine/gesture/proto/config.proto";

// The value of (s, u, type) as a string, "<null>" when absent; the holder is released.
std::string ValueOf(SettingManagerInterface* manager, const std::string& s, const std::string& u,
                    int32_t type) {
  RefHolder<std::string>* holder = manager->Get(s, u, type);
  if (holder == nullptr) return "<null>";
  // Copied before Release, which deletes the string if the table has dropped it in the meantime.
  std::string value = *holder->object;
  holder->Release();
  return value;
}

TEST(SettingKeyHashTest, TwoLookup2MixesOverTheSeededHashes) {
  const SettingKeyHash hash;
  const SettingKey key{"engine", "user", 28};
  // The two string hashes are pinned first, so that a mismatch further down points at the mixing
  // and not at its inputs.
  ASSERT_EQ(SeededHash32("engine", 6, kStringHashSeed), 2940718855u);
  ASSERT_EQ(SeededHash32("user", 4, kStringHashSeed), 4152830680u);
  // Expected values from a separate transcription (Python) of lookup2's mix:
  // mix(mix(h1, 0x9e3779b9, h2).c, 0x9e3779b9, type).c
  EXPECT_EQ(hash(key), 0xf5555061u);
  EXPECT_EQ(hash(SettingKey{"engine", "user", -1}), 0x3c87851eu);
  EXPECT_EQ(hash(key), hash(SettingKey{"engine", "user", 28}));
  EXPECT_NE(hash(key), hash(SettingKey{"engine", "user", 29}));
  // The order of letters within an id, and which id is which, must both count in the hash.
  EXPECT_NE(hash(key), hash(SettingKey{"engine", "resu", 28}));
  EXPECT_NE(hash(key), hash(SettingKey{"user", "engine", 28}));
}

TEST(SettingManagerTest, StoreEdgeCases) {
  SettingManager manager;
  // Type 0 is refused by Set, Has and Remove alike, whereas removing an absent key of another type
  // succeeds. Get has no such check and simply finds nothing.
  EXPECT_FALSE(manager.Set("s", "u", 0, "v"));
  EXPECT_FALSE(manager.Has("s", "u", 0));
  EXPECT_FALSE(manager.Remove("s", "u", 0));
  EXPECT_TRUE(manager.Remove("s", "u", 28));  // absent
  EXPECT_EQ(ValueOf(&manager, "s", "u", 0), "<null>");

  ASSERT_TRUE(manager.Set("s", "u", 28, "mine"));
  EXPECT_EQ(ValueOf(&manager, "s", "other", 28), "<null>");
  ASSERT_TRUE(manager.Set("s", kDefaultUserId, 28, "default"));
  // One fallback to "default_user"; Has never falls back.
  EXPECT_EQ(ValueOf(&manager, "s", "other", 28), "default");
  EXPECT_EQ(ValueOf(&manager, "s", "u", 28), "mine");
  EXPECT_FALSE(manager.Has("s", "other", 28));
  EXPECT_TRUE(manager.Has("s", "u", 28));
  // The fallback changes the user id alone: the value stored for "s" and type 28 answers neither
  // for setting id "t" nor for type 29.
  EXPECT_EQ(ValueOf(&manager, "t", "other", 28), "<null>");
  EXPECT_EQ(ValueOf(&manager, "s", kDefaultUserId, 29), "<null>");

  // Any non-zero type is stored as given, an empty value too.
  ASSERT_TRUE(manager.Set("s", "u", -5, ""));
  EXPECT_TRUE(manager.Has("s", "u", -5));
  EXPECT_EQ(ValueOf(&manager, "s", "u", -5), "");

  ASSERT_TRUE(manager.Set("b", "u", 20, "x"));
  ASSERT_TRUE(manager.Set("B", "v", 21, "x"));
  ASSERT_TRUE(manager.Set("\xc3\xa9", "u", 21, "x"));
  // Ids compare by unsigned byte: "B" (0x42), "b" (0x62), "s" (0x73), then the id starting with
  // 0xc3. "s" is listed once although several keys carry it.
  EXPECT_EQ(manager.GetSettingIds(), (std::set<std::string>{"B", "b", "s", "\xc3\xa9"}));
  EXPECT_TRUE(manager.Remove("s", "u", 28));
  EXPECT_FALSE(manager.Has("s", "u", 28));
}

TEST(SettingManagerTest, ReplacedValueStaysReadableWhileHeld) {
  RefHolder<std::string>* first = nullptr;
  RefHolder<std::string>* second = nullptr;
  {
    SettingManager manager;
    ASSERT_TRUE(manager.Set("s", "u", 28, "one"));
    first = manager.Get("s", "u", 28);
    ASSERT_NE(first, nullptr);
    // One reference belongs to the table, the other to this test.
    EXPECT_EQ(first->ref_count.load(), 2);
    ASSERT_TRUE(manager.Set("s", "u", 28, "two"));
    // The second Set has marked the first holder and released the table's reference, so the one
    // held here is all that keeps "one" alive.
    EXPECT_EQ(first->stale.load(), 1);
    EXPECT_EQ(*first->object, "one");
    second = manager.Get("s", "u", 28);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(*second->object, "two");
  }
  // The manager's destruction does not mark what is still held.
  EXPECT_EQ(second->stale.load(), 0);
  EXPECT_EQ(*second->object, "two");
  // With the table gone only this test's reference is left, and the Release calls below delete
  // both holders with their strings.
  EXPECT_EQ(second->ref_count.load(), 1);
  first->Release();
  second->Release();
}

// The scheme carries fields 10, 13 and 15, so types 28, 31 and 33 must be stored and the other
// twelve types from 20 to 34 removed.
TEST(SettingManagerTest, SchemeReplacesEveryTypeOfItsUser) {
  const std::string decoder = "max_input_length: 30 sub_state_decoder_setting { type: 4 }";
  const std::string accessor = "key_suffix: \"-\" max_value_length: 9";
  // A gesture configuration ending in a field (99, varint 7) the Config schema does not know.
  const std::string config_bytes =
      ProtocEncode(kConfigProto, "i18n_input.engine.gesture.proto.Config",
                   "decoder_config { name: \"en\" num_top_results: 4 }") +
      "\x98\x06\x07";
  const std::string decoder_bytes =
      ProtocEncode(kSettingProto, "i18n_input.engine.hmm.proto.DecoderSetting", decoder);
  const std::string accessor_bytes = ProtocEncode(
      kSettingProto, "i18n_input.engine.hmm.proto.MutableDictionaryAccessorSetting", accessor);
  // The length is appended below as a single byte, and a varint fits in one byte only up to 127.
  ASSERT_LT(config_bytes.size(), 128u);
  // The gesture configuration is appended by hand as field 15: its tag is 15 * 8 + 2 = 122 = 0x7a,
  // followed by the length and the bytes. It lands under type 15 + 18 = 33.
  const std::string scheme =
      ProtocEncode(kSettingProto, "i18n_input.engine.hmm.proto.SettingScheme",
                   "scheme_name: \"n\" decoder_setting { " + decoder +
                       " } mutable_dictionary_accessor_setting { " + accessor + " }") +
      "\x7a" + static_cast<char>(config_bytes.size()) + config_bytes;
  ASSERT_GT(decoder_bytes.size(), 0u);

  SettingManager manager;
  std::vector<RefHolder<std::string>*> old_holders;
  for (int32_t type : {20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 32, 34}) {
    ASSERT_TRUE(manager.Set("s", "u", type, "old"));
    // Keeps a reference on each old value, so that its stale mark can still be read after the
    // scheme has removed it.
    old_holders.push_back(manager.Get("s", "u", type));
  }
  ASSERT_TRUE(manager.Set("s", "u", 28, "old"));
  // These three keys lie outside the scheme's reach: another user, another setting id, and type
  // 35, one above the last scheme type 16 + 18 = 34.
  ASSERT_TRUE(manager.Set("s", "other", 21, "kept"));
  ASSERT_TRUE(manager.Set("t", "u", 21, "kept"));
  ASSERT_TRUE(manager.Set("s", "u", 35, "kept"));

  ASSERT_TRUE(manager.SetSettingScheme("s", "u", scheme));
  EXPECT_EQ(Hex(ValueOf(&manager, "s", "u", 28)), Hex(decoder_bytes));
  EXPECT_EQ(Hex(ValueOf(&manager, "s", "u", 31)), Hex(accessor_bytes));
  // The unknown field 99 must survive both the parsing of the scheme and the serializing of this
  // part.
  EXPECT_EQ(Hex(ValueOf(&manager, "s", "u", 33)), Hex(config_bytes));
  for (RefHolder<std::string>* holder : old_holders) {
    EXPECT_EQ(holder->stale.load(), 1);
    EXPECT_EQ(*holder->object, "old");
    holder->Release();
  }
  for (int32_t type : {20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 32, 34}) {
    EXPECT_FALSE(manager.Has("s", "u", type)) << type;
  }
  EXPECT_EQ(ValueOf(&manager, "s", "other", 21), "kept");
  EXPECT_EQ(ValueOf(&manager, "t", "u", 21), "kept");
  EXPECT_EQ(ValueOf(&manager, "s", "u", 35), "kept");

  // Unparsable bytes change nothing.
  ScopedLogCapture log;
  // Field 10 announces five bytes but only one follows, so the parse fails before the table is
  // touched.
  EXPECT_FALSE(manager.SetSettingScheme("s", "u", "\x52\x05\x01"));
  EXPECT_TRUE(log.Contains("Parsing from setting scheme failed."));
  EXPECT_EQ(Hex(ValueOf(&manager, "s", "u", 28)), Hex(decoder_bytes));
  // A present but empty field stores the empty value.
  ASSERT_TRUE(manager.SetSettingScheme("s", "u", std::string("\x52\x00", 2)));
  EXPECT_TRUE(manager.Has("s", "u", 28));
  EXPECT_EQ(ValueOf(&manager, "s", "u", 28), "");
  EXPECT_FALSE(manager.Has("s", "u", 31));
}

// Readers get, read and release while a writer replaces and removes the same keys.
TEST(SettingManagerTest, ConcurrentReadersAndWriter) {
  SettingManager manager;
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  readers.reserve(3);
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&manager, &done] {
      std::vector<RefHolder<std::string>*> kept;
      while (!done.load()) {
        for (int32_t type : {21, 28}) {
          RefHolder<std::string>* holder = manager.Get("s", "u", type);
          if (holder == nullptr) continue;
          // The writer stores either the empty value or a decimal from 0 to 299, so a longer
          // string would mean that a reader saw freed or torn data.
          EXPECT_LE(holder->object->size(), 3u);
          // Fresh holders are kept over several passes so that the writer replaces them while they
          // are in use. Once five are kept, a further one goes straight back, and the whole batch
          // is released at the end of the pass.
          if (holder->IsStale() || kept.size() > 4) {
            holder->Release();
          } else {
            kept.push_back(holder);
          }
        }
        // Replaced values stay readable while held.
        for (RefHolder<std::string>* holder : kept) {
          EXPECT_LE(holder->object->size(), 3u);
        }
        if (kept.size() > 4) {
          for (RefHolder<std::string>* holder : kept) holder->Release();
          kept.clear();
        }
      }
      // Whatever is still kept when the writer finishes goes back here, so each Get has its
      // Release.
      for (RefHolder<std::string>* holder : kept) holder->Release();
    });
  }
  // Tag 0x1a is field 3 (3 * 8 + 2) and 0x52 is field 10, each of length zero; the size 4 keeps
  // the zero bytes in the string.
  const std::string scheme("\x1a\x00\x52\x00", 4);  // types 21 and 28, empty
  for (int i = 0; i < 300; ++i) {
    manager.Set("s", "u", 28, std::to_string(i % 1000));
    // Stores type 21 and empties type 28 in one step. The removal on each seventh round takes 21
    // away again, so readers can also meet an absent key.
    if (i % 5 == 0) manager.SetSettingScheme("s", "u", scheme);
    if (i % 7 == 0) manager.Remove("s", "u", 21);
  }
  // Readers loop until this is set. They must be joined before the test returns, because they use
  // the manager and the flag by reference.
  done.store(true);
  for (std::thread& reader : readers) reader.join();
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
