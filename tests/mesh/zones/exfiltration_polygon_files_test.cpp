// Exfiltration zones linked through polygons on the mesh of
// mesh_exfiltration_polygons_fuzz (4 x 3 cells of 2 m from (100, 50), the
// lower-left one without node): the valid zone file and polygons of
// tests/data/mesh/exfiltration, and malformed ones refused naming their
// file within bounded memory. Every row is a seed of that target: 0 and
// the zone file, or 1 and the vector file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "geometry/zone.hpp"
#include "mesh/support/mesh_support.hpp"
#include "mesh/zones/exfiltration_zone.hpp"
#include "support/bounded_memory.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

void link_through_polygons(const std::string& zone_file, const std::string& polygons,
                           EXFILTRATION_ZONES& holder) {
  test::TestMesh2DFV mesh;
  mesh.origin.init_vertex(100.0, 50.0);
  mesh.dx = mesh.dy = 2.0;
  mesh.cell_measure = 4.0;
  mesh.unknown_count = 2;
  mesh.node_array_size_b = 4;
  mesh.node_array_size_a = 2;
  test::fill_masked_mesh_2d_fv(mesh, {"####", "####", ".###"});
  ZONES zone_set;
  zone_set.read_zones(polygons);
  holder.read_exfiltration_zones_from_polygons(zone_file, zone_set, mesh);
}

TEST(ExfiltrationPolygonFiles, ValidAndMalformedFiles) {
  const std::string data = std::string(VOROZO_TEST_DATA) + "/exfiltration/";
  const std::string zones = test::read_file(data + "two_zones.txt");
  const std::string polygons = test::read_file(data + "polygons.vec");
  test::TempDir dir;
  struct Case {
    const char* name;
    char form;  // 0: the zone file, 1: the polygons
    std::string text;
    bool refused;
  };
  const std::vector<Case> cases{
      {"valid zone file", 0, zones, false},
      {"valid polygons", 1, polygons, false},
      {"zone file cut inside a zone", 0, zones.substr(0, 6), true},
      {"polygons cut inside a vertex", 1, polygons.substr(0, 40), true},
      {"polygons of one zone for two", 1,
       polygons.substr(0, polygons.find("two\n")).replace(4, 1, "1"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::expect_seed("mesh_exfiltration_polygons_fuzz", c.name, c.form + c.text);
    const std::string zone_file = dir / "zones.txt";
    const std::string vector_file = dir / "zones.vec";
    test::write_file(zone_file, c.form == 0 ? c.text : zones);
    test::write_file(vector_file, c.form == 1 ? c.text : polygons);
    EXFILTRATION_ZONES holder;
    try {
      link_through_polygons(zone_file, vector_file, holder);
      EXPECT_FALSE(c.refused) << "no error";
      ASSERT_EQ(holder.number_of_zones, 2);
      // Zone 1 covers the four cells of the upper rows' left half; zone 2
      // links the cells whose centres its triangle holds, (3, 1), (4, 1)
      // and (4, 2), of which it covers 3.5, 4 and 3.5 m2.
      EXPECT_NEAR(holder.zones[0].zone_area, 16.0, 1e-9);
      EXPECT_NEAR(holder.zones[1].zone_area, 11.0, 1e-9);
    } catch (const Error& e) {
      EXPECT_TRUE(c.refused) << e.what();
    }
    if (c.refused) {
      EXPECT_REFUSED_WITHIN(test::kMalformedReadBytes, {
        EXFILTRATION_ZONES h;
        link_through_polygons(zone_file, vector_file, h);
      });
    }
  }
}

}  // namespace
}  // namespace vorozo
