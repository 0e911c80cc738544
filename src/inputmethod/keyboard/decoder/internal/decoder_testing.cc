/*
 * Supplies fixtures for exercising the decoder: a small trie that answers the lexicon interface, a
 * fixed layout, and generators of touch input. Traces and taps both start from the same step,
 * which turns a word into key centres with optional noise drawn from a seeded generator, and then
 * differ in how they join those centres into timed points. A finished trace can in turn be cut
 * into growing prefixes to imitate input that arrives bit by bit.
 */
#include "inputmethod/keyboard/decoder/internal/decoder_testing.h"

#include <algorithm>
#include <cmath>

#include "util/utf8/rune.h"

namespace keyboard {
namespace decoder {
namespace decoder_testing {

// The table starts with one node, the root at index 0, and each word is walked down from there,
// creating the nodes it lacks.
TestLexicon::TestLexicon(const std::vector<std::pair<std::string, float>>& words,
                         bool codepoint_labeled, bool prefix_scores)
    : codepoint_labeled_(codepoint_labeled), prefix_scores_(prefix_scores), nodes_(1) {
  for (const auto& entry : words) {
    const std::string& word = entry.first;
    int32_t node = 0;
    std::vector<int32_t> path{0};
    for (size_t i = 0; i < word.size();) {
      if (codepoint_labeled_) {
        int32_t rune;
        int used = Utf8DecodeRuneBounded(&rune, word.data() + i, static_cast<int>(word.size() - i));
        // A byte that does not decode still counts as one, so the loop moves forward on malformed
        // text.
        if (used <= 0) used = 1;
        node = Child(node, rune, true);
        i += used;
      } else {
        node = Child(node, static_cast<unsigned char>(word[i]), true);
        ++i;
      }
      path.push_back(node);
    }
    Node& end = nodes_[node];
    // A word listed twice keeps its better score: -2 and then -5 stays at -2. The test on is_word
    // matters because a node made as a mere prefix holds 0, which would beat any negative score.
    end.word_score = end.is_word ? std::max(end.word_score, entry.second) : entry.second;
    end.is_word = true;
    // The path includes the root and the word's own node, so each holds the maximum over itself
    // and all words beneath. With "a" at -1 and "ab" at -2, the root and "a" hold -1 and "ab"
    // holds -2.
    for (int32_t n : path) nodes_[n].prefix_score = std::max(nodes_[n].prefix_score, entry.second);
  }
}

// Returns the child with this label, adding it if `create` is set and giving -1 otherwise.
// Searching first keeps labels unique among siblings, so words share their common prefixes.
int32_t TestLexicon::Child(int32_t parent, int32_t label, bool create) {
  for (int32_t child : nodes_[parent].children) {
    if (nodes_[child].label == label) return child;
  }
  if (!create) return -1;
  Node node;
  node.label = label;
  if (codepoint_labeled_) {
    char buffer[kUtf8MaxBytes];
    node.text = nodes_[parent].text + std::string(buffer, Utf8EncodeRune(buffer, &label));
  } else {
    node.text = nodes_[parent].text + std::string(1, static_cast<char>(label));
  }
  nodes_.push_back(node);
  const int32_t id = static_cast<int32_t>(nodes_.size() - 1);
  // This reference is taken only after the push_back above, which may move the whole node table
  // and would leave an earlier reference dangling.
  std::vector<int32_t>& children = nodes_[parent].children;
  // The comparison reads labels through node ids, so the new node has to be in the table before
  // its place is searched for.
  children.insert(
      std::upper_bound(children.begin(), children.end(), id,
                       [this](int32_t a, int32_t b) { return nodes_[a].label < nodes_[b].label; }),
      id);
  return id;
}

// A new node made this way is no word and keeps the initial prefix score of -1e30; an existing
// label leaves the trie unchanged.
void TestLexicon::AddRawChild(int32_t parent, int32_t label) { Child(parent, label, true); }

int32_t TestLexicon::FindNode(const std::string& text) const {
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].text == text) return static_cast<int32_t>(i);
  }
  return -1;
}

LexiconNode TestLexicon::Root() { return LexiconNode(); }

std::string TestLexicon::NodeText(const LexiconNode& node) {
  return Valid(node) ? nodes_[node.node].text : std::string();
}

// The list is cleared before the validity check, so an out-of-range node yields an empty list and
// not the caller's old contents.
void TestLexicon::Children(const LexiconNode& node, std::vector<LexiconNode>* children) {
  children->clear();
  if (!Valid(node)) return;
  for (int32_t child : nodes_[node.node].children) {
    LexiconNode n;
    n.label = nodes_[child].label;
    n.node = child;
    n.position = 7;
    children->push_back(n);
  }
}

// On false the caller's score is left untouched; PrefixScore keeps to the same rule.
bool TestLexicon::WordScore(const LexiconNode& node, float* score) {
  if (!Valid(node) || !nodes_[node.node].is_word) return false;
  *score = nodes_[node.node].word_score;
  return true;
}

bool TestLexicon::PrefixScore(const LexiconNode& node, float* score) {
  if (!prefix_scores_ || !Valid(node) || nodes_[node.node].decline_prefix) return false;
  *score = nodes_[node.node].prefix_score;
  return true;
}

bool TestLexicon::IsWord(const LexiconNode& node) {
  return Valid(node) && nodes_[node.node].is_word;
}

KeyboardLayout QwertyLayout() {
  KeyboardLayout layout;
  layout.set_key_width(100.0f);
  const char* const rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  for (int r = 0; r < 3; ++r) {
    for (int i = 0; rows[r][i] != '\0'; ++i) {
      Key* key = layout.add_keys();
      key->set_code_point(rows[r][i]);
      // Each row starts half a key further right than the one above: "s" (r 1, i 1) lands at x 50
      // + 50 + 100 = 200.
      key->set_x(50.0f + 50.0f * r + 100.0f * i);
      key->set_y(50.0f + 100.0f * r);
      key->set_width(100.0f);
    }
  }
  Key* space = layout.add_keys();
  space->set_code_point(' ');
  space->set_x(550.0f);
  space->set_y(350.0f);
  space->set_width(500.0f);
  return layout;
}

bool KeyCentre(const KeyboardLayout& layout, int32_t codepoint, float* x, float* y) {
  if (codepoint >= 'A' && codepoint <= 'Z') codepoint += 32;
  for (const Key& key : layout.keys()) {
    if (key.code_point() == codepoint) {
      *x = key.x();
      *y = key.y();
      return true;
    }
  }
  return false;
}

namespace {

// Letters without a key add nothing to either list, so `codes` runs parallel to the centres and
// not to the word. On QWERTY "co-op" gives c, o, o, p, and MakeTrace then sees the two o's as a
// double. The codes keep the case of the word, although the key lookup ignores it for ASCII.
std::vector<std::pair<float, float>> NoisyCentres(const KeyboardLayout& layout,
                                                  const std::string& word, float noise,
                                                  std::mt19937* random, float clip,
                                                  std::vector<int32_t>* codes) {
  std::normal_distribution<float> gauss(0.0f, 1.0f);
  std::vector<std::pair<float, float>> centres;
  for (size_t i = 0; i < word.size();) {
    int32_t rune;
    int used = Utf8DecodeRuneBounded(&rune, word.data() + i, static_cast<int>(word.size() - i));
    if (used <= 0) used = 1;
    i += used;
    float x, y;
    if (!KeyCentre(layout, rune, &x, &y)) continue;
    if (noise > 0.0f) {
      // The offset, in key widths, is cut to `clip` in length.
      float dx = gauss(*random) * noise;
      float dy = gauss(*random) * noise;
      const float length = std::hypot(dx, dy);
      // Scaling both parts keeps the direction: an offset of (3, 4) with a clip of 1 has length 5
      // and becomes (0.6, 0.8).
      if (length > clip) {
        dx *= clip / length;
        dy *= clip / length;
      }
      x += dx * layout.key_width();
      y += dy * layout.key_width();
    }
    centres.emplace_back(x, y);
    if (codes != nullptr) codes->push_back(rune);
  }
  return centres;
}

void AddPoint(TouchData* data, TouchPoint::Action action, float x, float y, int time) {
  TouchPoint* point = data->add_points();
  point->set_action(action);
  point->set_x(x);
  point->set_y(y);
  point->set_time(time);
}

}  // namespace

TouchData MakeTrace(const KeyboardLayout& layout, const std::string& word,
                    const TraceOptions& options) {
  std::mt19937 random(options.seed);
  std::vector<int32_t> codes;
  const auto centres = NoisyCentres(layout, word, options.noise, &random, 1e30f, &codes);
  TouchData data;
  if (centres.empty()) return data;
  // Both the step option and the layout's key width must be above zero, because path lengths are
  // divided by this value to get the number of samples.
  const float step = options.step * layout.key_width();
  int time = 0;
  AddPoint(&data, TouchPoint::ACTION_DOWN, centres[0].first, centres[0].second, time);
  for (size_t c = 0; c < centres.size(); ++c) {
    const bool second_of_double = c > 0 && codes[c] == codes[c - 1];
    if (second_of_double && options.double_loop_radius > 0.0f) {
      // Around a circle whose lowest point is the first letter's point, back to it.
      const float radius = options.double_loop_radius * layout.key_width();
      const float pi = 3.14159265f;
      // With a radius of 50 and a step of 10, the circumference of about 314 gives 32 points. The
      // minimum of 4 keeps a tiny circle from collapsing into a single point.
      const int steps = std::max(4, static_cast<int>(std::ceil(2.0f * pi * radius / step)));
      for (int s = 1; s <= steps; ++s) {
        // At the last step the angle is a full turn, so the sine is 0, the cosine 1 and the point
        // is back at the start. Half way round, y is two radii smaller, which is above the key
        // since y grows downwards.
        const float a = 2.0f * pi * s / steps;
        time += options.step_time;
        AddPoint(&data, TouchPoint::ACTION_MOVE, centres[c - 1].first + radius * std::sin(a),
                 centres[c - 1].second - radius + radius * std::cos(a), time);
      }
    }
    // The pause adds no point of its own; it shows as a longer time gap before the next one.
    if (second_of_double && options.double_pause > 0) time += options.double_pause;
    if (c > 0) {
      const float dx = centres[c].first - centres[c - 1].first;
      const float dy = centres[c].second - centres[c - 1].second;
      // From q to w, 100 apart with a step of 10, this gives 10 points, the last exactly on w. A
      // double without noise has distance 0 and still gets one point, which carries any pause.
      const int steps = std::max(1, static_cast<int>(std::ceil(std::hypot(dx, dy) / step)));
      for (int s = 1; s <= steps; ++s) {
        time += options.step_time;
        AddPoint(&data, TouchPoint::ACTION_MOVE, centres[c - 1].first + dx * s / steps,
                 centres[c - 1].second + dy * s / steps, time);
      }
    }
    if (options.dwell > 0) {
      time += options.dwell;
      AddPoint(&data, TouchPoint::ACTION_MOVE, centres[c].first, centres[c].second, time);
    }
  }
  time += options.step_time;
  AddPoint(&data, TouchPoint::ACTION_UP, centres.back().first, centres.back().second, time);
  return data;
}

TouchData MakeTaps(const KeyboardLayout& layout, const std::string& word, float noise,
                   uint32_t seed, float clip) {
  std::mt19937 random(seed);
  std::vector<int32_t> codes;
  const auto centres = NoisyCentres(layout, word, noise, &random, clip, &codes);
  TouchData data;
  data.set_is_gesture(false);
  for (size_t i = 0; i < centres.size(); ++i) {
    AddPoint(&data, TouchPoint::ACTION_DOWN, centres[i].first, centres[i].second,
             static_cast<int>(i) * 150);
    // The last point is the DOWN just added, so this has to run before the UP is appended; only
    // the DOWN carries the typed code point.
    data.mutable_points(data.points_size() - 1)->set_code_point(codes[i]);
    // Taps start 150 ms apart and last 50 ms: the third goes down at 300 and up at 350.
    AddPoint(&data, TouchPoint::ACTION_UP, centres[i].first, centres[i].second,
             static_cast<int>(i) * 150 + 50);
  }
  return data;
}

// A trace of 5 points gives 4 prefixes, of 2, 3, 4 and 5 points; one with fewer than 2 points
// gives an empty list.
std::vector<TouchData> GrowingPrefixes(const TouchData& trace) {
  std::vector<TouchData> prefixes;
  for (int n = 2; n <= trace.points_size(); ++n) {
    TouchData prefix;
    prefix.set_is_gesture(trace.is_gesture());
    for (int i = 0; i < n; ++i) *prefix.add_points() = trace.points(i);
    if (n < trace.points_size()) {
      prefix.mutable_points(n - 1)->set_action(TouchPoint::ACTION_MOVE);
    }
    prefixes.push_back(prefix);
  }
  return prefixes;
}

}  // namespace decoder_testing
}  // namespace decoder
}  // namespace keyboard
