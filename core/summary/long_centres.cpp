#include "long_centres.h"

#include <limits>
#include <new>

namespace pidromes::detail {

void long_centre_list::push_back_other(uint64_t key, uint64_t longest) {
  constexpr uint64_t most = std::numeric_limits<uint32_t>::max();
  if (longest > most) throw std::bad_alloc();
  if (!progressions_.empty()) {
    progression& last = progressions_.back();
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
      return;
    }
  }
  progressions_.push_back({key, 1, static_cast<uint32_t>(longest), 0});
  ++centres_;
}

void long_centre_list::append(long_centre_list&& later) {
  if (progressions_.empty()) {
    progressions_.swap(later.progressions_);
  } else {
    progressions_.insert(progressions_.end(), later.progressions_.begin(), later.progressions_.end());
  }
  centres_ += later.centres_;
  later = long_centre_list();
}

}  // namespace pidromes::detail
