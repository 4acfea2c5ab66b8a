// Putting .ycd files in order as one set, and the fixed map between the bytes of its words and its
// digits.
#include "ycd_set.h"

#include <algorithm>
#include <numeric>
#include <string>

#include "pidromes/failure.h"

namespace pidromes::detail {

namespace {

std::string block_name(const ycd_header& header) { return "BlockID " + std::to_string(header.block_id); }

}  // namespace

void refuse_truncated(const ycd_header& header, uint64_t words, std::size_t file) {
  throw scan_error(error_kind::bad_input,
                   "it holds " + std::to_string(words) + " whole words after its header, where its " +
                       std::to_string(header.digits) + " digits need " + std::to_string(header.words()) +
                       " (the file is truncated)",
                   file);
}

namespace {

[[noreturn]] void refuse(std::size_t file, const std::string& what) {
  throw scan_error(error_kind::bad_input, what, file);
}

// Refuses files that can't belong to one set: another Base, Blocksize, FirstDigits or TotalDigits
// than the first's (in BlockID order, `order`). Files of two sets given together are better told as
// such than as BlockIDs repeated, so this comes first.
void check_one_set(std::span<const ycd_file> files, std::span<const std::size_t> order) {
  const ycd_header& first = files[order.front()].header;
  const ycd_header* knows_total = nullptr;
  for (const std::size_t i : order) {
    const ycd_header& header = files[i].header;
    // Refuses file i when its entry `name` holds `value` where `other` says another.
    const auto same = [&](const char* name, uint64_t value, const ycd_header& other, uint64_t other_value) {
      if (value == other_value) return;
      refuse(i, "its " + std::string(name) + " is " + std::to_string(value) + " where " + block_name(other) +
                    "'s is " + std::to_string(other_value) + ": not one .ycd set");
    };
    same("Base", header.base, first, first.base);
    same("Blocksize", header.block_size, first, first.block_size);
    if (header.first_digits != first.first_digits) {
      refuse(i, "its FirstDigits differ from " + block_name(first) + "'s: not one .ycd set");
    }
    if (header.total_digits != 0) {
      if (knows_total != nullptr)
        same("TotalDigits", header.total_digits, *knows_total, knows_total->total_digits);
      knows_total = &header;
    }
  }
}

// Refuses BlockIDs that don't run from 0 with none missing or repeated, and a file but the last
// that holds fewer digits than its Blocksize.
void check_block_ids(std::span<const ycd_file> files, std::span<const std::size_t> order) {
  const ycd_header& first = files[order.front()].header;
  if (first.block_id != 0) {
    refuse(order.front(), "the .ycd set given starts at BlockID " + std::to_string(first.block_id) +
                              ": the file with BlockID 0 is missing");
  }
  for (std::size_t k = 1; k < order.size(); ++k) {
    const ycd_header& before = files[order[k - 1]].header;
    const ycd_header& header = files[order[k]].header;
    if (header.block_id == before.block_id) {
      refuse(order[k], "BlockID " + std::to_string(header.block_id) + " is given twice");
    }
    if (header.block_id != before.block_id + 1) {
      refuse(order[k], "BlockID " + std::to_string(before.block_id + 1) +
                           " is missing: the file given after BlockID " + std::to_string(before.block_id) +
                           " is BlockID " + std::to_string(header.block_id));
    }
    if (before.digits != before.block_size) {
      refuse(order[k - 1], "it holds " + std::to_string(before.digits) +
                               " digits, fewer than its Blocksize " + std::to_string(before.block_size) +
                               ", so it ends the set, yet BlockID " + std::to_string(header.block_id) +
                               " is given too");
    }
  }
}

}  // namespace

ycd_set::ycd_set(std::span<const ycd_file> files) {
  std::vector<std::size_t> order(files.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Stable, so that a repeated BlockID is blamed on the file named later.
  std::ranges::stable_sort(order, {}, [&](std::size_t i) { return files[i].header.block_id; });
  check_one_set(files, order);
  check_block_ids(files, order);
  extents_.reserve(order.size());
  for (const std::size_t i : order) {
    const ycd_header& header = files[i].header;
    if (files[i].size < header.words_end()) {
      refuse_truncated(header,
                       files[i].size > header.words_start ? (files[i].size - header.words_start) / 8 : 0, i);
    }
    extents_.push_back(
        {i, header.words_start, header.words_end(), header.first_digit, header.digits, bytes_});
    bytes_ += header.words_end() - header.words_start;
    digits_ += header.digits;
  }
  const ycd_header& first = files[order.front()].header;
  base_ = first.base;
  leading_digits_ = first.leading_digits;
}

std::size_t ycd_set::extent_of(uint64_t byte) const {
  const auto after = std::ranges::upper_bound(extents_, byte, {}, &ycd_extent::sequence_start);
  return static_cast<std::size_t>(after - extents_.begin()) - 1;
}

uint64_t ycd_set::digit_at(uint64_t byte) const {
  const uint64_t boundary = word_boundary(byte);
  if (boundary >= bytes_) return digits_;
  const ycd_extent& extent = extents_[extent_of(boundary)];
  // Inside its extent, so before its last word: every word before it is full.
  return extent.first_digit + (boundary - extent.sequence_start) / 8 * digits_per_word();
}

uint64_t ycd_set::bytes_for(uint64_t digit) const {
  if (digit == 0) return 0;
  const uint64_t last = digit - 1;
  const ycd_extent& extent = *(std::ranges::upper_bound(extents_, last, {}, &ycd_extent::first_digit) - 1);
  return extent.sequence_start + ((last - extent.first_digit) / digits_per_word() + 1) * 8;
}

void ycd_set::check_leading_digits(std::span<const uint8_t> symbols, uint64_t first_digit) const {
  if (first_digit >= leading_digits_.size()) return;
  const auto expected = std::span(leading_digits_).subspan(static_cast<std::size_t>(first_digit));
  const auto differ = std::ranges::mismatch(symbols, expected);
  if (differ.in1 == symbols.end() || differ.in2 == expected.end()) return;
  const auto at = first_digit + static_cast<uint64_t>(differ.in1 - symbols.begin());
  throw scan_error(
      error_kind::bad_input,
      "its words disagree with its FirstDigits at digit " + std::to_string(at + 1) + " after the point",
      extents_.front().file);
}

}  // namespace pidromes::detail
