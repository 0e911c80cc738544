#include "research/handwriting/segmentation/lattice_interface.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <stdexcept>

#include "base/port/logging.h"
#include "research/handwriting/proto/ink.pb.h"
#include "research/handwriting/segmentation/lattice.h"
#include "research/handwriting/segmentation/lattice_cost_delegate.h"

namespace research_handwriting {
namespace {

// The byte length of the UTF-8 character that starts with `lead`, by the lead byte alone; a
// continuation byte counts as a character of its own.
int32_t CharLengthFromLeadByte(unsigned char lead) {
  if (lead < 0xC0) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The whole strokes a lattice edge covers: every stroke from the one holding its first substroke
// up to the one where the cut after its last substroke lies (exclusive).
std::vector<int32_t> StrokeList(const LatticeEdge& edge, const Cuts* cuts, int32_t num_strokes) {
  std::vector<int32_t> strokes;
  if (cuts == nullptr || edge.sub_ink_info == nullptr || !edge.sub_ink_info->whole_strokes ||
      edge.sub_ink_info->substrokes.empty()) {
    return strokes;
  }
  const int64_t first = edge.sub_ink_info->substrokes.front().first;
  const int64_t last = edge.sub_ink_info->substrokes.last();
  const int64_t num_cuts = cuts->cuts_size();
  // Substroke k lies between cut k - 1 and cut k; a substroke past the cuts names no stroke.
  if (first < 0 || first > num_cuts) return strokes;
  const int32_t first_stroke = first == 0 ? 0 : cuts->cuts(first - 1).stroke();
  const int32_t end_stroke = last < num_cuts ? cuts->cuts(last).stroke() : num_strokes;
  for (int32_t stroke = first_stroke; stroke < end_stroke; ++stroke) strokes.push_back(stroke);
  return strokes;
}

}  // namespace

SingleCharLatticeConverter::SingleCharLatticeConverter(const LatticeEdgeCostDelegate* cost_delegate)
    : cost_delegate_(cost_delegate) {}

SingleCharLatticeConverter::~SingleCharLatticeConverter() = default;

int32_t SingleCharLatticeConverter::NumPositions() const {
  return static_cast<int32_t>(positions_.size());
}

int32_t SingleCharLatticeConverter::NumEdges(int32_t position) const {
  if (position < 0) throw std::out_of_range("SingleCharLatticeConverter::NumEdges");
  return static_cast<int32_t>(positions_.at(position).size());
}

const LatticeInterfaceEdge* SingleCharLatticeConverter::GetEdge(int32_t position,
                                                                int32_t index) const {
  if (position < 0 || index < 0) throw std::out_of_range("SingleCharLatticeConverter::GetEdge");
  return &positions_.at(position).at(index);
}

void SingleCharLatticeConverter::Convert(const SegmentationLattice& lattice, const Cuts* cuts,
                                         int32_t num_strokes) {
  positions_.clear();
  state_keys_.clear();
  labels_.clear();

  // One record per character, in lattice edge order.
  struct Record {
    PositionKey from;
    PositionKey to;
    LatticeInterfaceEdge edge;
    // Where its character starts in labels_.
    size_t label_offset;
  };
  std::vector<Record> records;
  for (size_t e = 0; e < lattice.edges().size(); ++e) {
    const LatticeEdge& edge = *lattice.edges()[e];
    const int32_t index = static_cast<int32_t>(e);
    const std::string& label = edge.label;
    if (label.empty()) {
      // Nothing to feed, and its cost must not land on another edge's character.
      LOG(ERROR) << "Lattice edge " << index << " has an empty label; it is not converted";
      continue;
    }
    state_keys_.emplace(edge.source_, PositionKey(index, 0));
    // Character boundaries by lead bytes; a last character cut short ends with the label.
    std::vector<std::pair<int32_t, int32_t>> chars;
    const int32_t size = static_cast<int32_t>(label.size());
    for (int32_t at = 0; at < size;) {
      const int32_t length =
          std::min(CharLengthFromLeadByte(static_cast<unsigned char>(label[at])), size - at);
      chars.emplace_back(at, length);
      at += length;
    }
    const int32_t n = static_cast<int32_t>(chars.size());
    state_keys_.emplace(edge.target_, PositionKey(index, n));
    const std::vector<int32_t> strokes = StrokeList(edge, cuts, num_strokes);
    const size_t label_base = labels_.size();
    labels_ += label;
    for (int32_t i = 0; i < n; ++i) {
      Record record;
      record.from = i == 0 ? state_keys_.at(edge.source_) : PositionKey(index, i);
      record.to = i == n - 1 ? state_keys_.at(edge.target_) : PositionKey(index, i + 1);
      record.edge.kept = edge.kept;
      record.edge.stroke_ids = strokes;
      record.label_offset = label_base + static_cast<size_t>(chars[i].first);
      record.edge.label_length = chars[i].second;
      records.push_back(std::move(record));
    }
    records.back().edge.score = static_cast<float>(cost_delegate_->Cost(edge.features));
  }

  // Topological numbering of the keys, smallest ready key first; parallel arcs count once.
  std::map<PositionKey, std::set<PositionKey>> successors;
  std::map<PositionKey, int32_t> in_degree;
  for (const Record& record : records) {
    in_degree.emplace(record.from, 0);
    if (successors[record.from].insert(record.to).second) ++in_degree[record.to];
  }
  std::set<PositionKey> ready;
  for (const auto& entry : in_degree) {
    if (entry.second == 0) ready.insert(entry.first);
  }
  std::map<PositionKey, int32_t> numbers;
  while (!ready.empty()) {
    const PositionKey key = *ready.begin();
    ready.erase(ready.begin());
    numbers.emplace(key, static_cast<int32_t>(numbers.size()));
    auto it = successors.find(key);
    if (it == successors.end()) continue;
    for (const PositionKey& next : it->second) {
      if (--in_degree[next] == 0) ready.insert(next);
    }
  }

  for (Record& record : records) {
    auto from = numbers.find(record.from);
    auto to = numbers.find(record.to);
    if (from == numbers.end() || to == numbers.end()) {
      // Only a cycle leaves a key unnumbered; a lattice has none.
      LOG(ERROR) << "Lattice edge " << record.from.first
                 << " lies on a cycle; its characters are not converted";
      continue;
    }
    record.edge.start = from->second;
    record.edge.end = to->second;
    // labels_ is complete: its bytes no longer move.
    record.edge.label = labels_.data() + record.label_offset;
    if (positions_.size() <= static_cast<size_t>(record.edge.end)) {
      positions_.resize(record.edge.end + 1);
    }
    positions_[record.edge.end].push_back(std::move(record.edge));
  }
}

std::string SingleCharLatticeConverter::DebugString() const {
  std::string out;
  char score[64];
  for (const std::vector<LatticeInterfaceEdge>& edges : positions_) {
    for (const LatticeInterfaceEdge& edge : edges) {
      std::string strokes;
      for (size_t i = 0; i < edge.stroke_ids.size(); ++i) {
        if (i > 0) strokes += ",";
        strokes += std::to_string(edge.stroke_ids[i]);
      }
      snprintf(score, sizeof(score), "%f", static_cast<double>(edge.score));
      out += "<" + std::to_string(edge.start) + "---" +
             std::string(edge.label, static_cast<size_t>(edge.label_length)) + "," + score + "---" +
             (edge.kept ? "y" : "n") + "---<" + strokes + ">---" + std::to_string(edge.end) + ">\n";
    }
    out += "\n";
  }
  return out;
}

}  // namespace research_handwriting
