// Fuzzes quire-build with arbitrary application sources (TOML): the source is read and
// checked; one it accepts is built (with a linked interface file when the input's length is
// odd), and then everything built must read back: the resource block (and interface file)
// through the run-time's resource reader without a refusal, the formula values through the
// run-time's recalculation, the initial data file record by record to its end, the help
// file's header and topics, and the block through --dump.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data_writer.h"
#include "dump.h"
#include "files/data_file_format.h"
#include "files/help_file.h"
#include "files/lzw.h"
#include "files/resource_reader.h"
#include "formula_values.h"
#include "fuzz_temp.h"
#include "resource_writer.h"

namespace {

using namespace quire;

std::string g_dir;

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void check_data_file(const std::vector<std::uint8_t>& file, std::uint16_t options) {
  const bool compressed = options & kDataCompress;
  SpanSource source(file);
  DataRecordReader reader(source, compressed, options & kDataEncipher, 0);
  DataRecord record;
  for (int n = 0;; ++n) {
    const DataReadStatus s = reader.next(&record);
    if (s == DataReadStatus::EndFile) return;
    if (s != DataReadStatus::Record || n > 2000000) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_dir = quire::fuzz::fuzz_temp_dir("quire_fuzz_build");
  setenv("QUIRE_DRIVE_C", g_dir.c_str(), 1);
  setenv("PATH", "", 1);
  if (chdir(g_dir.c_str()) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quire::build;
  const std::string source = g_dir + "/APP.toml";
  write_file(source, data, size);
  std::vector<SourceError> errors;
  const AppSource src = read_source(source, &errors);
  if (!errors.empty()) return 0;
  WriteOptions wo;
  if (size % 2) wo.interface_name = "APP.IFC";
  std::string error;
  const auto built = write_resource(src, wo, &error);
  if (!built) {
    if (error.empty()) std::abort();  // a refusal says why
    return 0;
  }
  std::optional<std::span<const std::uint8_t>> linked;
  if (!wo.interface_name.empty()) linked = std::span<const std::uint8_t>(built->interface_file);
  const ResourceRead read = read_resource_memory(built->block, linked);
  if (read.failure) {
    std::fprintf(stderr, "built resource refused: %s\n", describe_failure(*read.failure).c_str());
    std::abort();
  }
  // --dump over the files as they are written.
  write_file(g_dir + "/APP.OVR", built->block.data(), built->block.size());
  if (linked) write_file(g_dir + "/APP.IFC", built->interface_file.data(), built->interface_file.size());
  std::ostringstream out, err;
  if (dump_file(g_dir + "/APP.OVR", out, err) != 0) {
    std::fprintf(stderr, "dump refused the built resource: %s\n", err.str().c_str());
    std::abort();
  }
  if (src.has_help) {
    const HelpReadAt at = help_memory_reader(built->help_file);
    HelpHeader h;
    if (read_help_header(at, static_cast<std::uint32_t>(built->help_file.size()), &h) != HelpRead::Ok) std::abort();
    for (int t = 1; t <= h.topics && t <= 64; ++t) {
      HelpTopic topic;
      const HelpRead r = read_help_topic(at, h, t, &topic);
      if (r != HelpRead::Ok && r != HelpRead::Empty) {
        std::fprintf(stderr, "topic %d of the built help file: status %d\n", t, static_cast<int>(r));
        std::abort();
      }
    }
  }
  const auto values = evaluate_formulas(src, *built, &error);
  if (!values) {
    if (error.empty()) std::abort();
    return 0;
  }
  const std::vector<std::uint8_t> file = write_data_file(src, *values);
  check_data_file(file, static_cast<std::uint16_t>(data_file_options(src)));
  return 0;
}
