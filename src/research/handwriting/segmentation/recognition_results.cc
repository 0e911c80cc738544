/*
 * Turns decoder output into the ranked results of a RecognitionResponse. Both decode entry points
 * clear the response's results and then go through AddResult, which fills label, score, label type
 * and cuts. The beam path adds segments on top and hands its symbol strings to
 * BuildExternalSegmentation, which relies on those segments and cuts already being in the result.
 * PostProcessWithWordlist reorders results that are already in the response, so it has to run
 * after decoding. Timing works on a shared list of marks, where a step lasts until the next mark,
 * so FinishTimings belongs at the very end.
 */
#include "research/handwriting/segmentation/recognition_results.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "base/port/logging.h"
#include "research/handwriting/segmentation/hwr_decoder.h"
#include "research/handwriting/segmentation/label_rewrite.h"
#include "research/handwriting/segmentation/label_validate.h"
#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/vantrel_hmm_decoder.h"
#include "strings/util.h"
#include "util/utf8/internal/unilib.h"

namespace research_handwriting {
namespace {

// An empty std::function throws when called, so a context without a mark_time hook simply records
// nothing.
void Mark(const ResultContext& context, const std::string& name) {
  if (context.mark_time) context.mark_time(name);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The first vsnprintf only measures and uses up `args`; the second pass that writes the text
  // needs its own copy.
  va_list again;
  va_copy(again, args);
  const int size = vsnprintf(nullptr, 0, format, args);
  va_end(args);
  // One extra byte leaves room for the terminating null, which the resize below cuts off again. A
  // failed or empty format gives a one-byte buffer and so an empty string.
  std::string out(size > 0 ? static_cast<size_t>(size) + 1 : 1, '\0');
  vsnprintf(&out[0], out.size(), format, again);
  va_end(again);
  out.resize(size > 0 ? static_cast<size_t>(size) : 0);
  return out;
}

void ReplaceAll(const std::string& from, const std::string& to, std::string* text) {
  ReplaceAllInPlace(from.data(), static_cast<int>(from.size()), to.data(),
                    static_cast<int>(to.size()), text);
}

// The number of points of `stroke` in `ink`, -1 when there is no such stroke.
int PointCount(const Ink& ink, int stroke) {
  // InkRange calls this with -1 when the ink has no strokes or a cut sits at the start of stroke
  // 0, so a bad index must give a value and not a crash.
  if (stroke < 0 || stroke >= ink.strokes_size()) return -1;
  return ink.strokes(stroke).x_size();
}

// The ink range of substrokes a..b (a run of consecutive indices) under `cuts`; false when the
// run or a cut names ink that does not exist.
bool InkRange(const Ink& ink, const Cuts& cuts, int a, int b, ExternalInkRange* range) {
  // N cuts split the ink into N + 1 substrokes, and cut i is the first point of substroke i + 1.
  // With strokes of 10 and 5 points and cuts (0,4) and (1,0), substroke 0 is points 0 to 3 of
  // stroke 0, substroke 1 is points 4 to 9 of stroke 0, and substroke 2 is points 0 to 4 of stroke
  // 1. End points are inclusive.
  const int num_cuts = cuts.cuts_size();
  if (a < 0 || b < a || b > num_cuts) return false;
  if (a == 0) {
    range->set_start_stroke(0);
    range->set_start_point(0);
  } else {
    range->set_start_stroke(cuts.cuts(a - 1).stroke());
    range->set_start_point(cuts.cuts(a - 1).point());
  }
  int end_stroke, end_point;
  // No cut follows the last substroke, so it runs to the last point of the ink.
  if (b == num_cuts) {
    end_stroke = ink.strokes_size() - 1;
    end_point = PointCount(ink, end_stroke) - 1;
  } else if (cuts.cuts(b).point() > 0) {
    end_stroke = cuts.cuts(b).stroke();
    end_point = cuts.cuts(b).point() - 1;
  } else {
    // A cut at the start of a stroke: the run ends with the stroke before.
    end_stroke = cuts.cuts(b).stroke() - 1;
    end_point = PointCount(ink, end_stroke) - 1;
  }
  // A missing stroke gives -1 - 1 = -2 and an empty one 0 - 1 = -1, so both end here. The start
  // fields are already set by then, so on false the caller must drop `range`.
  if (end_point < 0) return false;
  range->set_end_stroke(end_stroke);
  range->set_end_point(end_point);
  return true;
}

}  // namespace

std::string LabelType(const ResultContext& context) {
  // The codepoint flag takes precedence over whatever label type the recognizer spec names.
  if (context.overlapping_spec->segmentation_in_codepoints()) return "codepoints";
  return context.spec->label_type();
}

void SetEmptyAnswer(const std::string& message, RecognitionResponse* response) {
  LOG(ERROR) << message;
  response->mutable_debug_info()->set_text(message);
  response->set_status(RecognitionResponse::FAILURE);
}

void SetSegmentationCuts(const ResultContext& context, Segmentation* segmentation) {
  Cuts* out = segmentation->mutable_cuts();
  *out = *context.cuts;
  if (context.overlapping_spec->return_preprocessed_ink()) return;
  const PointMapping& ink_mapping = *context.ink_mapping;
  for (Cut& cut : *out->mutable_cuts()) {
    // Negative values become too large to pass.
    const size_t stroke = static_cast<uint32_t>(cut.stroke());
    const size_t point = static_cast<uint32_t>(cut.point());
    // The stroke check must come before the point check, which indexes the mapping by stroke. A
    // stroke of -1 has become 4294967295 and fails here.
    CHECK(stroke < ink_mapping.size());
    CHECK(point < ink_mapping[stroke].size());
    const std::pair<int32_t, int32_t>& mapped = ink_mapping[stroke][point];
    cut.set_stroke(mapped.first);
    cut.set_point(mapped.second);
  }
}

// The returned result belongs to the response; DecodeAndroid uses the pointer to add segments in
// place.
RecognitionResult* AddResult(const ResultContext& context, const std::string& label, float score) {
  RecognitionResult* result = context.response->add_result();
  result->set_label(label);
  result->set_score(score);
  Segmentation* segmentation = result->mutable_segmentation();
  segmentation->set_label_type(LabelType(context));
  SetSegmentationCuts(context, segmentation);
  return result;
}

void DecodeAndroid(const ResultContext& context, SegmentationLattice* lattice, HWRDecoder* decoder,
                   ThreadPool* pool) {
  LOG(INFO) << "DecodeAndroid: start...";
  Mark(context, "DecodeAndroid");
  RecognitionResponse* response = context.response;
  response->clear_result();
  std::unique_ptr<LabelValidator> validator;
  // Only the first listed language decides. Without a validator each path counts as valid below,
  // so nothing gets filtered.
  if (context.spec->languages_size() > 0 && context.spec->languages(0) == "ml") {
    validator = std::make_unique<LabelValidator>();
  }
  std::vector<DecoderState> nbest;
  decoder->TimeSyncDecode(lattice, &nbest, pool);
  if (!nbest.empty()) {
    LOG(INFO) << "DecodeAndroid: done: "
              << Format("lattice_state_id:%" PRId64 " cost:%f decoded:%zu bytes",
                        nbest[0].lattice_state_id, nbest[0].cost, nbest[0].Decoded().size());
  }
  std::string internal_pre_context;
  // Decoded paths are in internal form, so the pre-context is converted too, to make its byte
  // length comparable with theirs.
  context.label_rewriter->ExternalToInternal(context.pre_context, &internal_pre_context);

  // Runs parallel to the response's results: the list was cleared above, and each path adds one
  // entry to both.
  std::vector<bool> valid;
  for (const DecoderState& path : nbest) {
    if (context.spec->forced_alignment()) {
      response->clear_result();
      SetEmptyAnswer("!spec_->forced_alignment()", response);
      return;
    }
    const std::string& decoded = path.Decoded();
    // The pre-context is cut off by length alone, without comparing text. The min keeps substr
    // from throwing when a path is shorter than the pre-context.
    const std::string text = decoded.substr(std::min(internal_pre_context.size(), decoded.size()));
    std::string external;
    context.label_rewriter->InternalToExternal(text, &external);
    valid.push_back(validator == nullptr || validator->IsValid(external));
    RecognitionResult* result = AddResult(context, external, static_cast<float>(path.cost));

    const std::vector<int32_t> lengths = path.LabelLengths();
    const std::vector<SubInkInfo*> sub_inks = path.SubInkInfos();
    // The leading symbols that stand for the pre-context get no segment. The clamps turn a
    // negative count into 0 and keep the count within the path.
    const size_t skipped =
        std::min(lengths.size(), static_cast<size_t>(std::max(context.num_precontext_symbols, 0)));
    // Byte position in `decoded`, advanced past the skipped symbols first. With lengths 2, 1, 3
    // and one skipped symbol, the offset starts at 2, the symbols are bytes 2 to 2 and 3 to 5, and
    // their segments are 0..1 and 1..2.
    uint64_t offset = 0;
    for (size_t e = 0; e < skipped; ++e) offset += static_cast<uint32_t>(lengths[e]);
    std::vector<std::string> symbols;
    Segmentation* segmentation = result->mutable_segmentation();
    for (size_t e = skipped; e < lengths.size(); ++e) {
      // Symbols never reach past the decoded text.
      const size_t start = static_cast<size_t>(std::min<uint64_t>(offset, decoded.size()));
      const size_t length =
          std::min(static_cast<size_t>(static_cast<uint32_t>(lengths[e])), decoded.size() - start);
      symbols.push_back(decoded.substr(start, length));
      offset += static_cast<uint32_t>(lengths[e]);
      Segment* segment = segmentation->add_segments();
      const int32_t index = static_cast<int32_t>(e - skipped);
      segment->set_start(index);
      segment->set_end(index + 1);
      // A symbol without sub-ink still gets its segment, only with no substrokes, so the segment
      // count keeps matching `symbols`.
      if (e < sub_inks.size() && sub_inks[e] != nullptr) {
        std::vector<int> substrokes;
        sub_inks[e]->substrokes.ToVector(&substrokes);
        for (int substroke : substrokes) segment->add_substrokes(substroke);
      }
    }
    // Must follow the loop above, since the callee aborts unless there is exactly one segment per
    // symbol.
    BuildExternalSegmentation(context, symbols, result);
  }

  // If no result is valid, all of them stay, so validation never empties the answer.
  if (std::find(valid.begin(), valid.end(), true) != valid.end()) {
    int kept = 0;
    for (int i = 0; i < response->result_size(); ++i) {
      if (!valid[i]) continue;
      // Positions from `kept` to i - 1 hold only invalid results, so the swap keeps the valid ones
      // in rank order. Swaps touch no index above i, so `valid` still fits the results yet to be
      // visited. For false, true, false, true, results 1 and 3 end up at 0 and 1, and the last two
      // are removed.
      if (kept != i) response->mutable_result()->SwapElements(kept, i);
      ++kept;
    }
    while (response->result_size() > kept) response->mutable_result()->RemoveLast();
  }
}

// Edits the lattice labels in place, so a second call would add a second set of markers. A single
// path "a", " ", "b" becomes "{a", "}{", "b}".
void InsertWordMarkers(SegmentationLattice* lattice) {
  for (LatticeEdge* edge : lattice->begin_->out_edges) {
    edge->label = edge->label == " " ? "}{" : "{" + edge->label;
  }
  for (const auto& edge : lattice->edges()) {
    if (edge->label == " ") edge->label = "}{";
  }
  // Has to come after the space loop: a final " " turned into " }" would no longer equal " "
  // there.
  for (LatticeEdge* edge : lattice->end_->in_edges) edge->label += "}";
}

std::string RemoveWordMarkers(const std::string& text) {
  std::string out = text;
  // The pair must go first, because removing single braces first would join the words. "{hi}{you}"
  // becomes "{hi you}" and then "hi you".
  ReplaceAll("}{", " ", &out);
  ReplaceAll("{", "", &out);
  ReplaceAll("}", "", &out);
  return out;
}

void DecodeAndroidByHMM(const ResultContext& context, SegmentationLattice* lattice,
                        VantrelHmmDecoder* decoder) {
  LOG(INFO) << "DecodeAndroidByHMM: start...";
  Mark(context, "DecodeAndroidByHMM");
  context.response->clear_result();
  CHECK(decoder);
  LOG(INFO) << "decoder : " << static_cast<const void*>(decoder)
            << " hwr_lattice: " << static_cast<const void*>(lattice);
  if (context.spec->hmm_engine().insert_word_markers()) {
    LOG(INFO) << "Inserting {,}";
    InsertWordMarkers(lattice);
  }
  std::vector<std::pair<std::string, double>> decoded;
  // Unlike the beam path, this one passes the pre-context to the decoder unconverted and strips
  // none of it from the candidates afterwards.
  decoder->Decode(lattice, context.pre_context, &decoded);
  // The response then stays without results, and its status is not touched here.
  if (decoded.empty()) return;
  LOG(INFO) << "DecodeAndroidByHMM: done: " << decoded[0].first.size() << " bytes";
  for (const auto& entry : decoded) {
    LOG(INFO) << "text: " << entry.first.size() << " bytes"
              << " pre_context: " << context.pre_context.size() << " bytes";
    const std::string text = RemoveWordMarkers(entry.first);
    LOG(INFO) << "result: " << text.size() << " bytes";
    AddResult(context, text, static_cast<float>(entry.second));
  }
}

void PostProcessWithWordlist(const ResultContext& context, const std::set<std::string>& wordlist,
                             int32_t position) {
  Mark(context, "PostProcessWithWordlist");
  RecognitionResponse* response = context.response;
  // 64-bit positions keep `p + 1` from overflowing even for the largest int32 position.
  const int64_t p = std::max(position, 0);
  const int64_t n = response->result_size();
  // With p at or past the last result, nothing stands lower that could be moved up.
  if (p + 1 >= n) return;
  int64_t match = -1;
  for (int64_t i = 0; i < n; ++i) {
    const std::string& label = response->result(i).label();
    const std::string word = label.compare(0, 1, " ") == 0 ? label.substr(1) : label;
    // The label is folded but the list is not, so `wordlist` must already hold case-folded words.
    if (wordlist.count(CaseFoldUtf8(word)) != 0) {
      LOG(INFO) << "first candidate in the wordlist is '" << label.size() << " bytes' at position "
                << i;
      match = i;
      break;
    }
  }
  // Covers both no match (-1) and a match already at or above p. The search starts at 0, so a
  // match above p also stops a lower one from being promoted.
  if (match <= p) return;
  LOG(INFO) << "moving first_match=" << match << " to " << p;
  // Neighbour swaps shift the results in between down by one and keep their order: with p = 0 and
  // match = 2, A B C becomes C A B.
  for (int64_t i = match; i > p; --i) response->mutable_result()->SwapElements(i, i - 1);
  RecognitionResult* moved = response->mutable_result(p);
  // Lower scores rank better, as these are costs. At the top, the moved result gets one less than
  // the former best, so 5.0 gives 4.0; elsewhere it gets the mean of its neighbours, so 2.0 and
  // 4.0 give 3.0. Index p + 1 exists because match was greater than p.
  if (p == 0) {
    moved->set_score(response->result(1).score() - 1.0f);
  } else {
    moved->set_score((response->result(p - 1).score() + response->result(p + 1).score()) * 0.5f);
  }
}

void BuildExternalSegmentation(const ResultContext& context,
                               const std::vector<std::string>& internal_symbols,
                               RecognitionResult* result) {
  if (context.request != nullptr && !context.request->enable_external_segmentation()) return;
  if (internal_symbols.empty()) return;
  if (internal_symbols.size() != static_cast<size_t>(result->segmentation().segments_size())) {
    LOG(FATAL) << "Check failed: internal_symbols.size() == "
                  "result->segmentation().segments_size() ";
  }
  std::vector<std::string> external_symbols;
  context.graphemes_rewriter->SplitIntoSymbols(result->label(), &external_symbols);
  if (external_symbols.empty()) return;
  std::vector<std::string> prefixes;
  prefixes.reserve(external_symbols.size());
  for (const std::string& symbol : external_symbols) {
    // Entry k joins external symbols 0 to k, so "a", "b", "c" gives "a", "ab", "abc".
    prefixes.push_back((prefixes.empty() ? "" : prefixes.back()) + symbol);
  }
  const Segmentation& segmentation = result->segmentation();
  // Stroke and point counts come from the ink the cuts name.
  const Ink& counted_ink =
      context.overlapping_spec->return_preprocessed_ink() && context.working_ink != nullptr
          ? *context.working_ink
          : *context.ink;
  std::string accumulated;
  size_t first_internal = 0, first_external = 0;
  for (size_t i = 0; i < internal_symbols.size(); ++i) {
    accumulated += internal_symbols[i];
    std::string external;
    // The whole text so far is converted each time, and a piece closes only where the result
    // equals a prefix of the label. If the conversions give "a" and then "abc", the second piece
    // takes symbols 1 and 2 and is labelled "bc".
    context.label_rewriter->InternalToExternal(accumulated, &external);
    const auto found = std::find(prefixes.begin(), prefixes.end(), external);
    // No boundary yet: the symbol's ink waits for the next match, and symbols after the last match
    // yield no piece.
    if (found == prefixes.end()) continue;
    const size_t j = static_cast<size_t>(found - prefixes.begin());
    ExternalSegment* piece = result->mutable_external_segmentation()->add_segment();
    std::string text;
    for (size_t k = first_external; k <= j; ++k) text += external_symbols[k];
    piece->set_label(text);
    std::vector<int> substrokes;
    for (size_t s = first_internal; s <= i; ++s) {
      const Segment& segment = segmentation.segments(static_cast<int>(s));
      substrokes.insert(substrokes.end(), segment.substrokes().begin(), segment.substrokes().end());
    }
    // Substrokes are gathered symbol by symbol, so they must be sorted before consecutive runs can
    // be found. 5, 2, 3 gives the runs 2 to 3 and 5 to 5, hence two ink ranges.
    std::sort(substrokes.begin(), substrokes.end());
    for (size_t start = 0; start < substrokes.size();) {
      size_t end = start;
      while (end + 1 < substrokes.size() && substrokes[end + 1] == substrokes[end] + 1) ++end;
      ExternalInkRange range;
      if (InkRange(counted_ink, segmentation.cuts(), substrokes[start], substrokes[end], &range)) {
        *piece->add_ink_range() = range;
      } else {
        LOG(ERROR) << "Substrokes " << substrokes[start] << " to " << substrokes[end]
                   << " name no ink; the range is left out";
      }
      start = end + 1;
    }
    first_external = j + 1;
    first_internal = i + 1;
  }
}

void PrintTimings(const StepMarks& marks, TimingTable* table) {
  if (marks.empty()) return;
  const double request = marks.back().second - marks.front().second;
  // Added before the loop so that the overall percentages include this request. Step names share
  // this table, so a step called "total" would be mixed into the sum.
  const double total = ((*table)["total"] += request);
  for (size_t k = 1; k < marks.size(); ++k) {
    // The time up to mark k belongs to the step named by mark k - 1; the last mark only closes the
    // one before it. Marks A at 0.0, B at 0.2 and End at 0.5 give A 200 ms (40%) and B 300 ms
    // (60%).
    const double d = marks[k].second - marks[k - 1].second;
    const std::string& name = marks[k - 1].first;
    const double sum = ((*table)[name] += d);
    LOG(INFO) << Format("%2d  request %5.2f%% %6.1fms  overall %5.2f%% %7.2fs  %s",
                        static_cast<int>(k), d * 100 * (1 / request), d * 1000, sum * (100 / total),
                        sum, name.c_str());
  }
  LOG(INFO) << Format("    request        %6.1fms  overall        %7.2fs  Total", request * 1000,
                      total);
}

void FinishTimings(const ResultContext& context, StepMarks* marks, TimingTable* table) {
  // The hook is expected to append to the same list `marks` points to; without this closing mark
  // the last step would have no duration.
  Mark(context, "End");
  PrintTimings(*marks, table);
  // A step that was never marked keeps -1.0 and shows up as -1000.0ms.
  double base_reco = -1.0, decode = -1.0;
  // Written as k + 1 < size because size - 1 would wrap around on an empty list.
  for (size_t k = 0; k + 1 < marks->size(); ++k) {
    const double d = (*marks)[k + 1].second - (*marks)[k].second;
    // Names are compared exactly, so "DecodeAndroid" does not count as "Decode". If a name occurs
    // twice, the later duration wins.
    if ((*marks)[k].first == "RecognizeEdgesParallel") base_reco = d;
    if ((*marks)[k].first == "Decode") decode = d;
  }
  context.response->mutable_debug_info()->set_text(
      Format("timings: BaseReco:%.1fms Decode:%.1fms", base_reco * 1000, decode * 1000));
}

}  // namespace research_handwriting
