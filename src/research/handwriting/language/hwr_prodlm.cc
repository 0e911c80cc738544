/*
 * Serves n-gram costs for decoder labels out of a model file mapped into memory. Init takes the
 * weights and calls Open, which hands the whole file to MapLM; with the path "BUNDLED" the caller
 * calls MapLM itself later, with a descriptor and a range. The mapping belongs to the object and
 * has to outlive the trie that reads it. Start, LabelCost and EndCost pass the caller's history
 * through the trie, which updates it on each lookup.
 */
#include "research/handwriting/language/hwr_prodlm.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "base/port/logging.h"
#include "research/handwriting/proto/config_checks.h"
#include "research/handwriting/util/util.h"
#include "strings/escaping.h"
#include "util/utf8/internal/unilib.h"

namespace research_handwriting {
namespace {

// UniLib takes the length as an int, so a longer text is refused before the cast could change its
// size.
bool IsValidUtf8(const std::string& text) {
  return text.size() <= static_cast<size_t>(INT32_MAX) &&
         UniLib::IsStructurallyValid(text.data(), static_cast<int>(text.size()));
}

}  // namespace

constexpr char HwrProdLM::kStartSymbol[];
constexpr char HwrProdLM::kEndSymbol[];

// The trie goes first because it points into the mapped bytes.
HwrProdLM::~HwrProdLM() {
  trie_.reset();
  if (mapped_region_ != nullptr) munmap(mapped_region_, mapped_length_);
}

// The weights are set before the file is opened, so they hold for a "BUNDLED" model too.
bool HwrProdLM::Init(const RecognizerSpec& spec) {
  spec_ = spec;
  lm1_weight_ = static_cast<float>(GetDecoderWeight(spec_.decoder_weights(), "lm1"));
  lm1_end_weight_ = static_cast<float>(GetDecoderWeight(spec_.decoder_weights(), "lm1_end"));
  const bool opened = Open(spec_.lm_path());
  if (opened) {
    LOG(INFO) << "Initialized HwrProdLM; lm1_weight_=" << lm1_weight_
              << " lm1_end_weight_=" << lm1_end_weight_;
  }
  return opened;
}

bool HwrProdLM::Open(const std::string& path) {
  if (path == "BUNDLED") {
    LOG(INFO) << "hwr_prodlm is going to be initialized later from a bundle";
    return true;
  }
  // O_NONBLOCK: a FIFO or a device in place of the model must not wait for a peer; anything but a
  // regular file is refused.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd == -1) {
    LOG(ERROR) << "Error opening " << PathForLog(path);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    LOG(ERROR) << "Error opening " << PathForLog(path);
    close(fd);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    LOG(ERROR) << "Error opening " << PathForLog(path) << ": not a regular file";
    close(fd);
    return false;
  }
  LOG(INFO) << "mmap-ing file for HwrProdLM with size " << static_cast<int64_t>(st.st_size);
  const bool mapped = MapLM(fd, 0, static_cast<int64_t>(st.st_size));
  // A mapping outlives the descriptor it was made from, so closing here is right on success and on
  // failure.
  close(fd);
  return mapped;
}

bool HwrProdLM::MapLM(int fd, int64_t offset, int64_t length) {
  // The trie reads its model in place, possibly under readers on other threads: an object maps
  // one model, and a second map is refused before anything of the first is touched.
  if (mapped_region_ != nullptr) {
    LOG(ERROR) << "Mapped LM twice? The first language model stays.";
    return false;
  }
  // has_model() tests this pointer, so each failure below resets it. The mapped_region_ field is
  // set last, which lets a caller try again after a failure.
  trie_.reset(new HwrTrie);
  struct stat st;
  std::string error;
  if (fstat(fd, &st) != 0) {
    error = "cannot stat the language model descriptor";
  } else if (!CheckFileRange(offset, length, static_cast<int64_t>(st.st_size), &error)) {
  } else if (length > INT32_MAX) {
    error = "language model of " + std::to_string(length) + " bytes";
  }
  if (!error.empty()) {
    LOG(ERROR) << "Invalid language model range: " << error;
    trie_.reset();
    return false;
  }
  // mmap takes page-aligned offsets only. With 4096-byte pages, offset 4099 gives base 4096, a
  // map_length of length + 3, and a model that starts 3 bytes into the region.
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  const uint64_t base = static_cast<uint64_t>(offset) / page * page;
  const uint64_t map_length = static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) - base;
  void* region = mmap(nullptr, static_cast<size_t>(map_length), PROT_READ, MAP_SHARED, fd,
                      static_cast<off_t>(base));
  if (region == MAP_FAILED) {
    // Logging may change errno, so it is saved first.
    const int err = errno;
    LOG(INFO) << "mmap fd " << fd << " failed with " << err << " : " << strerror(err);
    trie_.reset();
    return false;
  }
  const uint8_t* model =
      static_cast<const uint8_t*>(region) + (static_cast<uint64_t>(offset) - base);
  if (!trie_->DeserializeSuccinct(model, static_cast<uint64_t>(length), &error)) {
    LOG(ERROR) << "Invalid character language model: " << error;
    munmap(region, static_cast<size_t>(map_length));
    trie_.reset();
    return false;
  }
  mapped_region_ = region;
  mapped_length_ = static_cast<size_t>(map_length);
  return true;
}

void HwrProdLM::Start(std::deque<std::string>* history) const {
  if (trie_ == nullptr) return;
  float ignored = 0;
  // The lookup is made for its effect on the history; the cost of the start symbol is dropped.
  trie_->Lookup(kStartSymbol, history, &ignored);
}

void HwrProdLM::LabelCost(const std::string& label, std::deque<std::string>* history,
                          float* cost) const {
  if (trie_ == nullptr) {
    *cost = 0;
    return;
  }
  // A label that is exactly one character by its lead byte takes a single lookup: "\xc3\xa9"
  // announces 2 bytes and has 2.
  if (!label.empty() && LeadByteLength(static_cast<unsigned char>(label[0])) == label.size()) {
    trie_->Lookup(label, history, cost);
  } else {
    if (!IsValidUtf8(label)) {
      // Labels are user text: only the length is logged.
      LOG(ERROR) << "Invalid UTF-8 label of " << label.size() << " bytes";
    }
    // Each piece is costed in the context left by the pieces before it. The min keeps a cut-off
    // last character inside the label: for "a\xe6\x97" the pieces are 1 byte, then min(3, 2) = 2
    // bytes. An empty label skips the loop and costs 0.
    float sum = 0;
    size_t i = 0;
    while (i < label.size()) {
      const size_t n =
          std::min(LeadByteLength(static_cast<unsigned char>(label[i])), label.size() - i);
      float one = 0;
      trie_->Lookup(label.substr(i, n), history, &one);
      sum += one;
      i += n;
    }
    *cost = sum;
  }
  *cost *= lm1_weight_;
}

// The end symbol has its own weight, so a zero lm1 weight does not silence it.
float HwrProdLM::EndCost(std::deque<std::string>* history) const {
  if (trie_ == nullptr) return 0;
  float cost = 0;
  trie_->Lookup(kEndSymbol, history, &cost);
  return cost * lm1_end_weight_;
}

}  // namespace research_handwriting
