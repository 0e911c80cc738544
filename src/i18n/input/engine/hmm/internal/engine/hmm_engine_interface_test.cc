#include "i18n/input/engine/hmm/internal/engine/hmm_engine_interface.h"

#include <cstdint>
#include <cstring>

#include "gtest/gtest.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// The vtable slot of a virtual member function: under the Itanium C++ ABI (g++ and clang on
// x86 and x86-64) a pointer to a virtual member holds 1 + the slot's byte offset.
template <typename F>
int SlotOf(F member) {
  static_assert(sizeof(F) == 2 * sizeof(uintptr_t), "Itanium member function pointer");
  uintptr_t words[2];
  std::memcpy(words, &member, sizeof(words));
  if ((words[0] & 1) == 0) return -1;  // not virtual
  return static_cast<int>((words[0] - 1) / sizeof(void*));
}

using I = HmmEngineInterface;

// Callers outside the library reach these operations by slot; the destructor pair holds 0 and 1.
TEST(HmmEngineInterfaceTest, SlotsOfTheOperationsCalledFromOutside) {
  const struct {
    int slot;
    int expected;
    const char* name;
  } kCases[] = {
      {SlotOf(&I::RefreshData), 2, "RefreshData"},
      {SlotOf(&I::ResetUserId), 3, "ResetUserId"},
      {SlotOf(&I::Append), 4, "Append"},
      {SlotOf(&I::BulkInput), 5, "BulkInput"},
      {SlotOf(&I::AddInputEdge), 6, "AddInputEdge"},
      {SlotOf(&I::Delete), 12, "Delete"},
      {SlotOf(&I::SelectRange), 13, "SelectRange"},
      {SlotOf(&I::Reset), 14, "Reset"},
      {SlotOf(&I::GetDecodingRange), 17, "GetDecodingRange"},
      {SlotOf(&I::GetConvertedSegmentsRange), 18, "GetConvertedSegmentsRange"},
      {SlotOf(&I::GetSegmentCount), 19, "GetSegmentCount"},
      {SlotOf(&I::IsTokenSelected), 29, "IsTokenSelected"},
      {SlotOf(&I::GetInputUnitRange), 40, "GetInputUnitRange"},
      {SlotOf(&I::FillTokenCandidateList), 45, "FillTokenCandidateList"},
      {SlotOf(&I::FillCandidateList), 51, "FillCandidateList"},
      {SlotOf(&I::GetCandidateCount), 52, "GetCandidateCount"},
      {SlotOf(&I::GetCandidateString), 58, "GetCandidateString"},
      {SlotOf(&I::GetCandidateRange), 61, "GetCandidateRange"},
      {SlotOf(&I::FillPredictionCandidateList), 70, "FillPredictionCandidateList"},
      {SlotOf(&I::GetCandidateScore), 75, "GetCandidateScore"},
      {SlotOf(&I::NoOperation), 78, "NoOperation"},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
