#include "arrays/import_dialogs.hpp"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/grid.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text.hpp"

namespace vorozo {

namespace {

constexpr std::string_view kTryAgain = "Try again...";
constexpr std::string_view kWaiting = " import -- Waiting please...";

// Prompts on their own line, answers read in free format from the line
// typed after them.
class Dialog {
 public:
  explicit Dialog(std::string_view name) : name_(name) {}

  void line(std::string_view text) { console().write_line(text); }
  template <class T>
  void label(std::string_view text, T value) {
    console().write_line(ftn::list_record(text, value));
  }

  std::string answer(std::string_view prompt) {
    line(prompt);
    std::optional<std::string> typed = console().ask_and_wait("");
    if (!typed) {
      throw Error(name_ + ": the console input ended while waiting for an answer to \"" +
                  std::string(prompt) + "\"");
    }
    return std::move(*typed);
  }

  // The first character of the first word typed; a blank for an empty line.
  char character(std::string_view prompt) {
    const std::string typed = answer(prompt);
    const std::string_view word = trim_blanks(typed);
    return word.empty() ? ' ' : word.front();
  }

  // One free-format item; asked again until the line holds one.
  template <class T>
  T item(std::string_view prompt) {
    for (;;) {
      T value{};
      try {
        ftn::ListReader reader(answer(prompt), "console");
        if (reader.read(value) && !reader.last_item_null()) return value;
      } catch (const FileContentError&) {
        // not a value of the asked type: ask again
      }
    }
  }

  // A number above 0; "Try again..." before each refused one.
  double positive(std::string_view prompt) {
    for (;;) {
      const double v = item<double>(prompt);
      if (v > 0.0) return v;
      line(kTryAgain);
    }
  }

 private:
  std::string name_;
};

void show_grid(Dialog& d, const HEADER_QUOR_GENERIC& g) {
  d.label("dx: ", g.dx);
  d.label("dy: ", g.dy);
  d.label("origx: ", g.origx);
  d.label("origy: ", g.origy);
  d.label("endx: ", g.origx + g.nbx * g.dx);
  d.label("endy: ", g.origy + g.nby * g.dy);
  d.label("nbx: ", g.nbx);
  d.label("nby: ", g.nby);
}

// A count typed in, or 0 and the end coordinate: cells that fit between the
// origin and it, at least one.
std::int32_t count_or_end(Dialog& d, std::string_view count_prompt, std::string_view end_prompt,
                          double origin, double step) {
  std::int32_t n = -1;
  while (n < 0) {
    n = d.item<std::int32_t>(count_prompt);
    if (n < 0) d.line(kTryAgain);
  }
  if (n > 0) return n;
  for (;;) {
    n = int_trunc((d.item<double>(end_prompt) - origin) / step);
    if (n >= 1) return n;
    d.line(kTryAgain);
  }
}

// The grid of one task, asked until it is confirmed.
HEADER_QUOR_ARRAY ask_user_grid(Dialog& d) {
  for (;;) {
    HEADER_QUOR_ARRAY g;
    d.line("");
    g.dx = d.positive("dx?");
    g.dy = d.positive("dy?");
    g.origx = d.item<double>("origx?");
    g.origy = d.item<double>("origy?");
    g.nbx = count_or_end(d, "nbx? (0 if you prefer endx)", "endx?", g.origx, g.dx);
    g.nby = count_or_end(d, "nby? (0 if you prefer endy)", "endy?", g.origy, g.dy);
    d.line("");
    show_grid(d, g);
    d.line("");
    if (d.character("OK? (1=yes - 0 = no)") == '1') return g;
  }
}

// The file name passed, or the line typed after the prompt and its example,
// cleaned: a name with blanks may be quoted, and a "/" does not end it as it
// would end an unquoted free-format text. A blank line asks again.
std::string file_name(Dialog& d, std::optional<std::string_view> name, std::string_view example) {
  if (name && !clean_text(*name).empty()) return clean_text(*name);
  d.line("Filename with full or relative path");
  for (;;) {
    std::string typed = clean_text(d.answer(example));
    if (!typed.empty()) return typed;
  }
}

std::int32_t ask_operator(Dialog& d) {
  d.line("operator to apply? (default = last value in cell)");
  d.label("last value = ", xyz_last_value);
  d.label("average = ", xyz_average);
  d.label("maximum = ", xyz_maximum);
  d.label("minimum = ", xyz_minimum);
  d.line("");
  for (;;) {
    const std::int32_t code = d.item<std::int32_t>("Which one?");
    if (code == xyz_last_value || code == xyz_average || code == xyz_maximum ||
        code == xyz_minimum) {
      return code;
    }
  }
}

std::string task_file_name(const std::string& name, std::int32_t task) {
  return concat_clean_texts(name, "_" + integer_to_text(task) + ".bin");
}

// The file's grid at its own cell sizes over the user's area: the user's
// origin, and enough file cells to cover every user cell. Truncating the
// count would leave the last user cells without data (all of them when a
// user cell is smaller than a file cell); the tolerance keeps a ratio that
// is whole but for rounding from adding a sliver cell.
std::int32_t cells_covering(double user_size, double file_size, std::int32_t user_count) {
  return static_cast<std::int32_t>(std::ceil(user_size / file_size * user_count - 1e-9));
}

HEADER_QUOR_ARRAY file_cells_under(HEADER_QUOR_ARRAY file_grid, const HEADER_QUOR_ARRAY& user) {
  file_grid.origx = user.origx;
  file_grid.origy = user.origy;
  file_grid.nbx = cells_covering(user.dx, file_grid.dx, user.nbx);
  file_grid.nby = cells_covering(user.dy, file_grid.dy, user.nby);
  return file_grid;
}

void show_searching(Dialog& d) {
  d.line("");
  d.line("Searching data properties...");
  d.line("");
}

// Shows the file's grid and asks whether to take it all.
bool import_all(Dialog& d, const HEADER_QUOR_ARRAY& file_grid) {
  show_grid(d, file_grid);
  d.line("");
  return d.character("Import all? (1=yes - 0 = no)") != '0';
}

// Names the file a task wrote and asks for the next task.
bool next_task(Dialog& d, const std::string& output) {
  d.label("File : ", output);
  d.line("");
  return d.character("New task? (1=yes - 0 = no)") == '1';
}

}  // namespace

void import_xyz_dialog_real_2d(std::optional<std::string_view> name) {
  Dialog d("import_xyz_dialog_real_2d");
  const std::string file = file_name(d, name, "example : ..\\myfile.xyz or p:\\contrats\\test.xyz");
  if (!file_exists(file)) return;

  show_searching(d);
  QUOR_REAL_2D all;
  const HEADER_QUOR_ARRAY file_grid = all.header_from_xyz_file(file);

  if (import_all(d, file_grid)) {
    const std::int32_t code = ask_operator(d);
    d.line(kWaiting);
    all.init_real_2d(file_grid);
    all.import_xyz_real_2d(file, code);
    all.write_file_array(concat_clean_texts(file, ".bin"));
    return;
  }

  for (std::int32_t task = 1;; ++task) {
    // New arrays per task: resampling leaves a selection on its source that
    // must not carry over to the next task's grid.
    QUOR_REAL_2D first;
    QUOR_REAL_2D second;
    const HEADER_QUOR_ARRAY user_grid = ask_user_grid(d);
    const std::int32_t code = ask_operator(d);
    char intermediate = ' ';
    while (intermediate != '1' && intermediate != '0') {
      intermediate = d.character(
          "Compute intermediate array? (1=yes - 0=no) - Choose NO if unstructured data");
    }
    d.line(kWaiting);
    const std::string output = task_file_name(file, task);
    if (intermediate == '1' && (user_grid.dx != file_grid.dx || user_grid.dy != file_grid.dy)) {
      first.init_real_2d(file_cells_under(file_grid, user_grid));
      first.import_xyz_real_2d(file, code);
      second.init_real_2d(user_grid);
      second.rebin_array_real_2d(first);
      second.write_file_array(output);
    } else {
      first.init_real_2d(user_grid);
      first.import_xyz_real_2d(file, code);
      first.write_file_array(output);
    }
    if (!next_task(d, output)) return;
  }
}

void import_array_dialog_real_2d(std::optional<std::string_view> name) {
  Dialog d("import_array_dialog_real_2d");
  const std::string file = file_name(d, name, "example : ..\\myfile.bin or p:\\contrats\\test.flt");
  if (!file_exists(file)) return;

  show_searching(d);
  QUOR_REAL_2D all;
  all.filename = array_file_name(file);
  all.read_header_array();
  all.release_raster();  // the values are read again once the questions are answered
  HEADER_QUOR_ARRAY file_grid = all.get_header_with_blocks_array();

  if (import_all(d, file_grid)) {
    if (d.item<std::int32_t>("change spatial resolution ? (1=yes - 0 = no)") == 0) {
      d.line("Nothing to do -- Retry!");
    }
    do {
      file_grid.dx = d.positive("New dx? ");
      file_grid.dy = d.positive("New dy? ");
      d.line("");
      d.label("dx: ", file_grid.dx);
      d.label("dy: ", file_grid.dy);
    } while (d.item<std::int32_t>("ok? (1=yes - 0 = no)") != 1);
    d.line(kWaiting);
    all.read_file_array(file);
    QUOR_REAL_2D resized;
    resized.rebin_array_real_2d(all, file_grid.dx, file_grid.dy);
    resized.write_file_array(concat_clean_texts(file, "_resize.bin"));
    return;
  }

  for (std::int32_t task = 1;; ++task) {
    // New arrays per task: resampling leaves a selection on its source that
    // must not carry over to the next task's grid.
    QUOR_REAL_2D first;
    QUOR_REAL_2D second;
    const HEADER_QUOR_ARRAY user_grid = ask_user_grid(d);
    d.line(kWaiting);
    const std::string output = task_file_name(file, task);
    if (user_grid.dx == file_grid.dx && user_grid.dy == file_grid.dy) {
      first.init_real_2d(user_grid);
      read_file_window_array(first, file, user_grid);
      first.write_file_array(output);
    } else {
      const HEADER_QUOR_ARRAY window = file_cells_under(file_grid, user_grid);
      read_file_window_array(first, file, window);
      second.init_real_2d(user_grid);
      second.rebin_array_real_2d(first);
      second.write_file_array(output);
    }
    if (!next_task(d, output)) return;
  }
}

void read_file_window_array(QUOR_ARRAY& array, std::string_view name,
                            const HEADER_QUOR_ARRAY& window) {
  array.read_file_array(name, &window);
}

}  // namespace vorozo
