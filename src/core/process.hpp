// Outside programs (the raster and image tools, gnuplot): started from an
// argument vector, never through a shell, so no character of a file name can
// change what runs; waited for, with their exit status and their output kept
// for the caller to check. Temporary folders with unique names hold the files
// such a program writes and are removed with everything in them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorozo {

// What a finished program left.
struct ProgramResult {
  // The exit status (0 to 255); 128 + the signal number when a signal ended it.
  int exit_status = -1;
  // Its standard output and standard error, interleaved as written (empty when
  // the output was not captured).
  std::string output;

  bool succeeded() const noexcept { return exit_status == 0; }
};

struct ProgramOptions {
  // Keep standard output and standard error in ProgramResult::output; when
  // false the program writes to the host's own streams.
  bool capture_output = true;
};

// The full name of the program that args[0] of run_program would start: a
// name holding "/" as it stands when it is an executable file, otherwise the
// first executable of that name on PATH. "" when there is none.
std::string find_program(std::string_view name);

// Starts args[0] (searched on PATH when it holds no "/") with args as its
// whole argument vector, standard input from /dev/null, and waits for it.
// Throws ArgumentError for an empty vector and Error naming the program when
// it cannot be started (not found, not executable).
ProgramResult run_program(const std::vector<std::string>& args, const ProgramOptions& options = {});

// Starts args[0] as run_program does and returns its process id at once,
// without waiting; its output goes to the host's own streams and its end is
// collected in the background (no zombie is left, no status is kept). For a
// program that stays on the operator's screen. Throws as run_program does.
long start_program(const std::vector<std::string>& args);

// The image conversion tool: "magick" when it is on PATH, else "convert",
// else "".
std::string image_tool_program();

// A file name to hand to a program as an operand: its native form
// (path.hpp), and a relative name that begins with "-" gets "./" in front, so
// that the program cannot take it for an option.
std::string program_operand(std::string_view file_name);

// A file name to hand to the image tool, which reads more into a name than
// a leading "-": a leading "word:" names a picture format (a.ppm gif:f.png
// writes GIF data to f.png), "@" a list of names. A relative name gets "./"
// in front, so that no such reading applies; with a format ("png", "ppm",
// ...), "format:" comes first and settles what the tool reads or writes.
std::string image_tool_operand(std::string_view file_name, std::string_view format = {});

// What a program that failed said, for an error message: " (exit status N)"
// and its trimmed output after ": ", cut to 400 characters.
std::string program_failure_text(const ProgramResult& result);

// A new folder with a unique name under the system's temporary folder
// (TMPDIR, else /tmp), removed with its content when the object goes.
class TemporaryDirectory {
 public:
  // prefix: the start of the folder's name, e.g. "vorozo-tif-".
  explicit TemporaryDirectory(std::string_view prefix = "vorozo-");
  ~TemporaryDirectory();
  TemporaryDirectory(TemporaryDirectory&& other) noexcept;
  TemporaryDirectory& operator=(TemporaryDirectory&& other) noexcept;
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  const std::string& path() const noexcept { return path_; }
  // path() + "/" + name.
  std::string file(std::string_view name) const;
  // Removes the folder now; path() is empty afterwards.
  void remove() noexcept;

 private:
  std::string path_;
};

// Creates a new empty file with a unique name in folder (made as with
// mkstemps: prefix, six random characters, suffix) and returns its name.
// Throws IoError naming the folder when it cannot be created.
std::string create_unique_file(std::string_view folder, std::string_view prefix,
                               std::string_view suffix = "");

}  // namespace vorozo
