/*
 * Turns the text of a pairs file into forced links between cells of a drainage grid. The text is
 * cut into lines and words, then into four plain numbers per pair, and only after that does the
 * grid's geometry give each pair both its indices and its points. Attaching drives the whole
 * chain: it stores the grid first, because the reading step takes origin and cell size from it,
 * then drops the pairs it cannot place, and last writes marks, node kinds and downstream links.
 * Since marks are numbered after the dropping, a mark leads to a position in the kept list and not
 * to a line of the file.
 */
#include "hydrology/forced_exchanges.hpp"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/console.hpp"
#include "core/error.hpp"
#include "core/grid.hpp"
#include "core/text.hpp"
#include "hydrology/drainage_basin.hpp"

namespace vorozo {

namespace {

// The carriage return counts as a separator because the file is read in binary mode: a line ending
// in CR LF then gives the same words as one ending in LF. The line feed is absent, as lines are
// cut before this is asked.
bool is_separator(char c) noexcept {
  return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\f' || c == '\v';
}

// The first free-format word of a line: a quoted text whole, or up to the
// first blank or comma.
std::string first_word(std::string_view line) {
  std::size_t k = 0;
  while (k < line.size() && is_separator(line[k])) ++k;
  if (k == line.size()) return {};
  const char q = line[k];
  // A quoted word may hold blanks and commas. Without a closing quote the word runs to the end of
  // the line.
  if (q == '\'' || q == '"') {
    const std::size_t end = line.find(q, k + 1);
    return std::string(line.substr(k + 1, end == std::string_view::npos ? end : end - k - 1));
  }
  std::size_t end = k;
  while (end < line.size() && !is_separator(line[end])) ++end;
  return std::string(line.substr(k, end - k));
}

// The words are views into the line, so they last only as long as the text behind it. Runs of
// separators count as one: "1,,2 3" gives three words, not an empty one between the commas.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && is_separator(line[k])) ++k;
    std::size_t end = k;
    while (end < line.size() && !is_separator(line[end])) ++end;
    // Separators at the end of the line leave end equal to k, and no empty word is added.
    if (end > k) out.push_back(line.substr(k, end - k));
    k = end;
  }
  return out;
}

// The word must be a number to its last character: "12x" fails, and so does "3.0" when an integer
// is asked. On failure value keeps what it held.
bool read_number(std::string_view w, bool integer, double& value) {
  const char* first = w.data();
  const char* last = w.data() + w.size();
  // from_chars does not take a leading plus sign, so it is stepped over here.
  if (first != last && *first == '+') ++first;
  if (integer) {
    std::int32_t v = 0;
    const auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc() || r.ptr != last) return false;
    value = v;
    return true;
  }
  // Works on a copy, so that the Fortran exponent letter can be changed: 1.5D3 becomes 1.5e3 and
  // reads as 1500.
  std::string text(first, last);
  for (char& c : text) {
    if (c == 'd' || c == 'D') c = 'e';
  }
  double v = 0.0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars also accepts "inf" and "nan"; the finite test refuses them.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

}  // namespace

CoupledPairsText parse_coupled_pairs(std::string_view text, const std::string& file) {
  CoupledPairsText out;
  std::int32_t line_number = 0;
  std::size_t pos = 0;
  bool keyword_read = false;
  // The second half of the condition lets an empty text in once, so that it fails on its missing
  // keyword instead of passing as a file without pairs.
  while (pos < text.size() || (!keyword_read && pos == 0)) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(pos, end - pos);
    // Steps past the line feed. After a last line without one, pos is size + 1 and the loop ends.
    pos = end + 1;
    ++line_number;
    if (!keyword_read) {
      keyword_read = true;
      const std::string keyword = to_upper(clean_text(first_word(line)));
      if (keyword == "INDEX") {
        out.kind = CoupledPairsText::Kind::index;
      } else if (keyword == "COORDINATES") {
        out.kind = CoupledPairsText::Kind::coordinates;
      } else {
        console().write_line(
            "Error: type of data in the Coupled_pairs.txt file is wrong! Please check this file.");
        throw FileContentError(file, 1, "the first line is neither INDEX nor COORDINATES");
      }
      continue;
    }
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    // Words after the fourth are not read, so a remark may follow the values.
    if (w.size() < 4) {
      throw FileContentError(file, line_number, "a pair needs four values");
    }
    CoupledPairsText::Pair p;
    p.line = line_number;
    const bool integer = out.kind == CoupledPairsText::Kind::index;
    for (int k = 0; k < 4; ++k) {
      if (!read_number(w[static_cast<std::size_t>(k)], integer, p.v[k])) {
        throw FileContentError(
            file, line_number,
            integer ? "a pair needs four integers" : "a pair needs four numbers");
      }
    }
    out.pairs.push_back(p);
  }
  return out;
}

CoupledPairsText read_coupled_pairs_file(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw IoError(file, "cannot open the pairs file");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw IoError(file, "cannot read the pairs file");
  return parse_coupled_pairs(text, file);
}

std::string format_coupled_pairs(const CoupledPairsText& pairs) {
  std::ostringstream out;
  // 17 significant digits are enough for any double to read back to the same value.
  out.precision(17);
  out << (pairs.kind == CoupledPairsText::Kind::index ? "INDEX" : "COORDINATES") << '\n';
  for (const CoupledPairsText::Pair& p : pairs.pairs) {
    for (int k = 0; k < 4; ++k) {
      if (pairs.kind == CoupledPairsText::Kind::index) {
        out << static_cast<std::int32_t>(p.v[k]);
      } else {
        out << p.v[k];
      }
      out << (k < 3 ? ' ' : '\n');
    }
  }
  return out.str();
}

void LIST_FORCED_EXCHANGE::read_coupled_pairs_forced_exchanges() {
  exchanges.clear();
  count = 0;
  if (trim_trailing_blanks(file_name) == no_file) return;
  const CoupledPairsText text = read_coupled_pairs_file(file_name);
  // Without a grid the geometry stays at origin 0 and step 1.
  double x0 = 0.0;
  double y0 = 0.0;
  double dx = 1.0;
  double dy = 1.0;
  if (grid != nullptr) {
    x0 = grid->origin.x - grid->translation.x;
    y0 = grid->origin.y - grid->translation.y;
    dx = grid->dx;
    dy = grid->dy;
  }
  exchanges.reserve(text.pairs.size());
  for (const CoupledPairsText::Pair& p : text.pairs) {
    FORCED_EXCHANGE e;
    e.line = p.line;
    // Whichever form the file uses, the other one is derived, so every exchange leaves with both
    // indices and points filled.
    if (text.kind == CoupledPairsText::Kind::index) {
      e.i_up = static_cast<std::int32_t>(p.v[0]);
      e.j_up = static_cast<std::int32_t>(p.v[1]);
      e.i_down = static_cast<std::int32_t>(p.v[2]);
      e.j_down = static_cast<std::int32_t>(p.v[3]);
      e.x_up = cell_centre(e.i_up, x0, dx);
      e.y_up = cell_centre(e.j_up, y0, dy);
      e.x_down = cell_centre(e.i_down, x0, dx);
      e.y_down = cell_centre(e.j_down, y0, dy);
    } else {
      e.x_up = p.v[0];
      e.y_up = p.v[1];
      e.x_down = p.v[2];
      e.y_down = p.v[3];
      e.i_up = cell_index(e.x_up, x0, dx);
      e.j_up = cell_index(e.y_up, y0, dy);
      e.i_down = cell_index(e.x_down, x0, dx);
      e.j_down = cell_index(e.y_down, y0, dy);
    }
    exchanges.push_back(e);
  }
  count = static_cast<std::int32_t>(exchanges.size());
}

void LIST_FORCED_EXCHANGE::attach_nodes_forced_exchanges(DRAINAGE_BASIN& basin,
                                                         std::optional<std::string_view> name) {
  if (name) file_name = std::string(*name);
  // The grid has to be stored before the pairs are read below, or they would be placed with the
  // default geometry.
  grid = &basin;
  marks_nx = std::max(basin.nx, 0);
  marks_ny = std::max(basin.ny, 0);
  cell_marks.assign(static_cast<std::size_t>(marks_nx) * static_cast<std::size_t>(marks_ny), 0);
  read_coupled_pairs_forced_exchanges();
  std::vector<FORCED_EXCHANGE> kept;
  kept.reserve(exchanges.size());
  const auto inside = [&](std::int32_t i, std::int32_t j) {
    return i >= 1 && i <= marks_nx && j >= 1 && j <= marks_ny;
  };
  for (FORCED_EXCHANGE e : exchanges) {
    if (!inside(e.i_up, e.j_up) || !inside(e.i_down, e.j_down)) {
      basin.logs[0].write_to_file("Forced exchange on line " + std::to_string(e.line) + " of " +
                                      file_name + " skipped: a cell lies outside the grid",
                                  {}, {}, 0, basin.verbose);
      continue;
    }
    e.node_up = as_node_2d_fd_basin(basin.node_of_cell(e.i_up, e.j_up));
    e.node_down = as_node_2d_fd_basin(basin.node_of_cell(e.i_down, e.j_down));
    if (e.node_up == nullptr || e.node_down == nullptr) {
      basin.logs[0].write_to_file("Forced exchange on line " + std::to_string(e.line) + " of " +
                                      file_name + " skipped: a cell has no drainage node",
                                  {}, {}, 0, basin.verbose);
      continue;
    }
    kept.push_back(e);
  }
  exchanges = std::move(kept);
  count = static_cast<std::int32_t>(exchanges.size());
  for (std::int32_t k = 1; k <= count; ++k) {
    FORCED_EXCHANGE& e = exchanges[static_cast<std::size_t>(k - 1)];
    const auto at = [&](std::int32_t i, std::int32_t j) {
      // Offset of a 1-based cell with i fastest: for marks_nx = 10, cell (3, 2) is at 1 * 10 + 2 =
      // 12.
      return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(marks_nx) +
             static_cast<std::size_t>(i - 1);
    };
    // A cell named by several pairs keeps the mark and kind written last: the downstream cell of
    // pair 1 that is also the upstream cell of pair 2 ends with +2.
    cell_marks[at(e.i_up, e.j_up)] = k;
    cell_marks[at(e.i_down, e.j_down)] = -k;
    e.node_up->kind = forced_upstream_kind;
    e.node_down->kind = forced_downstream_kind;
    e.node_up->set_downstream(e.node_down);
  }
}

}  // namespace vorozo
