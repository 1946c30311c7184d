// A read-only tree of files compiled into a program. The content is stored in
// chunks of 4096 bytes, identical chunks once; a path is looked up exactly as
// listed, with or without one leading "/".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace embedded_tree {

inline constexpr std::size_t chunk_size = 4096;

// The stored form, as the build-time generator writes it.
struct Chunk {
  const unsigned char* data;
  std::size_t size;
};
struct File {
  std::string_view path;  // "/"-separated, relative
  const std::uint32_t* chunk_ids;
  std::size_t chunk_count;
  std::size_t size;
};
struct Tree_data {
  const Chunk* chunks;
  std::size_t chunk_count;
  const File* files;  // in ascending bytewise order of path
  std::size_t file_count;
};

class Embedded_tree {
 public:
  // Access to the stored chunks.
  class Internal {
   public:
    explicit constexpr Internal(Tree_data data) : data_(data) {}
    // The file's content as its chunks (views into the shared storage), or
    // none for a path that is not in the tree.
    std::optional<std::vector<std::string_view>> file_chunks(std::string_view path) const;
    const File* find(std::string_view path) const;

   private:
    Tree_data data_;
  };

  explicit constexpr Embedded_tree(Tree_data data) : internal_(data), data_(data) {}

  const Internal& internal() const { return internal_; }
  // The relative paths of all files, "/"-separated, ascending bytewise.
  std::vector<std::string> file_list() const;
  std::optional<std::string> read(std::string_view path) const;
  // The MD5 digest of the content, lower-case hexadecimal.
  std::optional<std::string> hash(std::string_view path) const;
  std::optional<std::size_t> size(std::string_view path) const;

 private:
  Internal internal_;
  Tree_data data_;
};

}  // namespace embedded_tree
