// seeds: fuzz/seeds/geometry_point_list fuzz/seeds/geometry_point_list_fuzz
// Point files (x y z per point, free form): every point read is a 3-D
// vertex, and a refused file leaves the list as it was.
#include "fuzz_support.hpp"
#include "geometry/geometry_lists.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  const std::string path = fuzz::file_with(fuzz::bytes(data, size), "points.xyz");
  DYNAMIC_LIST_OF_VERTEX cloud;
  cloud.add_to_list_of_vertex(std::make_shared<VERTEX>(99.0, 99.0));
  bool read = false;
  fuzz::accept_errors([&] {
    cloud.read_file_list_of_vertex(path);
    read = true;
  });
  if (!read) {
    fuzz::check(cloud.count() == 1 && cloud(1)->x == 99.0, "a refused file changed the list");
    return 0;
  }
  for (int i = 1; i <= cloud.count(); ++i) {
    fuzz::check(cloud(i) != nullptr && cloud(i)->dimension == 3, "a point read is not 3-D");
  }
  return 0;
}
