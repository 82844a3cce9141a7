/*
 * Turns counts, reals and border unknowns into framed records; each list writes its count first,
 * which tells a reader how many records follow.
 */
#include "mesh/sequential_records.hpp"

#include "mesh/borders.hpp"

namespace vorozo::sequential {

namespace {

double referenced(const double* value) {
  return value != nullptr ? *value : 0.0;
}

}  // namespace

void write_count(BinaryFile& file, std::size_t n) {
  (Record() << static_cast<std::int32_t>(n)).write(file);
}

void write_reals(BinaryFile& file, std::span<const double> values) {
  write_count(file, values.size());
  for (const double v : values) (Record() << v).write(file);
}

// Three doubles make a 24-byte payload, within the 32 bytes a Record accepts before it throws.
void write_border_unknowns(BinaryFile& file, std::span<const UNKNOWNS_BORDER> unknowns) {
  write_count(file, unknowns.size());
  for (const UNKNOWNS_BORDER& u : unknowns) {
    (Record() << u.center_value << referenced(u.left_value) << referenced(u.right_value))
        .write(file);
  }
}

}  // namespace vorozo::sequential
