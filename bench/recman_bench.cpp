// Record manager rates on a keyword file of a million records: inserts as the
// indexer makes them (commit point per page), equal queries as a search opens
// them, steps as it walks.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "index/file_specs.h"
#include "index/keyed_file.h"
#include "index/records.h"

namespace {

constexpr std::uint32_t total_records = 1000000;
constexpr std::uint32_t words_per_page = 40;
constexpr std::uint32_t vocabulary = 50000;

std::string word_of(std::uint32_t n) {
  // Spread words over the alphabet so neighbours in key order differ.
  std::uint32_t h = n * 2654435761u;
  std::string word;
  for (int i = 0; i < 6; ++i, h /= 26) word += static_cast<char>('a' + h % 26);
  return word + std::to_string(n % 97);
}

std::string bench_path() {
  static std::string path = [] {
    std::string dir = std::filesystem::temp_directory_path() / ("recman_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir + "/QS_WWWK.DAT";
  }();
  return path;
}

keyed_file* filled = nullptr;  // the million-record file, open read-only

void BM_InsertPages(benchmark::State& state) {
  for (auto _ : state) {
    keyed_open_mode(-1);
    create_index_file(bench_path().c_str(), keyword_file_spec());
    keyed_file* file = open_keyed_file(bench_path().c_str(), keydat::size);
    std::mt19937 random(7);
    KeyDat record{};
    for (std::uint32_t n = 0; n < total_records; ++n) {
      std::uint32_t page = n / words_per_page;
      put_u32(record.data(), keydat::page_number, page);
      // A word never repeats on its page (key 2 is unique): each slot of a
      // page draws from its own part of the vocabulary.
      std::uint32_t slot = n % words_per_page;
      std::uint32_t word = static_cast<std::uint32_t>(random() % (vocabulary / words_per_page)) * words_per_page + slot;
      put_text(record.data(), keydat::keyword, keydat::keyword_width, word_of(word));
      put_u32(record.data(), keydat::site_number, page % 20);
      insert_record(record.data());
      if (n % words_per_page == words_per_page - 1) {
        keyed_file* files[] = {file};
        keyed_commit_point(files);
      }
    }
    close_keyed_file(file);
  }
  state.SetItemsProcessed(state.iterations() * total_records);
}
BENCHMARK(BM_InsertPages)->Iterations(1)->Unit(benchmark::kSecond);

void open_filled() {
  if (filled != nullptr) return;
  keyed_open_mode(-2);
  filled = open_keyed_file(bench_path().c_str(), keydat::size);
}

// Keys of records that exist, in random order.
std::vector<std::vector<std::uint8_t>> existing_keys(std::size_t count) {
  std::vector<std::vector<std::uint8_t>> keys;
  std::mt19937 random(11);
  KeyDat record{};
  while (keys.size() < count) {
    std::vector<std::uint8_t> page(4);
    put_u32(page.data(), 0, random() % (total_records / words_per_page));
    if (!qeqbtv(page.data(), keydat::key_page)) continue;
    read_at_position(record.data(), record_position(), keydat::key_page);
    keys.emplace_back(record.begin() + keydat::keyword, record.begin() + keydat::site_number);
  }
  return keys;
}

void BM_EqualQuery(benchmark::State& state) {
  open_filled();
  select_keyed_file(filled);
  std::vector<std::vector<std::uint8_t>> keys = existing_keys(4096);
  std::size_t i = 0;
  for (auto _ : state) {
    bool found = qeqbtv(keys[i++ % keys.size()].data(), keydat::key_word);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
  reselect_keyed_file();
}
BENCHMARK(BM_EqualQuery);

void BM_StepAndRead(benchmark::State& state) {
  open_filled();
  select_keyed_file(filled);
  query_key(nullptr, keydat::key_word, key_query::first);
  KeyDat record{};
  for (auto _ : state) {
    if (!query_step()) query_key(nullptr, keydat::key_word, key_query::first);
    read_at_position(record.data(), record_position(), keydat::key_word);
    benchmark::DoNotOptimize(record);
  }
  state.SetItemsProcessed(state.iterations());
  reselect_keyed_file();
}
BENCHMARK(BM_StepAndRead);

// Steps along a key: key 1 runs through ~20 equal words at a time, key 2 is
// unique, so there every step moves to a greater value.
void BM_Step(benchmark::State& state) {
  open_filled();
  select_keyed_file(filled);
  int key_number = static_cast<int>(state.range(0));
  query_key(nullptr, key_number, key_query::first);
  for (auto _ : state) {
    if (!query_step()) query_key(nullptr, key_number, key_query::first);
  }
  state.SetItemsProcessed(state.iterations());
  reselect_keyed_file();
}
BENCHMARK(BM_Step)->Arg(keydat::key_word)->Arg(keydat::key_page_word);

// A word on every page of a large site: one run of equal keys along key 1
// (and along key 3 within its site). A step must cost the same at the start
// and deep inside such a run, where a search of a common word spends its time.
constexpr std::uint32_t equal_run = 200000;
keyed_file* equal_words = nullptr;

void open_equal_words() {
  if (equal_words != nullptr) return;
  std::string path = std::filesystem::path(bench_path()).parent_path() / "QS_EQUAL.DAT";
  keyed_open_mode(-1);
  create_index_file(path.c_str(), keyword_file_spec());
  keyed_file* file = open_keyed_file(path.c_str(), keydat::size);
  KeyDat record{};
  put_text(record.data(), keydat::keyword, keydat::keyword_width, "common");
  for (std::uint32_t page = 0; page < equal_run; ++page) {
    put_u32(record.data(), keydat::page_number, page);
    put_u32(record.data(), keydat::site_number, 1);
    insert_record(record.data());
  }
  close_keyed_file(file);
  keyed_open_mode(-2);
  equal_words = open_keyed_file(path.c_str(), keydat::size);
}

void BM_StepEqualKeys(benchmark::State& state) {
  open_equal_words();
  select_keyed_file(equal_words);
  int key_number = static_cast<int>(state.range(0));
  query_key(nullptr, key_number, key_query::first);
  for (auto _ : state) {
    if (!query_step()) query_key(nullptr, key_number, key_query::first);
  }
  state.SetItemsProcessed(state.iterations());
  reselect_keyed_file();
}
BENCHMARK(BM_StepEqualKeys)->Arg(keydat::key_word)->Arg(keydat::key_word_site)->Iterations(equal_run);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (filled != nullptr) close_keyed_file(filled);
  if (equal_words != nullptr) close_keyed_file(equal_words);
  std::filesystem::remove_all(std::filesystem::path(bench_path()).parent_path());
  benchmark::Shutdown();
  return 0;
}
