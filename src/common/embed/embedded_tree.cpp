/*
 * Looks up files in tables compiled into the program and puts their content together from shared
 * chunks. Every lookup by path ends in Internal::find; file_chunks turns the entry into views,
 * read joins those into a string, and hash digests what read returns. An unknown path gives
 * nullopt or a null pointer, which keeps it apart from an empty file.
 */
#include "common/embed/embedded_tree.hpp"

#include <algorithm>

#include "common/platform/digest.hpp"

namespace embedded_tree {

const File* Embedded_tree::Internal::find(std::string_view path) const {
  if (path.starts_with("/")) path.remove_prefix(1);
  const File* begin = data_.files;
  const File* end = data_.files + data_.file_count;
  // The binary search relies on the bytewise order of the table. It yields the first path not less
  // than the one sought, so equality is still checked afterwards.
  const File* at = std::lower_bound(begin, end, path,
                                    [](const File& f, std::string_view p) { return f.path < p; });
  if (at == end || at->path != path) return nullptr;
  return at;
}

std::optional<std::vector<std::string_view>> Embedded_tree::Internal::file_chunks(
    std::string_view path) const {
  const File* file = find(path);
  if (!file) return std::nullopt;
  std::vector<std::string_view> chunks;
  chunks.reserve(file->chunk_count);
  for (std::size_t i = 0; i < file->chunk_count; ++i) {
    // The ids index the table shared by the whole tree, so a repeated block yields the same view
    // again without a copy.
    const Chunk& chunk = data_.chunks[file->chunk_ids[i]];
    chunks.emplace_back(reinterpret_cast<const char*>(chunk.data), chunk.size);
  }
  return chunks;
}

std::vector<std::string> Embedded_tree::file_list() const {
  std::vector<std::string> paths;
  paths.reserve(data_.file_count);
  for (std::size_t i = 0; i < data_.file_count; ++i) paths.emplace_back(data_.files[i].path);
  return paths;
}

std::optional<std::string> Embedded_tree::read(std::string_view path) const {
  auto chunks = internal_.file_chunks(path);
  if (!chunks) return std::nullopt;
  std::string content;
  for (auto chunk : *chunks) content.append(chunk);
  return content;
}

// Computed from the stored bytes: the generator cannot digest a stored form
// that differs from the source file (CMake strings hold no NUL byte).
std::optional<std::string> Embedded_tree::hash(std::string_view path) const {
  auto content = read(path);
  if (!content) return std::nullopt;
  return platform::digest::md5_hex(*content);
}

std::optional<std::size_t> Embedded_tree::size(std::string_view path) const {
  const File* file = internal_.find(path);
  if (!file) return std::nullopt;
  // Taken from the table, without touching the chunks.
  return file->size;
}

}  // namespace embedded_tree
