// Writing and reading a vector file of 10^6 vertices (10 zones of 100
// polylines of 1000 vertices), in vertices per second, beside a plain
// reference: the same numbers written as 15-character fixed fields with
// std::to_chars and read back with std::from_chars, through the same kind
// of file. The polylines read keep their points as arrays; the Chains
// variant also makes every polyline's nodes, as a caller walking them would.
// Those nodes are made last, on top of the heap, which glibc gives back to
// the system when the set goes: each round then pays first touch of some
// 160 MB (GLIBC_TUNABLES=glibc.malloc.trim_threshold=... keeps the heap).

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/process.hpp"
#include "geometry/zone.hpp"

namespace {

constexpr int zone_count = 10;
constexpr int polylines_per_zone = 100;
constexpr int vertices_per_polyline = 1000;
constexpr std::int64_t vertex_count =
    static_cast<std::int64_t>(zone_count) * polylines_per_zone * vertices_per_polyline;

std::string temp_name(const char* stem) {
  static const vorozo::TemporaryDirectory dir("vorozo-bench-geometry-");
  return dir.file(stem);
}

std::vector<double> coordinates() {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> u(0.0, 100000.0);
  std::vector<double> xy(2 * static_cast<std::size_t>(vertex_count));
  for (double& v : xy) v = 150000.0 + u(random);
  return xy;
}

void fill(vorozo::ZONES& set, const std::vector<double>& xy) {
  std::size_t k = 0;
  for (int z = 0; z < zone_count; ++z) {
    vorozo::ZONE& zone = set.add_new_zone_zones("zone" + std::to_string(z + 1));
    for (int p = 0; p < polylines_per_zone; ++p) {
      vorozo::VECTOR& line = zone.add_new_vector_zone("line" + std::to_string(p + 1));
      for (int v = 0; v < vertices_per_polyline; ++v, k += 2) {
        line.add_vertex_xyz_vector(xy[k], xy[k + 1]);
      }
      if (p % 2 == 1) line.close_vector();
    }
  }
}

void BM_WriteVectorFile(benchmark::State& state) {
  vorozo::ZONES set;
  fill(set, coordinates());
  const std::string name = temp_name("write.vec");
  for (auto _ : state) set.write_zones(name);
  std::remove(name.c_str());
  state.SetItemsProcessed(state.iterations() * vertex_count);
}

void BM_ReadVectorFile(benchmark::State& state) {
  const std::string name = temp_name("read.vec");
  {
    vorozo::ZONES set;
    fill(set, coordinates());
    set.write_zones(name);
  }
  for (auto _ : state) {
    vorozo::ZONES set;
    set.read_zones(name);
    benchmark::DoNotOptimize(set.zones.count());
  }
  std::remove(name.c_str());
  state.SetItemsProcessed(state.iterations() * vertex_count);
}

void BM_ReadVectorFileChains(benchmark::State& state) {
  const std::string name = temp_name("read_chains.vec");
  {
    vorozo::ZONES set;
    fill(set, coordinates());
    set.write_zones(name);
  }
  for (auto _ : state) {
    vorozo::ZONES set;
    set.read_zones(name);
    for (const auto& zone : set.zones) {
      for (const auto& line : zone->vectors) benchmark::DoNotOptimize(line->first());
    }
  }
  std::remove(name.c_str());
  state.SetItemsProcessed(state.iterations() * vertex_count);
}

// The reference: one line of two right-aligned 15-character fields with 6
// decimals per vertex.
void append_field(std::string& out, double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
  const auto n = static_cast<std::size_t>(r.ptr - buf);
  if (n < 15) out.append(15 - n, ' ');
  out.append(buf, n);
}

void write_reference(const std::string& name, const std::vector<double>& xy) {
  std::string out;
  out.reserve(xy.size() * 16);
  for (std::size_t k = 0; k < xy.size(); k += 2) {
    append_field(out, xy[k]);
    append_field(out, xy[k + 1]);
    out.push_back('\n');
  }
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (f == nullptr) throw vorozo::IoError(name, "cannot open the file for writing");
  const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (std::fclose(f) != 0 || !written) throw vorozo::IoError(name, "cannot write the file");
}

void BM_WriteReference(benchmark::State& state) {
  const std::vector<double> xy = coordinates();
  const std::string name = temp_name("write.ref");
  for (auto _ : state) write_reference(name, xy);
  std::remove(name.c_str());
  state.SetItemsProcessed(state.iterations() * vertex_count);
}

void BM_ReadReference(benchmark::State& state) {
  const std::string name = temp_name("read.ref");
  write_reference(name, coordinates());
  for (auto _ : state) {
    std::FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr) throw vorozo::IoError(name, "cannot open the file");
    std::string text;
    char buf[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    std::vector<double> xy;
    xy.reserve(2 * static_cast<std::size_t>(vertex_count));
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      while (p < end && (*p == ' ' || *p == '\n')) ++p;
      if (p == end) break;
      double v = 0.0;
      p = std::from_chars(p, end, v).ptr;
      xy.push_back(v);
    }
    benchmark::DoNotOptimize(xy.data());
  }
  std::remove(name.c_str());
  state.SetItemsProcessed(state.iterations() * vertex_count);
}

BENCHMARK(BM_WriteVectorFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadVectorFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadVectorFileChains)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadReference)->Unit(benchmark::kMillisecond);

}  // namespace
