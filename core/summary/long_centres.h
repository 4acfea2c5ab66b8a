// The centres of one parity whose palindromes reach long_length or more. Where they are many they
// come in even steps: inside a run of one digit or a periodic stretch the keys step evenly and the
// lengths rise or fall evenly with them. So they are kept as progressions, a run of any length in
// 20 bytes, rather than a record per centre.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pidromes::detail {

class long_centre_list {
 public:
  // Centres first_key + t * key_step(), t = 0 .. count - 1, whose longest palindromes have
  // first_longest + t * longest_step symbols, where longest_step is key_step() or -key_step().
  // Packed to 20 bytes: where long centres are many, they are mostly progressions of one.
#pragma pack(push, 4)
  struct progression {
    uint64_t first_key = 0;
    uint32_t count = 0;  // at least 1
    uint32_t first_longest = 0;
    int32_t longest_step = 0;  // 0 while count is 1
    uint64_t key_step() const {
      return static_cast<uint64_t>(longest_step < 0 ? -static_cast<int64_t>(longest_step) : longest_step);
    }
    uint64_t key(uint64_t t) const { return first_key + t * key_step(); }
    uint64_t longest(uint64_t t) const {
      return static_cast<uint64_t>(static_cast<int64_t>(first_longest) +
                                   static_cast<int64_t>(t) * longest_step);
    }
    uint64_t last_key() const { return key(count - 1); }
  };
#pragma pack(pop)

  long_centre_list() = default;
  // A list moved from is empty, what would continue its last progression gone with it.
  long_centre_list(long_centre_list&& other) noexcept { *this = std::move(other); }
  long_centre_list& operator=(long_centre_list&& other) noexcept {
    pieces_ = std::exchange(other.pieces_, {});
    centres_ = std::exchange(other.centres_, 0);
    continues_ = std::exchange(other.continues_, false);
    next_key_ = other.next_key_;
    next_longest_ = other.next_longest_;
    return *this;
  }
  long_centre_list(const long_centre_list&) = delete;
  long_centre_list& operator=(const long_centre_list&) = delete;

  // Appends the centre `key` whose longest palindrome has `longest` digits, extending the last
  // progression when it continues it. Requires keys ascending. Throws std::bad_alloc, also for a
  // longest of 2^32 digits or more. Amortised O(1).
  void push_back(uint64_t key, uint64_t longest) {
    // Inside a run, nearly every centre continues the last progression: what it would add next is
    // kept at hand, so that this is a comparison or two.
    if (continues_ && key == next_key_ && longest == next_longest_ && longest <= UINT32_MAX) {
      progression& last = pieces_.back().back();
      if (last.count < UINT32_MAX) {
        ++last.count;
        ++centres_;
        next_key_ += last.key_step();
        next_longest_ += static_cast<uint64_t>(static_cast<int64_t>(last.longest_step));
        return;
      }
    }
    push_back_other(key, longest);
  }

  // Appends every centre of `later`, whose keys must all follow, leaving it empty. Throws
  // std::bad_alloc. O(progressions of later), O(pieces of later) when this list is empty.
  void append(long_centre_list&& later);

  // Adds `by` to every key, modulo 2^64 (the keys' order is kept by a caller that moves them back
  // into range). O(progressions).
  void shift_keys(uint64_t by) {
    for (std::vector<progression>& piece : pieces_)
      for (progression& p : piece) p.first_key += by;
    next_key_ += by;
  }

  bool empty() const { return pieces_.empty(); }
  uint64_t size() const { return centres_; }  // centres, not progressions

  // The progressions are held in pieces of piece_size, all full but the last: a list grows and
  // takes in another's without moving what it holds, so that joining the lists of a stream's blocks
  // one after the other copies each progression once, into memory that those of later blocks reuse,
  // rather than the list joined so far again and again into memory never touched before.
  static constexpr unsigned piece_shift = 12;
  static constexpr std::size_t piece_size = std::size_t{1} << piece_shift;

  // The progressions in key order, by index; valid while the list is neither moved nor changed.
  class progression_view {
   public:
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const progression& operator[](std::size_t i) const {
      return (*pieces_)[i >> piece_shift][i & (piece_size - 1)];
    }
    const progression& front() const { return (*this)[0]; }
    const progression& back() const { return (*this)[size_ - 1]; }

   private:
    friend class long_centre_list;
    progression_view(const std::vector<std::vector<progression>>& pieces, std::size_t size)
        : pieces_(&pieces), size_(size) {}
    const std::vector<std::vector<progression>>* pieces_;
    std::size_t size_;
  };

  // O(1).
  progression_view progressions() const {
    return {pieces_, pieces_.empty() ? 0 : (pieces_.size() - 1) * piece_size + pieces_.back().size()};
  }

  // Calls visit(p) for every progression p in key order. O(progressions).
  template <class Visit>
  void for_each_progression(Visit visit) const {
    for (const std::vector<progression>& piece : pieces_)
      for (const progression& p : piece) visit(p);
  }

  // Calls visit(key, longest) for every centre in key order. O(size()).
  template <class Visit>
  void for_each(Visit visit) const {
    for_each_progression([&](const progression& p) {
      for (uint64_t t = 0; t < p.count; ++t) visit(p.key(t), p.longest(t));
    });
  }

 private:
  // push_back() where the centre starts a progression or makes a second.
  void push_back_other(uint64_t key, uint64_t longest);
  // Makes room in the last piece for one more progression, starting a piece when it is full.
  void start_piece_if_full();
  // Sets what continues the last progression, when it has a step (two centres or more).
  void expect_next();

  // None empty, all but the last holding piece_size.
  std::vector<std::vector<progression>> pieces_;
  uint64_t centres_ = 0;
  bool continues_ = false;  // whether next_key_ and next_longest_ continue the last progression
  uint64_t next_key_ = 0;
  uint64_t next_longest_ = 0;
};

}  // namespace pidromes::detail
