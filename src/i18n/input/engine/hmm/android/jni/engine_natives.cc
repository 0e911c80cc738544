// The natives of HmmEngineInterfaceImpl: one engine operation each, over a live engine handle.
// Segment, token and input-unit handles go back to the engine as the addresses it handed out;
// the engine answers a record that is not live with its neutral value.

#include <memory>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/android/jni/engine_natives.h"
#include "i18n/input/engine/hmm/android/jni/hmm_decoder.h"
#include "i18n/input/engine/hmm/android/jni/hmm_decoder_natives.h"
#include "i18n/input/engine/hmm/android/jni/jni_handle_registry.h"
#include "i18n/input/engine/hmm/android/jni/jni_natives_util.h"
#include "i18n/input/engine/hmm/internal/decoder/source_token_sequence.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_interface.h"
#include "strings/stringprintf.h"

namespace i18n_input {
namespace engine {
namespace hmm {

using gesture::SourceTokenSequence;

// Carries calls from Java to a C++ engine: a native checks its engine handle, turns the Java
// arguments into C++ values, makes the engine call and turns the answer back. The handle is looked
// up through LiveEngine, directly or by way of EngineAndRange, except in Close, which takes it out
// of the registry, and in the dump of a result list, which ignores it. Many operations of the same
// shape share a function template that takes the engine method as its argument; the rest have a
// function of their own. kEngineMethods ties them to their Java names, and EngineNatives hands
// that table out.
std::string DumpSourceTokenSequences(const std::vector<SourceTokenSequence>& results) {
  // The cast matters because %d reads an int from the variable arguments, while size() gives a
  // size_t, which is wider on 64-bit targets. An empty list comes out as "0 - []".
  std::string out = FormatString("%d - [", static_cast<int>(results.size()));
  for (const SourceTokenSequence& result : results) {
    out += "{[";
    for (size_t i = 0; i < result.tokens.size(); ++i) {
      // The separator goes in front of each token but the first, so the token list has no trailing
      // comma, unlike the list of results around it.
      if (i > 0) out += ", ";
      out += result.tokens[i].first;
    }
    // The closing ", " is written after the last result too. One result with tokens a and b and
    // scores 0.5 and 1.25 gives "1 - [{[a, b],   0.5000,   1.2500}, ]", each score padded to eight
    // characters.
    AppendFormat(&out, "], %8.4f, %8.4f}, ", result.spatial_score, result.total_score);
  }
  out += "]";
  return out;
}

namespace {

using Engine = HmmEngineInterface;

// The number is looked up as an engine handle before it is turned into a pointer, so a closed
// engine, or a handle registered as another kind, gives null and is not dereferenced. Callers must
// test the result before they use it.
Engine* LiveEngine(jlong handle) {
  if (!HandleRegistry::Get()->Contains(handle, HandleKind::kEngine)) return nullptr;
  return FromHandle<Engine>(handle);
}

// These three only cast. Unlike LiveEngine they ask no registry, so the pointer is to be passed on
// to the engine, which decides whether the record is live, and not dereferenced in this layer.
const Segment* SegmentOf(jlong handle) { return FromHandle<const Segment>(handle); }
const SegmentToken* TokenOf(jlong handle) { return FromHandle<const SegmentToken>(handle); }
const InputUnit* UnitOf(jlong handle) { return FromHandle<const InputUnit>(handle); }

jboolean Answer(bool value) { return value ? JNI_TRUE : JNI_FALSE; }

// Takes a reference so that a caller can pass the temporary an engine call returns; it lives until
// the call ends, long enough for NewJavaRange to read it through the pointer.
jobject RangeAnswer(JNIEnv* env, const VertexRange& range) { return NewJavaRange(env, &range); }

jstring StringAnswer(JNIEnv* env, const std::string& text) { return Utf8ToJavaString(env, text); }

// The live engine and the Range argument; null when either is missing.
Engine* EngineAndRange(JNIEnv* env, jlong handle, jobject range, VertexRange* out) {
  // The engine is tested first, so with a dead handle the Java Range is not read at all. Use `out`
  // only when the result is not null.
  Engine* engine = LiveEngine(handle);
  if (engine == nullptr || !JavaRangeToNative(env, range, out)) return nullptr;
  return engine;
}

// Reads a ScoredInput: false (stop converting) for a null object, a null inputString or a
// failed conversion; otherwise the text and score are set.
bool ReadScoredInput(JNIEnv* env, jobject input, ScoredInput* out) {
  if (input == nullptr) return false;
  jstring text = static_cast<jstring>(env->GetObjectField(input, ScoredInputStringField()));
  if (text == nullptr) return false;
  const bool converted = JavaStringToUtf8(env, text, &out->input_string);
  // Released before the result of the conversion is tested, so both outcomes drop the reference.
  // Append calls this once per array element, and references kept until the native returns would
  // pile up in the local reference table.
  env->DeleteLocalRef(text);
  if (!converted) return false;
  // Read last: the score is set only when the text was converted, so a true result means that both
  // fields are filled.
  out->score = env->GetFloatField(input, ScoredInputScoreField());
  return true;
}

void Close(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  // Removing the handle is what claims the engine. A second Close with the same number finds
  // nothing to remove and returns, so the engine is deleted once, and by the time its destructor
  // runs LiveEngine no longer finds the handle.
  if (!HandleRegistry::Get()->Remove(handle, HandleKind::kEngine)) return;
  // Takes back the ownership that CreateEngine released to Java; the engine is destroyed when this
  // pointer goes out of scope.
  std::unique_ptr<Engine> engine(FromHandle<Engine>(handle));
}

void RefreshData(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  if (Engine* engine = LiveEngine(handle)) engine->RefreshData();
}

void ResetUserId(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring user_id) {
  Engine* engine = LiveEngine(handle);
  std::string user;
  // The order of the tests means that a dead handle skips the conversion, and a failed conversion
  // returns before the engine is called, which leaves its user as it was.
  if (engine == nullptr || !JavaStringToUtf8(env, user_id, &user)) return;
  engine->ResetUserId(user);
}

// Converts the whole array before the engine is called once, so a refusal with -1 means that the
// engine has seen none of the inputs. The -1 covers a dead handle, a null array, a bridge that is
// not ready and a pending Java exception.
jint Append(JNIEnv* env, jclass /*clazz*/, jlong handle, jobjectArray inputs, jint input_type) {
  Engine* engine = LiveEngine(handle);
  if (engine == nullptr || inputs == nullptr || !BridgeReady()) return -1;
  const jsize length = env->GetArrayLength(inputs);
  // Sized to the full array at once, so entries that are not reached still exist as default
  // inputs. With three elements of which the second is null, the engine gets three entries: the
  // first one filled, the other two empty.
  std::vector<ScoredInput> list(static_cast<size_t>(length));
  for (jsize i = 0; i < length; ++i) {
    jobject element = env->GetObjectArrayElement(inputs, i);
    ScoredInput input;
    // Kept in a variable and not acted on yet, because the element reference has to be released
    // and a pending exception looked for before the loop may stop.
    const bool read = ReadScoredInput(env, element, &input);
    // One reference is made per turn, so it is dropped per turn; a long array would otherwise fill
    // the local reference table.
    if (element != nullptr) env->DeleteLocalRef(element);
    // Tested ahead of `read`, since a false `read` has two meanings: with an exception pending the
    // whole call fails with -1, without one the loop just stops and the inputs converted so far
    // still go to the engine.
    if (env->ExceptionCheck()) return -1;
    // A null element or inputString ends the conversion: the rest stay empty, score 0.
    if (!read) break;
    list[static_cast<size_t>(i)] = input;
  }
  return engine->Append(list, input_type);
}

// Unlike Append, which refuses a null array, this adds an edge even for a null `input`, with empty
// text and score 0. The vertices are passed on unchecked, so judging them is left to the engine.
jint AddInputEdge(JNIEnv* env, jclass /*clazz*/, jlong handle, jint start, jint end, jobject input,
                  jint input_type) {
  Engine* engine = LiveEngine(handle);
  if (engine == nullptr || !BridgeReady()) return -1;
  // Without an inputString the text is empty and the score 0.
  ScoredInput scored;
  // The whole struct is replaced, so nothing that a failed read may have written into it reaches
  // the engine.
  if (!ReadScoredInput(env, input, &scored)) scored = ScoredInput();
  // Separates an input that merely has no text, which still makes an edge, from a Java exception,
  // which must go back to the caller without a call to the engine.
  if (env->ExceptionCheck()) return -1;
  return engine->AddInputEdge(start, end, scored, input_type);
}

jobject BulkInputWithNativePointer(JNIEnv* env, jclass /*clazz*/, jlong handle, jlong list,
                                   jobject range) {
  // Only a list the gesture bridge handed out is read and freed, and only once.
  if (!HandleRegistry::Get()->Remove(list, HandleKind::kResultList)) return nullptr;
  // Ownership is taken before the engine and the range are looked at, so the list is freed on the
  // early return as well. The list handle is spent after this call even when the answer is null,
  // and Java must not pass it again.
  std::unique_ptr<std::vector<SourceTokenSequence>> results(
      FromHandle<std::vector<SourceTokenSequence>>(list));
  VertexRange native_range;
  Engine* engine = EngineAndRange(env, handle, range, &native_range);
  if (engine == nullptr) return nullptr;
  // The engine reads the list through a reference while `results` still owns it; the list is
  // deleted on return.
  return RangeAnswer(env, engine->BulkInput(*results, native_range));
}

jobject BulkInputWithHandwritingLatticeNativePointer(JNIEnv* env, jclass /*clazz*/, jlong handle,
                                                     jlong lattice, jobject range,
                                                     jintArray segmentation) {
  VertexRange native_range;
  Engine* engine = EngineAndRange(env, handle, range, &native_range);
  // The lattice is only looked up, not removed as a result list is, so it stays live after the
  // call and its handle can be used again. `segmentation` is passed on untested, because a null
  // array simply gets no values.
  if (engine == nullptr || !HandleRegistry::Get()->Contains(lattice, HandleKind::kLattice)) {
    return nullptr;
  }
  return FeedLatticeNative(env, engine, lattice, native_range, segmentation);
}

jboolean SetSeparator(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle, jint vertex, jint mark) {
  Engine* engine = LiveEngine(handle);
  // The mark is narrowed to eight bits, so only values from -128 to 127 reach the engine
  // unchanged. A dead handle gives JNI_FALSE, the same answer as a refusal by the engine.
  return Answer(engine != nullptr && engine->SetSeparator(vertex, static_cast<int8_t>(mark)));
}

jint GetSeparator(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle, jint vertex) {
  Engine* engine = LiveEngine(handle);
  return engine == nullptr ? 0 : engine->GetSeparator(vertex);
}

// The natives that take one Range and answer a bool.
template <bool (Engine::*op)(const VertexRange&)>
jboolean RangeOp(JNIEnv* env, jclass /*clazz*/, jlong handle, jobject range) {
  VertexRange native_range;
  Engine* engine = EngineAndRange(env, handle, range, &native_range);
  return Answer(engine != nullptr && (engine->*op)(native_range));
}

void Reset(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  if (Engine* engine = LiveEngine(handle)) engine->Reset();
}

// The natives without arguments.
template <VertexRange (Engine::*op)()>
jobject RangeGetter(JNIEnv* env, jclass /*clazz*/, jlong handle) {
  Engine* engine = LiveEngine(handle);
  return engine == nullptr ? nullptr : RangeAnswer(env, (engine->*op)());
}

// For counts: a dead handle answers 0, which a Java loop over the items treats as nothing to
// visit. A getter that needs another neutral value cannot use this template.
template <int (Engine::*op)()>
jint IntGetter(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  Engine* engine = LiveEngine(handle);
  return engine == nullptr ? 0 : (engine->*op)();
}

template <bool (Engine::*op)()>
jboolean BoolGetter(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  Engine* engine = LiveEngine(handle);
  return Answer(engine != nullptr && (engine->*op)());
}

// Kept apart from IntGetter because its neutral answer is -1: a 0 from a dead handle could be
// taken for the index of a candidate.
jint GetHighlightedCandidate(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle) {
  Engine* engine = LiveEngine(handle);
  return engine == nullptr ? -1 : engine->GetHighlightedCandidate();
}

// The natives of one int index.
template <bool (Engine::*op)(int)>
jboolean IndexBool(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle, jint index) {
  Engine* engine = LiveEngine(handle);
  return Answer(engine != nullptr && (engine->*op)(index));
}

// `kNull` is the answer for a dead handle, chosen per table entry: 0 for the candidate type and
// the token count, -1 for the primary data source, where 0 could be read as a real index.
template <int (Engine::*op)(int), int kNull>
jint IndexInt(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle, jint index) {
  Engine* engine = LiveEngine(handle);
  return engine == nullptr ? kNull : (engine->*op)(index);
}

// A null string comes from a dead handle, which lets Java tell it from an empty text the engine
// gave.
template <std::string (Engine::*op)(int)>
jstring IndexString(JNIEnv* env, jclass /*clazz*/, jlong handle, jint index) {
  Engine* engine = LiveEngine(handle);
  return engine == nullptr ? nullptr : StringAnswer(env, (engine->*op)(index));
}

template <VertexRange (Engine::*op)(int)>
jobject IndexRange(JNIEnv* env, jclass /*clazz*/, jlong handle, jint index) {
  Engine* engine = LiveEngine(handle);
  return engine == nullptr ? nullptr : RangeAnswer(env, (engine->*op)(index));
}

// The result is the address of a record the engine handed out. It is not entered in the registry
// and no native here frees it; Java only passes it back, for example to GetSegmentToken or
// nativeGetSegmentRange.
jlong GetSegment(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle, jint index) {
  Engine* engine = LiveEngine(handle);
  return engine == nullptr ? 0 : ToHandle(engine->GetSegment(index));
}

// Has a function of its own because it takes two indexes, the candidate first and then the token
// within it, which the Index templates cannot express.
jlong GetCandidateToken(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle, jint index,
                        jint token_index) {
  Engine* engine = LiveEngine(handle);
  return engine == nullptr ? 0 : ToHandle(engine->GetCandidateToken(index, token_index));
}

// The natives of a record handle (segment, token or input unit): R is the record type.
template <class R, bool (Engine::*op)(const R*)>
jboolean RecordBool(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle, jlong record) {
  Engine* engine = LiveEngine(handle);
  return Answer(engine != nullptr && (engine->*op)(FromHandle<const R>(record)));
}

template <class R, int (Engine::*op)(const R*)>
jint RecordInt(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle, jlong record) {
  Engine* engine = LiveEngine(handle);
  return engine == nullptr ? 0 : (engine->*op)(FromHandle<const R>(record));
}

// A null result marks a dead engine; for a record that is not live the engine still supplies a
// string, which is converted like any other.
template <class R, std::string (Engine::*op)(const R*)>
jstring RecordString(JNIEnv* env, jclass /*clazz*/, jlong handle, jlong record) {
  Engine* engine = LiveEngine(handle);
  return engine == nullptr ? nullptr
                           : StringAnswer(env, (engine->*op)(FromHandle<const R>(record)));
}

template <class R, VertexRange (Engine::*op)(const R*)>
jobject RecordRange(JNIEnv* env, jclass /*clazz*/, jlong handle, jlong record) {
  Engine* engine = LiveEngine(handle);
  return engine == nullptr ? nullptr : RangeAnswer(env, (engine->*op)(FromHandle<const R>(record)));
}

// Not a RecordBool, since the neutral answer is reversed: without a live engine the unit counts as
// empty and the result is JNI_TRUE, where RecordBool would give JNI_FALSE.
jboolean IsInputUnitEmpty(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle, jlong unit) {
  Engine* engine = LiveEngine(handle);
  return Answer(engine == nullptr || engine->IsInputUnitEmpty(UnitOf(unit)));
}

// The middle step of the walk from GetSegment over a token to its input units. The token address
// it returns is what GetTokenInputUnit and the token entries of the table take.
jlong GetSegmentToken(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle, jlong segment, jint index) {
  Engine* engine = LiveEngine(handle);
  return engine == nullptr ? 0 : ToHandle(engine->GetSegmentToken(SegmentOf(segment), index));
}

jlong GetTokenInputUnit(JNIEnv* /*env*/, jclass /*clazz*/, jlong handle, jlong token, jint index) {
  Engine* engine = LiveEngine(handle);
  return engine == nullptr ? 0 : ToHandle(engine->GetTokenInputUnit(TokenOf(token), index));
}

// A null array is not an error: the engine is called with an empty list. Only a dead handle or an
// array that cannot be accessed gives 0 without that call.
jint SelectTokens(JNIEnv* env, jclass /*clazz*/, jlong handle, jlongArray tokens) {
  Engine* engine = LiveEngine(handle);
  if (engine == nullptr) return 0;
  std::vector<const SegmentToken*> list;
  if (tokens != nullptr) {
    // The length is read before the critical section starts, because JNI allows no other JNI calls
    // between getting and releasing the critical elements.
    const jsize length = env->GetArrayLength(tokens);
    void* elements = env->GetPrimitiveArrayCritical(tokens, nullptr);
    if (elements == nullptr) return 0;
    const jlong* values = static_cast<const jlong*>(elements);
    // Only casts and vector work happen here, with no JNI call, as the critical section demands.
    // Keep the loop short, since the garbage collector may be held up while it runs.
    for (jsize i = 0; i < length; ++i) list.push_back(TokenOf(values[i]));
    // JNI_ABORT drops any temporary copy without writing it back, which fits because the values
    // were only read. The release comes before the engine call, so that call runs outside the
    // critical section.
    env->ReleasePrimitiveArrayCritical(tokens, elements, JNI_ABORT);
  }
  return engine->SelectTokens(list);
}

jint GetDataSourceIndex(JNIEnv* env, jclass /*clazz*/, jlong handle, jstring data_id) {
  Engine* engine = LiveEngine(handle);
  std::string id;
  // Answers -1 and not 0 for a dead handle or a failed conversion, so that neither looks like the
  // index of a data source.
  if (engine == nullptr || !JavaStringToUtf8(env, data_id, &id)) return -1;
  return engine->GetDataSourceIndex(id);
}

jstring DumpSourceTokenSequenceVectorPointer(JNIEnv* env, jclass /*clazz*/, jlong /*handle*/,
                                             jlong list) {
  // The list is looked up and not removed, so it can still be handed to BulkInputWithNativePointer
  // after the dump. The engine handle plays no part, so this works even when the engine has been
  // closed.
  if (!HandleRegistry::Get()->Contains(list, HandleKind::kResultList)) return nullptr;
  return StringAnswer(
      env, DumpSourceTokenSequences(*FromHandle<std::vector<SourceTokenSequence>>(list)));
}

// A full type descriptor with its leading L and closing semicolon, so that it can be joined with
// its neighbours as adjacent literals: "(J", this and ")Z" make the signature of a method that
// takes a long and a Range and returns a boolean.
#define HMM_RANGE_CLASS "Lcom/kestro/android/apps/inputmethod/libs/hmm/Range;"
// In the entry of nativeAppend a "[" stands in front of it, which makes the parameter an array of
// this class.
#define HMM_SCORED_INPUT_CLASS "Lcom/kestro/android/apps/inputmethod/libs/hmm/ScoredInput;"

// Each signature must agree with the parameters its function has after env and clazz: "(JJI)J"
// stands for two longs and an int with a long result, as in GetSegmentToken. A mismatch is not
// caught by the compiler. Entries whose template takes two arguments are wrapped in parentheses,
// because the preprocessor would otherwise split the macro arguments at the comma.
const JNINativeMethod kEngineMethods[] = {
    HMM_NATIVE("nativeClose", "(J)V", Close),
    HMM_NATIVE("nativeRefreshData", "(J)V", RefreshData),
    HMM_NATIVE("nativeResetUserId", "(JLjava/lang/String;)V", ResetUserId),
    HMM_NATIVE("nativeAppend", "(J[" HMM_SCORED_INPUT_CLASS "I)I", Append),
    HMM_NATIVE("nativeAddInputEdge", "(JII" HMM_SCORED_INPUT_CLASS "I)I", AddInputEdge),
    HMM_NATIVE("nativeBulkInputWithNativePointer", "(JJ" HMM_RANGE_CLASS ")" HMM_RANGE_CLASS,
               BulkInputWithNativePointer),
    HMM_NATIVE("nativeBulkInputWithHandwritingLatticeNativePointer",
               "(JJ" HMM_RANGE_CLASS "[I)" HMM_RANGE_CLASS,
               BulkInputWithHandwritingLatticeNativePointer),
    HMM_NATIVE("nativeSetSeparator", "(JII)Z", SetSeparator),
    HMM_NATIVE("nativeGetSeparator", "(JI)I", GetSeparator),
    HMM_NATIVE("nativeDelete", "(J" HMM_RANGE_CLASS ")Z", RangeOp<&Engine::Delete>),
    HMM_NATIVE("nativeSelectRange", "(J" HMM_RANGE_CLASS ")Z", RangeOp<&Engine::SelectRange>),
    HMM_NATIVE("nativeReset", "(J)V", Reset),
    HMM_NATIVE("nativeGetDecodingRange", "(J)" HMM_RANGE_CLASS,
               RangeGetter<&Engine::GetDecodingRange>),
    HMM_NATIVE("nativeGetConvertedSegmentsRange", "(J)" HMM_RANGE_CLASS,
               RangeGetter<&Engine::GetConvertedSegmentsRange>),
    HMM_NATIVE("nativeGetSegmentCount", "(J)I", IntGetter<&Engine::GetSegmentCount>),
    HMM_NATIVE("nativeGetSegment", "(JI)J", GetSegment),
    HMM_NATIVE("nativeIsSegmentConverted", "(JJ)Z",
               (RecordBool<Segment, &Engine::IsSegmentConverted>)),
    HMM_NATIVE("nativeIsSegmentConvertible", "(JJ)Z",
               (RecordBool<Segment, &Engine::IsSegmentConvertible>)),
    HMM_NATIVE("nativeIsSegmentTargeted", "(JJ)Z",
               (RecordBool<Segment, &Engine::IsSegmentTargeted>)),
    HMM_NATIVE("nativeIsSegmentTokenFullyMatched", "(JJ)Z",
               (RecordBool<Segment, &Engine::IsSegmentTokenFullyMatched>)),
    HMM_NATIVE("nativeGetSegmentRange", "(JJ)" HMM_RANGE_CLASS,
               (RecordRange<Segment, &Engine::GetSegmentRange>)),
    HMM_NATIVE("nativeGetSegmentConvertedString", "(JJ)Ljava/lang/String;",
               (RecordString<Segment, &Engine::GetSegmentConvertedString>)),
    HMM_NATIVE("nativeGetSegmentTokenCount", "(JJ)I",
               (RecordInt<Segment, &Engine::GetSegmentTokenCount>)),
    HMM_NATIVE("nativeGetSegmentToken", "(JJI)J", GetSegmentToken),
    HMM_NATIVE("nativeIsTokenSelected", "(JJ)Z",
               (RecordBool<SegmentToken, &Engine::IsTokenSelected>)),
    HMM_NATIVE("nativeGetTokenRange", "(JJ)" HMM_RANGE_CLASS,
               (RecordRange<SegmentToken, &Engine::GetTokenRange>)),
    HMM_NATIVE("nativeGetTokenString", "(JJ)Ljava/lang/String;",
               (RecordString<SegmentToken, &Engine::GetTokenString>)),
    HMM_NATIVE("nativeGetTokenInputType", "(JJ)I",
               (RecordInt<SegmentToken, &Engine::GetTokenInputType>)),
    HMM_NATIVE("nativeGetTokenConfidentString", "(JJ)Ljava/lang/String;",
               (RecordString<SegmentToken, &Engine::GetTokenConfidentString>)),
    HMM_NATIVE("nativeIsTokenConfident", "(JJ)Z",
               (RecordBool<SegmentToken, &Engine::IsTokenConfident>)),
    HMM_NATIVE("nativeGetTokenNormalizedString", "(JJ)Ljava/lang/String;",
               (RecordString<SegmentToken, &Engine::GetTokenNormalizedString>)),
    HMM_NATIVE("nativeGetTokenLanguage", "(JJ)I",
               (RecordInt<SegmentToken, &Engine::GetTokenLanguage>)),
    HMM_NATIVE("nativeGetTokenCategory", "(JJ)I",
               (RecordInt<SegmentToken, &Engine::GetTokenCategory>)),
    HMM_NATIVE("nativeGetTokenInputUnitCount", "(JJ)I",
               (RecordInt<SegmentToken, &Engine::GetTokenInputUnitCount>)),
    HMM_NATIVE("nativeGetTokenInputUnit", "(JJI)J", GetTokenInputUnit),
    HMM_NATIVE("nativeGetInputUnitRange", "(JJ)" HMM_RANGE_CLASS,
               (RecordRange<InputUnit, &Engine::GetInputUnitRange>)),
    HMM_NATIVE("nativeGetInputUnitString", "(JJ)Ljava/lang/String;",
               (RecordString<InputUnit, &Engine::GetInputUnitString>)),
    HMM_NATIVE("nativeGetInputUnitConfidentString", "(JJ)Ljava/lang/String;",
               (RecordString<InputUnit, &Engine::GetInputUnitConfidentString>)),
    HMM_NATIVE("nativeIsInputUnitConfident", "(JJ)Z",
               (RecordBool<InputUnit, &Engine::IsInputUnitConfident>)),
    HMM_NATIVE("nativeIsInputUnitEmpty", "(JJ)Z", IsInputUnitEmpty),
    HMM_NATIVE("nativeFillTokenCandidateList", "(J" HMM_RANGE_CLASS ")Z",
               RangeOp<&Engine::FillTokenCandidateList>),
    HMM_NATIVE("nativeGetTokenCandidateCount", "(J)I", IntGetter<&Engine::GetTokenCandidateCount>),
    HMM_NATIVE("nativeGetTokenCandidateString", "(JI)Ljava/lang/String;",
               IndexString<&Engine::GetTokenCandidateString>),
    HMM_NATIVE("nativeGetTokenCandidateRange", "(JI)" HMM_RANGE_CLASS,
               IndexRange<&Engine::GetTokenCandidateRange>),
    HMM_NATIVE("nativeSelectTokenCandidate", "(JI)Z", IndexBool<&Engine::SelectTokenCandidate>),
    HMM_NATIVE("nativeSelectTokens", "(J[J)I", SelectTokens),
    HMM_NATIVE("nativeFillCandidateList", "(J" HMM_RANGE_CLASS ")Z",
               RangeOp<&Engine::FillCandidateList>),
    HMM_NATIVE("nativeGetCandidateCount", "(J)I", IntGetter<&Engine::GetCandidateCount>),
    HMM_NATIVE("nativeSelectCandidate", "(JI)Z", IndexBool<&Engine::SelectCandidate>),
    HMM_NATIVE("nativeDeleteCandidate", "(JI)Z", IndexBool<&Engine::DeleteCandidate>),
    HMM_NATIVE("nativeHighlightCandidate", "(JI)Z", IndexBool<&Engine::HighlightCandidate>),
    HMM_NATIVE("nativeGetHighlightedCandidate", "(J)I", GetHighlightedCandidate),
    HMM_NATIVE("nativeGetCandidateString", "(JI)Ljava/lang/String;",
               IndexString<&Engine::GetCandidateString>),
    HMM_NATIVE("nativeGetCandidateRange", "(JI)" HMM_RANGE_CLASS,
               IndexRange<&Engine::GetCandidateRange>),
    HMM_NATIVE("nativeGetCandidateType", "(JI)I", (IndexInt<&Engine::GetCandidateType, 0>)),
    HMM_NATIVE("nativeIsCandidateDuplicated", "(JI)Z", IndexBool<&Engine::IsCandidateDuplicated>),
    HMM_NATIVE("nativeGetCandidateTokenCount", "(JI)I",
               (IndexInt<&Engine::GetCandidateTokenCount, 0>)),
    HMM_NATIVE("nativeGetCandidateToken", "(JII)J", GetCandidateToken),
    HMM_NATIVE("nativeGetCandidatePrimaryDataSource", "(JI)I",
               (IndexInt<&Engine::GetCandidatePrimaryDataSource, -1>)),
    HMM_NATIVE("nativeIsCandidateFromSingleDataSource", "(JI)Z",
               IndexBool<&Engine::IsCandidateFromSingleDataSource>),
    HMM_NATIVE("nativeGetDataSourceIndex", "(JLjava/lang/String;)I", GetDataSourceIndex),
    HMM_NATIVE("nativeFillPredictionCandidateList", "(J)Z",
               BoolGetter<&Engine::FillPredictionCandidateList>),
    HMM_NATIVE("nativeGetPredictionCandidateCount", "(J)I",
               IntGetter<&Engine::GetPredictionCandidateCount>),
    HMM_NATIVE("nativeGetPredictionCandidateString", "(JI)Ljava/lang/String;",
               IndexString<&Engine::GetPredictionCandidateString>),
    HMM_NATIVE("nativeUnconvertSegments", "(J" HMM_RANGE_CLASS ")Z",
               RangeOp<&Engine::UnconvertSegments>),
    HMM_NATIVE("nativeUnselectTokens", "(J" HMM_RANGE_CLASS ")Z", RangeOp<&Engine::UnselectTokens>),
    HMM_NATIVE("nativeDumpSourceTokenSequenceVectorPointer", "(JJ)Ljava/lang/String;",
               DumpSourceTokenSequenceVectorPointer),
};

}  // namespace

// The table has static storage, so the pointer in the result stays valid after the return. The
// class name must match the Java class that declares these natives.
JniNativeTable EngineNatives() {
  return {HMM_JAVA_PACKAGE "HmmEngineInterfaceImpl", kEngineMethods,
          HMM_ARRAY_SIZE(kEngineMethods)};
}

}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
