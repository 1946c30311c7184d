// For the tests of the embedded trees: the source file of each path of a
// tree, found as the embedding finds it (cmake/embed_tree_gen.cmake): every
// file below the tree's source folder keeps its path there, except in the
// folders that the tree's layout file places elsewhere in the tree.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/base/path.hpp"
#include "common/platform/files.hpp"
#include "test_support.hpp"

namespace tree_sources {

// Every file below `dir`, "/"-separated and relative to it, sorted.
inline std::vector<std::string> files_below(const std::string& dir,
                                            const std::string& prefix = "") {
  std::vector<std::string> out;
  auto names = platform::files::list_dir(dir);
  EXPECT_TRUE(names) << dir;
  if (!names) return out;
  for (const auto& name : *names) {
    auto full = base::path::join(dir, name);
    if (*platform::files::is_directory(full)) {
      for (auto& f : files_below(full, prefix + name + "/")) out.push_back(std::move(f));
    } else {
      out.push_back(prefix + name);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The "FOLDER PLACE" lines of a layout file, blank lines and comments aside.
inline std::map<std::string, std::string> read_layout(const std::string& file) {
  std::map<std::string, std::string> places;
  std::istringstream lines(test_support::read_file(file));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string folder, place;
    if (!(words >> folder) || folder.starts_with("#")) continue;
    EXPECT_TRUE(words >> place) << file << ": " << line;
    places[folder] = place;
  }
  return places;
}

// Path in the tree -> source file (native form), for the tree whose sources
// are below `dir`, laid out by `layout_file` when one is named.
inline std::map<std::string, std::string> tree_sources(const std::string& dir,
                                                       const std::string& layout_file = "") {
  const auto places =
      layout_file.empty() ? std::map<std::string, std::string>{} : read_layout(layout_file);
  std::map<std::string, std::string> sources;
  for (const std::string& file : files_below(dir)) {
    std::string in_tree = file;
    const auto slash = file.find('/');
    if (slash != std::string::npos) {
      const auto place = places.find(file.substr(0, slash));
      if (place != places.end()) in_tree = place->second + file.substr(slash);
    }
    const bool added =
        sources.emplace(in_tree, base::path::join(dir, base::path::to_native_separators(file)))
            .second;
    EXPECT_TRUE(added) << in_tree << " comes from two source files";
  }
  return sources;
}

}  // namespace tree_sources
