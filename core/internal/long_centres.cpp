/*
 * Stores ascending keys as 32-bit offsets from the first key of their chunk. A new chunk starts
 * when the last one is full or a key lies too far past its first key.
 */
#include "long_centres.h"

#include <iterator>
#include <limits>
#include <new>

namespace pidromes::detail {

void long_centre_list::push_back(uint64_t key, uint64_t longest) {
  constexpr uint64_t most = std::numeric_limits<uint32_t>::max();
  if (longest > most) throw std::bad_alloc();
  if (chunks_.empty() || chunks_.back().entries.size() == chunk_size ||
      key - chunks_.back().first_key > most) {
    chunks_.push_back({key, {}});
  }
  chunk& last = chunks_.back();
  last.entries.push_back({static_cast<uint32_t>(key - last.first_key), static_cast<uint32_t>(longest)});
}

void long_centre_list::append(long_centre_list&& later) {
  if (chunks_.empty()) {
    chunks_ = std::move(later.chunks_);
  } else {
    chunks_.insert(chunks_.end(), std::make_move_iterator(later.chunks_.begin()),
                   std::make_move_iterator(later.chunks_.end()));
  }
  // Cleared so that `later` is surely empty, since a moved-from vector's contents are unspecified.
  later.chunks_.clear();
}

}  // namespace pidromes::detail
