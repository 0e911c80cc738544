/*
 * Turns a list of n-grams into the byte image of a language model stored as a LOUDS trie, and can
 * first estimate such a list from a tab-separated word list. BuildEssaySpec cuts the listed words
 * into shorter ones, counts the resulting runs and passes the counts to SetDiscountedNGrams, which
 * appends scored n-grams to the ModelSpec. WriteModel then has MakeLayout number the n-grams as
 * trie nodes and writes the sections one after another. The scores, backoff codes, labels, tree
 * bits and backoff links all follow that one numbering, so a change to the node order affects them
 * all.
 */
#include "kit/writers/louds_ngram_model_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <unordered_map>
#include <utility>

#include "kit/writers/image_writer.h"

namespace i18n_input {
namespace engine {
namespace hmm {
namespace louds_writer {

using image_writer::ImageWriter;

// Maps a natural log to one byte in steps of 20/255: 0 gives 0, and -20 or less gives 255. For a
// probability of 0.5, the log -0.693 becomes 8.84 and is stored as 9.
uint8_t QuantizeScore(double score) {
  // The log of a probability that is none (0/0, a negative discounted mass) scores lowest.
  if (std::isnan(score)) return 255;
  const double code = std::round(-score * 255.0 / 20.0);
  // Clamps before the cast, because converting an out-of-range double to uint8_t is undefined. The
  // log of 0 arrives here as plus infinity and becomes 255; a positive score becomes 0.
  return static_cast<uint8_t>(code < 0 ? 0 : code > 255 ? 255 : code);
}

// Numbers the nodes breadth first. The layout keeps pointers into spec.ngrams, so the spec must
// outlive it and that vector must not change meanwhile.
Layout MakeLayout(const ModelSpec& spec) {
  Layout layout;
  std::vector<const NGram*> sorted;
  for (const NGram& g : spec.ngrams) sorted.push_back(&g);
  // Shorter n-grams first, then by word ids. This puts the children of a node next to each other,
  // and in the same order as their parents, which the LOUDS bits rely on.
  std::sort(sorted.begin(), sorted.end(), [](const NGram* a, const NGram* b) {
    if (a->words.size() != b->words.size()) return a->words.size() < b->words.size();
    return a->words < b->words;
  });
  // Node 0 is the root, the empty history. It has no n-gram, so loops over the nodes either start
  // at 1 or test for null.
  layout.nodes.push_back(nullptr);
  layout.node_of[{}] = 0;
  for (const NGram* g : sorted) {
    layout.node_of[g->words] = static_cast<uint32_t>(layout.nodes.size());
    layout.nodes.push_back(g);
  }
  layout.backoff.assign(layout.nodes.size(), 0);
  int last_short = 0;
  for (size_t k = 1; k < layout.nodes.size(); ++k) {
    const std::vector<int>& w = layout.nodes[k]->words;
    if (static_cast<int>(w.size()) < spec.order) last_short = static_cast<int>(k);
    // Links each node to its longest proper suffix that is itself a node: {3,5,7} tries {5,7},
    // then {7}. If neither exists the link stays 0, the root.
    for (size_t drop = 1; drop < w.size(); ++drop) {
      auto it = layout.node_of.find(std::vector<int>(w.begin() + drop, w.end()));
      if (it != layout.node_of.end()) {
        layout.backoff[k] = it->second;
        break;
      }
    }
  }
  // As nodes are sorted by length, last_short is the highest id of an n-gram shorter than the
  // order. A non-negative value in the spec overrides it.
  layout.max_history_node = spec.max_history_node >= 0 ? spec.max_history_node : last_short;
  return layout;
}

std::vector<bool> LoudsBits(const Layout& layout) {
  std::vector<uint32_t> children(layout.nodes.size(), 0);
  for (size_t k = 1; k < layout.nodes.size(); ++k) {
    const std::vector<int>& w = layout.nodes[k]->words;
    // Every n-gram needs its prefix, the n-gram without its last word, in the spec too; at()
    // throws if it is absent.
    ++children[layout.node_of.at(std::vector<int>(w.begin(), w.end() - 1))];
  }
  // Starts with "10" for a super-root, then gives each node a one per child and a closing zero. A
  // root with two unigrams, the first of which has one bigram, yields 10 110 10 0 0.
  std::vector<bool> bits = {true, false};
  for (uint32_t c : children) {
    bits.insert(bits.end(), c, true);
    bits.push_back(false);
  }
  return bits;
}

// The fixed fields take 40 bytes, so the trie block after them starts at a multiple of 8.
std::string WordIdTableImage(const ModelSpec& spec) {
  ImageWriter out;
  out.I32(static_cast<int32_t>(spec.vocabulary.size()) - 1)
      .I32(spec.sentence_start)
      .I32(spec.sentence_end)
      .I32(spec.unknown)
      .I32(spec.invalid)
      .I32(spec.reserved)
      .U32(1)
      .U32(1)
      .U64(0);
  std::vector<uint32_t> key_ids;
  out.Bytes(image_writer::MarisaTrieBlock(spec.vocabulary, {}, 0, MARISA_LABEL_ORDER, &key_ids));
  std::vector<uint32_t> mapping(key_ids.size(), 0);
  // The trie assigns its own key ids, so this table leads from a key id back to the word's
  // position in the vocabulary, the id that the n-grams use.
  for (size_t id = 0; id < key_ids.size(); ++id) mapping[key_ids[id]] = static_cast<uint32_t>(id);
  return out.Bytes(image_writer::FlatVector32Image(mapping)).str();
}

// Hand-encodes the protobuf wire format, where a tag byte is the field number times 8 plus the
// wire type: 0x08 is field 1 as a varint, 0x25 is field 4 as a 32-bit value.
std::string MetadataBytes(const ModelSpec& spec, int max_history_node) {
  std::string bytes;
  auto varint = [&bytes](uint64_t v) {
    // Seven bits per byte, low group first, with the high bit set while more follow: 300 becomes
    // AC 02. The do-while makes 0 take one byte.
    do {
      bytes.push_back(static_cast<char>((v & 0x7F) | (v > 0x7F ? 0x80 : 0)));
      v >>= 7;
    } while (v != 0);
  };
  bytes.push_back(0x08);
  varint(static_cast<uint64_t>(static_cast<int64_t>(spec.order)));
  bytes.push_back(0x10);
  varint(static_cast<uint64_t>(static_cast<int64_t>(max_history_node)));
  if (spec.use_unknown_word_penalty) {
    bytes.push_back(0x18);
    bytes.push_back(0x01);
    bytes.push_back(0x25);
    ImageWriter f;
    f.F32(spec.unknown_word_penalty);
    bytes += f.str();
  }
  return bytes;
}

// The 8- and 16-bit forms keep just the low bits of a label, so the word ids must fit the chosen
// kind.
std::string LabelImage(const std::vector<uint32_t>& labels, Labels kind) {
  if (kind == Labels::k32) return image_writer::FlatVector32Image(labels);
  ImageWriter body;
  for (uint32_t l : labels) {
    kind == Labels::k8 ? body.U8(static_cast<uint8_t>(l)) : body.U16(static_cast<uint16_t>(l));
  }
  return ImageWriter().SizedChunk(body.str()).str();
}

std::string WriteModel(const ModelSpec& spec, Labels kind) {
  const Layout layout = MakeLayout(spec);
  ImageWriter out;
  out.AlignedLengthPrefixed(MetadataBytes(spec, layout.max_history_node));
  std::string scores, backoffs;
  std::vector<uint32_t> labels;
  // The root gets zeros as placeholders, so that each array can be indexed directly by node id.
  for (const NGram* g : layout.nodes) {
    scores.push_back(static_cast<char>(g == nullptr ? 0 : g->score_code));
    backoffs.push_back(static_cast<char>(g == nullptr ? 0 : g->backoff_code));
    labels.push_back(g == nullptr ? 0 : static_cast<uint32_t>(g->words.back()));
  }
  out.SizedChunk(scores).SizedChunk(backoffs);
  out.Bytes(LabelImage(labels, kind)).Bytes(image_writer::BitVectorImage(LoudsBits(layout)));
  out.Bytes(image_writer::FlatVector32Image(layout.backoff));
  out.Bytes(WordIdTableImage(spec));
  return out.str();
}

// Estimates probabilities by absolute discounting. `counts` holds bigrams and trigrams;
// spec->order must be set beforehand, since the backoff step reads it.
void SetDiscountedNGrams(const std::vector<double>& unigram_counts,
                         const std::map<std::vector<int>, double>& counts, ModelSpec* spec) {
  const double kDiscount = 0.5;
  double total = 0;
  for (double c : unigram_counts) total += c;
  std::vector<double> unigram_p(unigram_counts.size());
  for (size_t w = 0; w < unigram_counts.size(); ++w) unigram_p[w] = unigram_counts[w] / total;
  // Per context: total count, number of followers, and the lower-order mass of the followers.
  struct Context {
    double total = 0, followers = 0, lower_mass = 0;
  };
  std::map<std::vector<int>, Context> contexts;
  std::map<std::vector<int>, double> p;
  for (const auto& g : counts) {
    Context& c = contexts[std::vector<int>(g.first.begin(), g.first.end() - 1)];
    c.total += g.second;
    c.followers += 1;
  }
  // Bigram probabilities first, then trigrams, which back off to them.
  for (int n = 2; n <= 3; ++n) {
    // The bigram pass must finish first: trigrams read its probabilities from p, and the
    // lower_mass it has summed for one-word contexts.
    for (const auto& g : counts) {
      if (static_cast<int>(g.first.size()) != n) continue;
      const std::vector<int> ctx(g.first.begin(), g.first.end() - 1);
      const Context& c = contexts[ctx];
      const std::vector<int> lower(g.first.begin() + 1, g.first.end());
      double lower_p = 0;
      if (n == 2) {
        lower_p = unigram_p[lower[0]];
      } else {
        const auto it = p.find(lower);
        if (it != p.end()) {
          lower_p = it->second;
        } else {
          const auto ctx2 = contexts.find({lower[0]});
          const double bo = ctx2 == contexts.end()
                                ? 1.0
                                : kDiscount * ctx2->second.followers / ctx2->second.total /
                                      std::max(1e-9, 1.0 - ctx2->second.lower_mass);
          lower_p = bo * unigram_p[lower[1]];
        }
      }
      // Takes 0.5 off the count and adds a share of the lower-order probability. With a count of 3
      // in a context of total 4 and two followers, and lower_p 0.2, that is 2.5/4 + 0.25 * 0.2 =
      // 0.675.
      p[g.first] = (g.second - kDiscount) / c.total + kDiscount * c.followers / c.total * lower_p;
      contexts[ctx].lower_mass += lower_p;
    }
  }
  for (size_t w = 0; w < unigram_counts.size(); ++w) {
    NGram g;
    g.words = {static_cast<int>(w)};
    g.score_code = QuantizeScore(std::log(unigram_p[w]));
    spec->ngrams.push_back(g);
  }
  for (const auto& entry : p) {
    NGram g;
    g.words = entry.first;
    g.score_code = QuantizeScore(std::log(entry.second));
    spec->ngrams.push_back(g);
  }
  for (NGram& g : spec->ngrams) {
    // N-grams of full order are never a history to back off from, and those without followers have
    // no context entry; both keep their backoff code as it was.
    if (static_cast<int>(g.words.size()) >= spec->order) continue;
    const auto c = contexts.find(g.words);
    if (c == contexts.end()) continue;
    const double bo = kDiscount * c->second.followers / c->second.total /
                      std::max(1e-9, 1.0 - c->second.lower_mass);
    g.backoff_code = QuantizeScore(std::log(std::min(1.0, bo)));
  }
}

// Each usable line is a word, a tab and a count. Returns false, leaving the spec untouched, when
// the file can't be opened.
bool BuildEssaySpec(const std::string& path, size_t vocabulary_size, ModelSpec* spec) {
  std::ifstream in(path);
  if (!in) return false;
  std::vector<std::pair<std::string, double>> entries;
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0) continue;
    entries.emplace_back(line.substr(0, tab), std::atof(line.c_str() + tab + 1));
  }
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Most frequent first; the stable sort keeps file order among equal counts, so word ids are
  // reproducible.
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return entries[a].second > entries[b].second; });
  *spec = ModelSpec();
  spec->order = 3;
  spec->vocabulary = {"<s>", "</s>", "<unk>"};
  std::unordered_map<std::string, int> id_of;
  // Runs parallel to the vocabulary, whose three markers hold ids 0 to 2 and count towards
  // vocabulary_size. Words get their count plus 1, so a listed count of 0 still has some
  // probability.
  std::vector<double> unigram_counts = {1, 1, 1};
  for (size_t i = 0; i < order.size() && spec->vocabulary.size() < vocabulary_size; ++i) {
    const auto& e = entries[order[i]];
    if (id_of.count(e.first) != 0) continue;
    id_of[e.first] = static_cast<int>(spec->vocabulary.size());
    spec->vocabulary.push_back(e.first);
    unigram_counts.push_back(e.second + 1);
  }
  size_t longest = 0;
  for (const auto& w : id_of) longest = std::max(longest, w.first.size());
  auto char_length = [](const std::string& s, size_t pos) {
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  };
  std::map<std::vector<int>, double> counts;  // bigrams and trigrams
  for (const auto& e : entries) {
    const std::string& text = e.first;
    size_t chars = 0;
    for (size_t p = 0; p < text.size(); p += char_length(text, p)) ++chars;
    if (chars < 3) continue;
    // Each run is a stretch of adjacent matched words. A character that no word matches starts a
    // new run, so no n-gram spans the gap.
    std::vector<std::vector<int>> runs(1);
    for (size_t p = 0; p < text.size();) {
      int best = -1;
      size_t best_len = 0;
      // Greedy longest match, in bytes. With "ab", "abc", "d" and "abcd" in the vocabulary, the
      // text "abcd" is cut into "abc" and "d", because a text may not match itself whole.
      for (size_t len = std::min(longest, text.size() - p); len > 0; --len) {
        if (len == text.size()) continue;  // shorter words only
        auto it = id_of.find(text.substr(p, len));
        if (it != id_of.end()) {
          best = it->second;
          best_len = len;
          break;
        }
      }
      if (best < 0) {
        runs.emplace_back();
        p += char_length(text, p);
        continue;
      }
      runs.back().push_back(best);
      p += best_len;
    }
    for (const auto& run : runs) {
      for (size_t i = 0; i + 1 < run.size(); ++i) {
        // Weighted by the count of the text. A run of three words adds it to two bigrams and one
        // trigram.
        counts[{run[i], run[i + 1]}] += e.second;
        if (i + 2 < run.size()) counts[{run[i], run[i + 1], run[i + 2]}] += e.second;
      }
    }
  }
  // Trigrams need their bigram prefix, which every run that made them also counted.
  SetDiscountedNGrams(unigram_counts, counts, spec);
  return true;
}
}  // namespace louds_writer
}  // namespace hmm
}  // namespace engine
}  // namespace i18n_input
