// One measured run of a prototype keyword store over the recorded insert
// stream of the keyword file (19-byte records in position order):
//   build FILE STREAM COPIES COMMIT_EVERY [sync] [compact] [fanout=N]
//       the stream COPIES times (page numbers shifted per copy), a commit at
//       the first page end after every COMMIT_EVERY records, then close
//   read FILE STREAM COPIES
//       equal queries on words (key 1), then the same walking every hit with
//       a record read per hit, each query one snapshot; the hits are checked
//   verify FILE STREAM COPIES [SECONDS]
//       snapshots, one after the other for SECONDS (beside a writer, or
//       after one was killed): whole pages from the first, counted right
//   reindex FILE STREAM COPIES PAGES COMMIT_EVERY [sync]
//       as the indexer renews changed pages: each page's records deleted by
//       key 0 (equal query, read, delete, ask again), then stored afresh
//       under a new page number
// Prints one line of name=value figures.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "store.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct Stream {
  std::vector<Record> records;
  std::uint32_t pages_per_copy = 0;
};

Stream load_stream(const char* path, int copies) {
  Stream stream;
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) store_fatal(std::string("cannot read ") + path);
  Record record;
  std::vector<Record> one;
  while (std::fread(record.data(), 1, record.size(), file) == record.size()) one.push_back(record);
  std::fclose(file);
  for (const Record& r : one) stream.pages_per_copy = std::max(stream.pages_per_copy, get_u32le(r.data()) + 1);
  for (int copy = 0; copy < copies; ++copy)
    for (Record r : one) {
      put_u32le(r.data(), get_u32le(r.data()) + static_cast<std::uint32_t>(copy) * stream.pages_per_copy);
      stream.records.push_back(r);
    }
  return stream;
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The file and the log a writer may leave beside it.
long long file_bytes(const std::string& path) {
  long long total = 0;
  for (const char* suffix : {"", "-wal"}) {
    struct stat status {};
    if (stat((path + suffix).c_str(), &status) == 0) total += status.st_size;
  }
  return total;
}

StoreOptions options_from(int argc, char** argv, int from) {
  StoreOptions options;
  for (int i = from; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "sync")
      options.sync = true;
    else if (arg == "compact")
      options.compact_at_close = true;
    else if (arg.rfind("fanout=", 0) == 0)
      options.fanout = std::atoi(arg.c_str() + 7);
    else
      store_fatal("unknown option " + arg);
  }
  return options;
}

// Inserts the records, committing at the first page end after every
// commit_every; returns the longest commit's seconds.
double insert_pages(Store* store, const std::vector<Record>& records, std::size_t commit_every) {
  std::size_t since_commit = 0;
  double longest = 0;
  for (std::size_t i = 0; i < records.size(); ++i) {
    store_insert(store, records[i]);
    bool page_ends = i + 1 == records.size() || get_u32le(records[i + 1].data()) != get_u32le(records[i].data());
    if (++since_commit >= commit_every && page_ends) {
      auto start = clock_type::now();
      store_commit(store);
      longest = std::max(longest, seconds_since(start));
      since_commit = 0;
    }
  }
  return longest;
}

int build(const char* path, const Stream& stream, std::size_t commit_every, const StoreOptions& options) {
  auto start = clock_type::now();
  double cpu = cpu_seconds();
  Store* store = store_create(path, options);
  double longest = insert_pages(store, stream.records, commit_every);
  std::uint64_t count = store_count(store);
  store_close(store);
  std::printf("build wall=%.3f cpu=%.3f bytes=%lld records=%llu longest_commit_ms=%.1f\n", seconds_since(start),
              cpu_seconds() - cpu, file_bytes(path), static_cast<unsigned long long>(count), longest * 1e3);
  if (count != stream.records.size()) store_fatal("record count differs");
  return 0;
}

struct Word {
  KeyBytes key;
  std::uint8_t value[word_width];
  std::size_t hits = 0;
};

// Every 20th distinct word in key order, with its number of records.
std::vector<Word> sample_words(const Stream& stream) {
  std::map<std::vector<std::uint8_t>, Word> words;
  for (const Record& r : stream.records) {
    KeyBytes key = key_of_record(1, r.data());
    Word& word = words[std::vector<std::uint8_t>(key.bytes, key.bytes + key.length)];
    if (word.hits++ == 0) {
      word.key = key;
      std::memcpy(word.value, r.data() + 4, word_width);
    }
  }
  std::vector<Word> sample;
  std::size_t n = 0;
  for (auto& [bytes, word] : words)
    if (n++ % 20 == 0) sample.push_back(word);
  return sample;
}

int read(const char* path, const Stream& stream) {
  std::vector<Word> words = sample_words(stream);
  Store* store = store_open(path, true, StoreOptions{});
  auto start = clock_type::now();
  for (const Word& word : words) {
    store_begin_read(store);
    if (!store_query(store, 1, word.value, seek::equal)) store_fatal("word not found");
    store_end_read(store);
  }
  double query_seconds = seconds_since(start);
  start = clock_type::now();
  std::size_t hits = 0;
  Record record;
  for (const Word& word : words) {
    store_begin_read(store);
    std::size_t found = 0;
    std::uint32_t previous = 0;
    for (bool more = store_query(store, 1, word.value, seek::equal); more; more = store_step(store)) {
      std::uint32_t position = store_position(store);
      if (!store_read(store, position, record)) store_fatal("no record at a key's position");
      if (!(key_of_record(1, record.data()) == word.key)) break;
      if (found > 0 && position <= previous) store_fatal("equal keys out of insertion order");
      previous = position;
      ++found;
    }
    store_end_read(store);
    if (found != word.hits) store_fatal("hits differ from the stream's");
    hits += found;
  }
  double walk_seconds = seconds_since(start);
  store_close(store);
  std::printf("read words=%zu hits=%zu query_us=%.2f hit_us=%.3f\n", words.size(), hits,
              query_seconds / static_cast<double>(words.size()) * 1e6,
              (walk_seconds - query_seconds) / static_cast<double>(hits) * 1e6);
  return 0;
}

int reindex(const char* path, const Stream& stream, int pages, std::size_t commit_every, const StoreOptions& options) {
  std::uint32_t total_pages = get_u32le(stream.records.back().data()) + 1;
  std::vector<std::size_t> page_start(total_pages + 1, stream.records.size());
  for (std::size_t i = stream.records.size(); i-- > 0;) page_start[get_u32le(stream.records[i].data())] = i;
  for (std::uint32_t p = total_pages; p-- > 0;) page_start[p] = std::min(page_start[p], page_start[p + 1]);

  auto start = clock_type::now();
  double cpu = cpu_seconds();
  Store* store = store_open(path, false, options);
  std::uint32_t next_page = total_pages;
  std::size_t deleted = 0, expected = 0, since_commit = 0;
  Record record;
  for (int i = 0; i < pages; ++i) {
    std::uint32_t page = static_cast<std::uint32_t>(static_cast<std::uint64_t>(i) * total_pages / pages);
    std::uint8_t value[4];
    put_u32le(value, page);
    while (store_query(store, 0, value, seek::equal)) {
      if (!store_read(store, store_position(store), record)) store_fatal("no record at a key's position");
      store_delete(store);
      ++deleted;
    }
    expected += page_start[page + 1] - page_start[page];
    for (std::size_t r = page_start[page]; r < page_start[page + 1]; ++r) {
      record = stream.records[r];
      put_u32le(record.data(), next_page);
      store_insert(store, record);
      ++since_commit;
    }
    ++next_page;
    if (since_commit >= commit_every) {
      store_commit(store);
      since_commit = 0;
    }
  }
  store_close(store);
  double wall = seconds_since(start);
  std::printf("reindex pages=%d deleted=%zu wall=%.3f cpu=%.3f page_ms=%.3f bytes=%lld\n", pages, deleted, wall,
              cpu_seconds() - cpu, wall / pages * 1e3, file_bytes(path));
  if (deleted != expected) store_fatal("deleted records differ from the pages' records");
  return 0;
}

// One snapshot: the key-0 walk from the first record must hold whole pages
// 0, 1, 2 ... of the stream, in position order, and as many records as
// the file counts. Returns the records seen.
std::uint64_t verify_snapshot(Store* store, const std::vector<std::size_t>& page_sizes) {
  store_begin_read(store);
  std::uint64_t seen = 0, count = store_count(store);
  std::uint32_t page = 0;
  std::size_t on_page = 0;
  std::uint32_t previous = 0;
  Record record;
  for (bool more = store_query(store, 0, nullptr, seek::first); more; more = store_step(store)) {
    std::uint32_t position = store_position(store);
    if (!store_read(store, position, record)) store_fatal("verify: no record at a key's position");
    std::uint32_t number = get_u32le(record.data());
    if (number != page) {
      if (number != page + 1 || on_page != page_sizes[page]) store_fatal("verify: a page is missing or partial");
      page = number;
      on_page = 0;
    } else if (seen > 0 && position <= previous) {
      store_fatal("verify: a page's records out of position order");
    }
    previous = position;
    ++on_page;
    ++seen;
  }
  store_end_read(store);
  if (seen > 0 && on_page != page_sizes[page]) store_fatal("verify: the last page is partial");
  if (seen != count) store_fatal("verify: the count differs from the records walked");
  return seen;
}

std::vector<std::size_t> page_sizes_of(const Stream& stream) {
  std::vector<std::size_t> sizes(get_u32le(stream.records.back().data()) + 1, 0);
  for (const Record& r : stream.records) ++sizes[get_u32le(r.data())];
  return sizes;
}

// verify FILE STREAM COPIES [SECONDS]: one snapshot, or snapshots one after
// the other for SECONDS while a writer fills the file.
int verify(const char* path, const Stream& stream, double seconds) {
  std::vector<std::size_t> sizes = page_sizes_of(stream);
  Store* store = store_open(path, true, StoreOptions{});
  auto start = clock_type::now();
  int snapshots = 0;
  std::uint64_t first = 0, last = 0;
  do {
    last = verify_snapshot(store, sizes);
    if (snapshots++ == 0) first = last;
  } while (seconds_since(start) < seconds);
  store_close(store);
  std::printf("verify snapshots=%d first_records=%llu last_records=%llu\n", snapshots,
              static_cast<unsigned long long>(first), static_cast<unsigned long long>(last));
  return 0;
}

}  // namespace

[[noreturn]] void store_fatal(const std::string& what) {
  std::fprintf(stderr, "keystore: %s\n", what.c_str());
  std::exit(1);
}

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s build|read|reindex FILE STREAM COPIES ...\n", argv[0]);
    return 2;
  }
  std::string mode = argv[1];
  Stream stream = load_stream(argv[3], std::atoi(argv[4]));
  if (mode == "build" && argc >= 6)
    return build(argv[2], stream, std::strtoul(argv[5], nullptr, 10), options_from(argc, argv, 6));
  if (mode == "read") return read(argv[2], stream);
  if (mode == "verify") return verify(argv[2], stream, argc >= 6 ? std::atof(argv[5]) : 0);
  if (mode == "reindex" && argc >= 7)
    return reindex(argv[2], stream, std::atoi(argv[5]), std::strtoul(argv[6], nullptr, 10),
                   options_from(argc, argv, 7));
  std::fprintf(stderr, "%s: bad arguments\n", argv[0]);
  return 2;
}
