// Every class and alias that data and settings can name, in the registry of its base interface,
// with the header path of its registration; and the callers that look names up from outside the
// library refusing an unknown one with one ERROR line.

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/corrector/auto_corrector.h"
#include "i18n/input/engine/hmm/internal/corrector/korean_correction_model.h"
#include "i18n/input/engine/hmm/internal/corrector/latin_correction_model.h"
#include "i18n/input/engine/hmm/internal/decoder/bfs_token_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/input_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/road_data_kit_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoder.h"
#include "i18n/input/engine/hmm/internal/storage/data/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data/twiddler.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/static_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/user_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/lm/array_bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/bigram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/class_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/composed_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/lm/louds_ngram_model_reader.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token/forward_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/korean_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/simple_mapping_token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/token/token_dictionary_builder.h"
#include "i18n/input/engine/hmm/internal/storage/token/unicode_block_encoding.h"
#include "i18n/input/engine/storage/storage_testing.h"
#include "kit/writers/image_writer.h"
#include "testing/log_capture.h"
#include "util/registration/registerer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// Storage() puts this in front of a bare file name, so it has to end with the slash.
// Subdirectories such as dictionary/, lm/ and token/ do not appear in the expected registration
// paths.
constexpr char kStorage[] = "i18n/input/engine/hmm/internal/storage/";

// One class of a registry: its name, its aliases, the header path text of its registrations
// (without directories of our own layout), and a check that an object is of the class.
struct Row {
  std::string name;
  // An empty list makes ExpectRegistry skip its alias loop. It does not assert that the class has
  // no alias.
  std::vector<std::string> aliases;
  std::string header;
  // The pointer is untyped so that rows for different registries can share one struct. It must
  // have been a Base pointer, of the Base that the IsA instance names, before it became void.
  bool (*is_class)(const void* object);
};

// The cast back from void goes to Base first because the address came from a Base pointer. Casting
// straight to Derived could give a wrong address where Base is not at the start of the object. The
// dynamic_cast then does the real check, and it also accepts a class derived from Derived.
template <class Base, class Derived>
bool IsA(const void* object) {
  return dynamic_cast<const Derived*>(static_cast<const Base*>(object)) != nullptr;
}

// The registration's path, with an optional ".h" (its spelling is free; it must be one per name).
std::string WithoutExtension(std::string path) {
  // The size test comes first so that size() - 2 cannot wrap around on a shorter string. "a.h"
  // becomes "a", while a bare ".h" stays as it is.
  if (path.size() > 2 && path.compare(path.size() - 2, 2, ".h") == 0) path.resize(path.size() - 2);
  return path;
}

// The check runs one way: each row must be in the registry, but a registered name without a row
// goes unnoticed. A failed ASSERT returns from this helper, not from the calling test, so the
// remaining rows are skipped while the test goes on with its next statement.
template <class Base>
void ExpectRegistry(const std::vector<Row>& rows) {
  typedef Registerer<Base> Registry;
  for (const Row& row : rows) {
    // The helper's failures all point at the same few lines, so the trace is what tells which row
    // failed. The alias loop adds a second trace inside this one.
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(Registry::HasName(row.name));
    std::string file;
    ASSERT_TRUE(Registry::GetFileName(row.name, &file));
    EXPECT_EQ(WithoutExtension(file), row.header);
    // The created object is owned here and destroyed through Base at the end of the pass. The
    // lookup passes nothing but a name, so this helper suits registries whose creators take no
    // arguments.
    std::unique_ptr<Base> object(Registry::CreateByName(row.name));
    ASSERT_NE(object, nullptr);
    // get() yields a Base pointer that turns into void here, which is the form IsA casts back
    // from.
    EXPECT_TRUE(row.is_class(object.get()));
    for (const std::string& alias : row.aliases) {
      SCOPED_TRACE(alias);
      // Names and aliases are looked up separately, so one string can be both, as
      // "ComposedNGramModelReader" is below. Being found as a name therefore says nothing about
      // being found as an alias.
      ASSERT_TRUE(Registry::HasAlias(alias));
      EXPECT_EQ(Registry::ResolveAlias(alias), row.name);
      ASSERT_TRUE(Registry::GetAliasFileName(alias, &file));
      // The alias has to carry the same path as its class, so moving one registration to another
      // header without the other fails here.
      EXPECT_EQ(WithoutExtension(file), row.header);
      std::unique_ptr<Base> by_alias(Registry::CreateByAlias(alias));
      ASSERT_NE(by_alias, nullptr);
      EXPECT_TRUE(row.is_class(by_alias.get()));
    }
  }
}

// Storage("user_dictionary") gives "i18n/input/engine/hmm/internal/storage/user_dictionary",
// without extension, to match what WithoutExtension leaves.
std::string Storage(const char* file) { return std::string(kStorage) + file; }

// These classes are checked by class name alone. The builder registry further down uses three of
// the four names as its aliases.
TEST(RegistrationsTest, DictionaryRegistry) {
  ExpectRegistry<DictionaryInterface>({
      {"StaticDictionary",
       {},
       Storage("static_dictionary"),
       &IsA<DictionaryInterface, StaticDictionary>},
      {"SingleTrieStaticDictionary",
       {},
       Storage("single_trie_static_dictionary"),
       &IsA<DictionaryInterface, SingleTrieStaticDictionary>},
      {"MutableDictionary",
       {},
       Storage("mutable_dictionary"),
       &IsA<DictionaryInterface, MutableDictionary>},
      {"SingleTrieMutableDictionary",
       {},
       Storage("single_trie_mutable_dictionary"),
       &IsA<DictionaryInterface, SingleTrieMutableDictionary>},
  });
}

// Both classes are registered from one header, so their rows expect the same path and differ in
// name and type.
TEST(RegistrationsTest, UserDictionaryRegistry) {
  ExpectRegistry<UserDictionary>({
      {"DoubleTrieUserDictionary",
       {},
       Storage("user_dictionary"),
       &IsA<UserDictionary, DoubleTrieUserDictionary>},
      {"SingleTrieUserDictionary",
       {},
       Storage("user_dictionary"),
       &IsA<UserDictionary, SingleTrieUserDictionary>},
  });
}

// Most aliases are the class name without "Reader". The exceptions are BigramModelReader, which
// answers to two aliases, and ComposedNGramModelReader, whose alias equals its name. Classes that
// share a header also share the expected path, as the three Louds readers do.
TEST(RegistrationsTest, LanguageModelRegistry) {
  // The same base has to go to ExpectRegistry and to each IsA in the table. The compiler cannot
  // catch a mismatch, because every IsA instance has the same function type.
  typedef LanguageModelReaderBase B;
  ExpectRegistry<B>({
      {"ArrayBigramModelReader",
       {"ArrayBigramModel"},
       Storage("array_bigram_model_reader"),
       &IsA<B, ArrayBigramModelReader>},
      {"BigramModelReader",
       {"BigramModel", "SimpleBigramModel"},
       Storage("bigram_model_reader"),
       &IsA<B, BigramModelReader>},
      {"ClassBigramModelReader",
       {"ClassBigramModel"},
       Storage("bigram_model_reader"),
       &IsA<B, ClassBigramModelReader>},
      {"ClassNGramModelReader",
       {"ClassNGramModel"},
       Storage("class_ngram_model_reader"),
       &IsA<B, ClassNGramModelReader>},
      {"ComposedNGramModelReader",
       {"ComposedNGramModelReader"},
       Storage("composed_ngram_model_reader"),
       &IsA<B, ComposedNGramModelReader>},
      {"Louds8NgramModelReader",
       {"Louds8NgramModel"},
       Storage("louds_ngram_model_reader"),
       &IsA<B, Louds8NgramModelReader>},
      {"Louds16NgramModelReader",
       {"Louds16NgramModel"},
       Storage("louds_ngram_model_reader"),
       &IsA<B, Louds16NgramModelReader>},
      {"CompactLoudsNgramModelReader",
       {"CompactLoudsNgramModel"},
       Storage("louds_ngram_model_reader"),
       &IsA<B, CompactLoudsNgramModelReader>},
  });
}

// Three registries are checked in turn. Each base interface has its own, so an alias such as
// "TrieTokenDictionary" can mean TokenDictionary in the first and TokenDictionaryBuilder in the
// second.
TEST(RegistrationsTest, TokenDictionaryRegistries) {
  typedef TokenDictionaryInterface T;
  ExpectRegistry<T>({
      {"DirectTokenDictionary",
       {"DirectTokenDictionary"},
       Storage("direct_token_dictionary"),
       &IsA<T, DirectTokenDictionary>},
      {"TokenDictionary",
       {"TrieTokenDictionary"},
       Storage("token_dictionary"),
       &IsA<T, TokenDictionary>},
      {"ForwardTokenDictionary",
       {"ForwardTokenDictionary"},
       Storage("forward_token_dictionary"),
       &IsA<T, ForwardTokenDictionary>},
      {"KoreanTokenDictionary",
       {"KoreanTokenDictionary"},
       Storage("korean_token_dictionary"),
       &IsA<T, KoreanTokenDictionary>},
      {"SimpleMappingTokenDictionary",
       {"SimpleMappingTokenDictionary"},
       Storage("simple_mapping_token_dictionary"),
       &IsA<T, SimpleMappingTokenDictionary>},
  });
  // A builder is filed under the alias of the dictionary it goes with, so one string from data or
  // settings finds both the reader and the builder.
  typedef TokenDictionaryBuilderInterface TB;
  ExpectRegistry<TB>({
      {"DirectTokenDictionaryBuilder",
       {"DirectTokenDictionary"},
       Storage("direct_token_dictionary_builder"),
       &IsA<TB, DirectTokenDictionaryBuilder>},
      {"SimpleMappingTokenDictionaryBuilder",
       {"SimpleMappingTokenDictionary"},
       Storage("simple_mapping_token_dictionary_builder"),
       &IsA<TB, SimpleMappingTokenDictionaryBuilder>},
      {"TokenDictionaryBuilder",
       {"TrieTokenDictionary"},
       Storage("token_dictionary_builder"),
       &IsA<TB, TokenDictionaryBuilder>},
  });
  // The encoding has no alias and is found by its class name.
  ExpectRegistry<TokenEncodingInterface>({
      {"UnicodeBlockEncoding",
       {},
       Storage("unicode_block_encoding"),
       &IsA<TokenEncodingInterface, UnicodeBlockEncoding>},
  });
}

// The aliases here are class names from the dictionary registry: looking up "StaticDictionary" in
// this registry yields StaticDictionaryBuilder.
TEST(RegistrationsTest, DictionaryBuilderRegistry) {
  typedef DictionaryBuilderInterface D;
  ExpectRegistry<D>({
      {"MutableDictionaryBuilder",
       {"MutableDictionary"},
       Storage("mutable_dictionary_builder"),
       &IsA<D, MutableDictionaryBuilder>},
      {"SingleTrieMutableDictionaryBuilder",
       {"SingleTrieMutableDictionary"},
       Storage("single_trie_mutable_dictionary_builder"),
       &IsA<D, SingleTrieMutableDictionaryBuilder>},
      {"StaticDictionaryBuilder",
       {"StaticDictionary"},
       Storage("static_dictionary_builder"),
       &IsA<D, StaticDictionaryBuilder>},
  });
  // A dictionary class that no builder is filed under.
  EXPECT_FALSE(Registerer<D>::HasAlias("SingleTrieStaticDictionary"));
}

// These creators take a setting besides the name, which ExpectRegistry cannot pass, so the same
// steps are written out here.
TEST(RegistrationsTest, CorrectionModelsTakeTheirSetting) {
  proto::CorrectionModelSetting setting;
  setting.set_characters("ab");
  for (const char* name : {"KoreanCorrectionModel", "LatinCorrectionModel"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Registerer<CorrectionModelInterface>::HasName(name));
    std::string file;
    ASSERT_TRUE(Registerer<CorrectionModelInterface>::GetFileName(name, &file));
    // The path is compared as registered, without WithoutExtension, so adding ".h" to the
    // registration would fail here. The first letter is enough to tell the two names apart.
    EXPECT_EQ(file, std::string("i18n/input/engine/hmm/internal/corrector/") +
                        (name[0] == 'K' ? "korean_correction_model" : "latin_correction_model"));
    std::unique_ptr<CorrectionModelInterface> model(
        Registerer<CorrectionModelInterface>::CreateByName(name, setting));
    ASSERT_NE(model, nullptr);
    if (name[0] == 'K') {
      EXPECT_NE(dynamic_cast<KoreanCorrectionModel*>(model.get()), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<LatinCorrectionModel*>(model.get()), nullptr);
    }
  }
}

// The token decoders are made from the five creator arguments: the decoder reads the lattice it
// was given and reports its edges to the two recorders it was given.
TEST(RegistrationsTest, TokenDecodersTakeTheFiveArguments) {
  // One entry, "a" with index 1, is the whole dictionary, so the input "a" can give just one
  // token.
  std::vector<TokenDictionaryBuilderInterface::Entry> entries(1);
  entries[0].text = "a";
  entries[0].index = 1;
  // The dictionary is declared outside the loop because each decoder gets it as a raw pointer, and
  // it has to outlive both of them.
  std::unique_ptr<TokenDictionaryInterface> letters(
      DirectTokenDictionaryBuilder().Build(TokenDictionaryBuilderInterface::Options(), &entries));
  ASSERT_NE(letters, nullptr);
  for (const char* name : {"TokenDecoder", "BFSTokenDecoder"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(Registerer<TokenDecoderBase>::HasName(name));
    std::string file;
    ASSERT_TRUE(Registerer<TokenDecoderBase>::GetFileName(name, &file));
    EXPECT_EQ(file, std::string("i18n/input/engine/hmm/internal/decoder/") +
                        (name[0] == 'T' ? "token_decoder" : "bfs_token_decoder"));
    // Each decoder gets a fresh input and fresh recorders, so nothing the first one recorded can
    // satisfy the checks on the second.
    InputDecoder input;
    proto::DecoderSetting setting;
    setting.set_max_input_length(8);
    setting.set_max_input_edges_per_vertex(4);
    setting.set_max_token_edges_per_vertex(4);
    setting.set_decoder_float_23(1.0f);
    // The limits are set before Append, so the edge is added with them in force.
    input.ApplySetting(setting);
    // The unit "a" leads from vertex 0 to vertex 1, which is why vertex 1 is decoded and queried
    // below.
    ASSERT_EQ(input.Append({{"a", -0.5f}}, 0), 1);
    SeparatorManager separators;
    // The recorders are declared before the decoder, so they are destroyed after it and the
    // pointers it is given stay valid for its whole life.
    LatticeBestPathToEndRecorder first, second;
    first.SetMaxEdgesPerVertex(4);
    second.SetMaxEdgesPerVertex(4);
    std::unique_ptr<TokenDecoderBase> decoder(Registerer<TokenDecoderBase>::CreateByName(
        name, input.lattice(), separators, &first, &second, proto::TokenDecoderSetting()));
    ASSERT_NE(decoder, nullptr);
    if (name[0] == 'T') {
      EXPECT_NE(dynamic_cast<TokenDecoder*>(decoder.get()), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<BFSTokenDecoder*>(decoder.get()), nullptr);
    }
    // Setting and dictionary both have to be in place before Decode, since decoding matches the
    // input against the dictionary.
    decoder->ApplySetting(setting);
    decoder->SetTokenDictionary(letters.get());
    decoder->Decode(1);
    // This stops the test before GetEdge(1, 0) would read an edge that does not exist.
    ASSERT_EQ(decoder->token_lattice().GetEdgeCount(1), 1);
    EXPECT_EQ(decoder->token_lattice().GetEdge(1, 0).start_vertex, 0);
    // A bound is checked instead of an exact score, so scoring details can change. Vertex 0 is the
    // start of the single token edge, and both recorders must have a score there.
    EXPECT_GT(first.GetBestScore(0), -1000.0f);
    EXPECT_GT(second.GetBestScore(0), -1000.0f);
  }
}

// Registering anything under the alias "rail" in the Twiddler registry makes this fail.
TEST(RegistrationsTest, NothingIsRegisteredForTheTwiddlerAlias) {
  EXPECT_FALSE(Registerer<Twiddler>::HasAlias("rail"));
}

// Counts log entries, not occurrences: an entry holding the text twice adds one. The priority must
// be exactly 6, so the same text at another level is ignored. The match is a case-sensitive
// substring search.
int ErrorLinesWith(const hmm_testing::ScopedLogCapture& log, const std::string& text) {
  int n = 0;
  for (const hmm_testing::LogEntry& e : log.entries()) {
    if (e.priority == 6 && e.text.find(text) != std::string::npos) ++n;
  }
  return n;
}

// The class name is written into the blob itself, so the lookup under test gets it from data. The
// record is built from memory, and the failure messages below show its origin as "/-1".
DataEnrollmentInfo BlobRecord(int32_t type, const std::string& name, const std::string& body) {
  return DataEnrollmentInfo(type, storage_testing::ChunkFromString(
                                      image_writer::ImageWriter().TypedBlob(name, body).str()));
}

// Names from data and settings that no registration knows: one ERROR line naming it at each
// caller, no object, no abort.
TEST(RegistrationsTest, UnknownNamesFromOutsideLogOneErrorAndCreateNothing) {
  const std::string body(16, '\x01');
  {
    // Each block has its own capture, so its counts are not affected by the lines of the other
    // blocks.
    hmm_testing::ScopedLogCapture log;
    DataManager manager;
    // Enrolling succeeds even though the class is unknown. The name is refused when the object is
    // asked for, so the null result and the error belong to the getters below.
    ASSERT_TRUE(manager.EnrollData("t", BlobRecord(4, "NoSuchDict", body)));
    ASSERT_TRUE(manager.EnrollData("x", BlobRecord(5, "NoSuchExp", body)));
    EXPECT_EQ(manager.GetTokenDictionary("t"), nullptr);
    EXPECT_EQ(manager.GetTokenExpander("x"), nullptr);
    // The refusal's line, and the failed load's line with it as the cause.
    const std::string dictionary = "Unknown token dictionary class in typed blob: ";
    const std::string expander = "Unknown token expander class in typed blob: ";
    // The name appears in two entries: the refusal, and the failed load that quotes the refusal as
    // its cause.
    EXPECT_EQ(ErrorLinesWith(log, "NoSuchDict"), 2);
    // The newline makes this match one entry. The refusal ends right after the name, while the
    // load message has a closing bracket there.
    EXPECT_EQ(ErrorLinesWith(log, dictionary + "NoSuchDict\n"), 1);
    EXPECT_EQ(ErrorLinesWith(
                  log, "Unable to load data t from: /-1 (cause: " + dictionary + "NoSuchDict)\n"),
              1);
    EXPECT_EQ(ErrorLinesWith(log, "NoSuchExp"), 2);
    EXPECT_EQ(ErrorLinesWith(log, expander + "NoSuchExp\n"), 1);
    EXPECT_EQ(
        ErrorLinesWith(log, "Unable to load data x from: /-1 (cause: " + expander + "NoSuchExp)\n"),
        1);
    // A class name where an alias is looked for is refused the same way.
    ASSERT_TRUE(manager.EnrollData("c", BlobRecord(4, "TokenDictionary", body)));
    EXPECT_EQ(manager.GetTokenDictionary("c"), nullptr);
    // The capture still holds the lines of the earlier loads, but those write "token dictionary"
    // in lower case with a space, so the count takes in just the two new ones.
    EXPECT_EQ(ErrorLinesWith(log, "TokenDictionary"), 2);
    EXPECT_EQ(ErrorLinesWith(log, dictionary + "TokenDictionary\n"), 1);
  }
  {
    hmm_testing::ScopedLogCapture log;
    uint32_t offset = 0;
    // The name is passed as an argument here, not read from the chunk.
    EXPECT_EQ(ReadTypedTokenEncoding(storage_testing::ChunkFromString(body), "NoSuchEncoding", 8,
                                     &offset),
              nullptr);
    // No failed load wraps this refusal, so the name appears once instead of twice.
    EXPECT_EQ(ErrorLinesWith(log, "NoSuchEncoding"), 1);
  }
  {
    hmm_testing::ScopedLogCapture log;
    InputDecoder input;
    SeparatorManager separators;
    // The decoder is built directly, without recorders, because this block applies a setting and
    // never decodes.
    TokenDecoder decoder(input.lattice(), separators, nullptr, nullptr,
                         proto::TokenDecoderSetting());
    proto::DecoderSetting setting;
    setting.mutable_corrector_setting()->set_class_name("NoSuchCorrectionModel");
    // Calling the mutable accessor is enough to mark the submessage as present, although it stays
    // empty.
    setting.mutable_corrector_setting()->mutable_correction_model_setting();
    decoder.ApplySetting(setting);
    ASSERT_NE(decoder.corrector(), nullptr);
    // An unknown model name leaves the decoder with a corrector that has no model, so callers have
    // to test has_model() and not just the pointer.
    EXPECT_FALSE(decoder.corrector()->has_model());
    EXPECT_EQ(ErrorLinesWith(log, "NoSuchCorrectionModel"), 1);
  }
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
