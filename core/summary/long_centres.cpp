#include "long_centres.h"

#include <algorithm>
#include <limits>
#include <new>

namespace pidromes::detail {

void long_centre_list::push_back_other(uint64_t key, uint64_t longest) {
  constexpr uint64_t most = std::numeric_limits<uint32_t>::max();
  if (longest > most) throw std::bad_alloc();
  if (!pieces_.empty()) {
    progression& last = pieces_.back().back();
    const uint64_t key_step = key - last.last_key();
    const int64_t longest_step =
        static_cast<int64_t>(longest) - static_cast<int64_t>(last.longest(last.count - 1));
    // Only the slopes of runs and periodic stretches: the length moves by the key's step, so that a
    // progression loses a centre at one end every key_step / 2 lengths of its parity.
    const auto slope = static_cast<uint64_t>(longest_step < 0 ? -longest_step : longest_step);
    if (last.count == 1 && key_step == slope && key_step <= std::numeric_limits<int32_t>::max()) {
      last.longest_step = static_cast<int32_t>(longest_step);
      last.count = 2;
      ++centres_;
      expect_next();
      return;
    }
  }
  start_piece_if_full();
  pieces_.back().push_back({key, 1, static_cast<uint32_t>(longest), 0});
  ++centres_;
  continues_ = false;
}

void long_centre_list::expect_next() {
  const progression& last = pieces_.back().back();
  continues_ = last.count > 1;
  next_key_ = last.last_key() + last.key_step();
  next_longest_ =
      last.longest(last.count - 1) + static_cast<uint64_t>(static_cast<int64_t>(last.longest_step));
}

void long_centre_list::start_piece_if_full() {
  if (!pieces_.empty() && pieces_.back().size() < piece_size) return;
  // The first piece grows as a vector does, so that a short list takes little room.
  std::vector<progression> piece;
  if (!pieces_.empty()) piece.reserve(piece_size);
  pieces_.push_back(std::move(piece));
}

void long_centre_list::append(long_centre_list&& later) {
  if (pieces_.empty()) {
    pieces_.swap(later.pieces_);
  } else {
    for (std::vector<progression>& piece : later.pieces_) {
      for (std::size_t done = 0; done < piece.size();) {
        start_piece_if_full();
        std::vector<progression>& last = pieces_.back();
        const std::size_t taken = std::min(piece.size() - done, piece_size - last.size());
        const auto from = piece.begin() + static_cast<std::ptrdiff_t>(done);
        last.insert(last.end(), from, from + static_cast<std::ptrdiff_t>(taken));
        done += taken;
      }
      piece = std::vector<progression>();  // for the pieces of later blocks to reuse
    }
  }
  centres_ += later.centres_;
  later = long_centre_list();
  if (!pieces_.empty()) expect_next();
}

}  // namespace pidromes::detail
