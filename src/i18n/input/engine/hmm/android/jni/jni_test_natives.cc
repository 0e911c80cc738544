// Test build only: the natives of the Java class JniTestNatives, which let the Java tests reach
// the bridge's conversions directly and hand the natives objects with known answers (a fake
// accessor). Exported under their JNI names; never part of a Release library.

#include <dlfcn.h>
#include <jni.h>
#include <stdio.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/android/jni/engine_natives.h"
#include "i18n/input/engine/hmm/android/jni/hmm_decoder.h"
#include "i18n/input/engine/hmm/android/jni/jni_handle_registry.h"
#include "i18n/input/engine/hmm/internal/decoder/road_data_kit_testing.h"
#include "i18n/input/engine/hmm/internal/decoder/source_token_sequence.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_interface.h"
#include "i18n/input/engine/hmm/internal/storage/data/mutable_dictionary_accessor_interface.h"
#include "i18n/input/engine/hmm/internal/storage/token/direct_token_dictionary_builder.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"
#include "research/handwriting/segmentation/lattice_interface.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace {

// An accessor that answers with set values and counts the calls that reach it.
class FakeAccessor : public MutableDictionaryAccessorInterface {
 public:
  // The count comes back from GetDictionaryCount and export_answer from ExportEntries; the other
  // answers do not depend on the constructor.
  FakeAccessor(int64_t count, bool export_answer) : count_(count), export_answer_(export_answer) {}

  // Reading the counter does not count as a call, so a test may ask repeatedly and see the same
  // number.
  int calls() const { return calls_; }

  // Methods without an answer cannot go through Call, so they raise the counter themselves.
  void RefreshData() override { ++calls_; }
  void ResetUserId(const std::string&, const std::string&) override { ++calls_; }
  // Only the bool is set by the test: the entry vector is left as it came, so even an answer of
  // true adds no entries.
  bool ExportEntries(uint32_t, std::vector<Entry>*) override { return Call(export_answer_); }
  // Writes nothing to the persister. This is the one answer fixed at false, which lets a test see
  // how a native reports a failed call.
  bool Persist(StoragePersisterInterface*) override { return Call(false); }
  bool Compact(int32_t) override { return Call(true); }
  // The size is 7 whatever count was given, so a native that returned the size for the count is
  // noticed as long as the test picks another count.
  int32_t GetDictionarySize() override { return Call(7); }
  int64_t GetDictionaryCount() override { return Call(count_); }
  // Answers 0 until SetLastSyncTime has stored a value. Setting 5 and then reading gives 5 and
  // leaves the call counter two higher.
  int64_t GetLastSyncTime() override { return Call(sync_time_); }
  void SetLastSyncTime(int64_t time) override {
    ++calls_;
    sync_time_ = time;
  }
  // The overloads of the editing methods ignore their arguments and answer true. A test therefore
  // learns that a call arrived, but not which overload it reached or what was passed; EchoEngine
  // is the class that records arguments.
  bool InsertOrUpdate(const std::vector<std::string>&, const std::vector<int32_t>&,
                      const std::string&, int32_t, bool, bool) override {
    return Call(true);
  }
  bool InsertOrUpdate(const std::vector<std::string>&, const std::string&, int32_t, bool) override {
    return Call(true);
  }
  bool InsertOrUpdate(const std::string&, int32_t, bool) override { return Call(true); }
  bool AddCount(const std::vector<std::string>&, const std::vector<int32_t>&, const std::string&,
                int32_t, bool) override {
    return Call(true);
  }
  bool AddCount(const std::vector<std::string>&, const std::string&, int32_t) override {
    return Call(true);
  }
  bool DecreaseCount(const std::vector<std::string>&, const std::vector<int32_t>&,
                     const std::string&, int32_t) override {
    return Call(true);
  }
  bool DecreaseCount(const std::vector<std::string>&, const std::string&, int32_t) override {
    return Call(true);
  }
  bool MarkAsUnmodified(const std::vector<std::string>&, const std::vector<int32_t>&,
                        const std::string&) override {
    return Call(true);
  }
  bool MarkAsUnmodified(const std::vector<std::string>&, const std::string&) override {
    return Call(true);
  }
  bool MarkAsUnmodifiedIfCount(const std::vector<std::string>&, const std::vector<int32_t>&,
                               const std::string&, int32_t) override {
    return Call(true);
  }
  bool MarkAsUnmodifiedIfCount(const std::vector<std::string>&, const std::string&,
                               int32_t) override {
    return Call(true);
  }
  bool RemoveByTokenAndValue(const std::vector<std::string>&, const std::vector<int32_t>&,
                             const std::string&) override {
    return Call(true);
  }
  bool RemoveByTokenAndValue(const std::vector<std::string>&, const std::string&) override {
    return Call(true);
  }
  bool RemoveByValue(const std::string&) override { return Call(true); }
  bool Clear() override { return Call(true); }
  bool DuplicateDictionary() override { return Call(true); }
  bool NewEmptyDictionary() override { return Call(true); }

 private:
  // T is deduced from the answer, so Call(count_) stays a 64-bit value all the way and a count
  // above the int range is not cut short.
  template <class T>
  T Call(T answer) {
    ++calls_;
    return answer;
  }

  const int64_t count_;
  const bool export_answer_;
  // The only answer a call can change; the count and the export answer are const.
  int64_t sync_time_ = 0;
  // Every override adds exactly one. It is a plain int without a lock, so the calls and the
  // reading of the counter must not run at the same time on different threads.
  int calls_ = 0;
};

// An engine that logs every call with its arguments and answers with values made from them, so
// that a test sees what each native passed and how it converted the answer. Record handles it
// hands out are 0x100000 plus the index; they are never read.
class EchoEngine : public HmmEngineInterface {
 public:
  // The calls since the last Take, one per line.
  std::string TakeLog() {
    std::string out;
    // The swap hands over the text and leaves log_ empty in one step, so the next TakeLog holds
    // only later calls. With no call in between the result is an empty string.
    out.swap(log_);
    return out;
  }

  void RefreshData() override { Log("RefreshData()"); }
  void ResetUserId(const std::string& user_id) override {
    // Text arguments are put in quotes but not escaped: the id ab is logged as ResetUserId("ab"),
    // and an empty id as ResetUserId(""), which keeps it apart from a missing argument.
    Log(std::string("ResetUserId(") + "\"" + user_id + "\"" + ")");
  }
  // Answers the number of inputs it was given. Inputs a with score 0.5 and b with score 1 and
  // input type 3 are logged as Append(["a":0.5 "b":1], 3), and the answer is 2.
  int Append(const std::vector<ScoredInput>& inputs, int input_type) override {
    Log(std::string("Append(") + Inputs(inputs) + ", " + Int(input_type) + ")");
    return static_cast<int>(inputs.size());
  }
  // Logs how many sequences arrived, not their tokens or scores, and returns the range as it came.
  // Two sequences with the range 0 to 4 give BulkInput(2, (0,4)) and the answer (0,4), so both
  // directions of the range conversion can be checked.
  VertexRange BulkInput(const std::vector<gesture::SourceTokenSequence>& results,
                        const VertexRange& range) override {
    Log(std::string("BulkInput(") + Int(static_cast<int>(results.size())) + ", " + Range(range) +
        ")");
    return range;
  }
  int AddInputEdge(int start_vertex, int end_vertex, const ScoredInput& input,
                   int input_type) override {
    Log(std::string("AddInputEdge(") + Int(start_vertex) + ", " + Int(end_vertex) + ", " +
        Input(input) + ", " + Int(input_type) + ")");
    // The end vertex comes back, so a native that swapped the two vertices shows in the answer as
    // well as in the log.
    return end_vertex;
  }
  bool AddSeparator(int vertex) override {
    Log(std::string("AddSeparator(") + Int(vertex) + ")");
    return true;
  }
  bool RemoveSeparator(int vertex) override {
    Log(std::string("RemoveSeparator(") + Int(vertex) + ")");
    return true;
  }
  bool HasSeparator(int vertex) override {
    Log(std::string("HasSeparator(") + Int(vertex) + ")");
    return true;
  }
  bool SetSeparator(int vertex, int8_t mark) override {
    // The mark is an int8_t, which a stream or string would take as a character; going through Int
    // prints it as a number, so a mark of -1 appears as -1.
    Log(std::string("SetSeparator(") + Int(vertex) + ", " + Int(mark) + ")");
    return true;
  }
  int8_t GetSeparator(int vertex) override {
    Log(std::string("GetSeparator(") + Int(vertex) + ")");
    // The answer depends on the vertex: vertex 4 gives 5. The sum is narrowed to 8 bits, so tests
    // should keep the vertex at 126 or below to get vertex + 1 back.
    return static_cast<int8_t>(vertex + 1);
  }
  bool Delete(const VertexRange& range) override {
    Log(std::string("Delete(") + Range(range) + ")");
    return true;
  }
  bool SelectRange(const VertexRange& range) override {
    Log(std::string("SelectRange(") + Range(range) + ")");
    return true;
  }
  void Reset() override { Log("Reset()"); }
  void SuspendDecoding() override { Log("SuspendDecoding()"); }
  void ResumeDecoding() override { Log("ResumeDecoding()"); }
  // This and GetConvertedSegmentsRange give the same range, so only the log line tells a test
  // which of the two a native called.
  VertexRange GetDecodingRange() override {
    Log("GetDecodingRange()");
    return VertexRange(1, 3);
  }
  VertexRange GetConvertedSegmentsRange() override {
    Log("GetConvertedSegmentsRange()");
    return VertexRange(1, 3);
  }
  int GetSegmentCount() override {
    Log("GetSegmentCount()");
    return 5;
  }
  const Segment* GetSegment(int index) override {
    Log(std::string("GetSegment(") + Int(index) + ")");
    // The address is made from the index alone and is not checked against GetSegmentCount. Index 2
    // gives 0x100002, which the log and Java see as 1048578; index 0 gives 1048576, so no valid
    // index looks like null.
    return reinterpret_cast<const Segment*>(static_cast<uintptr_t>(0x100000 + index));
  }
  bool IsSegmentConverted(const Segment* segment) override {
    Log(std::string("IsSegmentConverted(") + Pointer(segment) + ")");
    return true;
  }
  bool IsSegmentConvertible(const Segment* segment) override {
    Log(std::string("IsSegmentConvertible(") + Pointer(segment) + ")");
    return true;
  }
  bool IsSegmentTargeted(const Segment* segment) override {
    Log(std::string("IsSegmentTargeted(") + Pointer(segment) + ")");
    return true;
  }
  bool IsSegmentTokenFullyMatched(const Segment* segment) override {
    Log(std::string("IsSegmentTokenFullyMatched(") + Pointer(segment) + ")");
    return true;
  }
  // The range is fixed at (7,9) for every segment, unlike the (1,3) of the decoding ranges, so a
  // native wired to the wrong kind of range getter gives a different answer.
  VertexRange GetSegmentRange(const Segment* segment) override {
    Log(std::string("GetSegmentRange(") + Pointer(segment) + ")");
    return VertexRange(7, 9);
  }
  std::string GetSegmentConvertedString(const Segment* segment) override {
    Log(std::string("GetSegmentConvertedString(") + Pointer(segment) + ")");
    // The answer names the method and the record, such as GetSegmentConvertedString:1048578. The
    // returned Java string by itself then shows which getter ran and with which handle.
    return std::string("GetSegmentConvertedString:") + Pointer(segment);
  }
  int GetSegmentTokenCount(const Segment* segment) override {
    Log(std::string("GetSegmentTokenCount(") + Pointer(segment) + ")");
    return 5;
  }
  // The segment has no influence on the address: token 1 of any segment is 1048577. Whether the
  // native passed the right segment can be seen only in the log.
  const SegmentToken* GetSegmentToken(const Segment* segment, int index) override {
    Log(std::string("GetSegmentToken(") + Pointer(segment) + ", " + Int(index) + ")");
    return reinterpret_cast<const SegmentToken*>(static_cast<uintptr_t>(0x100000 + index));
  }
  bool IsTokenSelected(const SegmentToken* token) override {
    Log(std::string("IsTokenSelected(") + Pointer(token) + ")");
    return true;
  }
  VertexRange GetTokenRange(const SegmentToken* token) override {
    Log(std::string("GetTokenRange(") + Pointer(token) + ")");
    return VertexRange(7, 9);
  }
  std::string GetTokenString(const SegmentToken* token) override {
    Log(std::string("GetTokenString(") + Pointer(token) + ")");
    return std::string("GetTokenString:") + Pointer(token);
  }
  int GetTokenInputType(const SegmentToken* token) override {
    Log(std::string("GetTokenInputType(") + Pointer(token) + ")");
    return 5;
  }
  std::string GetTokenConfidentString(const SegmentToken* token) override {
    Log(std::string("GetTokenConfidentString(") + Pointer(token) + ")");
    return std::string("GetTokenConfidentString:") + Pointer(token);
  }
  bool IsTokenConfident(const SegmentToken* token) override {
    Log(std::string("IsTokenConfident(") + Pointer(token) + ")");
    return true;
  }
  std::string GetTokenNormalizedString(const SegmentToken* token) override {
    Log(std::string("GetTokenNormalizedString(") + Pointer(token) + ")");
    return std::string("GetTokenNormalizedString:") + Pointer(token);
  }
  int GetTokenCategory(const SegmentToken* token) override {
    Log(std::string("GetTokenCategory(") + Pointer(token) + ")");
    return 5;
  }
  int GetTokenLanguage(const SegmentToken* token) override {
    Log(std::string("GetTokenLanguage(") + Pointer(token) + ")");
    return 5;
  }
  int GetTokenInputUnitCount(const SegmentToken* token) override {
    Log(std::string("GetTokenInputUnitCount(") + Pointer(token) + ")");
    return 5;
  }
  // Units, tokens and segments draw their addresses from the same range, so equal numbers do not
  // mean the same record; the method name in the log tells the kinds apart.
  const InputUnit* GetTokenInputUnit(const SegmentToken* token, int index) override {
    Log(std::string("GetTokenInputUnit(") + Pointer(token) + ", " + Int(index) + ")");
    return reinterpret_cast<const InputUnit*>(static_cast<uintptr_t>(0x100000 + index));
  }
  VertexRange GetInputUnitRange(const InputUnit* unit) override {
    Log(std::string("GetInputUnitRange(") + Pointer(unit) + ")");
    return VertexRange(7, 9);
  }
  std::string GetInputUnitString(const InputUnit* unit) override {
    Log(std::string("GetInputUnitString(") + Pointer(unit) + ")");
    return std::string("GetInputUnitString:") + Pointer(unit);
  }
  std::string GetInputUnitConfidentString(const InputUnit* unit) override {
    Log(std::string("GetInputUnitConfidentString(") + Pointer(unit) + ")");
    return std::string("GetInputUnitConfidentString:") + Pointer(unit);
  }
  bool IsInputUnitConfident(const InputUnit* unit) override {
    Log(std::string("IsInputUnitConfident(") + Pointer(unit) + ")");
    return true;
  }
  bool IsInputUnitEmpty(const InputUnit* unit) override {
    Log(std::string("IsInputUnitEmpty(") + Pointer(unit) + ")");
    // The one bool answer of this class that is false. A native that returned a constant true, or
    // called IsInputUnitConfident in its place, would be noticed here.
    return false;
  }
  bool FillTokenCandidateList(const VertexRange& range) override {
    Log(std::string("FillTokenCandidateList(") + Range(range) + ")");
    return true;
  }
  int GetTokenCandidateCount() override {
    Log("GetTokenCandidateCount()");
    return 5;
  }
  std::string GetTokenCandidateString(int index) override {
    Log(std::string("GetTokenCandidateString(") + Int(index) + ")");
    return std::string("GetTokenCandidateString:") + Int(index);
  }
  VertexRange GetTokenCandidateRange(int index) override {
    Log(std::string("GetTokenCandidateRange(") + Int(index) + ")");
    // Built from the index so that each candidate has its own range: index 3 gives (3,5). Start
    // and end differ, which shows a swap of the two.
    return VertexRange(index, index + 2);
  }
  bool SelectTokenCandidate(int index) override {
    Log(std::string("SelectTokenCandidate(") + Int(index) + ")");
    return true;
  }
  // Logs the pointers in the order they were passed and answers how many there were. Handles
  // 1048576 and 1048577 give SelectTokens([1048576 1048577]) and 2; an empty list gives
  // SelectTokens([]) and 0.
  int SelectTokens(const std::vector<const SegmentToken*>& tokens) override {
    Log(std::string("SelectTokens(") + Pointers(tokens) + ")");
    return static_cast<int>(tokens.size());
  }
  bool FillCandidateList(const VertexRange& range) override {
    Log(std::string("FillCandidateList(") + Range(range) + ")");
    return true;
  }
  int GetCandidateCount() override {
    Log("GetCandidateCount()");
    return 5;
  }
  bool SelectCandidate(int index) override {
    Log(std::string("SelectCandidate(") + Int(index) + ")");
    return true;
  }
  bool DeleteCandidate(int index) override {
    Log(std::string("DeleteCandidate(") + Int(index) + ")");
    return true;
  }
  bool GetCandidateFlagBit1(int index) override {
    Log(std::string("GetCandidateFlagBit1(") + Int(index) + ")");
    return true;
  }
  bool HighlightCandidate(int index) override {
    Log(std::string("HighlightCandidate(") + Int(index) + ")");
    return true;
  }
  int GetHighlightedCandidate() override {
    Log("GetHighlightedCandidate()");
    return 5;
  }
  std::string GetCandidateString(int index) override {
    Log(std::string("GetCandidateString(") + Int(index) + ")");
    return std::string("GetCandidateString:") + Int(index);
  }
  int GetCandidateDetailCount(int index) override {
    Log(std::string("GetCandidateDetailCount(") + Int(index) + ")");
    // The offset keeps the answer apart from the index that was passed: index 2 gives 102, so a
    // native that returned its own argument is found out.
    return index + 100;
  }
  // Only detail_index goes into the address. Swapped arguments therefore change the answer
  // whenever the two indexes differ: (1, 3) gives 0x100003, while (3, 1) would give 0x100001.
  const Segment* GetCandidateDetail(int index, int detail_index) override {
    Log(std::string("GetCandidateDetail(") + Int(index) + ", " + Int(detail_index) + ")");
    return reinterpret_cast<const Segment*>(static_cast<uintptr_t>(0x100000 + detail_index));
  }
  VertexRange GetCandidateRange(int index) override {
    Log(std::string("GetCandidateRange(") + Int(index) + ")");
    return VertexRange(index, index + 2);
  }
  int GetCandidateType(int index) override {
    Log(std::string("GetCandidateType(") + Int(index) + ")");
    return index + 100;
  }
  bool IsCandidateDuplicated(int index) override {
    Log(std::string("IsCandidateDuplicated(") + Int(index) + ")");
    return true;
  }
  int GetCandidateTokenCount(int index) override {
    Log(std::string("GetCandidateTokenCount(") + Int(index) + ")");
    return index + 100;
  }
  const SegmentToken* GetCandidateToken(int index, int token_index) override {
    Log(std::string("GetCandidateToken(") + Int(index) + ", " + Int(token_index) + ")");
    return reinterpret_cast<const SegmentToken*>(static_cast<uintptr_t>(0x100000 + token_index));
  }
  int GetCandidatePrimaryDataSource(int index) override {
    Log(std::string("GetCandidatePrimaryDataSource(") + Int(index) + ")");
    return index + 100;
  }
  bool IsCandidateFromSingleDataSource(int index) override {
    Log(std::string("IsCandidateFromSingleDataSource(") + Int(index) + ")");
    return true;
  }
  int GetDataSourceIndex(const std::string& data_id) override {
    Log(std::string("GetDataSourceIndex(") + "\"" + data_id + "\"" + ")");
    return 5;
  }
  // One half has an exact binary form, so a test can compare the Java float for equality without a
  // tolerance.
  float GetCandidateListValue() override {
    Log("GetCandidateListValue()");
    return 0.5f;
  }
  bool FillPredictionCandidateList() override {
    Log("FillPredictionCandidateList()");
    return true;
  }
  int GetPredictionCandidateCount() override {
    Log("GetPredictionCandidateCount()");
    return 5;
  }
  std::string GetPredictionCandidateString(int index) override {
    Log(std::string("GetPredictionCandidateString(") + Int(index) + ")");
    return std::string("GetPredictionCandidateString:") + Int(index);
  }
  bool UnconvertSegments(const VertexRange& range) override {
    Log(std::string("UnconvertSegments(") + Range(range) + ")");
    return true;
  }
  bool UnselectTokens(const VertexRange& range) override {
    Log(std::string("UnselectTokens(") + Range(range) + ")");
    return true;
  }
  // The three score getters answer the same 0.5; the logged name is what distinguishes them.
  float GetCandidateScore(int index) override {
    Log(std::string("GetCandidateScore(") + Int(index) + ")");
    return 0.5f;
  }
  float GetCandidatePathScore(int index) override {
    Log(std::string("GetCandidatePathScore(") + Int(index) + ")");
    return 0.5f;
  }
  float GetCandidatePathSecondaryScore(int index) override {
    Log(std::string("GetCandidatePathSecondaryScore(") + Int(index) + ")");
    return 0.5f;
  }
  void NoOperation() override { Log("NoOperation()"); }

 private:
  // Each call ends with a newline, the last one too, so a log of two calls has two newlines. The
  // text grows until TakeLog empties it.
  void Log(const std::string& line) { log_ += line + "\n"; }
  static std::string Int(int value) { return std::to_string(value); }
  // Prints first and second as they are, without checking their order, so a reversed range stays
  // visible in the log.
  static std::string Range(const VertexRange& range) {
    return "(" + Int(range.first) + "," + Int(range.second) + ")";
  }
  // Goes through intptr_t to print the same signed number Java holds as the handle. On a 32-bit
  // process the address 0x80000010 is printed as -2147483632, as ToHandle would give it; null is
  // printed as 0.
  static std::string Pointer(const void* pointer) {
    return std::to_string(static_cast<long long>(reinterpret_cast<intptr_t>(pointer)));
  }
  static std::string Input(const ScoredInput& input) {
    // The %g form is at most about 13 characters long, so 32 bytes hold any score. It keeps six
    // significant digits: 0.5 is logged as 0.5, but 0.1234567 as 0.123457, so tests should use
    // short scores.
    char score[32];
    snprintf(score, sizeof(score), "%g", input.score);
    return "\"" + input.input_string + "\":" + score;
  }
  // The space goes in front of every element but the first, so there is none at either end, and an
  // empty list is logged as [].
  static std::string Inputs(const std::vector<ScoredInput>& inputs) {
    std::string out = "[";
    for (size_t i = 0; i < inputs.size(); ++i) out += (i ? " " : "") + Input(inputs[i]);
    return out + "]";
  }
  static std::string Pointers(const std::vector<const SegmentToken*>& tokens) {
    std::string out = "[";
    for (size_t i = 0; i < tokens.size(); ++i) out += (i ? " " : "") + Pointer(tokens[i]);
    return out + "]";
  }

  // Shared by all overrides without a lock: calls from several threads must be ordered by the
  // test, or their lines and TakeLog would collide.
  std::string log_;
};

// A lattice of one edge per position p >= 1: (p - 1, p), score -p, not kept, stroke p - 1, the
// label labels[p - 1].
class FakeLattice : public research_handwriting::LatticeInterface {
 public:
  // The edges point into the strings of labels_, not into the caller's vector, so the labels are
  // copied first and the caller may drop its own at once.
  explicit FakeLattice(const std::vector<std::string>& labels) : labels_(labels) {
    edges_.resize(labels_.size());
    for (size_t i = 0; i < labels_.size(); ++i) {
      // With the labels a and bc, the second round fills edges_[1] with start 1, end 2, score -2,
      // stroke 1 and the label bc of length 2.
      research_handwriting::LatticeInterfaceEdge& edge = edges_[i];
      edge.start = static_cast<int32_t>(i);
      edge.end = static_cast<int32_t>(i + 1);
      edge.score = -static_cast<float>(i + 1);
      edge.stroke_ids = {static_cast<int32_t>(i)};
      edge.label = labels_[i].data();
      // The length is given apart from the pointer and counts bytes, not characters: a letter that
      // takes two bytes in UTF-8 has length 2.
      edge.label_length = static_cast<int32_t>(labels_[i].size());
    }
  }
  // There is one position more than there are edges, since position 0 is only the start. Two
  // labels give the positions 0, 1 and 2; no labels still give one position.
  int32_t NumPositions() const override { return static_cast<int32_t>(edges_.size() + 1); }
  // Edges are listed at the position where they end, so position 0 has none. Negative positions
  // and those past the last edge also answer 0 and are not an error.
  int32_t NumEdges(int32_t position) const override {
    return position >= 1 && position <= static_cast<int32_t>(edges_.size()) ? 1 : 0;
  }
  const research_handwriting::LatticeInterfaceEdge* GetEdge(int32_t position,
                                                            int32_t index) const override {
    // Asking NumEdges first keeps the subtraction below within the vector: position 0 or one past
    // the end returns null here. With two labels, position 2 leads to edges_[1]. The returned edge
    // belongs to the lattice and is valid as long as the lattice is.
    if (index != 0 || NumEdges(position) == 0) return nullptr;
    return &edges_[static_cast<size_t>(position - 1)];
  }

 private:
  // Const and declared before edges_, because each edge keeps a raw pointer into these strings:
  // changing or freeing one would leave the edge's label dangling.
  const std::vector<std::string> labels_;
  std::vector<research_handwriting::LatticeInterfaceEdge> edges_;
};

}  // namespace
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input

using i18n_input::engine::hmm::EchoEngine;
using i18n_input::engine::hmm::FakeAccessor;
using i18n_input::engine::hmm::FromHandle;
using i18n_input::engine::hmm::HandleKind;
using i18n_input::engine::hmm::HandleRegistry;
using i18n_input::engine::hmm::ToHandle;

// The text through JavaStringToUtf8 and back through Utf8ToJavaString.
extern "C" JNIEXPORT jstring JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_echo(JNIEnv* env, jclass,
                                                                      jstring text) {
  std::string native;
  // A failed conversion ends the call with null before anything goes back to Java, so the test can
  // tell it from an empty text, for which the second conversion still runs.
  if (!i18n_input::engine::hmm::JavaStringToUtf8(env, text, &native)) return nullptr;
  return i18n_input::engine::hmm::Utf8ToJavaString(env, native);
}

// The native bytes JavaStringToUtf8 leaves in a string that held "unchanged".
extern "C" JNIEXPORT jbyteArray JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_utf8Bytes(JNIEnv* env, jclass,
                                                                           jstring text) {
  // The starting text reveals a conversion that reports success without writing its output: the
  // test would then receive the nine bytes of this word.
  std::string native = "unchanged";
  if (!i18n_input::engine::hmm::JavaStringToUtf8(env, text, &native)) return nullptr;
  // A byte array lets the test look at the exact UTF-8, without passing through the conversion
  // back to a Java string, which could hide a mistake made in both directions.
  jbyteArray bytes = env->NewByteArray(static_cast<jsize>(native.size()));
  // NewByteArray returns null with an OutOfMemoryError pending, and SetByteArrayRegion must not be
  // called in that state.
  if (bytes == nullptr) return nullptr;
  env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(native.size()),
                          reinterpret_cast<const jbyte*>(native.data()));
  return bytes;
}

// A fake accessor registered as a live accessor (made from `factory` when that is not 0).
extern "C" JNIEXPORT jlong JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_newFakeAccessor(
    JNIEnv*, jclass, jlong factory, jlong count, jboolean export_answer) {
  // Held as the interface type because the handle is a bare address: fakeAccessorCalls turns it
  // back into a pointer of this same type. An address taken from another base or from the derived
  // class need not be the same.
  std::unique_ptr<i18n_input::engine::hmm::MutableDictionaryAccessorInterface> accessor(
      new FakeAccessor(count, export_answer != JNI_FALSE));
  const jlong handle = ToHandle(accessor.get());
  // The registry refuses an unknown factory or an address that is already live. The unique_ptr
  // still owns the accessor at this point, so it is deleted and Java gets 0.
  if (!HandleRegistry::Get()->Add(handle, HandleKind::kAccessor, factory)) return 0;
  // The release must come after Add has succeeded. Earlier, a refused object would leak; without
  // it, the accessor would be deleted on return while its handle was still live.
  static_cast<void>(accessor.release());  // owned through its handle now
  return handle;
}

// The calls that reached a live fake accessor; -1 for any other handle.
extern "C" JNIEXPORT jint JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_fakeAccessorCalls(JNIEnv*, jclass,
                                                                                   jlong handle) {
  // The registry has to be asked before the handle is used as a pointer: dynamic_cast reads the
  // object itself, which must still exist.
  if (!HandleRegistry::Get()->Contains(handle, HandleKind::kAccessor)) return -1;
  auto* accessor = dynamic_cast<FakeAccessor*>(
      FromHandle<i18n_input::engine::hmm::MutableDictionaryAccessorInterface>(handle));
  // A live accessor of another class passes the registry check but fails the cast, and is answered
  // with -1 like an unknown handle.
  return accessor == nullptr ? -1 : accessor->calls();
}

// Whether the library of that bare name is loaded in the process (nothing is loaded).
extern "C" JNIEXPORT jboolean JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_isLibraryLoaded(JNIEnv* env,
                                                                                 jclass,
                                                                                 jstring name) {
  std::string library;
  if (!i18n_input::engine::hmm::JavaStringToUtf8(env, name, &library)) return JNI_FALSE;
  // With RTLD_NOLOAD, dlopen gives a handle only for a library that is already loaded, so the
  // question does not change its own answer.
  void* handle = dlopen(library.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle == nullptr) return JNI_FALSE;
  // A successful dlopen adds a reference even with RTLD_NOLOAD. Giving it back keeps the library
  // from staying loaded because of this check.
  dlclose(handle);
  return JNI_TRUE;
}

// A typed blob of a direct token dictionary of the letters a-z (category 1, language 1), as the
// data manager reads data type 4.
extern "C" JNIEXPORT jbyteArray JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_letterTokenBlob(JNIEnv* env,
                                                                                 jclass) {
  using i18n_input::engine::MemoryChunk;
  using i18n_input::engine::MemoryChunkStoragePersister;
  using i18n_input::engine::hmm::DirectTokenDictionaryBuilder;
  using i18n_input::engine::hmm::TokenDictionaryBuilderInterface;
  using i18n_input::engine::hmm::TokenDictionaryInterface;
  TokenDictionaryBuilderInterface::Options options;
  options.category = 1;
  options.language = 1;
  std::vector<TokenDictionaryBuilderInterface::Entry> entries;
  for (char c = 'a'; c <= 'z'; ++c) {
    TokenDictionaryBuilderInterface::Entry entry;
    entry.text = std::string(1, c);
    // The index of each letter is its byte value, so a becomes 97 and z becomes 122, and the 26
    // entries are already in rising order.
    entry.index = static_cast<unsigned char>(c);
    entries.push_back(entry);
  }
  std::unique_ptr<TokenDictionaryInterface> dictionary(
      DirectTokenDictionaryBuilder().Build(options, &entries));
  MemoryChunk chunk;
  MemoryChunkStoragePersister out(&chunk);
  // A failed build or a failed save both end in null; the first test must stand first, since Save
  // is called through the pointer.
  if (dictionary == nullptr || !dictionary->Save(&out)) return nullptr;
  // The typed blob: the class name's length (u32, little-endian) and name, then the object,
  // each padded with zeros to 8 bytes.
  const std::string name = dictionary->GetName();
  std::string blob;
  // Writes the lowest byte first, independent of the machine's byte order. A name of 300 bytes,
  // 0x12c, would give the bytes 2c 01 00 00.
  for (int i = 0; i < 4; ++i) blob.push_back(static_cast<char>((name.size() >> (8 * i)) & 0xff));
  blob += name;
  // Rounds up to the next multiple of 8, so that the object starts on an 8-byte boundary: 4 length
  // bytes and a name of 10 make 14 and are filled to 16. A size that is already a multiple stays
  // as it is.
  blob.resize((blob.size() + 7) / 8 * 8, '\0');
  // The size is passed along because the image may hold zero bytes, at which a plain C string
  // would end.
  blob.append(chunk.data(), chunk.size());
  blob.resize((blob.size() + 7) / 8 * 8, '\0');
  jbyteArray bytes = env->NewByteArray(static_cast<jsize>(blob.size()));
  if (bytes == nullptr) return nullptr;
  env->SetByteArrayRegion(bytes, 0, static_cast<jsize>(blob.size()),
                          reinterpret_cast<const jbyte*>(blob.data()));
  return bytes;
}

// A live engine handle of an echo engine (made from `factory` when that is not 0).
extern "C" JNIEXPORT jlong JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_newEchoEngine(JNIEnv*, jclass,
                                                                               jlong factory) {
  // Kept as HmmEngineInterface so that the handle is the address of that base, the type
  // echoEngineLog converts it back to.
  std::unique_ptr<i18n_input::engine::hmm::HmmEngineInterface> engine(new EchoEngine);
  const jlong handle = ToHandle(engine.get());
  // A factory that is not 0 must be registered already. The engine then counts as its dependent,
  // and the registry refuses to remove the factory while the engine is live.
  if (!HandleRegistry::Get()->Add(handle, HandleKind::kEngine, factory)) return 0;
  static_cast<void>(engine.release());  // owned through its handle now
  return handle;
}

// The calls a live echo engine logged since the last call; null for any other handle.
extern "C" JNIEXPORT jstring JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_echoEngineLog(JNIEnv* env, jclass,
                                                                               jlong handle) {
  if (!HandleRegistry::Get()->Contains(handle, HandleKind::kEngine)) return nullptr;
  // The cast picks out echo engines: a real engine made by a factory is also a live kEngine
  // handle, but it has no log and gives null here.
  auto* engine =
      dynamic_cast<EchoEngine*>(FromHandle<i18n_input::engine::hmm::HmmEngineInterface>(handle));
  if (engine == nullptr) return nullptr;
  // Reading empties the log, so a test calls this once before the native it examines to drop old
  // lines, and once after. A live engine without new calls gives an empty string, not null.
  return i18n_input::engine::hmm::Utf8ToJavaString(env, engine->TakeLog());
}

// A gesture result list handle: element i has the tokens of texts[i] (language id 26) and the
// scores spatial[i], total[i].
extern "C" JNIEXPORT jlong JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_newResultList(JNIEnv* env, jclass,
                                                                               jobjectArray texts,
                                                                               jfloatArray spatial,
                                                                               jfloatArray total) {
  using i18n_input::engine::gesture::SourceTokenSequence;
  // The three arrays must not be null, since GetArrayLength does not accept null.
  const jsize count = env->GetArrayLength(texts);
  // Unequal lengths are refused before anything is read; otherwise the region copies below would
  // run past the shorter array.
  if (env->GetArrayLength(spatial) != count || env->GetArrayLength(total) != count) return 0;
  // The extra element keeps data() a real address even for an empty list; it is never read, as the
  // loop stops at count.
  std::vector<jfloat> spatial_scores(static_cast<size_t>(count) + 1);
  std::vector<jfloat> total_scores(static_cast<size_t>(count) + 1);
  env->GetFloatArrayRegion(spatial, 0, count, spatial_scores.data());
  env->GetFloatArrayRegion(total, 0, count, total_scores.data());
  // All elements are created up front, so the loop fills them by index. The unique_ptr frees the
  // partly filled list when a later element cannot be converted.
  std::unique_ptr<std::vector<SourceTokenSequence>> results(
      new std::vector<SourceTokenSequence>(static_cast<size_t>(count)));
  for (jsize i = 0; i < count; ++i) {
    auto tokens = static_cast<jobjectArray>(env->GetObjectArrayElement(texts, i));
    std::vector<std::string> words;
    const bool converted = i18n_input::engine::hmm::JavaStringArrayToVector(env, tokens, &words);
    // Each round makes one local reference, and they would otherwise pile up until the native
    // returns, which a long list could not afford. Dropping it before the check covers the failing
    // path too.
    env->DeleteLocalRef(tokens);
    if (!converted) return 0;
    SourceTokenSequence& result = (*results)[static_cast<size_t>(i)];
    for (const std::string& word : words) result.tokens.emplace_back(word, 26);
    result.spatial_score = spatial_scores[static_cast<size_t>(i)];
    result.total_score = total_scores[static_cast<size_t>(i)];
  }
  const jlong handle = ToHandle(results.get());
  // Registered with owner 0: the list belongs to no gesture decoder and does not hold back the
  // removal of a factory.
  if (!HandleRegistry::Get()->Add(handle, HandleKind::kResultList, 0)) return 0;
  static_cast<void>(results.release());  // owned through its handle now
  return handle;
}

// Whether a result list handle is still live (not yet consumed).
extern "C" JNIEXPORT jboolean JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_isResultListLive(JNIEnv*, jclass,
                                                                                  jlong handle) {
  // Looks only at the registry and never at the memory, so it may be asked about a list that is
  // gone. A live handle of another kind is also answered with false.
  return HandleRegistry::Get()->Contains(handle, HandleKind::kResultList) ? JNI_TRUE : JNI_FALSE;
}

// CopySegmentation of `values` into `array`.
extern "C" JNIEXPORT void JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_copySegmentation(JNIEnv* env,
                                                                                  jclass,
                                                                                  jintArray values,
                                                                                  jintArray array) {
  std::vector<int32_t> list;
  // When the values cannot be converted, the target array is left untouched.
  if (!i18n_input::engine::hmm::JavaIntArrayToVector(env, values, &list)) return;
  // The list is copied into a vector of int, the element type CopySegmentation takes, so the call
  // does not rely on int32_t being the same type as int.
  i18n_input::engine::hmm::CopySegmentation(env, std::vector<int>(list.begin(), list.end()), array);
}

// A live lattice handle of a fake lattice with these labels (never freed: a test process's).
extern "C" JNIEXPORT jlong JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_newFakeLattice(
    JNIEnv* env, jclass, jobjectArray labels) {
  std::vector<std::string> texts;
  if (!i18n_input::engine::hmm::JavaStringArrayToVector(env, labels, &texts)) return 0;
  // The lattice copies the labels, so texts may end with this function.
  auto* lattice = new i18n_input::engine::hmm::FakeLattice(texts);
  const jlong handle =
      ToHandle(static_cast<const research_handwriting::LatticeInterface*>(lattice));
  HandleRegistry::Get()->Add(handle, HandleKind::kLattice, 0);
  return handle;
}

// Writes the decoding road's data kit over `words` (levels 10, 11, ...) into `dir`: letters.bin
// and corrector.bin (data type 4), lexicon.bin (data type 1) and scheme.pb (the setting scheme of
// setting id "road"). Null on success, else the error.
extern "C" JNIEXPORT jstring JNICALL
Java_com_kestro_android_apps_inputmethod_libs_hmm_JniTestNatives_writeRoadKit(JNIEnv* env, jclass,
                                                                              jstring dir,
                                                                              jobjectArray words) {
  namespace road = i18n_input::engine::hmm::road_testing;
  std::string directory;
  std::vector<std::string> texts;
  if (!i18n_input::engine::hmm::JavaStringToUtf8(env, dir, &directory) ||
      !i18n_input::engine::hmm::JavaStringArrayToVector(env, words, &texts)) {
    return nullptr;
  }
  std::vector<road::KitWord> kit_words;
  for (size_t i = 0; i < texts.size(); ++i) {
    // Each word gets its own level from its place in the array: the first 10, the third 12. The
    // level is one byte, so up to 246 words keep distinct levels, the last being 255.
    kit_words.push_back({texts[i], static_cast<uint8_t>(10 + i)});
  }
  // One setting supplies both the scheme text and the key order below. They have to come from the
  // same object, or the kit's data would not fit the scheme written beside it.
  const road::RoadSetting setting;
  std::string scheme, error;
  road::RoadDataKit kit;
  // The order matters: the first call fills scheme, which Build then takes as input. If it fails,
  // Build is not run and error still holds the message of the step that failed.
  if (!road::ProtocEncodeSettingScheme(HMM_PROTOC, HMM_SOURCE_DIR, road::SettingSchemeText(setting),
                                       &scheme, &error) ||
      !kit.Build(kit_words, scheme, road::KeysInTypingOrder(setting), &error)) {
    return i18n_input::engine::hmm::Utf8ToJavaString(env, error);
  }
  // The table holds pointers, so the images are not copied; kit and scheme live until the function
  // returns and outlast the loop.
  const std::pair<const char*, const std::string*> files[] = {
      {"letters.bin", &kit.letters_image()},
      {"corrector.bin", &kit.corrector_image()},
      {"lexicon.bin", &kit.lexicon_image()},
      {"scheme.pb", &scheme}};
  for (const auto& file : files) {
    // Binary mode writes the bytes as they are, and a file of that name from an earlier run is
    // replaced. The directory must exist, as opening a file does not create it.
    std::ofstream out(directory + "/" + file.first, std::ios::binary);
    out.write(file.second->data(), static_cast<std::streamsize>(file.second->size()));
    // A file that could not be opened is caught here as well, since writing to a failed stream
    // leaves it failed. The loop stops at the first such file, and those written before it stay in
    // the directory.
    if (!out) return i18n_input::engine::hmm::Utf8ToJavaString(env, "cannot write " + directory);
  }
  return nullptr;
}
