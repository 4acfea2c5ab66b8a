#include "program_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A pseudo-terminal in raw mode (no line-end translation: bytes arrive as
// written). The other side is open from the start, so that the master never
// reads as closed before the child has it; the parent lets go of it with
// close_other_side() once the child holds it.
struct terminal {
  int master = -1;
  int other_side = -1;
  terminal() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::abort();
    other_side = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios mode{};
    if (other_side < 0 || tcgetattr(other_side, &mode) != 0) std::abort();
    cfmakeraw(&mode);
    tcsetattr(other_side, TCSANOW, &mode);
  }
  ~terminal() {
    close_other_side();
    close(master);
  }
  void close_other_side() {
    if (other_side >= 0) close(other_side);
    other_side = -1;
  }
  terminal(const terminal&) = delete;
  terminal& operator=(const terminal&) = delete;

  // Everything written on the other side until its last holder closed it.
  std::string drain() const {
    std::string text;
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        return text;  // EIO: the other side is closed and drained
      }
    }
  }
};

}  // namespace

program_output run_program(const std::vector<std::string>& argv, const std::string& folder,
                           stdout_target target, std::size_t address_space_limit) {
  child_setup setup;
  setup.target = target;
  setup.address_space_limit = address_space_limit;
  return run_program(argv, folder, setup);
}

program_output run_program(const std::vector<std::string>& argv, const std::string& folder,
                           const child_setup& setup) {
  const stdout_target target = setup.target;
  const std::size_t address_space_limit = setup.address_space_limit;
  std::optional<terminal> err_terminal;
  if (setup.stderr_terminal) err_terminal.emplace();
  const std::string out_path = folder + "/.stdout";
  const std::string err_path = folder + "/.stderr";
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Made before fork(): the child may only call what is safe after it.
  std::vector<char*> environment;
  for (char** setting = environ; *setting != nullptr; ++setting) environment.push_back(*setting);
  for (const std::string& setting : setup.environment)
    environment.push_back(const_cast<char*>(setting.c_str()));
  environment.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int in = open(setup.stdin_path.c_str(), O_RDONLY);
    const int err =
        err_terminal ? err_terminal->other_side : open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || err < 0) _exit(124);
    dup2(in, 0);
    dup2(err, 2);
    if (target == stdout_target::closed) {
      close(1);
    } else {
      const int out = target == stdout_target::dev_full
                          ? open("/dev/full", O_WRONLY)
                          : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
    }
    if (address_space_limit != 0) {
      const rlimit limit{address_space_limit, address_space_limit};
      if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
    }
    if (chdir(folder.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), environment.data());
    _exit(127);
  }
  if (err_terminal) err_terminal->close_other_side();
  program_output result;
  // Read before waiting: a child blocked on a full terminal would never end.
  const std::string terminal_text = err_terminal && child > 0 ? err_terminal->drain() : std::string();
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return result;
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (target == stdout_target::captured) result.out = read_all(out_path);
  result.err = err_terminal ? terminal_text : read_all(err_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return result;
}

std::string make_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "pidromes-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  chmod(pattern.c_str(), 0755);
  return pattern;
}

void remove_folder(const std::string& folder) { std::filesystem::remove_all(folder); }

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

fifo_feeder::fifo_feeder(const std::string& path, std::string bytes, std::size_t paced_piece)
    : bytes_(std::move(bytes)), paced_piece_(paced_piece) {
  if (mkfifo(path.c_str(), 0644) != 0) std::abort();
  writer_ = std::thread([this, path] { feed(path); });
}

fifo_feeder::~fifo_feeder() {
  stop_ = true;
  writer_.join();
}

void fifo_feeder::feed(const std::string& path) {
  // A reader that stops early must not end the test process with SIGPIPE.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  // Opening for writing without a reader fails at once with O_NONBLOCK, so
  // the thread can notice the destructor instead of blocking forever.
  int fd = -1;
  while (fd < 0 && !stop_) {
    fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (fd < 0) return;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  for (std::size_t written = 0; written < bytes_.size();) {
    const std::size_t piece =
        paced_piece_ > 0 ? std::min(paced_piece_, bytes_.size() - written) : bytes_.size() - written;
    const ssize_t n = write(fd, bytes_.data() + written, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
    if (paced_piece_ > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  close(fd);
}
