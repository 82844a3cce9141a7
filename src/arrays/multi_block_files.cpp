// Files of multi-block arrays: the model's block-mask file with its
// translation and parameter files, the raw selection-mask file, and block
// values read from one raw file.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "arrays/array_header_file.hpp"
#include "arrays/array_kinds.hpp"
#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/internal_helpers.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "geometry/vector.hpp"

namespace vorozo {

namespace {

using detail::read_record;

// A count read from a file: negative, or more values than the rest of the
// file holds, is refused before anything is made of it.
void check_count(ftn::ListReader& reader, std::int64_t count, std::int64_t values_each,
                 const std::string& what) {
  if (count < 0) {
    throw FileContentError(reader.source(), reader.line_number(),
                           "a negative count of " + what + ": " + std::to_string(count));
  }
  // The product is taken in 64 bits: 3 blocks of at least 9 values each want 27. A count of 0
  // wants nothing, so the rest of the file is then not looked at.
  const std::int64_t wanted = count * values_each;
  if (wanted > 0 && reader.count_values(wanted) < wanted) {
    throw FileContentError(
        reader.source(), reader.line_number(),
        std::to_string(count) + " " + what + " announced, more than the rest of the file holds");
  }
}

// The last complete x and y of the translation file (a title line, an x
// line, a y line, repeated); its end ends the reading wherever it falls.
void read_translation_file(const std::string& path, double& tx, double& ty) {
  ftn::ListReader reader = ftn::ListReader::from_file(path);
  // Both start at zero, so a file without a single title line means no translation. Each later
  // group of three lines overwrites the values of the one before it.
  tx = 0.0;
  ty = 0.0;
  std::string title;
  while (reader.read_line(title)) {
    if (!reader.read(tx)) break;
    require_finite(path, reader.line_number(), "the x translation", tx);
    if (!reader.read(ty)) break;
    require_finite(path, reader.line_number(), "the y translation", ty);
  }
}

struct ModelGrid {
  double dx = 0.0;
  double dy = 0.0;
  std::int32_t nbx = 0;
  std::int32_t nby = 0;
  double origx = 0.0;
  double origy = 0.0;
};

// Lines 8 to 13 of the model's parameter file; the seven before are one
// number each, not kept.
ModelGrid read_parameter_grid(const std::string& path) {
  ftn::ListReader reader = ftn::ListReader::from_file(path);
  for (int n = 1; n <= 7; ++n) {
    double ignored = 0.0;
    read_record(reader, "its line " + std::to_string(n), ignored);
  }
  ModelGrid g;
  read_record(reader, "dx (line 8)", g.dx);
  // Checked straight after its read, while the reader's line number still points at the value to
  // be named in the error. The checks below keep the same order.
  check_cell_size(path, reader.line_number(), g.dx);
  read_record(reader, "dy (line 9)", g.dy);
  check_cell_size(path, reader.line_number(), g.dy);
  read_record(reader, "nbx (line 10)", g.nbx);
  read_record(reader, "nby (line 11)", g.nby);
  read_record(reader, "origx (line 12)", g.origx);
  require_finite(path, reader.line_number(), "origx", g.origx);
  read_record(reader, "origy (line 13)", g.origy);
  require_finite(path, reader.line_number(), "origy", g.origy);
  return g;
}

// An integer in at least w columns: one that does not fit is written in
// full (the reader is free-format).
std::string integer_field(std::int64_t value, int w) {
  // A field that is too narrow comes back as asterisks, the Fortran way. The second call with
  // width 0 then gives just the digits: 1000 in 3 columns is first "***", then "1000".
  std::string text = ftn::format_integer(value, w);
  if (text.find('*') != std::string::npos) text = ftn::format_integer(value, 0);
  return text;
}

}  // namespace

QUOR_INTEGER_MNAP_2D::QUOR_INTEGER_MNAP_2D() = default;
QUOR_INTEGER_MNAP_2D::~QUOR_INTEGER_MNAP_2D() = default;

// ---- The block-mask file -------------------------------------------------------------------

void QUOR_INTEGER_MNAP_2D::read_mnap_integer_mnap_2d(std::string_view stem) {
  double tx = 0.0;
  double ty = 0.0;
  read_translation_file(concat_clean_texts(stem, ".trl"), tx, ty);
  const ModelGrid grid = read_parameter_grid(concat_clean_texts(stem, ".par"));
  // Cleaned as its two companions are: a stem given with blanks or quotes
  // around it names the same three files.
  const std::string path = concat_clean_texts(stem, ".mnap");
  ftn::ListReader reader = ftn::ListReader::from_file(path);

  // Everything is read aside first: a bad file leaves the array as it was.
  std::int32_t count = 0;
  read_record(reader, "the number of blocks", count);
  // Nine is the least a block can take: dx and dy, two x bounds, two y bounds, two cell counts and
  // the outline's vertex count. A block without cells or outline has exactly these.
  check_count(reader, count, 9, "blocks");
  std::vector<std::unique_ptr<QUOR_INTEGER_2D>> read_blocks;
  std::vector<std::unique_ptr<VECTOR>> outlines;
  for (std::int32_t b = 1; b <= count; ++b) {
    const std::string which = " of block " + std::to_string(b);
    auto blk = std::make_unique<QUOR_INTEGER_2D>();
    double xmin = 0.0;
    double xmax = 0.0;
    double ymin = 0.0;
    double ymax = 0.0;
    read_record(reader, "dx and dy" + which, blk->dx, blk->dy);
    check_cell_size(path, reader.line_number(), blk->dx);
    check_cell_size(path, reader.line_number(), blk->dy);
    read_record(reader, "the x bounds" + which, xmin, xmax);
    require_finite(path, reader.line_number(), "xmin" + which, xmin);
    require_finite(path, reader.line_number(), "xmax" + which, xmax);
    read_record(reader, "the y bounds" + which, ymin, ymax);
    require_finite(path, reader.line_number(), "ymin" + which, ymin);
    require_finite(path, reader.line_number(), "ymax" + which, ymax);
    read_record(reader, "nbx and nby" + which, blk->nbx, blk->nby);
    if (blk->nbx < 0 || blk->nby < 0) {
      throw FileContentError(path, reader.line_number(),
                             "negative cell counts " + std::to_string(blk->nbx) + " x " +
                                 std::to_string(blk->nby) + which);
    }
    // The product is widened to 64 bits, as two large 32-bit counts would overflow. It must come
    // before the allocation below, so that absurd counts in a bad file are refused before memory
    // is asked for them.
    check_count(reader, std::int64_t{blk->nbx} * blk->nby, 1, "cell codes" + which);
    // The file gives absolute bounds, while a block keeps its origin relative to the whole grid
    // and carries the grid's origin in its translation. With xmin 1250, a grid origin of 1000 and
    // tx 500, origx is 250 and translx 1500, which add up to 1750, the same as xmin + tx. The
    // writer adds the grid's origin back to get 1250.
    blk->origx = xmin - grid.origx;
    blk->origy = ymin - grid.origy;
    blk->translx = tx + grid.origx;
    blk->transly = ty + grid.origy;
    blk->type_code = type_code_integer_2d;
    blk->value_size = 4;
    // The block points back at this array already while it is still held aside. If a later line is
    // bad, the block is destroyed with read_blocks and this array never refers to it.
    blk->parent = this;
    blk->allocate_data_integer_2d();
    // Rows come from the top of the grid down: with nby 3 the first row read goes to j = 3 and the
    // last to j = 1. The writer uses the same order.
    for (std::int32_t j = blk->nby; j >= 1; --j) {
      // A row of no cells still takes its line.
      if (!(blk->nbx == 0 ? reader.read() : reader.begin_statement())) {
        // The missing row would have been on the line after the last one read, hence the + 1.
        throw FileContentError(path, reader.line_number() + 1,
                               "the file ends before row " + std::to_string(j) + which);
      }
      if (blk->nbx == 0) continue;
      for (std::int32_t i = 1; i <= blk->nbx; ++i) reader.read_item(blk->value(i, j));
      reader.end_statement();
    }
    std::int32_t vertices = 0;
    read_record(reader, "the outline's vertex count" + which, vertices);
    // Two values per vertex, x and y. This runs before the loop, so a wrong count is reported here
    // and not as a missing vertex far down.
    check_count(reader, vertices, 2, "outline vertices" + which);
    auto outline = std::make_unique<VECTOR>();
    for (std::int32_t v = 1; v <= vertices; ++v) {
      double x = 0.0;
      double y = 0.0;
      read_record(reader, "outline vertex " + std::to_string(v) + which, x, y);
      require_finite(path, reader.line_number(), "x of outline vertex " + std::to_string(v) + which,
                     x);
      require_finite(path, reader.line_number(), "y of outline vertex " + std::to_string(v) + which,
                     y);
      outline->add_vertex_xyz_vector(x, y);
    }
    // Block and outline are added together, even when the outline has no vertex, so entry b - 1 of
    // both lists belongs to block b.
    read_blocks.push_back(std::move(blk));
    outlines.push_back(std::move(outline));
  }

  // The whole file has been read and checked by now. The old data is released first, then every
  // field is set from the values held aside.
  free_data_array();
  filename = array_file_name(path);
  type_code = kind_code;
  value_size = 4;
  nbx = grid.nbx;
  nby = grid.nby;
  nbz = 0;
  dx = grid.dx;
  dy = grid.dy;
  dz = 0.0;
  origx = grid.origx;
  origy = grid.origy;
  origz = 0.0;
  translx = tx;
  transly = ty;
  translz = 0.0;
  // Set along with storage_ to the number of blocks really read, since loops over blocks run up to
  // nb_blocks.
  nb_blocks = count;
  storage_ = std::move(read_blocks);
  block_contours = std::move(outlines);
  // Palette and included area belonged to the previous content and must not outlive it.
  palette.reset_palette();
  included_area.reset_included_area();
}

void QUOR_INTEGER_MNAP_2D::write_mnap_integer_mnap_2d(std::string_view name, bool world) const {
  // The smaller of the two counts keeps block(b) within the blocks really stored. It may come out
  // negative from nb_blocks, in which case the header line says 0 and the loop does not run.
  const std::int32_t count = std::min(nb_blocks, block_storage_size());
  TextFileWriter out{std::string(trim_trailing_blanks(name))};
  out.write_line(integer_field(std::max(count, 0), 3));
  for (std::int32_t b = 1; b <= count; ++b) {
    const QUOR_INTEGER_2D& blk = *block(b);
    // A block's origin is relative to the grid's, so the two are added to get the absolute bound
    // that the reader expects. With world the translation is added too, and reading such a file
    // back gives shifted bounds.
    const double xmin = origx + blk.origx + (world ? translx : 0.0);
    const double ymin = origy + blk.origy + (world ? transly : 0.0);
    out.write_line(ftn::list_record(blk.dx, blk.dy));
    // The upper bound is derived from the cell count: 40 cells of 25 starting at 1250 end at 2250.
    out.write_line(ftn::list_record(xmin, xmin + blk.nbx * blk.dx));
    out.write_line(ftn::list_record(ymin, ymin + blk.nby * blk.dy));
    out.write_line(ftn::list_record(blk.nbx, blk.nby));
    // A block without its full set of values is written as zeros, so the rows still match the nbx
    // and nby just announced.
    const bool held = blk.values.size() >= blk.cell_count();
    for (std::int32_t j = blk.nby; j >= 1; --j) {
      // Rows are appended straight to the writer's own buffer, and the flush check after each row
      // keeps that buffer from growing with the whole block.
      std::string& text = out.buffer();
      for (std::int32_t i = 1; i <= blk.nbx; ++i) {
        // I0: what I1 gives, or the number in full where I1 is too narrow.
        ftn::append_integer(text, held ? blk.value(i, j) : 0, 0);
        text += '\t';
      }
      text += '\n';
      out.flush_if_large();
    }
    // An outline vertex count of 0 ends the block. The reader needs this line even though no
    // vertex follows, and makes an empty outline of it.
    out.write_line("0");
  }
  out.close();
}

void QUOR_INTEGER_MNAP_2D::read_file_array(std::string_view name, const HEADER_QUOR_ARRAY*,
                                           std::optional<bool>) {
  read_mnap_integer_mnap_2d(name);
}

void QUOR_INTEGER_MNAP_2D::write_file_array(std::string_view name, MaskFile,
                                            std::optional<std::int32_t>,
                                            std::optional<std::int32_t>,
                                            std::optional<bool> world) {
  // Without a choice from the caller the bounds are written untranslated. Mask and block limits
  // have no bearing on this format.
  write_mnap_integer_mnap_2d(name, world.value_or(false));
}

// ---- Fields on the mask's blocks --------------------------------------------------------------

void QUOR_REAL_MB_2D::read_block_values_real_mb_2d() {
  const std::string path = data_file_name();
  BinaryFile file(path, BinaryFile::Mode::read);
  const std::uint64_t held = file.size();
  // The file was opened only to learn its size.
  file.close();
  std::uint64_t wanted = 0;
  for (std::int32_t b = 1; b <= std::min(nb_blocks, block_storage_size()); ++b) {
    // Needed bytes add up block by block, 4 per value: blocks of 100 and 50 cells need 400, then
    // 600. A file of 500 bytes is refused at block 2, before any value is read. A longer file is
    // accepted.
    wanted += static_cast<std::uint64_t>(block(b)->cell_count()) * sizeof(float);
    if (held < wanted) {
      throw FileContentError(path, 0,
                             "the file holds " + std::to_string(held) +
                                 " bytes and ends within block " + std::to_string(b) + " (" +
                                 std::to_string(wanted) + " bytes needed up to its end)");
    }
  }
  read_data_array();
}

void QUOR_INTEGER_MNAP_2D::read_fields_integer_mnap_2d(std::span<const std::string> suffixes) {
  std::vector<std::unique_ptr<QUOR_REAL_MB_2D>> made(suffixes.size());
  // One field per suffix, in the order given. They are made aside, so a field file that fails to
  // read leaves the earlier fields in place.
  for (auto& f : made) f = std::make_unique<QUOR_REAL_MB_2D>();
  const std::string_view own = trim_trailing_blanks(filename);
  // A mask without a file name or without blocks gives no place to read from, and the fields then
  // stay as constructed.
  if (!own.empty() && block_storage_size() > 0) {
    // The mask file's name less its ".mnap".
    const std::string stem(own.substr(0, own.size() >= 6 ? own.size() - 5 : 0));
    for (std::size_t k = 0; k < suffixes.size(); ++k) {
      QUOR_REAL_MB_2D& field = *made[k];
      // The order matters: the header brings the blocks whose cell counts the size check adds up,
      // and the file name must be set before the values are read.
      field.init_real_mb_2d(get_header_array());
      field.filename = array_file_name(stem + std::string(trim_trailing_blanks(suffixes[k])));
      field.read_block_values_real_mb_2d();
      field.init_mask_array(*this);
    }
  }
  fields = std::move(made);
}

// ---- The selection-mask file ------------------------------------------------------------------

void QUOR_ARRAY::write_mask_napbino_array(std::string_view name) const {
  // Every mask must be there: a missing block would shift the ones after it.
  if (nb_blocks < 1) {
    if (!mask.has_value()) return;
  } else {
    for (std::int32_t b = 1; b <= nb_blocks; ++b) {
      const QUOR_ARRAY* blk = blocks(b);
      if (blk == nullptr || !blk->mask.has_value()) return;
    }
  }
  BinaryFile file(std::string(trim_trailing_blanks(name)) + ".napbino", BinaryFile::Mode::create);
  if (nb_blocks < 1) {
    file.write_bytes(mask->data(), mask->size());
  } else {
    for (std::int32_t b = 1; b <= nb_blocks; ++b) {
      const SelectionMask& m = *blocks(b)->mask;
      // Masks follow one another in block order with no header or separator, so a reader must know
      // the block sizes to tell them apart.
      file.write_bytes(m.data(), m.size());
    }
  }
  file.close();
}

}  // namespace vorozo
