// A pipe that a thread of the test writes while the code under test reads it, as a decompressor
// or another program would feed a scan.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

// Writes what `next()` returns into a pipe, piece after piece until it returns an empty one, from a
// thread, while `scan(fd)` reads the pipe's other end; the pipe is closed and the writer joined
// before what the scan returned or threw is handed on.
template <typename Next, typename Scan>
auto through_pipe(const Next& next, const Scan& scan) {
  int ends[2];
  EXPECT_EQ(::pipe(ends), 0);
  std::thread writer([&] {
    // A reader that stops early must not end the test process with SIGPIPE.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    for (std::string piece = next(); !piece.empty(); piece = next()) {
      for (std::size_t at = 0; at < piece.size();) {
        const ssize_t n = ::write(ends[1], piece.data() + at, piece.size() - at);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
    }
    ::close(ends[1]);
  });
  struct closer {
    int fd;
    std::thread& writer;
    ~closer() {
      ::close(fd);  // the writer ends on a broken pipe, if it had not ended
      writer.join();
    }
  } const closing{ends[0], writer};
  return scan(ends[0]);
}
