/*
 * Reads the parts of a recognizer out of byte ranges of open descriptors and prepares the settings
 * taken from them. Both range readers first check the range against the file's size; the bundle is
 * then mapped and parsed, while the word list is copied with read calls and split into case-folded
 * lines in a separate step. Failures are logged here and returned as false. The functions share no
 * state of their own, but the classifier lookup reads a process-wide registry under its mutex.
 */
#include "research/handwriting/segmentation/overlapping_bundle.h"

#include <errno.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <limits>

#include "base/port/logging.h"
#include "learning/lib/zeqo/models/loglin/small_loglin_classifier.h"
#include "research/handwriting/proto/config_checks.h"
#include "util/registration/ref_counted_simple_registry.h"
#include "util/utf8/internal/unilib.h"

namespace research_handwriting {

namespace {

constexpr char kWordlistReadError[] = "could not read expected number of bytes from wordlist file";

// Checks the range against the descriptor's file size.
bool CheckDescriptorRange(int fd, int64_t offset, int64_t length, std::string* error) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *error = std::string("cannot stat descriptor ") + std::to_string(fd) + ": " + strerror(errno);
    return false;
  }
  return CheckFileRange(offset, length, static_cast<int64_t>(st.st_size), error);
}

}  // namespace

// Adds to the set without clearing it, so several lists accumulate, words equal after folding
// merge, and the logged size is the total. With "Ab\ncd\n" the line starts are 0 and 3; the next
// start, 6, equals the size and ends the loop, so the final newline adds no entry.
void ReadWordlistText(const std::string& text, std::set<std::string>* words) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    words->insert(CaseFoldUtf8(text.substr(start, end - start)));
    start = end + 1;
  }
  LOG(INFO) << "Read wordlist, size=" << words->size();
}

// mmap accepts only page-aligned file offsets, so the mapping starts at the page boundary at or
// below the offset. With 4096-byte pages, offset 10000 and length 500 give base 8192, delta 1808
// and size 2308.
PageBaseMapping PageBaseMappingOf(uint64_t offset, uint64_t length, uint64_t page_size) {
  PageBaseMapping mapping;
  mapping.base = offset / page_size * page_size;
  mapping.size = offset + length - mapping.base;
  mapping.delta = offset - mapping.base;
  return mapping;
}

bool ReadRecognizerBundle(int fd, int64_t offset, int64_t length, RecognizerBundle* bundle,
                          MapFunction map_function) {
  std::string error;
  if (!CheckDescriptorRange(fd, offset, length, &error)) {
    LOG(ERROR) << "Invalid recognizer bundle range: " << error;
    return false;
  }
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGE_SIZE));
  const PageBaseMapping mapping =
      PageBaseMappingOf(static_cast<uint64_t>(offset), static_cast<uint64_t>(length), page);
  // A message holds at most INT_MAX bytes; the mapping must fit the address space.
  if (length > INT_MAX || mapping.size > std::numeric_limits<size_t>::max()) {
    LOG(ERROR) << "Invalid recognizer bundle range: " << length << " bytes";
    return false;
  }
  // A replacement map function must return memory that munmap can release, since the region is
  // unmapped below whichever function made it.
  void* region = map_function(nullptr, static_cast<size_t>(mapping.size), PROT_READ, MAP_SHARED, fd,
                              static_cast<off_t>(mapping.base));
  if (region == MAP_FAILED || region == nullptr) {
    // Saved before logging, which may itself change errno.
    const int err = errno;
    LOG(ERROR) << "mmap failed with " << err << " : " << strerror(err);
    return false;
  }
  const bool parsed = bundle->ParseFromArray(static_cast<const char*>(region) + mapping.delta,
                                             static_cast<int>(length));
  // Unmapping before the result is tested covers both outcomes.
  munmap(region, static_cast<size_t>(mapping.size));
  if (!parsed) {
    LOG(ERROR) << "Invalid recognizer bundle: " << length << " bytes at " << offset
               << " do not parse";
    return false;
  }
  return true;
}

bool ReadRecognizerBundle(int fd, int64_t offset, int64_t length, RecognizerBundle* bundle) {
  return ReadRecognizerBundle(fd, offset, length, bundle, &mmap);
}

bool ReadWordlistRange(int fd, int64_t offset, int64_t length, std::string* text) {
  std::string error;
  if (!CheckDescriptorRange(fd, offset, length, &error) ||
      static_cast<uint64_t>(length) > std::numeric_limits<size_t>::max()) {
    LOG(ERROR) << kWordlistReadError << ": " << error;
    return false;
  }
  // This moves the descriptor's file position, which is shared with its duplicates.
  if (lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(-1)) {
    LOG(ERROR) << kWordlistReadError << ": " << strerror(errno);
    return false;
  }
  text->assign(static_cast<size_t>(length), '\0');
  size_t done = 0;
  while (done < text->size()) {
    const ssize_t got = read(fd, &(*text)[done], text->size() - done);
    // A signal interrupted the read before any data arrived, so it is retried; short reads just
    // advance the count.
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended early, for instance because it shrank after the check; the partial
    // text is dropped.
    if (got <= 0) {
      LOG(ERROR) << kWordlistReadError << ": " << done << " of " << length << " bytes";
      text->clear();
      return false;
    }
    done += static_cast<size_t>(got);
  }
  return true;
}

void PrepareBundleSpec(const RecognizerSpec& bundle_spec, const std::string& language_override,
                       RecognizerSpec* spec) {
  *spec = bundle_spec;
  if (!spec->has_hmm_engine()) {
    spec->MutableExtension(overlapping_spec)->set_decode_on_device(true);
  }
  LOG(INFO) << "language: " << (spec->languages_size() > 0 ? spec->languages(0) : "");
  if (!language_override.empty()) {
    LOG(INFO) << "setting language override: " << language_override;
    spec->clear_languages();
    spec->add_languages(language_override);
  }
  // Tested after the override, so overriding "en" with "fa" also turns "reverse_pf" into
  // "fa_reverse_pf". Only these exact codes match.
  if (spec->languages_size() > 0 && (spec->languages(0) == "fa" || spec->languages(0) == "ur") &&
      spec->label_type() == "reverse_pf") {
    spec->set_label_type("fa_reverse_pf");
  }
}

// Looks the name up without creating a classifier, holding the registry's mutex throughout.
bool IsCompiledClassifier(const std::string& name) {
  typedef util::RefCountedSimpleRegistry<zeqo::SmallLogLinClassifier, std::string> Registry;
  ScopedMutexLock lock(Registry::mutex());
  return Registry::id_to_creator().count("SmallLogLinClassifier" + name) > 0;
}

}  // namespace research_handwriting
