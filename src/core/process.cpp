/*
 * Runs outside programs through posix_spawn, collects their ends, and makes uniquely named
 * temporary files and folders. run_program and start_program both check the vector, then use
 * spawn_program, which locates the file with find_program and sets up the streams. run_program
 * waits in the calling thread and reads the capture file only after the program has ended.
 * start_program leaves the wait to a detached thread or, when none can be made, puts the process
 * id on a mutex-guarded list that the next start_program call goes through.
 */
#include "core/process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/error.hpp"
#include "core/path.hpp"
#include "core/text.hpp"

extern char** environ;

namespace vorozo {
namespace {

// A folder can pass the X_OK check too, hence the test for a regular file. stat follows symbolic
// links, so a link to an executable counts.
bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string temporary_root() {
  std::error_code ec;
  std::filesystem::path root = std::filesystem::temp_directory_path(ec);
  if (ec) root = "/tmp";
  return root.string();
}

// Closes a descriptor when it goes.
class Descriptor {
 public:
  // -1 means no descriptor, which lets run_program hold one object whether or not it captures.
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Two owners would close the same number twice, and the second close could hit a descriptor
  // opened in between.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const noexcept { return fd_; }

 private:
  int fd_;
};

// Ties the action list to a scope, so it is released even when a failed check in spawn_program
// throws.
class SpawnActions {
 public:
  SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() noexcept { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// An unlinked file, closed on exec in the parent's other children.
int open_capture_file(const std::string& program) {
  std::string pattern = temporary_root() + "/vorozo-output-XXXXXX";
  // mkostemp writes the chosen name over the X characters, so pattern must be a writable buffer
  // and names the real file afterwards.
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    throw IoError(
        pattern, "cannot create a file for the output of " + program + ": " + std::strerror(errno));
  }
  ::unlink(pattern.c_str());
  // With its name gone, the file lives only as long as a descriptor on it is open, so nothing has
  // to be deleted later.
  return fd;
}

std::string read_all(int fd) {
  std::string text;
  // The program's writes moved the file offset it shares with this descriptor, so reading has to
  // begin with a rewind.
  if (::lseek(fd, 0, SEEK_SET) < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // Reached at end of file or on an error other than an interruption; the text read so far is
      // still returned.
      break;
    }
  }
  return text;
}

}  // namespace

std::string find_program(std::string_view name) {
  if (name.empty()) return std::string();
  const std::string wanted(name);
  if (wanted.find('/') != std::string::npos) return is_executable_file(wanted) ? wanted : "";
  const char* path_variable = std::getenv("PATH");
  const std::string path =
      path_variable != nullptr ? path_variable : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find(':', start);
    std::string folder = path.substr(start, end == std::string::npos ? end : end - start);
    // An empty entry on PATH, such as the middle one of "/bin::/usr/bin", stands for the current
    // folder.
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + wanted;
    if (is_executable_file(candidate)) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::string();
}

namespace {

// Starts args[0] with args as its vector, standard input from /dev/null and,
// when output_fd >= 0, both output streams on that descriptor.
void require_program_name(const std::vector<std::string>& args) {
  if (args.empty() || args.front().empty()) {
    throw ArgumentError("run_program: no program named");
  }
}

// args has a program name (require_program_name).
pid_t spawn_program(const std::vector<std::string>& args, int output_fd) {
  const std::string program = find_program(args.front());
  if (program.empty()) {
    throw Error("Program not found: " + args.front());
  }

  // The pointers refer to the strings in args, which must stay unchanged until the spawn call
  // returns. The closing null marks the end of the vector.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // A failed action would leave the program on the host's own streams.
  const auto check = [&args](int rc) {
    if (rc != 0) {
      throw Error("Cannot prepare the start of " + args.front() + ": " + std::strerror(rc));
    }
  };
  SpawnActions actions;
  check(::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0));
  if (output_fd >= 0) {
    // Both streams become copies of one descriptor and share its offset, so neither overwrites
    // what the other wrote.
    check(::posix_spawn_file_actions_adddup2(actions.get(), output_fd, STDOUT_FILENO));
    check(::posix_spawn_file_actions_adddup2(actions.get(), output_fd, STDERR_FILENO));
  }

  pid_t pid = 0;
  // program is already a resolved path, so PATH is not searched again, while argv[0] keeps the
  // name as the caller gave it. The call returns its error number directly, so strerror gets
  // status, not errno.
  const int status =
      ::posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (status != 0) {
    throw Error("Cannot start " + args.front() + ": " + std::strerror(status));
  }
  return pid;
}

// Children started without waiting whose reaper thread could not be made;
// collected at the next start.
std::mutex& unreaped_mutex() {
  static std::mutex m;
  return m;
}
std::vector<pid_t>& unreaped() {
  static std::vector<pid_t> pids;
  return pids;
}

void reap_finished_children() {
  const std::lock_guard<std::mutex> lock(unreaped_mutex());
  std::erase_if(unreaped(), [](pid_t pid) {
    int status = 0;
    // waitpid gives 0 while the child still runs, which keeps it listed. Its id (now collected) or
    // -1 (nothing to wait for) drops it.
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

}  // namespace

ProgramResult run_program(const std::vector<std::string>& args, const ProgramOptions& options) {
  require_program_name(args);
  // The output goes to an unlinked file rather than a pipe: nothing can block
  // however much the program writes.
  Descriptor capture(options.capture_output ? open_capture_file(args.front()) : -1);
  const pid_t pid = spawn_program(args, capture.get());

  int wait_status = 0;
  // A signal handled by the host can interrupt the wait, which is then simply repeated.
  while (::waitpid(pid, &wait_status, 0) < 0) {
    if (errno != EINTR) throw Error("Lost track of " + args.front() + ": " + std::strerror(errno));
  }

  ProgramResult result;
  if (WIFEXITED(wait_status)) {
    result.exit_status = WEXITSTATUS(wait_status);
  } else if (WIFSIGNALED(wait_status)) {
    // A program killed by signal 9 gives 137.
    result.exit_status = 128 + WTERMSIG(wait_status);
  }
  if (options.capture_output) result.output = read_all(capture.get());
  return result;
}

long start_program(const std::vector<std::string>& args) {
  require_program_name(args);
  reap_finished_children();
  const pid_t pid = spawn_program(args, -1);
  // A thread of its own waits for the end, so the host never has to and no
  // finished program lingers as a zombie.
  try {
    // pid is captured by value because the thread can outlive this call.
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // The program is already running at this point, so the call still succeeds and only the
    // collecting is put off.
    const std::lock_guard<std::mutex> lock(unreaped_mutex());
    unreaped().push_back(pid);
  }
  return static_cast<long>(pid);
}

std::string image_tool_program() {
  if (!find_program("magick").empty()) return "magick";
  if (!find_program("convert").empty()) return "convert";
  return std::string();
}

std::string program_operand(std::string_view file_name) {
  std::string operand = native_path(file_name);
  if (!operand.empty() && operand.front() == '-') operand.insert(0, "./");
  return operand;
}

std::string image_tool_operand(std::string_view file_name, std::string_view format) {
  std::string operand = native_path(file_name);
  // "./" has to go in before the format, so that "a.png" with "png" becomes "png:./a.png";
  // "/tmp/a.png" becomes "png:/tmp/a.png".
  if (operand.empty() || operand.front() != '/') operand.insert(0, "./");
  if (!format.empty()) operand.insert(0, std::string(format) + ":");
  return operand;
}

std::string program_failure_text(const ProgramResult& result) {
  std::string said(trim_blanks(result.output));
  if (said.size() > 400) said = said.substr(0, 400) + "...";
  return " (exit status " + std::to_string(result.exit_status) + ")" +
         (said.empty() ? "" : ": " + said);
}

// ---- Temporary folders -------------------------------------------------------

TemporaryDirectory::TemporaryDirectory(std::string_view prefix) {
  std::string pattern = temporary_root() + "/" + std::string(prefix) + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw IoError(pattern,
                  std::string("cannot create a temporary folder: ") + std::strerror(errno));
  }
  // Set only once the folder exists, so a non-empty path_ means a folder this object must remove.
  path_ = std::move(pattern);
}

TemporaryDirectory::~TemporaryDirectory() {
  remove();
}

TemporaryDirectory::TemporaryDirectory(TemporaryDirectory&& other) noexcept
    : path_(std::move(other.path_)) {
  // A moved-from string may keep its text; clearing it stops the other object's destructor from
  // removing the folder now owned here.
  other.path_.clear();
}

TemporaryDirectory& TemporaryDirectory::operator=(TemporaryDirectory&& other) noexcept {
  // Without this test, moving an object onto itself would delete its own folder.
  if (this != &other) {
    remove();
    path_ = std::move(other.path_);
    other.path_.clear();
  }
  return *this;
}

std::string TemporaryDirectory::file(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void TemporaryDirectory::remove() noexcept {
  if (path_.empty()) return;
  std::error_code ec;
  // The ec form reports file system errors without throwing, as a noexcept function called from
  // the destructor needs. Clearing path_ afterwards makes a second call do nothing.
  std::filesystem::remove_all(path_, ec);
  path_.clear();
}

std::string create_unique_file(std::string_view folder, std::string_view prefix,
                               std::string_view suffix) {
  std::string pattern =
      std::string(folder) + "/" + std::string(prefix) + "XXXXXX" + std::string(suffix);
  // The suffix length tells mkostemps where the X characters end: 4 for ".png".
  const int fd = ::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (fd < 0) {
    throw IoError(std::string(folder),
                  std::string("cannot create a unique file: ") + std::strerror(errno));
  }
  ::close(fd);
  return pattern;
}

}  // namespace vorozo
