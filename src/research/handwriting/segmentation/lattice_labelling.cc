/*
 * Turns the recognition results stored on a lattice's sub-inks into labelled edges with features.
 * LabelLattice registers the feature names and their weights, then replaces an unlabelled edge by
 * one candidate per distinct label, or by a single fallback edge when there is no usable label.
 * Edges that were kept before are copied, or dropped if their sub-ink has no results. The new
 * edges gather in a separate list, which is pruned by cost and then swapped in, so the old edges
 * can be read throughout the loop.
 */
#include "research/handwriting/segmentation/lattice_labelling.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/port/logging.h"
#include "base/port/timer.h"
#include "research/handwriting/proto/recognizer_spec_fields.h"
#include "research/handwriting/util/util.h"
#include "util/utf8/internal/unilib.h"
#include "util/utf8/rune.h"

namespace research_handwriting {
namespace {

// Marks a result that is a score for the whole sub-ink and not a candidate label. A result with
// this label becomes a feature on the other candidates, and fallback edges carry it as their own
// label.
const char kGarbageLabel[] = "\xe2\x8a\xa5";
// Given to a fallback edge once for each recognizer that produces characters. Under a positive
// weight this makes the fallback far dearer than ordinary results.
constexpr double kFallbackCharacterScore = 1000000.0;

// Numbered("Character", 1) is "Character1".
std::string Numbered(const char* name, int i) { return name + std::to_string(i); }

// A segmenter id of the edge, or -1 when it names none of the S + 1 known ones.
int32_t KnownSegmenter(int32_t id, int32_t num_segmenters) {
  // Both ends are included: with two additional segmenters the ids 0, 1 and 2 are known and 3
  // becomes -1. A result other than -1 can therefore index the (S + 1)-sized tables.
  return id >= 0 && id <= num_segmenters ? id : -1;
}

// A new edge with every field of `e`, with room for `more_features` features.
std::unique_ptr<LatticeEdge> CopyEdge(const LatticeEdge& e, size_t more_features = 0) {
  auto copy = std::make_unique<LatticeEdge>();
  copy->kept = e.kept;
  // The pointer is copied, not the sub-ink, so the candidates made from one edge share it.
  copy->sub_ink_info = e.sub_ink_info;
  copy->source_ = e.source_;
  copy->target_ = e.target_;
  copy->label = e.label;
  // Reserving before the insert lets the copied features and the announced extra ones fit in one
  // allocation.
  copy->features.reserve(e.features.size() + more_features);
  copy->features.insert(copy->features.end(), e.features.begin(), e.features.end());
  copy->segmenter_id = e.segmenter_id;
  copy->previous_segmenter_id = e.previous_segmenter_id;
  copy->segmenter_ids = e.segmenter_ids;
  return copy;
}

// One usable recognition result of an edge's sub-ink.
struct LabelScore {
  // Points into the recognition result and owns nothing, so the sub-ink's labels must not change
  // while these entries are in use.
  const std::string* label;
  int recognizer;
  double score;
};

// Compares labels alone. Equal labels count as ties, which a stable sort leaves in recognizer
// order and then in result order.
bool LabelOrder(const LabelScore& a, const LabelScore& b) { return *a.label < *b.label; }

// Whether results[i]'s recognizer already has a result among the kept results of its label.
bool SameRecognizerInGroup(const std::vector<LabelScore>& results, size_t kept, size_t i) {
  // Needs results sorted by label: it walks back from the last kept entry and stops at the first
  // other label. With kept a/0, b/0, b/1 and a new b/1, it finds the match at once; a new b/2
  // passes both b entries and stops at a/0. When nothing is kept the loop does not start.
  for (size_t j = kept; j-- > 0 && *results[j].label == *results[i].label;) {
    if (results[j].recognizer == results[i].recognizer) return true;
  }
  return false;
}

// Feature ids and weights of one call. Names met during the edge loop are weighted by their
// decoder weight as they are registered.
class Features {
 public:
  Features(SegmentationLattice* lattice, const varkel::DecoderWeights& weights)
      : lattice_(lattice), decoder_weights_(weights) {}

  // Until ComputeWeights has run this only registers the name. Afterwards an id past the end of
  // weights_ makes the table grow: with 40 weights, a new id 40 extends it to 41 and fills just
  // the new entry. Without this, Cost would skip the new feature.
  int32_t Id(const std::string& name) {
    const int32_t id = lattice_->GetOrAddFeatureIndex(name);
    if (weights_ready_ && static_cast<size_t>(id) >= weights_.size()) {
      weights_.resize(lattice_->feature_names.size(), 0.0);
      for (size_t i = first_unweighted_; i < weights_.size(); ++i) {
        weights_[i] = GetDecoderWeight(decoder_weights_, lattice_->feature_names[i]);
      }
      first_unweighted_ = weights_.size();
    }
    return id;
  }

  // Call it once the names known in advance are registered. It weighs them together, and Id
  // handles the later ones.
  void ComputeWeights() {
    lattice_->GetFeatureWeights(decoder_weights_, &weights_);
    first_unweighted_ = weights_.size();
    weights_ready_ = true;
  }

  // Sums weight times value. With weights 2 and 0.5, the features (0, 3) and (1, 4) cost 6 + 2 =
  // 8. An id without a weight adds nothing.
  double Cost(const std::vector<std::pair<int32_t, double>>& features) const {
    double cost = 0.0;
    for (const std::pair<int32_t, double>& f : features) {
      if (f.first >= 0 && static_cast<size_t>(f.first) < weights_.size()) {
        cost += weights_[f.first] * f.second;
      }
    }
    return cost;
  }

 private:
  SegmentationLattice* lattice_;
  // A reference, so the weights passed to the constructor must outlive this object.
  const varkel::DecoderWeights& decoder_weights_;
  std::vector<double> weights_;
  size_t first_unweighted_ = 0;
  bool weights_ready_ = false;
};

// The "<class>_partial" feature ids of the code points of a label of two or more code points,
// each with its count, by ascending id. Code points without a class do not count.
void CountPartialClasses(const std::string& label,
                         const std::map<std::string, std::string>& char_classes, Features* features,
                         std::vector<std::pair<int32_t, int>>* partial) {
  partial->clear();
  // A malformed label is logged and leaves `partial` empty. Past this check the lengths taken from
  // lead bytes stay within the label, which both loops below depend on.
  if (!UniLib::IsStructurallyValid(label.data(), static_cast<int>(label.size()))) {
    label_rewrite_internal::LogInvalidUtf8(label);
    return;
  }
  std::string point;
  int points = 0;
  // Counts the code points first, so a single one returns before any "_partial" name is
  // registered.
  for (size_t i = 0; i < label.size(); ++points) {
    const size_t length = Utf8LengthFromLeadByte(static_cast<unsigned char>(label[i]));
    i += length;
  }
  if (points < 2) return;
  for (size_t i = 0; i < label.size();) {
    const size_t length = Utf8LengthFromLeadByte(static_cast<unsigned char>(label[i]));
    point.assign(label, i, length);
    i += length;
    const auto point_class = char_classes.find(point);
    // Skipping comes before Id, so code points without a class register no name.
    if (point_class == char_classes.end()) continue;
    const int32_t id = features->Id(point_class->second + "_partial");
    // A linear search will do, as the list has one entry per distinct class in the label. Two
    // digits and a letter, with classes for both, give counts 2 and 1.
    auto it = std::find_if(partial->begin(), partial->end(),
                           [id](const std::pair<int32_t, int>& p) { return p.first == id; });
    if (it == partial->end()) {
      partial->emplace_back(id, 1);
    } else {
      ++it->second;
    }
  }
  // Puts the features in id order, whatever the order of the code points in the label.
  std::sort(partial->begin(), partial->end());
}

// (cost, position) ascending, a NaN cost after every number, ties to the lower position.
bool CandidateLess(const std::pair<double, size_t>& a, const std::pair<double, size_t>& b) {
  // NaN needs its own rule: it compares false with every number, which would break the strict
  // ordering std::sort requires. Positions are distinct, so no two candidates tie and the result
  // is repeatable: (NaN, 0), (2, 3), (2, 1) sorts to (2, 1), (2, 3), (NaN, 0).
  const bool a_nan = std::isnan(a.first), b_nan = std::isnan(b.first);
  if (a_nan != b_nan) return b_nan;
  if (!a_nan && a.first != b.first) return a.first < b.first;
  return a.second < b.second;
}

// An edge that lists no segmenter ids admits all base recognizers; otherwise b must be in the
// list.
bool Allowed(const LatticeEdge& e, int b) {
  return e.segmenter_ids.empty() ||
         std::find(e.segmenter_ids.begin(), e.segmenter_ids.end(), b) != e.segmenter_ids.end();
}

}  // namespace

// Requires that an edge not yet kept has a sub-ink with one response per base recognizer; the
// CHECKs end the program otherwise. Empty `char_classes` or `char_priors` switch off their
// features altogether, including the ones for characters not found in them.
void LabelLattice(SegmentationLattice* lattice, const RecognizerSpec& spec,
                  const std::map<std::string, std::string>& char_classes,
                  const std::map<std::string, double>& char_priors, const LabelRewriter& rewriter) {
  ScopedTimer timer("LabelLattice");
  // Taken now because the edges it describes are gone by the time it is logged.
  const std::string size_before = lattice->DebugString();
  const OverlappingSpec& overlapping = spec.GetExtension(overlapping_spec);
  const int num_base_recos = overlapping.base_recognizer_size();
  const int32_t num_segmenters = overlapping.additional_segmenter_spec_size();
  std::vector<bool> produce_garbage(num_base_recos), produce_characters(num_base_recos);
  for (int b = 0; b < num_base_recos; ++b) {
    const ZeqoSpec& zeqo = overlapping.base_recognizer(b).GetExtension(zeqo_spec);
    produce_garbage[b] = zeqo.produce_garbage();
    produce_characters[b] = zeqo.produce_characters();
  }

  Features features(lattice, spec.decoder_weights());
  const int32_t length_bonus = features.Id("LengthBonus");
  std::vector<int32_t> segmenter_length_bonus;
  // Runs through num_segmenters itself, since the segmenters are numbered 0 to S: with S = 2 the
  // names end in 0, 1 and 2.
  for (int32_t i = 0; i <= num_segmenters; ++i) {
    segmenter_length_bonus.push_back(features.Id(Numbered("LengthBonus", i)));
  }
  // The first index is the edge's own segmenter and the second the previous one, so going from
  // segmenter 0 to 1 is "SegmenterTransitions1_0".
  std::vector<std::vector<int32_t>> transition(num_segmenters + 1);
  for (int32_t i = 0; i <= num_segmenters; ++i) {
    for (int32_t j = 0; j <= num_segmenters; ++j) {
      transition[i].push_back(
          features.Id("SegmenterTransitions" + std::to_string(i) + "_" + std::to_string(j)));
    }
  }
  std::vector<int32_t> character(num_base_recos), not_found(num_base_recos),
      garbage(num_base_recos), garbage_not_found(num_base_recos);
  for (int b = 0; b < num_base_recos; ++b) {
    character[b] = features.Id(Numbered("Character", b));
    not_found[b] = features.Id(Numbered("NotFound", b));
    garbage[b] = features.Id(Numbered("Garbage", b));
    garbage_not_found[b] = features.Id(Numbered("GarbageNotFound", b));
  }
  const int32_t no_char_class = features.Id("no_char_class");
  // These stay -1 without priors, and the code that uses them below tests the same condition.
  int32_t char_prior = -1, no_char_prior = -1;
  if (!char_priors.empty()) {
    char_prior = features.Id("char_prior");
    no_char_prior = features.Id("no_char_prior");
  }
  // Has to follow the registrations above and precede the loop, where costs are computed and class
  // names may still be added.
  features.ComputeWeights();

  const bool single_symbols_only = spec.forced_alignment();
  const bool unit_length_bonus = UnitLengthBonus(spec);
  const int32_t max_labels = overlapping.max_labels_per_edge();
  // These buffers are declared outside the loop to reuse their memory, and are reset before use
  // for each edge that needs them.
  std::vector<LabelScore> results;
  std::vector<double> garbage_scores;
  std::vector<bool> garbage_given(num_base_recos);
  std::vector<std::pair<int32_t, int>> partial;
  OwnedEdges candidates;
  // Feature ids of the class names, by the class text in `char_classes`.
  std::unordered_map<const std::string*, int32_t> class_ids;
  std::vector<double> max_score(num_base_recos, 0.0);
  OwnedEdges new_edges;
  int repeated_labels = 0, unexpected_garbage = 0;

  for (const auto& e : lattice->edges()) {
    if (e->kept) {
      // A kept fallback edge stands for a sub-ink without results: it stays too.
      const SubInkInfo* info = e->sub_ink_info;
      // A kept edge stays if it has no sub-ink, is a fallback edge, or has a result from the first
      // recognizer. One that meets none of these is left out of the new list.
      if (info == nullptr || e->label == kGarbageLabel ||
          (info->labels.response_size() > 0 && info->labels.response(0).result_size() > 0)) {
        new_edges.push_back(CopyEdge(*e));
      }
      continue;
    }
    const SubInkInfo* subink_info = e->sub_ink_info;
    CHECK(subink_info != nullptr) << "an unlabelled edge without sub-ink";
    CHECK(num_base_recos == subink_info->labels.response_size());

    // (label, recognizer, score) of every usable result, then grouped by label in byte order:
    // the label map without a node per entry.
    results.clear();
    garbage_scores.assign(num_base_recos, 0.0);
    garbage_given.assign(num_base_recos, false);
    for (int b = 0; b < num_base_recos; ++b) {
      if (!Allowed(*e, b)) continue;
      // Starts at the lowest double and not at 0, so that a maximum below zero is still found.
      max_score[b] = std::numeric_limits<double>::lowest();
      for (const RecognitionResult& r : subink_info->labels.response(b).result()) {
        // Under forced alignment, results of two or more symbols are passed over before they can
        // affect the maximum or the candidates.
        if (single_symbols_only && rewriter.NumSymbols(r.label()) >= 2) continue;
        const double score = r.score();
        if (r.label() == kGarbageLabel) {
          if (!produce_garbage[b]) {
            ++unexpected_garbage;
            continue;
          }
          // The first garbage score of a recognizer counts; later ones are only tallied for the
          // log.
          if (garbage_given[b]) {
            ++repeated_labels;
            continue;
          }
          garbage_scores[b] = score;
          garbage_given[b] = true;
          // A garbage score takes part in the recognizer's maximum. Label scores join it later,
          // once repeats have been removed.
          if (score > max_score[b]) max_score[b] = score;
        } else {
          results.push_back({&r.label(), b, score});
        }
      }
    }
    std::stable_sort(results.begin(), results.end(), LabelOrder);
    // One recognizer naming a label twice keeps its first score (stable sort: first in place).
    size_t kept_results = 0;
    // Compacts in place: kept_results does not pass i, so unread entries are not overwritten. The
    // entries a/0, a/0, a/1, b/0 become a/0, a/1, b/0 with one repeat counted.
    for (size_t i = 0; i < results.size(); ++i) {
      if (kept_results > 0 && *results[kept_results - 1].label == *results[i].label &&
          SameRecognizerInGroup(results, kept_results, i)) {
        ++repeated_labels;
        continue;
      }
      results[kept_results++] = results[i];
    }
    results.resize(kept_results);
    for (const LabelScore& r : results) {
      if (r.score > max_score[r.recognizer]) max_score[r.recognizer] = r.score;
    }

    // A garbage score alone also ends up here, because it is not stored in `results`.
    if (results.empty()) {
      // Built fresh and not with CopyEdge, so the old edge's features and segmenter ids are not
      // carried over.
      auto fallback = std::make_unique<LatticeEdge>();
      fallback->label = kGarbageLabel;
      fallback->sub_ink_info = e->sub_ink_info;
      fallback->source_ = e->source_;
      fallback->target_ = e->target_;
      for (int b = 0; b < num_base_recos; ++b) {
        if (produce_characters[b])
          fallback->features.emplace_back(character[b], kFallbackCharacterScore);
      }
      fallback->features.emplace_back(length_bonus, 1.0);
      new_edges.push_back(std::move(fallback));
      continue;
    }

    const int32_t segmenter = KnownSegmenter(e->segmenter_id, num_segmenters);
    const int32_t previous_segmenter = KnownSegmenter(e->previous_segmenter_id, num_segmenters);
    candidates.clear();
    // Takes one run [first, last) of equal labels at a time: a/0, a/1, b/0 gives the runs [0, 2)
    // and [2, 3), hence two candidates.
    for (size_t first = 0; first < results.size();) {
      size_t last = first + 1;
      while (last < results.size() && *results[last].label == *results[first].label) ++last;
      const std::string& label = *results[first].label;
      // A recognizer adds at most four features. The class, prior, transition and length features
      // take four of the other six places, which leaves two for partial classes; beyond that the
      // vector just grows.
      std::unique_ptr<LatticeEdge> c = CopyEdge(*e, 4 * num_base_recos + 6);
      c->kept = false;
      c->label = label;
      for (int b = 0; b < num_base_recos; ++b) {
        if (!Allowed(*e, b)) continue;
        if (produce_characters[b]) {
          const LabelScore* given = nullptr;
          for (size_t i = first; i < last; ++i) {
            // Repeats were removed above, so at most one entry in the run matches b.
            if (results[i].recognizer == b) given = &results[i];
          }
          if (given != nullptr) {
            c->features.emplace_back(character[b], given->score);
          } else {
            // A recognizer that did not name this label is charged its highest score on this edge.
            // If it gave "a" 2.0 and "b" 5.0, the candidate "c" gets NotFound 1 and Character 5.0.
            c->features.emplace_back(not_found[b], 1.0);
            c->features.emplace_back(character[b], max_score[b]);
          }
        }
        // The garbage score belongs to the sub-ink, so the candidates of one edge share it. When
        // it is missing, the highest score stands in for it, as it does for a missing label.
        if (produce_garbage[b]) {
          if (garbage_given[b]) {
            c->features.emplace_back(garbage[b], garbage_scores[b]);
          } else {
            c->features.emplace_back(garbage_not_found[b], 1.0);
            c->features.emplace_back(garbage[b], max_score[b]);
          }
        }
      }
      // Moving on here is fine, since `label` refers to the string in the recognition result and
      // not to an entry chosen by `first`.
      first = last;
      if (!char_classes.empty()) {
        const auto cls = char_classes.find(label);
        if (cls != char_classes.end()) {
          // Cached by the address of the class text, which stays put because the map is not
          // changed during the call. Two characters of the same class have separate entries that
          // lead to the same id.
          auto id = class_ids.find(&cls->second);
          if (id == class_ids.end())
            id = class_ids.emplace(&cls->second, features.Id(cls->second)).first;
          c->features.emplace_back(id->second, 1.0);
        } else {
          c->features.emplace_back(no_char_class, 1.0);
        }
        // Quick test for more than one character: a two-byte character alone has 2 < 2, which is
        // false, and skips the count.
        if (!label.empty() && static_cast<size_t>(Utf8LengthFromLeadByte(
                                  static_cast<unsigned char>(label[0]))) < label.size()) {
          CountPartialClasses(label, char_classes, &features, &partial);
          for (const auto& p : partial) c->features.emplace_back(p.first, p.second);
        }
      }
      if (!char_priors.empty()) {
        const auto prior = char_priors.find(label);
        if (prior != char_priors.end()) {
          c->features.emplace_back(char_prior, prior->second);
        } else {
          c->features.emplace_back(no_char_prior, 1.0);
        }
      }
      // Either 1 per edge or the number of symbols, so a label of three symbols weighs 3.0.
      const double v = unit_length_bonus ? 1.0 : static_cast<double>(rewriter.NumSymbols(label));
      // An edge gets the general length bonus or its segmenter's own, not both. The transition
      // feature also needs a known previous segmenter.
      if (segmenter == -1) {
        c->features.emplace_back(length_bonus, v);
      } else {
        if (previous_segmenter >= 0) {
          c->features.emplace_back(transition[segmenter][previous_segmenter], 1.0);
        }
        c->features.emplace_back(segmenter_length_bonus[segmenter], v);
      }
      candidates.push_back(std::move(c));
    }

    // A max_labels below 1 means no limit. Fallback edges do not come this far and are not
    // counted.
    if (max_labels >= 1 && static_cast<size_t>(max_labels) < candidates.size()) {
      std::vector<std::pair<double, size_t>> order;
      for (size_t i = 0; i < candidates.size(); ++i) {
        // The cost includes the features copied from the old edge, not just those added here.
        order.emplace_back(features.Cost(candidates[i]->features), i);
      }
      std::sort(order.begin(), order.end(), CandidateLess);
      // The cheapest max_labels in cost order; the others are deleted.
      for (size_t i = 0; i < static_cast<size_t>(max_labels); ++i) {
        new_edges.push_back(std::move(candidates[order[i].second]));
      }
      // Drops the candidates that were not chosen, along with the empty pointers left by the
      // moves.
      candidates.clear();
    } else {
      // Without a cut the candidates stay in the byte order of their labels; after a cut they are
      // in cost order.
      for (std::unique_ptr<LatticeEdge>& c : candidates) new_edges.push_back(std::move(c));
    }
  }
  // One message with the totals for the whole lattice, so a noisy recognizer does not log once per
  // edge.
  if (repeated_labels > 0 || unexpected_garbage > 0) {
    LOG(ERROR) << "LabelLattice: ignored " << repeated_labels
               << " results repeating a label of their recognizer and " << unexpected_garbage
               << " garbage results of recognizers without produce_garbage";
  }

  // Prunes the new list while the lattice still holds the old edges; the swap comes after it.
  lattice->PruneEdgesByCost(spec, &new_edges);
  // The old edges are deleted with the list they leave.
  OwnedEdges old_edges = lattice->ReplaceEdges(std::move(new_edges));
  SegmentationLattice::DeleteEdges(&old_edges);
  LOG(INFO) << "LabelLattice size_before: " << size_before
            << " size_after: " << lattice->DebugString();
}

}  // namespace research_handwriting
