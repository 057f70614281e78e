#ifndef QUOR_TESTS_TOOL_MARKDOWNBLOCKS_H
#define QUOR_TESTS_TOOL_MARKDOWNBLOCKS_H

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace quor::tool::testing {

/// A fenced code block of a Markdown page: the text after the opening
/// ``` (say "json" or "c++") and the lines between the fences.
struct FencedBlock {
  std::string info;
  std::string body;
};

/// The fenced blocks of `text`, in order.
inline std::vector<FencedBlock> fencedBlocks(const std::string &text) {
  std::vector<FencedBlock> blocks;
  std::istringstream in(text);
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("```", 0) == 0) {
      if (!inside)
        blocks.push_back({line.substr(3), ""});
      inside = !inside;
      continue;
    }
    if (inside)
      blocks.back().body += line + "\n";
  }
  return blocks;
}

/// The root of the source tree.
inline std::filesystem::path sourceRoot() {
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
}

} // namespace quor::tool::testing

#endif
