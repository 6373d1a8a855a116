// Files named on the command line of quire and quire-build (key scripts, screen files,
// sources, files to dump, run-times, outputs): read and opened so that no kind of file makes
// the program wait for ever or fill its memory, and no device or FIFO is replaced by a file.
#pragma once

#include <cstddef>
#include <string>

namespace quire {

// How long a FIFO, pipe or device named on the command line may keep the program waiting
// for its writer or reader, or for the next bytes.
constexpr int kCallersFileWaitMs = 5000;

// "a directory", "a FIFO (named pipe)", "a device", "a socket" for a path that exists (links
// followed) and is no regular file; "" for a regular file, a missing one or one that cannot
// be examined.
std::string callers_file_kind(const std::string& path);

// Reads the whole file into *bytes. A regular file larger than max_bytes is refused before
// it is read; a pipe, FIFO or device is read until its end, at most max_bytes, and gives up
// when nothing comes for kCallersFileWaitMs (a FIFO nobody writes to). A directory is
// refused. False with *reason ("it is a directory", "No such file or directory", "it is
// larger than 8 MiB", "nothing was written to it for 5 seconds").
bool read_callers_file(const std::string& path, std::size_t max_bytes, std::string* bytes, std::string* reason);

// Opens standard input, output and error on /dev/null where they are closed, so that no file
// the program opens later takes their number (and the messages for standard error, or a
// child's output, go into it). Bit n set: descriptor n was closed.
int open_closed_standard_descriptors();

// Writes text to standard output and flushes it; false with *reason when that failed (output
// closed, a full disk). `closed` is open_closed_standard_descriptors()'s result.
bool write_standard_output(const std::string& text, int closed, std::string* reason);

// "8 MiB", "1 GiB": a size limit as the reasons above give it.
std::string size_text(std::size_t bytes);

}  // namespace quire
