#include "partial_merge.h"

#include <cstdint>
#include <span>
#include <vector>

// The last byte of every message says what the bytes before it are.
constexpr uint8_t nothing = 0, summary = 1, failed = 2;

std::optional<pidromes::partial_table> merge_summaries(const mpi_communicator& ranks,
                                                       std::optional<pidromes::partial_table> mine,
                                                       std::exception_ptr& failure) {
  bool subtree_failed = failure != nullptr;  // here or below: nothing more is joined
  for (int step = 1; step < ranks.size(); step *= 2) {
    if ((ranks.rank() & step) != 0) {
      static constexpr uint8_t failed_message[] = {failed};
      std::vector<uint8_t> message;
      if (!subtree_failed) {
        try {
          if (mine) message = mine->to_bytes();
          message.push_back(mine ? summary : nothing);
        } catch (const std::bad_alloc&) {
          if (!failure) failure = std::current_exception();
          subtree_failed = true;
        }
      }
      ranks.send(ranks.rank() - step, subtree_failed ? std::span<const uint8_t>(failed_message)
                                                     : std::span<const uint8_t>(message));
      return std::nullopt;
    }
    if (ranks.rank() + step >= ranks.size()) continue;
    try {
      std::vector<uint8_t> message = ranks.receive(ranks.rank() + step);
      const uint8_t last = message.empty() ? failed : message.back();
      if (last == failed) subtree_failed = true;
      if (subtree_failed || last != summary) continue;
      message.pop_back();
      pidromes::partial_table later = pidromes::partial_table::from_bytes(message);
      // The last rank's summary of no digit, after a rank that met the
      // stream's end while it read past its range, adds nothing.
      if (mine && mine->stream_ended() && later.first_position() == later.end_position()) continue;
      if (mine) {
        mine->append(std::move(later));
      } else {
        mine = std::move(later);
      }
    } catch (...) {
      if (!failure) failure = std::current_exception();  // the rank's own comes first
      subtree_failed = true;
    }
  }
  if (subtree_failed) return std::nullopt;
  return mine;
}
