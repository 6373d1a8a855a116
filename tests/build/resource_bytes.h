// Test side: runs quire-build on a source written into a scratch directory and decodes the
// file it writes straight from the bytes, section by section, so that tests can check the
// produced layout against the format without going through the tool's own dump.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/process.h"

namespace quire::test {

using Bytes = std::vector<std::uint8_t>;

std::uint16_t u16_at(const Bytes& b, std::size_t at);
std::uint32_t u32_at(const Bytes& b, std::size_t at);
Bytes read_bytes(const std::string& path);

// Runs the tool with args in dir.
ProcessResult run_tool(const ScratchDir& dir, const std::vector<std::string>& args);
// Writes app.toml with the text and builds it; the test fails when the tool does.
Bytes build_source(const ScratchDir& dir, const std::string& toml, const std::vector<std::string>& extra = {},
                   const std::string& output = "APP.OVR");

// The minimal [application] table most tests start from.
inline const char* kMinimalApp = "[application]\nname = \"APP\"\n";

struct MenuRec {
  int type, state, position, number, callback, extra, x, y, w, h, name, text, child, next, prev;
};

struct Message {
  bool resident;
  std::string text;
};

struct StreamInfo {
  std::size_t start = 0, end = 0;  // file positions; end = right after the stream
};

struct Decoded {
  std::size_t base = 0;
  std::uint32_t length = 0;  // the trailer's L
  std::uint32_t offsets[7] = {};
  Bytes settings;            // the block after its length word
  std::uint16_t settings_length = 0;
  int n = 0, p = 0, a = 0, b = 0;
  std::vector<MenuRec> menus;
  Bytes pool;
  std::map<int, Message> messages;
  std::vector<std::tuple<int, int, int>> index;  // number, state, offset as stored
  Bytes menu_states;
  std::vector<std::string> title;
  Bytes state;
  std::vector<std::string> strings;
  std::vector<std::pair<std::uint16_t, std::int16_t>> images;  // flag word, row
  struct Text {
    int page, offset;
    std::string text;
  };
  std::vector<Text> texts;
  Bytes chain;
  std::vector<StreamInfo> streams;  // every stream in file order
};

// Decodes a whole resource file (interface part from `iface` when given). Fails the calling
// test (ADD_FAILURE) and returns what it has when something does not fit.
Decoded decode_resource(const Bytes& file, const Bytes* iface = nullptr);

std::string pool_text(const Decoded& d, int offset);

}  // namespace quire::test
