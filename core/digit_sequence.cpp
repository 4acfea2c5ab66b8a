// Loading the digit file into the digit sequence.
#include "core/digit_sequence.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>

#include "core/allocation.h"

namespace {

constexpr std::size_t block_chars = std::size_t{64} * 1024;

std::size_t positions_bytes(int32_t total_length) {
  // An empty sequence still gets one position so that nullptr keeps meaning
  // "couldn't be had".
  return (total_length > 0 ? static_cast<std::size_t>(total_length) : 1U) * sizeof(int32_t);
}

#if defined(__SANITIZE_ADDRESS__)
#define PIDROMES_HEAP_POSITIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PIDROMES_HEAP_POSITIONS 1
#endif
#endif

// Anonymous pages arrive zero-filled, which is exactly the initial state the
// sequence needs. For the 200 MB sequence of the analysis programs, faulting
// 4 KiB pages in one at a time costs more than reading the file, so huge
// pages are asked for where the kernel offers them. Under AddressSanitizer the
// positions come from the heap instead, so that a read past the last one is
// caught: the sanitizer doesn't guard the edges of a mapping.
owned_positions allocate_positions(int32_t total_length) {
  const std::size_t bytes = positions_bytes(total_length);
  if (!core_allocation_allowed()) return owned_positions(nullptr, positions_deleter{bytes});
#if PIDROMES_HEAP_POSITIONS
  return owned_positions(static_cast<int32_t*>(std::calloc(bytes, 1)), positions_deleter{bytes});
#else
  void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return owned_positions(nullptr, positions_deleter{bytes});
#ifdef MADV_HUGEPAGE
  madvise(memory, bytes, MADV_HUGEPAGE);  // only a hint: plain pages work too
#endif
  return owned_positions(static_cast<int32_t*>(memory), positions_deleter{bytes});
#endif
}

}  // namespace

void positions_deleter::operator()(int32_t* positions) const {
#if PIDROMES_HEAP_POSITIONS
  std::free(positions);
#else
  munmap(positions, bytes);
#endif
}

digit_sequence start_loading(std::FILE* file, int32_t total_length) {
  digit_sequence seq;
  seq.total_length = total_length;
  seq.file_digits = allocate_positions(total_length);
  if (seq.file_digits == nullptr) {
    seq.status = core_status::out_of_memory;
    return seq;
  }
  // Read, not seek: a pipe can't seek, and a failed seek would leave the two
  // bytes to be taken for digits.
  for (int skipped = 0; skipped < 2; ++skipped) {
    if (std::getc(file) != EOF) continue;
    if (std::ferror(file) != 0) seq.status = core_status::read_failed;
    break;
  }
  return seq;
}

bool load_block(digit_sequence* seq, std::FILE* file) {
  if (seq->status != core_status::ok || seq->filled >= seq->total_length) return false;
  unsigned char chars[block_chars];
  const std::size_t room = static_cast<std::size_t>(seq->total_length - seq->filled);
  const std::size_t wanted = room < block_chars ? room : block_chars;
  const std::size_t got = std::fread(chars, 1, wanted, file);
  int32_t* out = seq->file_digits.get() + seq->filled;
  for (std::size_t i = 0; i < got; ++i) out[i] = static_cast<int32_t>(chars[i]) - '0';
  seq->filled += static_cast<int32_t>(got);
  if (got < wanted && std::ferror(file) != 0) seq->status = core_status::read_failed;
  return got > 0;
}

digit_sequence load_digits(std::FILE* file, int32_t total_length) {
  digit_sequence seq = start_loading(file, total_length);
  while (load_block(&seq, file)) {
  }
  std::fclose(file);
  return seq;
}

void release_digits(digit_sequence* seq) {
  seq->file_digits.reset();
  seq->filled = 0;
}
