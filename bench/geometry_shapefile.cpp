// Writing and reading a polygon shapefile set of 10^5 polygons of 100 points
// (about 160 MB in the main file), in bytes per second of the main file,
// beside a plain read of the same bytes through the same file layer.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/process.hpp"
#include "geometry/shapefile/shapefile.hpp"

namespace {

constexpr int polygon_count = 100'000;
constexpr int points_per_polygon = 100;

std::string stem() {
  static const vorozo::TemporaryDirectory dir("vorozo-bench-shapefile-");
  return dir.file("polygons");
}

// The set, written once; every benchmark works on its files.
vorozo::SHAPEFILE& polygons() {
  static vorozo::SHAPEFILE set;
  static const bool made = [] {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    set.main.init_records_shapefile();
    set.main.header.shape_type = vorozo::shapefile::kPolygon;
    set.dbf.init_character_table(std::vector<std::int32_t>{10}, {}, {}, polygon_count);
    for (int i = 0; i < polygon_count; ++i) {
      auto p = std::make_unique<vorozo::WSPOLYGON>();
      p->nb_parts = 1;
      p->parts = {0};
      p->nb_points = points_per_polygon;
      for (int k = 0; k < points_per_polygon; ++k) p->points.push_back({u(random), u(random)});
      p->points.back() = p->points.front();
      p->box = {0.0, 0.0, 1000.0, 1000.0};
      set.main.shapes.push_back(std::move(p));
      set.dbf.add_record_from_line(std::to_string(i + 1));
    }
    set.index_records();
    set.write_shapefile(stem());
    return true;
  }();
  (void)made;
  return set;
}

std::int64_t main_bytes() {
  return static_cast<std::int64_t>(2) * polygons().main.header.file_length;
}

void BM_WriteShapefile(benchmark::State& state) {
  vorozo::SHAPEFILE& set = polygons();
  const std::string out = stem() + "_copy";
  for (auto _ : state) set.write_shapefile(out);
  state.SetBytesProcessed(state.iterations() * main_bytes());
}
BENCHMARK(BM_WriteShapefile)->Unit(benchmark::kMillisecond);

void BM_ReadShapefile(benchmark::State& state) {
  polygons();
  for (auto _ : state) {
    vorozo::SHAPEFILE set;
    set.read_shapefile(stem());
    benchmark::DoNotOptimize(set.main.shapes.data());
  }
  state.SetBytesProcessed(state.iterations() * main_bytes());
}
BENCHMARK(BM_ReadShapefile)->Unit(benchmark::kMillisecond);

// Reference: the main file's bytes in one read.
void BM_PlainReadOfTheMainFile(benchmark::State& state) {
  polygons();
  std::vector<unsigned char> bytes(static_cast<std::size_t>(main_bytes()));
  for (auto _ : state) {
    vorozo::BinaryFile f(stem() + ".shp", vorozo::BinaryFile::Mode::read);
    f.read_bytes_at(0, bytes.data(), bytes.size());
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * main_bytes());
}
BENCHMARK(BM_PlainReadOfTheMainFile)->Unit(benchmark::kMillisecond);

}  // namespace
