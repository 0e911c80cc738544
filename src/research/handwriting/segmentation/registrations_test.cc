// The registries of the handwriting classes hold exactly their vocabulary after load: every
// segmenter kind, label rewriter and recognizer name, each creating its own class.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "research/handwriting/segmentation/basic_segmenters.h"
#include "research/handwriting/segmentation/bengali_rewriters.h"
#include "research/handwriting/segmentation/classifier_segmenters.h"
#include "research/handwriting/segmentation/grapheme_rewriters.h"
#include "research/handwriting/segmentation/label_rewrite.h"
#include "research/handwriting/segmentation/lao_rewriters.h"
#include "research/handwriting/segmentation/malayalam_rewriters.h"
#include "research/handwriting/segmentation/matra_segmenter.h"
#include "research/handwriting/segmentation/monotonic_segmenters.h"
#include "research/handwriting/segmentation/odia_rewriters.h"
#include "research/handwriting/segmentation/segmenter.h"
#include "research/handwriting/segmentation/simple_rewriters.h"
#include "research/handwriting/segmentation/tamil_rewriters.h"

namespace research_handwriting {
namespace {

// The classes' type information is referenced here, which also links every registering unit.
const std::map<int, std::type_index>& SegmenterTable() {
  // Built on the first call and deliberately never deleted, so no destructor runs at exit while
  // other code may still use it. Keys 2 and 9 are left out, and the test below checks that nothing
  // can be created for them.
  static const auto* table = new std::map<int, std::type_index>{
      {0, typeid(StrokeBoundarySegmenter)},
      {1, typeid(MinimaSegmenter)},
      {3, typeid(MinimaAndMaximaSegmenter)},
      {4, typeid(MinimaAndBetweenSegmenter)},
      {5, typeid(VelocityMinimaSegmenter)},
      {6, typeid(NoSegmenter)},
      {7, typeid(MonotonicSegmenter)},
      {8, typeid(MatraSegmenter)},
      {10, typeid(MonotonicAndOverwriteSegmenter)},
      {11, typeid(ClassifierSegmenter)},
      {12, typeid(EveryPointSegmenter)},
      {13, typeid(PostFilteringClassifierSegmenter)},
      {14, typeid(MinimaAndMaximaAndBetweenSegmenter)},
      {15, typeid(StrokesAndBetweenSegmenter)},
  };
  return *table;
}

// The "codepoints" entry names the base class LabelRewriter itself, so for that key the created
// object must be a plain base object and not one of the subclasses.
const std::map<std::string, std::type_index>& RewriterTable() {
  static const auto* table = new std::map<std::string, std::type_index>{
      {"codepoints", typeid(LabelRewriter)},
      {"fullwidth", typeid(FullWidthRewriter)},
      {"graphemes", typeid(GraphemeRewriter)},
      {"subgraphemes", typeid(SubGraphemeRewriter)},
      {"tamil_reordering_subgraphemes", typeid(TamilReorderingSubgraphemeRewriter)},
      {"tamil_reordering_graphemes", typeid(TamilReorderingGraphemeRewriter)},
      {"malayalam_mixed", typeid(MalayalamMixedRewriter)},
      {"malayalam_traditional_graphemes", typeid(MalayalamTraditionalGraphemeRewriter)},
      {"odia_subgraphemes", typeid(OdiaSubgraphemeRewriter)},
      {"odia_graphemes", typeid(OdiaGraphemeRewriter)},
      {"odia_codepoints", typeid(OdiaCodepointRewriter)},
      {"bengali_subgraphemes", typeid(BengaliSubgraphemeRewriter)},
      {"bengali_graphemes", typeid(BengaliGraphemeRewriter)},
      {"lao_supergraphemes", typeid(LaoSupergraphemeRewriter)},
      {"directionality", typeid(RemoveDirectionalityControlCharsRewriter)},
      {"presentationforms", typeid(ArabicPresentationFormsRewriter)},
      {"traditionalarabic", typeid(ArabicTraditionalFontRewriter)},
      {"fa_presentationforms", typeid(PersianPresentationFormsRewriter)},
      {"reverse_pf", typeid(ArabicReverseDisplayOrderPresentationFormsRewriter)},
      {"fa_reverse_pf", typeid(PersianReverseDisplayOrderPresentationFormsRewriter)},
      {"reverse", typeid(ReverseDisplayOrderRewriter)},
      {"fa_reverse", typeid(PersianReverseDisplayOrderRewriter)},
      {"scribble", typeid(ScribbleRewriter)},
      {"malayalam_reformed_subgraphemes", typeid(MalayalamReformedSubgraphemeRewriter)},
      {"malayalam_traditional_subgraphemes", typeid(MalayalamTraditionalSubgraphemeRewriter)},
  };
  return *table;
}

// Returns an ordered set so that a table can be compared directly with the set of registered keys,
// and a mismatch prints both sides.
template <class Map>
std::set<typename Map::key_type> Keys(const Map& map) {
  std::set<typename Map::key_type> keys;
  for (const auto& entry : map) keys.insert(entry.first);
  return keys;
}

TEST(HwRegistrationsTest, SegmenterKeys) {
  // A map initializer silently drops a repeated key: two entries with key 14 would leave 13
  // entries. The literal count catches such a slip in the table itself.
  ASSERT_EQ(SegmenterTable().size(), 14u);
  std::set<int> registered;
  {
    // The lock guards the walk over the creator map. The inner block ends it before the Create
    // calls below, so this test holds no lock while objects are made.
    ScopedMutexLock lock(SegmenterRegistry::mutex());
    for (const auto& entry : SegmenterRegistry::id_to_creator()) registered.insert(entry.first);
  }
  // Comparing whole sets finds both a class that failed to register and a registration that the
  // table does not know. A new segmenter kind therefore needs a table entry and a new count above.
  EXPECT_EQ(registered, Keys(SegmenterTable()));
  for (const auto& entry : SegmenterTable()) {
    // Adds the key to any failure message from this round of the loop.
    SCOPED_TRACE(entry.first);
    Segmenter* segmenter =
        SegmenterRegistry::Create(static_cast<SegmenterSpec_Segmenter>(entry.first), true);
    // This has to stop the test, because typeid on a dereferenced null pointer throws
    // std::bad_typeid.
    ASSERT_NE(segmenter, nullptr);
    // Applied to the dereferenced pointer, typeid gives the class of the object and not the
    // declared base, so a kind registered with a neighbour's class fails here.
    EXPECT_EQ(std::type_index(typeid(*segmenter)), entry.second);
    SegmenterRegistry::Release(segmenter);
  }
  EXPECT_EQ(SegmenterRegistry::Create(static_cast<SegmenterSpec_Segmenter>(2), true), nullptr);
  EXPECT_EQ(SegmenterRegistry::Create(static_cast<SegmenterSpec_Segmenter>(9), true), nullptr);
}

TEST(HwRegistrationsTest, RewriterNames) {
  // Guards against a repeated name in the table, as in the segmenter test. Adding a rewriter means
  // changing this count too.
  ASSERT_EQ(RewriterTable().size(), 25u);
  std::set<std::string> registered;
  {
    ScopedMutexLock lock(LabelRewriterRegistry::mutex());
    for (const auto& entry : LabelRewriterRegistry::id_to_creator()) {
      registered.insert(entry.first);
    }
  }
  // A misspelled name shows up as one missing and one extra entry, since the sets must match
  // exactly.
  EXPECT_EQ(registered, Keys(RewriterTable()));
  for (const auto& entry : RewriterTable()) {
    SCOPED_TRACE(entry.first);
    LabelRewriter* rewriter = LabelRewriterRegistry::Create(entry.first, true);
    ASSERT_NE(rewriter, nullptr);
    EXPECT_EQ(std::type_index(typeid(*rewriter)), entry.second);
    LabelRewriterRegistry::Release(rewriter);
  }
}

// Kept inside a function so that the second registration happens when the death test calls it, not
// while the test binary loads.
void RegisterFullwidthAgain() {
  REGISTER_REF_COUNTED_CLASS(LabelRewriter, std::string, FullWidthRewriter, "fullwidth");
}

// EXPECT_DEATH runs the call in a child process, so the registry of the test process stays usable
// for the other tests. The text is a regular expression matched against the child's error output.
TEST(HwRegistrationsTest, RegisteringAKeyAgainIsFatal) {
  EXPECT_DEATH(RegisterFullwidthAgain(), "Key fullwidth is already registered.");
}

// The shared library's whole archives bring every creator along: one creator class per table
// entry among the library's own symbols.
TEST(HwRegistrationsTest, TheSharedLibraryCarriesEveryCreator) {
  // The -C option demangles the symbols; the search below relies on readable C++ names.
  // HMM_ENGINE_LIBRARY must expand to the library's path as a string.
  const std::string command = std::string("nm -C ") + HMM_ENGINE_LIBRARY;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<std::string> segmenters;
  std::set<std::string> rewriters;
  char line[4096];
  // Each creator class has one vtable symbol, so looking for vtables counts classes, where other
  // symbols would bring in their member functions as well. The sets absorb repeats.
  const std::string prefix =
      "vtable for util::RefCountedSimpleDefaultCreator<research_handwriting::";
  while (fgets(line, sizeof(line), pipe) != nullptr) {
    std::string text(line);
    const size_t at = text.find(prefix);
    if (at == std::string::npos) continue;
    const std::string rest = text.substr(at + prefix.size());
    const size_t comma = rest.find(", research_handwriting::");
    if (comma == std::string::npos) continue;
    const std::string base = rest.substr(0, comma);
    // 24 is the length of ", research_handwriting::". For "Segmenter,
    // research_handwriting::MatraSegmenter, ..." the first comma is at 9, the name starts at 33
    // and the next comma is at 47, so 47 - 9 - 24 = 14 characters are taken: "MatraSegmenter".
    const std::string derived = rest.substr(comma + 24, rest.find(',', comma + 1) - comma - 24);
    if (base == "Segmenter") segmenters.insert(derived);
    if (base == "LabelRewriter") rewriters.insert(derived);
  }
  // A non-zero status means that the command failed, which would otherwise show up only as wrong
  // counts below.
  EXPECT_EQ(pclose(pipe), 0);
  // Only the numbers are compared with the tables; the checks after them look for a few names,
  // including LabelRewriter registered as its own base.
  EXPECT_EQ(segmenters.size(), SegmenterTable().size());
  EXPECT_EQ(rewriters.size(), RewriterTable().size());
  EXPECT_EQ(segmenters.count("MatraSegmenter"), 1u);
  EXPECT_EQ(rewriters.count("LaoSupergraphemeRewriter"), 1u);
  EXPECT_EQ(rewriters.count("LabelRewriter"), 1u);
}

}  // namespace
}  // namespace research_handwriting
