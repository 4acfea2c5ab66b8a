/*
 * Keeps slow-to-make fixture text in files under a folder: a file that is already there is read
 * back whole, or else the maker's text goes to a per-process side file that is then renamed onto
 * the key's path.
 */
#include "shared_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

uint64_t content_hash(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ULL;
  }
  return hash;
}

std::string shared_fixture(const std::string& folder, const std::string& key,
                           const std::function<std::string()>& make) {
  const std::filesystem::path path = std::filesystem::path(folder) / key;
  // Any file that opens counts as a hit, even an empty one.
  if (std::ifstream in(path, std::ios::binary); in) {
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string text = make();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  // Written aside and renamed into place: a reader sees all of it or nothing.
  const std::filesystem::path partial = path.string() + ".partial-" + std::to_string(::getpid());
  if (std::ofstream out(partial, std::ios::binary);
      out.write(text.data(), static_cast<std::streamsize>(text.size()))) {
    out.close();
    std::filesystem::rename(partial, path, ignored);
  }
  // After a rename the side file is already gone; this clears one left by a failed write or
  // rename, and the text is returned either way.
  std::filesystem::remove(partial, ignored);
  return text;
}
