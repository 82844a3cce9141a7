// Reads a vector file through the library and prints what it holds, one
// line a zone, polyline and vertex, for the module's tests to compare:
//   zone <name> <polylines>
//   vector <name> <vertices> <closed 0|1>
//   <x> <y> <z> <dimension>        (shortest round-trip decimal forms)
#include <charconv>
#include <cstdio>
#include <exception>
#include <string>

#include "geometry/zone.hpp"

namespace {

std::string shortest(double v) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vorozo_vector_dump <vector file>\n", stderr);
    return 2;
  }
  try {
    vorozo::ZONES zones;
    zones.read_zones(argv[1]);
    std::string out =
        "translation " + shortest(zones.translation_x) + " " + shortest(zones.translation_y) + "\n";
    for (const auto& zone : zones.zones) {
      out += "zone " + zone->name + " " + std::to_string(zone->vectors.count()) + "\n";
      for (const auto& vector : zone->vectors) {
        out += "vector " + vector->name + " " + std::to_string(vector->nb_vertices()) + " " +
               (vector->closed() ? "1" : "0") + "\n";
        const vorozo::SEGMENT_PTR* node = vector->first();
        for (int i = 0; i < vector->nb_vertices(); ++i, node = node->next) {
          const vorozo::VERTEX& p = *node->vertex;
          out += shortest(p.x) + " " + shortest(p.y) + " " + shortest(p.z) + " " +
                 std::to_string(p.dimension) + "\n";
        }
      }
    }
    std::fputs(out.c_str(), stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
