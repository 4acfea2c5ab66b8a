/*
 * Ties a scan to a checkpoint file. The constructor records what identifies the run: the program
 * and version, rank, base, raw, limit and each input's identity. It then reads any saved
 * checkpoint and takes its state only when that checkpoint came from the same scan. attach() gives
 * the scan options a callback that writes each new state with that identity, and
 * remove_checkpoint() deletes the file once its run has finished. Failures become stated_failure,
 * with status 2 when an input isn't a regular file or is the checkpoint itself, and 1 otherwise.
 */
#include "scan_checkpoint.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "pidromes/failure.h"
#include "scan_input.h"
#include "test_seam.h"

run_checkpoint::run_checkpoint(const scan_request& request, std::span<const int> fds, std::string path,
                               const std::optional<pidromes::checkpoint_rank>& rank)
    : path_(std::move(path)), every_(request.checkpoint_every) {
  identity_.program = std::string(request.program) + " " + PIDROMES_VERSION;
  identity_.rank = rank;
  identity_.base = request.engine.base;
  identity_.raw = request.engine.raw;
  identity_.limit = request.engine.limit;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    const std::string name = input_name(request.files[i]);
    struct stat info {};
    // Resuming reads the inputs again later, which a pipe or terminal can't offer.
    if (::fstat(fds[i], &info) != 0 || !S_ISREG(info.st_mode)) {
      throw stated_failure(name + ": --checkpoint needs regular files, which can be read again", 2);
    }
    // Compares device and inode, so a checkpoint path that reaches an input through another name
    // or a link is still caught.
    const auto names_input = [&info](const std::string& file) {
      struct stat named {};
      return ::stat(file.c_str(), &named) == 0 && named.st_dev == info.st_dev && named.st_ino == info.st_ino;
    };
    if (names_input(path_)) {
      throw stated_failure(path_ + ": the checkpoint would overwrite the input " + name, 2);
    }
    try {
      identity_.inputs.push_back(pidromes::identify_input(fds[i], name));
    } catch (const pidromes::scan_error& error) {
      throw stated_failure(name + ": " + error.what(), 1);
    }
  }

  pidromes::checkpoint saved;
  try {
    const std::optional<std::vector<uint8_t>> bytes = pidromes::read_checkpoint_file(path_);
    // No checkpoint file yet: resume_ stays empty and the scan starts afresh.
    if (!bytes) return;
    saved = pidromes::checkpoint_from_bytes(*bytes);
  } catch (const std::system_error& error) {
    throw stated_failure(path_ + ": " + error.what(), 1);
  } catch (const pidromes::scan_error& error) {
    throw stated_failure(path_ + ": not a checkpoint to resume from: " + error.what(), 1);
  }
  // An empty difference means the saved checkpoint matches the identity recorded above; anything
  // else names what differs.
  const std::string difference = pidromes::checkpoint_difference(saved, identity_);
  if (!difference.empty()) {
    throw stated_failure(
        path_ + ": the checkpoint of another scan: " + difference + " (remove it to start afresh)", 1);
  }
  resume_ = std::move(saved.state);
  resumed_rank_ = saved.rank;
}

void run_checkpoint::attach(pidromes::scan_options& options, int rank, uint64_t before,
                            std::function<void(const pidromes::scan_state&)> saved) {
  options.checkpoint_every = std::chrono::seconds(every_);
  // before counts the states saved through this callback; it is incremented after each save and
  // passed with rank to stop_if_asked, and mutable lets the lambda keep that count.
  options.checkpoint = [this, rank, before,
                        saved = std::move(saved)](const pidromes::scan_state& state) mutable {
    save(state);
    if (saved) saved(state);
    stop_if_asked(rank, ++before);
  };
}

void run_checkpoint::save(const pidromes::scan_state& state) {
  // The state is placed in identity_ only for serialising and cleared right after, so identity_
  // holds no scan state between saves.
  identity_.state = state;
  const std::vector<uint8_t> bytes = pidromes::checkpoint_to_bytes(identity_);
  identity_.state = {};
  try {
    pidromes::write_file_atomically(path_, bytes);
  } catch (const std::system_error& error) {
    throw stated_failure(path_ + ": can't save the checkpoint: " + error.what(), 1);
  }
}

void remove_checkpoint(const char* program, const std::string& path, const char* of) {
  // A file that is already gone is not reported; any other failure is printed and never thrown.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    std::fprintf(stderr, "%s: %s: can't remove the checkpoint of the finished %s: %s\n", program,
                 path.c_str(), of, std::strerror(errno));
  }
}
