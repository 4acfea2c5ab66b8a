#include "sequence_decoder.h"

#include <algorithm>

#include "pidromes/failure.h"

namespace {

// A decoder taking the sequence up at byte `from`: its messages count a
// byte's offset in its file; raw mode needs the offset in the sequence to
// know the first two bytes are behind (it refuses nothing to name).
pidromes::digit_decoder decoder_at(const byte_sequence& bytes, uint64_t from, unsigned base, bool raw) {
  if (from == 0) return {base, raw};
  const std::size_t file = bytes.file_of(from);
  return {base, raw, raw ? from : from - bytes.file_start(std::min(file, bytes.files() - 1))};
}

}  // namespace

sequence_decoder::sequence_decoder(const byte_sequence& bytes, uint64_t from, unsigned base, bool raw)
    : bytes_(&bytes),
      decoder_(decoder_at(bytes, from, base, raw)),
      first_file_(std::min(bytes.file_of(from), bytes.files() - 1)),
      file_(first_file_),
      offset_(from - bytes.file_start(first_file_)),
      byte_(from),
      chunk_(chunk_bytes) {}

std::size_t sequence_decoder::decode(std::span<uint8_t> out, std::size_t wanted, uint64_t until) {
  // Files read to their end give way to the next, which the decoder is told of.
  while (offset_ == bytes_->file_size(file_) && file_ + 1 < bytes_->files()) {
    ++file_;
    offset_ = 0;
    decoder_.next_file();
  }
  const bool at_end = offset_ == bytes_->file_size(file_);
  if (at_end && ended_) return 0;
  if (!at_end && byte_ >= until) return 0;
  std::span<uint8_t> chunk;
  if (!at_end) {
    chunk = {chunk_.data(), static_cast<std::size_t>(std::min(
                                {uint64_t{chunk_bytes}, until - byte_, bytes_->file_size(file_) - offset_}))};
    bytes_->read(file_, offset_, chunk);  // names its file itself
    offset_ += chunk.size();
    byte_ += chunk.size();
  }
  try {
    if (!at_end) return decoder_.decode(chunk, out, wanted);
    ended_ = true;
    return decoder_.finish(out, wanted);
  } catch (const pidromes::input_error& error) {
    // The decoder counts the files it was told of, from the one it started in.
    throw pidromes::input_error(error.what(), first_file_ + error.file_index());
  }
}
