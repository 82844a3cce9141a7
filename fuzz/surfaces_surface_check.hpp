// What the surface readers' targets share: a refused file leaves the
// surface as it was, and a surface read is written, read back and written
// again to the same bytes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "surfaces/triangulated_surface.hpp"

namespace vorozo::fuzz {

// read(path, surface) and write(path, surface) as for check_write_read.
template <class Read, class Write>
void check_surface_reader(const std::string& path, Read read, Write write, std::string_view what,
                          std::string_view extension = "") {
  SURFACE s;
  s.vertices.add_to_list_of_vertex(std::make_shared<VERTEX>(99.0, 99.0, 99.0));
  bool read_well = false;
  accept_errors([&] {
    read(path, s);
    read_well = true;
  });
  if (!read_well) {
    check(s.vertices.count() == 1 && s.vertices(1)->x == 99.0,
          "a refused file changed the surface");
    return;
  }
  check_write_read<SURFACE>(path, read, write, what, extension);
}

}  // namespace vorozo::fuzz
