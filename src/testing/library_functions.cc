/*
 * Finds a function by reading the library's file on disk, because the dynamic loader looks up only
 * exported symbols. The anchor leads to the link map, which gives the path of the file to map and
 * the load offset to add. Offsets and sizes from the file are checked against its length before
 * the tables are read. Symbols then pass a cheap substring filter, are demangled and compared with
 * the full name, and exactly one must match.
 */
#include "testing/library_functions.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace hmm_testing {
namespace {

// A read-only mapping of a whole file.
class MappedFile {
 public:
  // Any failure, or an empty file, leaves data_ null, which the caller must test. The mapping
  // stays valid after the descriptor is closed.
  explicit MappedFile(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
      void* data = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (data != MAP_FAILED) {
        data_ = static_cast<const char*>(data);
        size_ = static_cast<size_t>(st.st_size);
      }
    }
    close(fd);
  }
  ~MappedFile() {
    if (data_ != nullptr) munmap(const_cast<char*>(data_), size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const char* data() const { return data_; }
  size_t size() const { return size_; }
  // Whether [offset, offset + count * entry) lies inside the file.
  bool Holds(uint64_t offset, uint64_t count, uint64_t entry) const {
    // Dividing the remaining bytes avoids the overflow that count * entry could have, and testing
    // the offset first keeps the subtraction from wrapping. With size 100, offset 40 and entry 24,
    // two entries fit and three do not.
    return offset <= size_ && count <= (size_ - offset) / (entry == 0 ? 1 : entry);
  }

 private:
  const char* data_ = nullptr;
  size_t size_ = 0;
};

// Whether the demangled symbol `demangled` is the function `name` itself: "name(...)", not one
// of the compiler's partial copies ("name(...) [clone .cold]").
bool IsFunction(const char* demangled, const std::string& name) {
  // The '(' test rejects longer names: for "fixture::Answer", "fixture::AnswerTwice()" has 'T'
  // there. The prefix must match first, so that this index lies within the string.
  return std::strncmp(demangled, name.data(), name.size()) == 0 && demangled[name.size()] == '(' &&
         std::strstr(demangled, " [clone ") == nullptr;
}

}  // namespace

void* FindLibraryFunction(const void* anchor, const std::string& name, std::string* error) {
  std::string ignored;
  if (error == nullptr) error = &ignored;
  Dl_info info;
  struct link_map* library = nullptr;
  // The main program has an empty name in its link map, so an anchor inside it is refused too.
  if (dladdr1(anchor, &info, reinterpret_cast<void**>(&library), RTLD_DL_LINKMAP) == 0 ||
      library == nullptr || library->l_name == nullptr || library->l_name[0] == '\0') {
    *error = "no loaded library holds the anchor";
    return nullptr;
  }
  const std::string path = library->l_name;
  const MappedFile file(path.c_str());
  if (file.data() == nullptr || !file.Holds(0, 1, sizeof(ElfW(Ehdr))) ||
      std::memcmp(file.data(), ELFMAG, SELFMAG) != 0) {
    *error = path + " cannot be read as an ELF file";
    return nullptr;
  }
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(file.data());
  if (header->e_shentsize != sizeof(ElfW(Shdr)) ||
      !file.Holds(header->e_shoff, header->e_shnum, sizeof(ElfW(Shdr)))) {
    *error = path + " has no readable section headers";
    return nullptr;
  }
  const auto* sections = reinterpret_cast<const ElfW(Shdr)*>(file.data() + header->e_shoff);
  // The mangled name holds the last component with its length: "3Get" of "...::Get".
  const size_t last = name.rfind(':');
  const std::string component = name.substr(last == std::string::npos ? 0 : last + 1);
  const std::string filter = std::to_string(component.size()) + component;
  void* found = nullptr;
  int matches = 0;
  bool has_symbols = false;
  for (int s = 0; s < header->e_shnum; ++s) {
    const ElfW(Shdr)& table = sections[s];
    // For a symbol table sh_link is the index of its string section, so it must be in range before
    // it is used below.
    if (table.sh_type != SHT_SYMTAB || table.sh_link >= header->e_shnum ||
        table.sh_entsize != sizeof(ElfW(Sym)) ||
        !file.Holds(table.sh_offset, table.sh_size / sizeof(ElfW(Sym)), sizeof(ElfW(Sym)))) {
      continue;
    }
    const ElfW(Shdr)& strings = sections[table.sh_link];
    // A final NUL ensures that a name starting inside the section also ends inside it, as the
    // string functions below require.
    if (!file.Holds(strings.sh_offset, strings.sh_size, 1) || strings.sh_size == 0 ||
        file.data()[strings.sh_offset + strings.sh_size - 1] != '\0') {
      continue;
    }
    has_symbols = true;
    const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(file.data() + table.sh_offset);
    const char* names = file.data() + strings.sh_offset;
    for (size_t i = 0; i < table.sh_size / sizeof(ElfW(Sym)); ++i) {
      const ElfW(Sym)& symbol = symbols[i];
      // (ELF64_ST_TYPE is ELF32_ST_TYPE: the type is the low four bits of either class.)
      if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF ||
          symbol.st_name >= strings.sh_size) {
        continue;
      }
      const char* mangled = names + symbol.st_name;
      // This only spares demangling. The component may also occur in an enclosing scope or a
      // parameter type, so IsFunction decides.
      if (std::strncmp(mangled, "_Z", 2) != 0 || std::strstr(mangled, filter.c_str()) == nullptr) {
        continue;
      }
      int status = 0;
      // The buffer comes from malloc and is freed here on every outcome; it is null when
      // demangling fails, hence the status test before its use.
      char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
      if (status == 0 && IsFunction(demangled, name)) {
        // st_value is relative to the library's load offset: 0x1200 with an offset of 0x7000 gives
        // 0x8200.
        found = reinterpret_cast<void*>(library->l_addr + symbol.st_value);
        ++matches;
      }
      std::free(demangled);
    }
  }
  if (!has_symbols) {
    *error = path + " has no symbol table";
    return nullptr;
  }
  // The scan does not stop at the first match, so overloads are counted and refused instead of one
  // being picked by table order.
  if (matches != 1) {
    *error = path + (matches == 0 ? " has no function " : " has more than one function ") + name;
    return nullptr;
  }
  return found;
}

}  // namespace hmm_testing
