// A new directory for one fuzz run's files, in $TMPDIR (scripts/fuzz.sh points it at a memory
// file system) or else /tmp.
#pragma once
#include <stdlib.h>

#include <cstdlib>
#include <string>

namespace quire::fuzz {

inline std::string fuzz_temp_dir(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "_XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

}  // namespace quire::fuzz
