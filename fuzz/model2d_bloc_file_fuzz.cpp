// seeds: tests/data/model2d/prev_run/*.bloc fuzz/seeds/model2d_bloc_file_fuzz
// A block description: only the library's errors may leave the reader, and
// what it read, written back in the file's layout, reads back the same; a
// small one's masks are built.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "core/console.hpp"
#include "core/fortran_format.hpp"
#include "core/text_file.hpp"
#include "fuzz_support.hpp"
#include "model2d/bloc_file.hpp"

namespace {

using namespace vorozo;

using Blocks = std::unique_ptr<BLOC_FILE>;

bool same_real(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
}

void write_ring(std::string& text, const VECTOR& v, bool flags) {
  const SEGMENT_PTR* s = v.first();
  for (std::int32_t k = 0; k < v.nb_vertices(); ++k, s = s->next) {
    text += flags ? ftn::list_record(s->vertex->x, s->vertex->y, s->edge ? 0.0 : 1.0)
                  : ftn::list_record(s->vertex->x, s->vertex->y);
    text += "\n";
  }
}

void write_bloc(const std::string& path, const Blocks& f) {
  std::string text = ftn::list_record(f->block_count, f->aux_value) + "\n";
  const std::int32_t n = f->contour.nb_vertices();
  text += ftn::list_record(f->contour_flags ? -n : n) + "\n";
  write_ring(text, f->contour, f->contour_flags);
  for (const auto& e : f->extents) {
    text += ftn::list_record(e->contour.nb_vertices()) + "\n";
    write_ring(text, e->contour, false);
    text += ftn::list_record(e->xmin, e->xmax) + "\n" + ftn::list_record(e->ymin, e->ymax) + "\n";
  }
  for (const auto& e : f->extents) text += ftn::list_record(e->cell_dx, e->cell_dy) + "\n";
  write_text_file(path, text);
}

bool same_ring(const VECTOR& a, const VECTOR& b, bool flags) {
  if (a.nb_vertices() != b.nb_vertices() || a.closed() != b.closed()) return false;
  const SEGMENT_PTR* s = a.first();
  const SEGMENT_PTR* t = b.first();
  for (std::int32_t k = 0; k < a.nb_vertices(); ++k, s = s->next, t = t->next) {
    if (!same_real(s->vertex->x, t->vertex->x) || !same_real(s->vertex->y, t->vertex->y)) {
      return false;
    }
    if (flags && s->edge != t->edge) return false;
  }
  return true;
}

bool same_bloc(const Blocks& a, const Blocks& b) {
  if (a->block_count != b->block_count || a->aux_value != b->aux_value ||
      a->contour_flags != b->contour_flags || a->extents.size() != b->extents.size() ||
      !same_ring(a->contour, b->contour, a->contour_flags)) {
    return false;
  }
  for (std::size_t k = 0; k < a->extents.size(); ++k) {
    const BLOC_EXTENT& e = *a->extents[k];
    const BLOC_EXTENT& g = *b->extents[k];
    if (!same_ring(e.contour, g.contour, false) || !same_real(e.xmin, g.xmin) ||
        !same_real(e.xmax, g.xmax) || !same_real(e.ymin, g.ymin) || !same_real(e.ymax, g.ymax) ||
        !same_real(e.cell_dx, g.cell_dx) || !same_real(e.cell_dy, g.cell_dy)) {
      return false;
    }
  }
  return true;
}

// The masks of a description small enough to hold: every cell of every
// grid the overlap passes reach must lie within its arrays.
void build_masks(const std::string& path) {
  RecordingConsole screen;  // the refusal of mixed resolutions writes a line
  ScopedConsole quiet(screen);
  BLOC_FILE f;
  f.read_bloc_file(path);
  // Every axis counts: the passes make a line per row and per column.
  const auto cells = [](const HEADER_QUOR_GENERIC& h) {
    return std::max(std::fabs(static_cast<double>(h.nbx)), 1.0) *
           std::max(std::fabs(static_cast<double>(h.nby)), 1.0);
  };
  const HEADER_QUOR_ARRAY g = f.global_extent_bloc_file();
  double total = cells(g);
  for (const auto& e : f.extents) total += cells(e->header_of_bloc_extent());
  if (!(total <= 20000.0)) return;
  f.create_block_arrays_bloc_file();
  f.fill_block_masks_bloc_file();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "run.bloc");
  fuzz::accept_errors([&] {
    fuzz::check_read_back<Blocks>(
        path,
        [](const std::string& from, Blocks& f) {
          f = std::make_unique<BLOC_FILE>();
          f->read_bloc_file(from);
        },
        write_bloc, same_bloc, "block description", ".bloc");
  });
  fuzz::accept_errors([&] { build_masks(path); });
  return 0;
}
