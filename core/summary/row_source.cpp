// The rows of a finished summary, those of the long centres of one parity made ahead on a thread of
// their own where there are many.
#include "row_source.h"

#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace pidromes::detail {

// The rows of lengths first_length, first_length + 2, ... of one long_rows, made on a thread of
// their own a batch at a time, a batch or two ahead of those taken. Not copyable or movable: its
// thread uses it.
class rows_ahead {
 public:
  // Starts the thread. Requires `rows` rewound, and touched by nothing else while this lives.
  // Throws std::bad_alloc, std::system_error.
  rows_ahead(long_rows& rows, uint64_t first_length) : rows_(rows), length_(first_length) {
    for (std::vector<length_record>* some : {&making_, &ready_, &taking_}) some->reserve(batch);
    thread_ = std::thread([this] { make(); });
  }
  ~rows_ahead() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  rows_ahead(const rows_ahead&) = delete;
  rows_ahead& operator=(const rows_ahead&) = delete;

  // The next row, waited for when it is not made yet. Allocates nothing.
  length_record next() noexcept {
    if (taken_ == taking_.size()) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return ready_full_; });
      std::swap(taking_, ready_);
      ready_full_ = false;
      taken_ = 0;
      lock.unlock();
      changed_.notify_all();
    }
    return taking_[taken_++];
  }

 private:
  // Enough rows to a batch that handing them over costs nothing beside making them.
  static constexpr std::size_t batch = 1024;

  void make() noexcept {
    for (;;) {
      // Within the room reserved: nothing is allocated.
      making_.clear();
      for (std::size_t i = 0; i < batch; ++i, length_ += 2) making_.push_back(rows_.next(length_));
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !ready_full_ || stopping_; });
      if (stopping_) return;
      std::swap(making_, ready_);
      ready_full_ = true;
      lock.unlock();
      changed_.notify_all();
    }
  }

  long_rows& rows_;
  uint64_t length_;                    // the next the thread makes
  std::vector<length_record> making_;  // the thread's
  std::vector<length_record> ready_;   // made, not yet taken: under mutex_
  std::vector<length_record> taking_;  // next()'s, taken up to taken_
  std::size_t taken_ = 0;
  bool ready_full_ = false, stopping_ = false;  // under mutex_
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

namespace {

// Below this many long centres of either parity, the rows of both are made in less time than a
// thread takes to start.
constexpr uint64_t centres_worth_a_thread = uint64_t{1} << 16;

}  // namespace

row_source::row_source(length_tallies lengths, std::array<long_centre_list, 2> long_centres, uint64_t digits,
                       unsigned base, unsigned threads)
    : lengths_(std::move(lengths)),
      long_rows_{long_rows(std::move(long_centres[0])), long_rows(std::move(long_centres[1]))},
      digits_(digits),
      base_(base),
      threads_(threads) {
  for (length_tally& tally : lengths_) tally.gaps.compact();
  start_ahead();
}

row_source::~row_source() = default;

void row_source::start_ahead() {
  if (threads_ < 2 || long_rows_[0].centres() < centres_worth_a_thread ||
      long_rows_[1].centres() < centres_worth_a_thread)
    return;
  try {
    ahead_ = std::make_unique<rows_ahead>(long_rows_[0], long_length + 1);
  } catch (const std::system_error&) {  // no thread to be had: next() makes every row
    ahead_.reset();
  }
}

void row_source::rewind() noexcept {
  ahead_.reset();
  for (long_rows& rows : long_rows_) rows.rewind();
  length_ = 2;
  try {
    start_ahead();
  } catch (const std::bad_alloc&) {  // next() makes every row
    ahead_.reset();
  }
}

length_record row_source::next() noexcept {
  const uint64_t length = length_++;
  length_record record;
  if (length < long_length) {
    const length_tally& tally = lengths_[length];
    record.length = length;
    record.count = tally.count;
    if (tally.count > 0) record.first_position = first_position(tally.first_key, length);
    if (tally.count > 1) record.median_gap = tally.gaps.select(median_index(tally.count - 1));
  } else {
    record = ahead_ && (length - 1) % 2 == 0 ? ahead_->next() : long_rows_[(length - 1) % 2].next(length);
  }
  const chance_figures chance = palindromes_by_chance(digits_, length, base_);
  record.expected_count = chance.expected_count;
  record.expected_sd = chance.expected_sd;
  if (chance.expected_sd && *chance.expected_sd > 0)
    record.z_score = (static_cast<double>(record.count) - *chance.expected_count) / *chance.expected_sd;
  return record;
}

}  // namespace pidromes::detail
