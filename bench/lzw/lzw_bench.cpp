// Compresses and decompresses 10 MB of worksheet-like data with the LZW stream and, on the
// same data, with the classic `compress` of the ncompress package (/usr/bin/compress, or
// $QUIRE_COMPRESS), run as a child process on a temp file with its output to /dev/null.
// The child's time excludes process start: the median time of an empty run of the same
// command is measured first and subtracted. At the end the throughputs are printed as
// ratios (ours / compress; above 1 means we are faster).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "files/lzw.h"

extern char** environ;

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kDataSize = 10u << 20;
constexpr int kRuns = 15;  // iterations of each benchmark, and rounds of the paired comparison

// Deterministic pseudo-random numbers.
struct Rng {
  std::uint64_t x;
  std::uint64_t next() {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return x * 0x2545F4914F6CDD1Dull;
  }
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
};

void put16(Bytes& out, int v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// What the worksheet streams hold: per column, 12-byte cell records (flag word, row, value:
// a double, a 32-bit integer or a text reference) with rows going down and mostly one format
// per column; cell texts as position + length + label text ("'", "^" or '"' prefix, words
// from a small vocabulary, numbers); now and then a formula-like text.
Bytes worksheet_data() {
  static const char* words[] = {"Sales", "Total", "Region", "North", "South", "East", "West", "Q1", "Q2",
                                "Q3", "Q4", "Budget", "Actual", "Variance", "Units", "Price", "Cost",
                                "Margin", "Account", "Invoice", "Customer", "January", "February",
                                "March", "Net", "Tax", "Amount", "Balance", "Forecast", "Product"};
  Rng rng{0x5EED5EEDull};
  Bytes out;
  out.reserve(kDataSize + 4096);
  int column = 1;
  while (out.size() < kDataSize) {
    // One column of records.
    const int rows = 50 + rng.below(400);
    const int kind = rng.below(4);
    const int flags = kind == 0 ? 0x0001 : kind == 1 ? 0x0012 : kind == 2 ? 0x0402 : 0x0081;
    int row = 1 + rng.below(5);
    double base = rng.below(100000) / 100.0;
    for (int r = 0; r < rows && out.size() < kDataSize; ++r) {
      put16(out, flags | (rng.below(16) == 0 ? 0x0100 : 0));
      put16(out, row);
      std::uint8_t value[8] = {};
      if (kind == 0 || kind == 3) {
        double v = kind == 0 ? base + rng.below(5000) / 100.0 : static_cast<double>(row * 10 + rng.below(10));
        std::memcpy(value, &v, 8);
      } else if (kind == 1) {
        std::int32_t v = rng.below(20000) - 1000;
        std::memcpy(value, &v, 4);
      } else {  // text reference: offset and page
        value[4] = static_cast<std::uint8_t>(rng.below(256));
        value[5] = static_cast<std::uint8_t>(rng.below(64));
        value[6] = static_cast<std::uint8_t>(column);
      }
      out.insert(out.end(), value, value + 8);
      row += rng.below(8) == 0 ? 2 + rng.below(5) : 1;
    }
    // Texts of some cells of the column.
    const int texts = rng.below(60);
    for (int t = 0; t < texts && out.size() < kDataSize; ++t) {
      std::string label(1, "'^\""[rng.below(3)]);
      const int n = 1 + rng.below(4);
      for (int w = 0; w < n; ++w) {
        if (w) label += ' ';
        label += words[rng.below(30)];
      }
      if (rng.below(3) == 0) label += " " + std::to_string(1985 + rng.below(10));
      if (rng.below(10) == 0) label = "+" + std::string(1, static_cast<char>('A' + rng.below(26))) +
                                      std::to_string(1 + rng.below(200)) + "*1.15";
      put16(out, t / 3);
      put16(out, 12 * rng.below(1365));
      put16(out, static_cast<int>(label.size()));
      out.insert(out.end(), label.begin(), label.end());
    }
    ++column;
  }
  out.resize(kDataSize);
  return out;
}

struct Files {
  Bytes data;
  Bytes ours;  // our stream of the data
  std::string dir, raw, z16, z12, empty, empty_z;
  double start_cost_compress = 0, start_cost_decompress = 0;  // seconds
  std::size_t z16_size = 0, z12_size = 0;
  bool have_compress = false;
};
Files* g;
double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

std::string compress_program() {
  const char* p = std::getenv("QUIRE_COMPRESS");
  return p && *p ? p : "/usr/bin/compress";
}

// Runs argv with stdout to `out` (a path); returns the elapsed seconds, or < 0 on failure.
double run_timed(const std::vector<std::string>& args, const std::string& out) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  auto t1 = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(t1 - t0).count();
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::size_t file_size(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  long n = std::ftell(f);
  std::fclose(f);
  return n < 0 ? 0 : static_cast<std::size_t>(n);
}

void write_file(const std::string& path, const Bytes& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}

void prepare() {
  g = new Files;
  g->data = worksheet_data();
  g->ours = quire::lzw_compress(g->data);
  char tmpl[] = "/tmp/quire-lzw-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return;
  g->dir = tmpl;
  g->raw = g->dir + "/data.bin";
  g->z16 = g->dir + "/data16.Z";
  g->z12 = g->dir + "/data12.Z";
  g->empty = g->dir + "/empty.bin";
  g->empty_z = g->dir + "/empty.Z";
  write_file(g->raw, g->data);
  write_file(g->empty, {});
  const std::string prog = compress_program();
  // -c always writes to stdout (no in-place renaming); -f so that an empty or incompressible
  // input still produces output.
  g->have_compress = run_timed({prog, "-c", "-f", g->raw}, g->z16) >= 0 &&
                     run_timed({prog, "-c", "-f", "-b12", g->raw}, g->z12) >= 0 &&
                     run_timed({prog, "-c", "-f", g->empty}, g->empty_z) >= 0;
  if (!g->have_compress) return;
  g->z16_size = file_size(g->z16);
  g->z12_size = file_size(g->z12);
  std::vector<double> c, d;
  for (int i = 0; i < 21; ++i) {
    c.push_back(run_timed({prog, "-c", "-f", g->empty}, "/dev/null"));
    d.push_back(run_timed({prog, "-d", "-c", g->empty_z}, "/dev/null"));
  }
  g->start_cost_compress = median_of(c);
  g->start_cost_decompress = median_of(d);
}

void cleanup() {
  if (!g || g->dir.empty()) return;
  for (const auto& p : {g->raw, g->z16, g->z12, g->empty, g->empty_z}) std::remove(p.c_str());
  rmdir(g->dir.c_str());
}

double time_ours_compress() {
  static Bytes out;
  out.clear();
  out.reserve(g->data.size());
  const double t0 = now();
  quire::VectorSink sink(out);
  quire::LzwWriter writer(sink);
  writer.write(g->data.data(), g->data.size());
  writer.finish();
  benchmark::DoNotOptimize(out.data());
  return now() - t0;
}

double time_ours_decompress() {
  static Bytes out(g->data.size());
  const double t0 = now();
  quire::SpanSource source(g->ours);
  quire::LzwReader reader(source);
  const std::size_t n = reader.read(out.data(), out.size());
  const bool ok = n == g->data.size() && reader.finish();
  benchmark::DoNotOptimize(out.data());
  const double t = now() - t0;
  return ok && out == g->data ? t : -1;
}

// The child's time less the start cost of an empty run.
double time_child(const std::vector<std::string>& args, double start_cost) {
  if (!g->have_compress) return -1;
  const double t = run_timed(args, "/dev/null");
  return t < 0 ? -1 : std::max(t - start_cost, 1e-6);
}

struct Measure {
  const char* name;
  double (*run)();
};
const Measure kMeasures[] = {
    {"ours compress", time_ours_compress},
    {"ours decompress", time_ours_decompress},
    {"compress", [] { return time_child({compress_program(), "-c", "-f", g->raw}, g->start_cost_compress); }},
    {"compress -d", [] { return time_child({compress_program(), "-d", "-c", g->z16}, g->start_cost_decompress); }},
    {"compress -b12", [] { return time_child({compress_program(), "-c", "-f", "-b12", g->raw}, g->start_cost_compress); }},
    {"compress -d 12", [] { return time_child({compress_program(), "-d", "-c", g->z12}, g->start_cost_decompress); }},
};

void BM_Lzw(benchmark::State& state, const Measure& m) {
  for (auto _ : state) {
    const double t = m.run();
    if (t < 0) {
      state.SkipWithError("failed (compress missing, or a wrong round trip)");
      return;
    }
    state.SetIterationTime(t);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * g->data.size()));
}

double median_of_valid(std::vector<double> v) {
  std::erase_if(v, [](double x) { return !(x > 0); });
  return v.empty() ? -1 : median_of(std::move(v));
}

// Runs every measurement once per round, so that each ratio compares runs made under the same
// machine load, and prints the median ratio over the rounds.
void print_paired_ratios() {
  std::map<std::string, std::vector<double>> times;
  for (int r = 0; r < kRuns; ++r)
    for (const auto& m : kMeasures) times[m.name].push_back(m.run());
  const double mb = static_cast<double>(kDataSize) / 1e6;
  std::printf("\nthroughput of uncompressed bytes, median of %d paired rounds (compress as a child\n"
              "process on a temp file, output to /dev/null, its empty-run start cost subtracted):\n", kRuns);
  struct Pair {
    const char* what;
    const char* ours;
    const char* theirs;
  } pairs[] = {
      {"compression vs compress (default -b16)", "ours compress", "compress"},
      {"decompression vs compress -d (-b16 file)", "ours decompress", "compress -d"},
      {"compression vs compress -b12", "ours compress", "compress -b12"},
      {"decompression vs compress -d (-b12 file)", "ours decompress", "compress -d 12"},
  };
  for (const auto& p : pairs) {
    const auto& a = times[p.ours];
    const auto& b = times[p.theirs];
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i] > 0 && b[i] > 0) ratios.push_back(b[i] / a[i]);
    if (ratios.empty()) {
      std::printf("%-42s n/a\n", p.what);
      continue;
    }
    std::printf("%-42s ours %6.1f MB/s, compress %6.1f MB/s, ratio %.2fx\n", p.what, mb / median_of_valid(a),
                mb / median_of_valid(b), median_of(ratios));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  prepare();
  std::printf("data %zu bytes; our stream %zu bytes (%.1f%%); compress -b16 %zu, -b12 %zu bytes\n",
              g->data.size(), g->ours.size(), 100.0 * static_cast<double>(g->ours.size()) / static_cast<double>(g->data.size()),
              g->z16_size, g->z12_size);
  std::printf("compress start cost subtracted: %.2f ms (compress), %.2f ms (decompress)\n",
              g->start_cost_compress * 1e3, g->start_cost_decompress * 1e3);
  for (const auto& m : kMeasures)
    benchmark::RegisterBenchmark(m.name, BM_Lzw, m)
        ->Unit(benchmark::kMillisecond)->Iterations(kRuns)->UseManualTime();
  benchmark::RunSpecifiedBenchmarks();
  print_paired_ratios();
  benchmark::Shutdown();
  cleanup();
  return 0;
}
