// The user dictionaries (both kinds) over wamerican (key = value = the word), beside SQLite on a
// temporary file (a table keyed by (key, value), prepared statements, default sync), in one run:
//   - AddCount of 10,000 new entries beside INSERTs of the same rows in one transaction;
//   - key lookup with its score (one reused key iterator: Reset, Push, GetPayload) beside
//     Find on the inner key trie and marisa::Trie::lookup with a reused agent;
//   - Save to a file (FileStoragePersister) of 10,000 and 100,000 entries, and one AddCount +
//     Save at 100,000, beside COMMIT of the same rows (file sizes as counters).
// Arg 0 is the double-trie kind, 1 the single-trie kind.
// Run: build/release/bench/user_dictionary_bench --benchmark_repetitions=9
//        --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <marisa.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "i18n/input/engine/hmm/internal/storage/dictionary/mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/single_trie_mutable_dictionary.h"
#include "i18n/input/engine/hmm/internal/storage/dictionary/user_dictionary.h"
#include "i18n/input/engine/storage/chunk_io.h"
#include "i18n/input/engine/storage/memory_chunk.h"
#include "i18n/input/engine/storage/storage_persister.h"

namespace {

using i18n_input::engine::FileStoragePersister;
using i18n_input::engine::MemoryChunk;
using i18n_input::engine::MemoryChunkStoragePersister;
using i18n_input::engine::hmm::DictionaryIteratorPtr;
using i18n_input::engine::hmm::DoubleTrieUserDictionary;
using i18n_input::engine::hmm::MutableDictionary;
using i18n_input::engine::hmm::MutableDictionaryInterface;
using i18n_input::engine::hmm::SingleTrieMutableDictionary;
using i18n_input::engine::hmm::SingleTrieUserDictionary;
using i18n_input::engine::hmm::TrieInterface;
using i18n_input::engine::hmm::UserDictionary;

// Reads the word list once, on the first call, and hands out a reference that stays valid for the
// rest of the process. If the file can't be opened, getline fails at once and the list is empty.
const std::vector<std::string>& Words() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out;
    std::ifstream in("/usr/share/dict/words");
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty()) out.push_back(line);
    }
    // The sort is there for the unique below, which drops only adjacent duplicates. Distinct words
    // matter: the add benchmarks count on each word being a new entry.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    // Undoes the alphabetical order, so inserts and lookups don't walk neighbouring keys in
    // sequence. The fixed seed gives repeated runs the same order.
    std::shuffle(out.begin(), out.end(), std::mt19937(7));
    return out;
  }();
  return words;
}

// Copies a prefix of the shuffled list, so the result is a mixed sample and not the alphabetically
// first words. The min clamps n: asking for 100,000 from a list of 60,000 gives 60,000, which is
// why callers pass words.size() to PerEntry and not the number they asked for.
std::vector<std::string> FirstWords(size_t n) {
  const std::vector<std::string>& words = Words();
  return std::vector<std::string>(words.begin(), words.begin() + std::min(n, words.size()));
}

// Kind 0 selects the double-trie class and any other value the single-trie one. CreateEmpty runs
// before the return, so callers can add entries straight away.
std::unique_ptr<UserDictionary> NewDictionary(int kind) {
  std::unique_ptr<UserDictionary> d;
  if (kind == 0) {
    d.reset(new DoubleTrieUserDictionary());
  } else {
    d.reset(new SingleTrieUserDictionary());
  }
  d->CreateEmpty(0);
  return d;
}

// Uses the same AddCount arguments as the timed loops, so the lookup and save benchmarks work on
// entries made the way BM_AddCountNew makes them.
std::unique_ptr<UserDictionary> Filled(int kind, const std::vector<std::string>& words) {
  std::unique_ptr<UserDictionary> d = NewDictionary(kind);
  for (const std::string& w : words) d->AddCount(w, w, 1, true, false, 0);
  return d;
}

// The process id keeps two concurrent runs apart: with TMPDIR unset, process 1234 and "save.bin"
// give /tmp/hmm_user_dictionary_bench_1234_save.bin. Within one process the same name gives the
// same path, so each benchmark passes its own name.
std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir != nullptr ? dir : "/tmp") + "/hmm_user_dictionary_bench_" +
         std::to_string(getpid()) + "_" + name;
}

// Returns 0 when stat fails, so a "bytes" counter of 0 can also mean that there was no file.
int64_t FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

// The && chain stops at the first failure, and Close is part of the result: a save counts as done
// only if closing the file succeeded too.
bool SaveToFile(const UserDictionary& d, const std::string& path) {
  FileStoragePersister out;
  return out.Open(path) && d.Save(&out) && out.Close();
}

// Call it after the timing loop, when iterations() holds the final count. kIsRate divides the
// total by the elapsed time and kInvert flips that into seconds per entry: 10,000 entries over 5
// iterations in 0.1 s is 500,000 per second, shown as 2 microseconds.
void PerEntry(benchmark::State& state, size_t entries) {
  state.counters["per_entry"] =
      benchmark::Counter(static_cast<double>(entries) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ---- SQLite: one table keyed by (key, value).

class Sqlite {
 public:
  // Removes any leftover file first, so that CREATE TABLE starts from an empty database. The table
  // has to exist before the two statements are prepared, because SQLite compiles them against the
  // schema.
  explicit Sqlite(const std::string& path) : path_(path) {
    std::remove(path_.c_str());
    sqlite3_open(path_.c_str(), &db_);
    Exec("CREATE TABLE entries (key TEXT, value TEXT, count INTEGER, PRIMARY KEY (key, value))");
    sqlite3_prepare_v2(db_, "INSERT INTO entries VALUES (?1, ?2, 1)", -1, &insert_, nullptr);
    // Upsert form: a new pair is stored with count 1, and a pair already present has its count
    // raised, so Insert followed by Add of one word leaves 2. The conflict target has to name the
    // columns of the primary key.
    sqlite3_prepare_v2(db_,
                       "INSERT INTO entries VALUES (?1, ?2, 1) ON CONFLICT (key, value) DO "
                       "UPDATE SET count = count + 1",
                       -1, &add_, nullptr);
  }
  // The statements are finalized before the close, since sqlite3_close refuses to close a
  // connection that still has live statements. The database file goes away here, so read its size
  // before destroying the object.
  ~Sqlite() {
    sqlite3_finalize(insert_);
    sqlite3_finalize(add_);
    sqlite3_close(db_);
    std::remove(path_.c_str());
    std::remove((path_ + "-journal").c_str());
  }
  void Exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
  // Binds one word as both key and value. SQLITE_STATIC makes SQLite keep the pointer without
  // copying, so the word must stay alive and unchanged through the step. The reset is needed
  // before the next call can bind new values to the statement.
  void Run(sqlite3_stmt* statement, const std::string& word) {
    sqlite3_bind_text(statement, 1, word.data(), static_cast<int>(word.size()), SQLITE_STATIC);
    sqlite3_bind_text(statement, 2, word.data(), static_cast<int>(word.size()), SQLITE_STATIC);
    sqlite3_step(statement);
    sqlite3_reset(statement);
  }
  void Insert(const std::string& word) { Run(insert_, word); }
  void Add(const std::string& word) { Run(add_, word); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* add_ = nullptr;
};

// ---- AddCount of new entries.

void BM_AddCountNew(benchmark::State& state) {
  const std::vector<std::string> words = FirstWords(10000);
  for (auto _ : state) {
    // A fresh dictionary per iteration keeps the entries new each time; building it is left out of
    // the time.
    state.PauseTiming();
    std::unique_ptr<UserDictionary> d = NewDictionary(static_cast<int>(state.range(0)));
    state.ResumeTiming();
    for (const std::string& w : words) d->AddCount(w, w, 1, true, false, 0);
    benchmark::DoNotOptimize(d->GetDictionaryCount());
    state.PauseTiming();
    // Destroyed explicitly while the timer is paused; left to the end of the scope, the destructor
    // would run with the timer on.
    d.reset();
    state.ResumeTiming();
  }
  PerEntry(state, words.size());
}

void BM_SqliteInsertNew(benchmark::State& state) {
  const std::vector<std::string> words = FirstWords(10000);
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Sqlite> db(new Sqlite(TempPath("insert.db")));
    state.ResumeTiming();
    db->Exec("BEGIN");
    for (const std::string& w : words) db->Insert(w);
    state.PauseTiming();
    // Commits with the timer paused, so the result covers BEGIN and the inserts but no write-out
    // at commit. BM_SqliteCommit times that part.
    db->Exec("COMMIT");
    // Deletes the file too, which frees the path for the next iteration.
    db.reset();
    state.ResumeTiming();
  }
  PerEntry(state, words.size());
}

// ---- Key lookup with the score.

void BM_KeyLookup(benchmark::State& state) {
  const std::vector<std::string>& words = Words();
  std::unique_ptr<UserDictionary> d = Filled(static_cast<int>(state.range(0)), words);
  DictionaryIteratorPtr it(d->CreateKeyIterator(0));
  MemoryChunk payload;
  int64_t found = 0;
  for (auto _ : state) {
    for (const std::string& w : words) {
      // Starts the reused iterator afresh, so the whole word is pushed as one new key.
      it->Reset();
      it->Push(w.data(), static_cast<int32_t>(w.size()));
      found += it->GetPayload(&payload);
    }
  }
  // Checks after timing that the lookups hit: 100 words over 3 iterations must give 300. Anything
  // else reports an error in place of a time for failed lookups.
  if (found != static_cast<int64_t>(words.size() * state.iterations())) state.SkipWithError("miss");
  PerEntry(state, words.size());
}

// The inner dictionary of a saved user dictionary, loaded on its own.
std::unique_ptr<MutableDictionaryInterface> InnerOf(int kind, const std::string& file) {
  // The saved image is read from byte 16: first a length-prefixed string, which is discarded, then
  // the inner dictionary from wherever the reader leaves offset. This mirrors the layout that Save
  // writes, so the two must change together.
  uint32_t offset = 16;
  std::string meta;
  i18n_input::engine::ReadAlignedLengthPrefixedString(
      file.data(), static_cast<uint32_t>(file.size()), 8, &offset, &meta);
  std::unique_ptr<MutableDictionaryInterface> inner;
  if (kind == 0) {
    inner.reset(new MutableDictionary());
  } else {
    inner.reset(new SingleTrieMutableDictionary());
  }
  MemoryChunk chunk;
  // Takes the rest of the image: with 1,000 bytes and offset at 40, the chunk holds 960.
  chunk.Resize(static_cast<uint32_t>(file.size() - offset));
  std::copy(file.begin() + offset, file.end(), chunk.mutable_data());
  inner->Load(chunk);
  return inner;
}

void BM_InnerTrieFind(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  const std::vector<std::string>& words = Words();
  std::unique_ptr<UserDictionary> d = Filled(kind, words);
  MemoryChunk saved;
  MemoryChunkStoragePersister out(&saved);
  // Saving to memory and loading the inner part again is how this benchmark reaches the trie. None
  // of it is timed.
  d->Save(&out);
  std::unique_ptr<MutableDictionaryInterface> inner =
      InnerOf(kind, std::string(saved.data(), saved.size()));
  // The casts are unchecked, so kind must be the value given to InnerOf. The trie is a raw pointer
  // obtained through inner, which therefore stays in scope for the whole loop.
  const TrieInterface* trie =
      kind == 0 ? static_cast<MutableDictionary*>(inner.get())->key_table().trie()
                : static_cast<SingleTrieMutableDictionary*>(inner.get())->table().trie();
  int64_t found = 0;
  for (auto _ : state) {
    for (const std::string& w : words) {
      uint32_t id;
      found += trie->Find(w.data(), static_cast<int32_t>(w.size()), &id);
    }
  }
  if (found != static_cast<int64_t>(words.size() * state.iterations())) state.SkipWithError("miss");
  PerEntry(state, words.size());
}

void BM_MarisaLookup(benchmark::State& state) {
  const std::vector<std::string>& words = Words();
  marisa::Keyset keyset;
  for (const std::string& w : words) keyset.push_back(w.data(), w.size());
  marisa::Trie trie;
  trie.build(keyset);
  marisa::Agent agent;
  int64_t found = 0;
  for (auto _ : state) {
    for (const std::string& w : words) {
      // The agent keeps a pointer to the query and not a copy; the words outlive the loop, so it
      // stays valid.
      agent.set_query(w.data(), w.size());
      found += trie.lookup(agent);
    }
  }
  if (found != static_cast<int64_t>(words.size() * state.iterations())) state.SkipWithError("miss");
  PerEntry(state, words.size());
}

// ---- Saving.

void BM_Save(benchmark::State& state) {
  const std::vector<std::string> words = FirstWords(static_cast<size_t>(state.range(1)));
  std::unique_ptr<UserDictionary> d = Filled(static_cast<int>(state.range(0)), words);
  const std::string path = TempPath("save.bin");
  for (auto _ : state) {
    if (!SaveToFile(*d, path)) state.SkipWithError("save failed");
  }
  // Has to come before the remove, or the size would read as 0.
  state.counters["bytes"] = static_cast<double>(FileSize(path));
  std::remove(path.c_str());
}

void BM_AddCountAndSave(benchmark::State& state) {
  const std::vector<std::string> words = FirstWords(100000);
  std::unique_ptr<UserDictionary> d = Filled(static_cast<int>(state.range(0)), words);
  const std::string path = TempPath("add_save.bin");
  size_t i = 0;
  for (auto _ : state) {
    // Cycles through words already in the dictionary, so the entry count stays constant while
    // iterations go on: with 100,000 words, i = 100,000 wraps to word 0.
    const std::string& w = words[i++ % words.size()];
    d->AddCount(w, w, 1, true, false, 0);
    if (!SaveToFile(*d, path)) state.SkipWithError("save failed");
  }
  state.counters["bytes"] = static_cast<double>(FileSize(path));
  std::remove(path.c_str());
}

void BM_SqliteCommit(benchmark::State& state) {
  const std::vector<std::string> words = FirstWords(static_cast<size_t>(state.range(0)));
  int64_t size = 0;
  for (auto _ : state) {
    // Opening the database and inserting the rows are untimed; only the COMMIT below is measured.
    state.PauseTiming();
    std::unique_ptr<Sqlite> db(new Sqlite(TempPath("commit.db")));
    db->Exec("BEGIN");
    for (const std::string& w : words) db->Insert(w);
    state.ResumeTiming();
    db->Exec("COMMIT");
    state.PauseTiming();
    // Read after the commit has written the rows and before db.reset() deletes the file.
    size = FileSize(db->path());
    db.reset();
    state.ResumeTiming();
  }
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_SqliteAddAndCommit(benchmark::State& state) {
  const std::vector<std::string> words = FirstWords(100000);
  Sqlite db(TempPath("add_commit.db"));
  db.Exec("BEGIN");
  for (const std::string& w : words) db.Insert(w);
  db.Exec("COMMIT");
  size_t i = 0;
  for (auto _ : state) {
    // One transaction per iteration, so each single-row update pays for its own commit. The row
    // exists already, so Add raises its count and the table keeps its size.
    db.Exec("BEGIN");
    db.Add(words[i++ % words.size()]);
    db.Exec("COMMIT");
  }
  state.counters["bytes"] = static_cast<double>(FileSize(db.path()));
}

}  // namespace

BENCHMARK(BM_AddCountNew)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteInsertNew)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyLookup)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InnerTrieFind)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MarisaLookup)->Unit(benchmark::kMillisecond);
// The pairs are {kind, entries}, in the order BM_Save reads range(0) and range(1).
BENCHMARK(BM_Save)
    ->Args({0, 10000})
    ->Args({1, 10000})
    ->Args({0, 100000})
    ->Args({1, 100000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddCountAndSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
// Here the argument is the number of rows, not a dictionary kind.
BENCHMARK(BM_SqliteCommit)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteAddAndCommit)->Unit(benchmark::kMillisecond);
