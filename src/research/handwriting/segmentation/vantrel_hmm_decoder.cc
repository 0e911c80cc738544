/*
 * Decodes a segmentation lattice into ranked texts by feeding its edges to an HMM engine and
 * reading back the candidates. Init must succeed first; it settles which engine is used and keeps
 * the weights. Decode then prices and converts the lattice, finds where the pre-context ends,
 * feeds and selects that part, feeds the rest and collects the candidates after the selection. The
 * engine's decoding range is the state the steps share: they read its end to learn where the next
 * edge belongs, so their order can't be changed.
 */
#include "research/handwriting/segmentation/vantrel_hmm_decoder.h"

#include <map>

#include "base/port/logging.h"
#include "i18n/input/engine/hmm/internal/engine/handwriting_feed.h"
#include "i18n/input/engine/hmm/internal/engine/hmm_engine_interface.h"
#include "i18n/input/engine/hmm/internal/engine/vantrel_hmm_engine.h"
#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/lattice_cost_delegate.h"
#include "research/handwriting/segmentation/lattice_edge_source.h"
#include "research/handwriting/segmentation/lattice_interface.h"
#include "research/handwriting/segmentation/lattice_numbering.h"

namespace research_handwriting {

using i18n_input::engine::hmm::HandwritingEdge;
using i18n_input::engine::hmm::HandwritingFeedOptions;
using i18n_input::engine::hmm::kHandwritingInputType;
using i18n_input::engine::hmm::ScoredInput;
using i18n_input::engine::hmm::VertexRange;

// With word markers on, a space in the text closes one word and opens the next, so "a b" is
// spelled "{a}{b".
const char VantrelHmmDecoder::kWordStartQuote[] = "{";
const char VantrelHmmDecoder::kWordEndQuote[] = "}";
const char VantrelHmmDecoder::kWordBoundaryQuote[] = "}{";

namespace {

// Plain input uses the engine's ordinary type instead of the handwriting one.
constexpr int kPlainInputType = 0;

// Position 0 counts as well; the sum is used for the log message alone.
int CountEdges(const SingleCharLatticeConverter& converter) {
  int edges = 0;
  for (int p = 0; p < converter.NumPositions(); ++p) edges += converter.NumEdges(p);
  return edges;
}

}  // namespace

VantrelHmmDecoder::VantrelHmmDecoder() = default;

// Returns null after logging when a required part is empty or the builder gives no engine.
std::unique_ptr<VantrelHmmDecoder::HmmEngineInterface> VantrelHmmDecoder::CreateEngine(
    const VantrelHmmEngine& section) {
  const std::string& engine_id = section.engine_setting().engine_id();
  if (engine_id.empty()) {
    LOG(ERROR) << "Check failed: !engine_id.empty() ";
    return nullptr;
  }
  // A scheme message with no field set serializes to an empty string, so this refuses a missing
  // scheme. Serialized bytes may contain zeros, which is why each string goes to the builder with
  // its length.
  const std::string data_scheme_str = section.engine_setting().data_scheme().SerializeAsString();
  if (data_scheme_str.empty()) {
    LOG(ERROR) << "Check failed: !data_scheme_str.empty() ";
    return nullptr;
  }
  const std::string setting_scheme_str =
      section.engine_setting().setting_scheme().SerializeAsString();
  if (setting_scheme_str.empty()) {
    LOG(ERROR) << "Check failed: !setting_scheme_str.empty() ";
    return nullptr;
  }
  // This library's own engine builder, called directly: no symbol of another library is used.
  std::unique_ptr<HmmEngineInterface> engine(i18n_input::engine::hmm::CreateVantrelHmmEngine(
      engine_id.data(), static_cast<int32_t>(engine_id.size()), data_scheme_str.data(),
      static_cast<int32_t>(data_scheme_str.size()), setting_scheme_str.data(),
      static_cast<int32_t>(setting_scheme_str.size())));
  if (engine == nullptr) LOG(ERROR) << "Check failed: hmm_engine_.get() ";
  return engine;
}

VantrelHmmDecoder::~VantrelHmmDecoder() = default;

// No member is assigned until the checks have passed and the engine exists, so a failed call
// leaves an earlier setup as it was. A given engine stays the caller's and must live as long as
// the decoder uses it; a built one is owned here.
bool VantrelHmmDecoder::Init(const RecognizerSpec& spec, HmmEngineInterface* engine) {
  if (!spec.has_hmm_engine()) {
    LOG(ERROR) << "Check failed: spec.has_hmm_engine() ";
    return false;
  }
  const VantrelHmmEngine& section = spec.hmm_engine();
  // A given engine and settings for building one exclude each other, since the settings would go
  // unused.
  if (engine != nullptr && section.has_engine_setting()) {
    LOG(ERROR) << "Check failed: !spec.hmm_engine().has_engine_setting() ";
    return false;
  }
  std::unique_ptr<HmmEngineInterface> built;
  if (engine == nullptr) {
    // An engine address is only ever taken from the caller, never from a RecognizerSpec.
    if (section.native_engine_pointer() != 0) {
      LOG(ERROR) << "hmm_engine names an engine address but no engine was given; the address "
                    "is not used";
      return false;
    }
    built = CreateEngine(section);
    // CreateEngine has already logged the reason.
    if (built == nullptr) return false;
    engine = built.get();
  }
  spec_ = spec;
  default_weight_ = spec.decoder_weights().default_weight();
  scale_ = LmScale(spec.decoder_weights());
  quote_words_ = section.insert_word_markers();
  plain_input_ = section.use_plain_input_type();
  // This destroys an engine built by an earlier Init, so the working pointer must be replaced
  // right after it. Moving the owner does not change the address that engine holds.
  own_engine_ = std::move(built);
  hmm_engine_ = engine;
  return true;
}

bool VantrelHmmDecoder::Init(const RecognizerSpec& spec) { return Init(spec, nullptr); }

// Results are appended to what the vector already holds. Init must have succeeded, or the fatal
// log ends the process.
void VantrelHmmDecoder::Decode(SegmentationLattice* lattice, const std::string& pre_context,
                               std::vector<std::pair<std::string, double>>* results) {
  if (hmm_engine_ == nullptr) LOG(FATAL) << "Check failed: hmm_engine_.get() ";
  hmm_engine_->RefreshData();
  // Drops the edges and the selection of the previous call, so vertices count from the start
  // again.
  hmm_engine_->Reset();
  NumberStates(lattice);

  std::map<int32_t, double> weights;
  BuildFeatureWeightMap(spec_.decoder_weights(), WeightNameRepeat::kLastWins, lattice, &weights);
  // The converter gets a pointer to the delegate, so the delegate is declared first and outlives
  // it.
  const CostDelegate delegate(weights, default_weight_, scale_);
  SingleCharLatticeConverter converter(&delegate);
  converter.Convert(*lattice, nullptr, 0);

  int end = 0;
  // A pre-context that isn't found is not fatal: the whole lattice is then decoded as fresh input
  // from position 1.
  if (!FindPrevContext(pre_context, converter, &end)) {
    LOG(ERROR) << "Can't find prev context in the converted lattice"
               << " prev_context:" << pre_context.size() << " bytes";
    end = 0;
  }
  int from = 1;
  if (end != 0) {
    // The pre-context is fed as positions 1 to end, then selected, so that candidates start behind
    // it. After a failure the engine is reset and the rest is decoded without context; this works
    // because AddInputEdges reads the engine's end anew and attaches there.
    if (!AddInputEdges(converter, 1, end + 1)) hmm_engine_->Reset();
    if (!SelectRange(0, end)) hmm_engine_->Reset();
    // FindPrevContext drops a final word start from the text it matches, so the word now being
    // written is opened here. If that fails, the call ends without results.
    if (quote_words_ && !AppendSimpleEdge(kWordStartQuote)) {
      LOG(ERROR) << "Can't append { to the end of lattice";
      hmm_engine_->Reset();
      return;
    }
    from = end + 1;
  }
  // A failure here is logged and no more; whatever the engine did accept is still read out below.
  if (!AddInputEdges(converter, from, converter.NumPositions())) {
    LOG(ERROR) << "Can't append partial lattice from: " << end << " to " << converter.NumPositions()
               << " (" << converter.NumPositions() << " positions, " << CountEdges(converter)
               << " edges)";
  }
  if (!FillResults(results)) LOG(ERROR) << "Get nothing from hmm engine";
}

// Walks the start of the converted lattice and compares its labels with the pre-context. On
// success end is the last position covered, 0 for an empty pre-context; on failure it is left
// untouched.
bool VantrelHmmDecoder::FindPrevContext(const std::string& pre_context,
                                        const SingleCharLatticeConverter& converter,
                                        int* end) const {
  // With markers on, "ab c" becomes "{ab}{c", and "ab " becomes "{ab}{", which loses its last sign
  // below and is matched as "{ab}".
  std::string quoted = pre_context;
  if (quote_words_) {
    std::string replaced;
    for (char c : quoted) {
      if (c == ' ') {
        replaced += kWordBoundaryQuote;
      } else {
        replaced += c;
      }
    }
    // Text that begins with a space already starts with the end of a word, so " a" stays "}{a" and
    // gets no further word start.
    quoted = replaced.compare(0, 1, kWordEndQuote) == 0 ? replaced : kWordStartQuote + replaced;
  }
  // A final word start is the one the handwriting continues.
  if (!quoted.empty() && quoted.back() == kWordStartQuote[0]) quoted.pop_back();

  size_t matched = 0;
  int n = 1;
  // Pre-context positions have a single edge; the first position with a choice, or with none, ends
  // the walk.
  while (n < converter.NumPositions() && converter.NumEdges(n) == 1) {
    const LatticeInterfaceEdge* edge = converter.GetEdge(n, 0);
    const size_t length = static_cast<size_t>(edge->label_length);
    // The length is checked first, so the comparison never runs past the end of the text. matched
    // can't exceed the size, which keeps the unsigned subtraction from wrapping.
    if (length == 0 || quoted.size() - matched < length ||
        quoted.compare(matched, length, edge->label, length) != 0) {
      break;
    }
    matched += length;
    ++n;
  }
  // The labels must cover the text exactly; a label that reaches beyond its end counts as no
  // match.
  if (matched != quoted.size()) return false;
  *end = n - 1;
  return true;
}

// Feeds the edges of positions from up to but not including to. True means that the end of the
// decoding range moved, not that the engine took every edge.
bool VantrelHmmDecoder::AddInputEdges(const SingleCharLatticeConverter& converter, int from,
                                      int to) {
  // Read before feeding, since it serves both to place the edges and to judge success. With three
  // pre-context positions and an appended word start the end is 4 and from is 4, so start_vertex
  // is 1 and position 3 falls on vertex 4.
  const int offset = hmm_engine_->GetDecodingRange().second;
  HandwritingFeedOptions options;
  // Position from - 1 sits at the engine's last vertex; every edge is decoded as it comes, and a
  // refused one is logged and passed over.
  options.start_vertex = offset - from + 1;
  options.first_position = from;
  options.end_position = to;
  options.input_type = plain_input_ ? kPlainInputType : kHandwritingInputType;
  options.reuse_kept_prefix = false;
  options.suspend_decoding = false;
  options.stop_at_refused_edge = false;
  // Called for an edge the engine answers unexpectedly; it only logs, with the label given as a
  // length and not as text. The offset is captured by value.
  options.on_unexpected_answer = [offset](int32_t position, const HandwritingEdge& edge,
                                          int answer) {
    LOG(ERROR) << "Add input edge: ret = " << answer << " i = " << position
               << " start = " << edge.start << " end = " << edge.end
               << " label = " << edge.label_length << " bytes"
               << " cost = " << edge.score << " offset = " << offset;
  };
  const LatticeEdgeSource source(converter);
  return i18n_input::engine::hmm::FeedHandwritingEdges(hmm_engine_, source, options, nullptr)
             .range.second != offset;
}

// An empty range is turned down without touching the engine. If the engine refuses, it is reset,
// after the message, which still has to show the old decoding range.
bool VantrelHmmDecoder::SelectRange(int start, int end) {
  if (start >= end) return false;
  if (hmm_engine_->SelectRange(VertexRange(start, end))) return true;
  LOG(ERROR) << "SelectRange failed: "
             << " decoding range max : " << hmm_engine_->GetDecodingRange().second
             << " start : " << start << " end : " << end;
  hmm_engine_->Reset();
  return false;
}

// Adds an edge one vertex long at the engine's end with score 0, so the marker itself costs
// nothing. The engine accepts it by answering with the new end vertex.
bool VantrelHmmDecoder::AppendSimpleEdge(const std::string& text) {
  const int vertex = hmm_engine_->GetDecodingRange().second;
  ScoredInput input;
  input.input_string = text;
  input.score = 0.0f;
  return hmm_engine_->AddInputEdge(vertex, vertex + 1, input, kHandwritingInputType) == vertex + 1;
}

bool VantrelHmmDecoder::FillResults(std::vector<std::pair<std::string, double>>* results) {
  LOG(INFO) << "FillResults";
  // The end of the selected part is where candidates begin, so the pre-context is not repeated in
  // the results.
  const VertexRange converted = hmm_engine_->GetConvertedSegmentsRange();
  if (!hmm_engine_->FillCandidateList(VertexRange(converted.second, kMaxVertexIndex))) {
    const VertexRange decoding = hmm_engine_->GetDecodingRange();
    LOG(ERROR) << "FillCandidateList failed:"
               << " decoding range :" << decoding.first << "," << decoding.second
               << " selected range :" << converted.first << "," << converted.second
               << " kMaxVertexIndex:" << kMaxVertexIndex;
    return false;
  }
  const int last = hmm_engine_->GetDecodingRange().second;
  const int count = hmm_engine_->GetCandidateCount();
  for (int i = 0; i < count; ++i) {
    // A candidate that stops before the last vertex covers only part of the ink and is skipped.
    if (hmm_engine_->GetCandidateRange(i).second != last) continue;
    std::string text = hmm_engine_->GetCandidateString(i);
    // The word-end marker; an empty candidate has none to lose.
    if (quote_words_ && !text.empty()) text.pop_back();
    // The score is the negated rank in the engine's list, so higher is better. Skipped candidates
    // leave gaps: if those at 0 and 2 reach the end, the scores are 0 and -2.
    results->emplace_back(text, -static_cast<double>(i));
  }
  return true;
}

}  // namespace research_handwriting
