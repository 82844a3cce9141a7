// seeds: tests/data/model2d/prev_parameters/*
// An earlier run's ".par": only the library's errors may leave the reader,
// and every value read, written back one a line in the file's order, reads
// back the same.
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "core/fortran_format.hpp"
#include "core/text_file.hpp"
#include "fuzz_support.hpp"
#include "model2d/prev_simulation.hpp"

namespace {

using namespace vorozo;

using Run = std::unique_ptr<PREV_SIMULATION>;

// f(value) for each header value in the file's order.
template <class P, class F>
void each_header_value(P& p, F f) {
  // Both write_par and same_par go through this list, so its order is at once the order of the
  // lines written and the pairing of the values compared. It makes 36 calls, and the array in
  // same_par must grow with it.
  f(p.par_line_1), f(p.par_line_2), f(p.par_line_3), f(p.par_line_4), f(p.par_line_5);
  f(p.par_line_6), f(p.par_line_7), f(p.dx), f(p.dy), f(p.nbx), f(p.nby), f(p.origin_x);
  f(p.origin_y), f(p.condition_count_1), f(p.condition_count_2), f(p.condition_count_3);
  f(p.par_line_17), f(p.par_line_18), f(p.par_line_19), f(p.par_line_20), f(p.par_line_21);
  f(p.par_line_22), f(p.par_line_23), f(p.par_line_24), f(p.par_line_25), f(p.par_line_26);
  f(p.par_line_27), f(p.par_line_28), f(p.par_line_29), f(p.par_line_30), f(p.par_line_31);
  f(p.par_line_32), f(p.par_line_33), f(p.par_line_34), f(p.par_line_35), f(p.block_count);
}

template <class B, class F>
void each_block_value(B& b, F f) {
  // The same arrangement for one block, with 23 calls, the size of the array same_par uses for
  // blocks.
  f(b.block_line_1), f(b.block_line_2), f(b.block_line_3), f(b.block_line_4), f(b.block_line_5);
  f(b.block_line_6), f(b.block_line_7), f(b.block_line_8), f(b.block_line_9), f(b.block_line_10);
  f(b.block_line_11), f(b.block_line_12), f(b.block_line_13), f(b.block_line_14);
  f(b.block_line_15), f(b.infiltration_code), f(b.block_line_17), f(b.block_line_18);
  f(b.block_line_19), f(b.block_line_20), f(b.block_line_21), f(b.block_line_22);
  f(b.block_line_23);
}

void write_par(const std::string& path, const Run& run) {
  const PREV_PARAMETERS_SIMUL& p = run->parameters;
  std::string text;
  // Generic, because the values visited have different types; each becomes a record of its own.
  const auto line = [&](const auto& v) { text += ftn::list_record(v) + "\n"; };
  each_header_value(p, line);
  for (const PREV_PARAMETERS_BLOCKS& b : p.blocks) each_block_value(b, line);
  // The three lists follow one another without a count or separator. Their counts are among the
  // header values, as condition_count_1 to condition_count_3. Unlike the other values, a condition
  // puts its four on one line.
  for (const PREV_BOUNDARY_CONDITIONS* list : {&p.conditions_1, &p.conditions_2, &p.conditions_3}) {
    for (const PREV_BOUNDARY_CONDITION& c : list->conditions) {
      text += ftn::list_record(c.i, c.j, c.kind, c.value) + "\n";
    }
  }
  // The further values come after all the conditions: the run's own first, then those of each
  // block in turn, not next to the block's 23 values.
  for (const double v : p.further_values) line(v);
  for (const PREV_PARAMETERS_BLOCKS& b : p.blocks) {
    for (const double v : b.further_values) line(v);
  }
  write_text_file(path, text);
}

template <class T>
bool same_value(const T& a, const T& b) {
  // The branch is chosen at compile time, so isnan and signbit are applied only to floating types.
  // There, NaN equals NaN and the two zeros differ; other types use their own ==.
  if constexpr (std::is_floating_point_v<T>) {
    return (std::isnan(a) && std::isnan(b)) || (a == b && std::signbit(a) == std::signbit(b));
  } else {
    return a == b;
  }
}

bool same_par(const Run& x, const Run& y) {
  const PREV_PARAMETERS_SIMUL& a = x->parameters;
  const PREV_PARAMETERS_SIMUL& b = y->parameters;
  bool same = true;
  {
    // Pairs of the two headers' values, visited side by side.
    const void* av[36];
    int n = 0;
    // The first visit stores addresses as untyped pointers, since the members differ in type. The
    // lambda must take v by reference: the address of a copy would be dead by the second visit.
    each_header_value(a, [&](const auto& v) { av[n++] = &v; });
    n = 0;
    each_header_value(b, [&](const auto& v) {
      // The cast takes its type from b's member, which is right only because both visits keep one
      // order. For example, dx is the eighth call in each, so av[7] points to a.dx when b.dx
      // arrives.
      same = same && same_value(v, *static_cast<const std::remove_cvref_t<decltype(v)>*>(av[n]));
      ++n;
    });
  }
  // Leaves before the loop if the block counts differ, as b.blocks is indexed with a's positions.
  if (!same || a.blocks.size() != b.blocks.size()) return false;
  for (std::size_t k = 0; k < a.blocks.size(); ++k) {
    // One place for each call in each_block_value; a value added there needs one more here, or the
    // first visit writes past the end.
    const void* av[23];
    int n = 0;
    each_block_value(a.blocks[k], [&](const auto& v) { av[n++] = &v; });
    n = 0;
    each_block_value(b.blocks[k], [&](const auto& v) {
      same = same && same_value(v, *static_cast<const std::remove_cvref_t<decltype(v)>*>(av[n]));
      ++n;
    });
    // The bound is a literal, here and for the run's own further values below, and must not exceed
    // the arrays' length.
    for (std::size_t f = 0; f < 60; ++f) {
      same = same && same_value(a.blocks[k].further_values[f], b.blocks[k].further_values[f]);
    }
  }
  // The lists are paired in the order write_par writes them, so a condition that moved from one
  // list to another shows as a difference in size or content.
  const PREV_BOUNDARY_CONDITIONS* la[] = {&a.conditions_1, &a.conditions_2, &a.conditions_3};
  const PREV_BOUNDARY_CONDITIONS* lb[] = {&b.conditions_1, &b.conditions_2, &b.conditions_3};
  for (int l = 0; l < 3; ++l) {
    if (la[l]->conditions.size() != lb[l]->conditions.size()) return false;
    for (std::size_t k = 0; k < la[l]->conditions.size(); ++k) {
      const PREV_BOUNDARY_CONDITION& c = la[l]->conditions[k];
      const PREV_BOUNDARY_CONDITION& d = lb[l]->conditions[k];
      same = same && c.i == d.i && c.j == d.j && c.kind == d.kind && same_value(c.value, d.value);
    }
  }
  for (std::size_t f = 0; f < 60; ++f) {
    same = same && same_value(a.further_values[f], b.further_values[f]);
  }
  return same;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "old.par");
  fuzz::accept_errors([&] {
    fuzz::check_read_back<Run>(
        path,
        [](const std::string& from, Run& run) {
          // A fresh run for each read, so that values left from the first cannot pass for values
          // read back.
          run = std::make_unique<PREV_SIMULATION>();
          // The reader takes no path; it is given the name through generic_name, less the 4
          // characters of ".par", so "old.par" becomes "old". The file written for the second read
          // must therefore end in ".par" too.
          run->generic_name = from.substr(0, from.size() - 4);
          run->parameters.read_prev_parameters_simul();
        },
        write_par, same_par, "earlier run's parameters", ".par");
  });
  return 0;
}
