// Synthetic terrains for the hydrology benchmarks, and GRASS runs on them.
//
// A fractal relief of 10 m cells (octaves of value noise over a gentle
// tilt), with pits (single cells dug 0.5 to 3 m), bowls (round depressions
// of 5 to 40 cells) and flat patches (discs at one level, some on the
// edge lines), rounded to the centimetre; the outer ring is no-data.
//
// GRASS (Debian's grass-core) runs its modules on the same cells in a
// temporary location, each module one `grass --exec` start; a start with
// a module that does nothing is timed too, so that a module's figure is its
// run less the session's set-up.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/process.hpp"

namespace vorozo::bench {

inline constexpr double kNoData = -9999.0;

struct SyntheticTerrain {
  std::int32_t n = 0;
  std::vector<std::int64_t> cm;       // i fastest, j from the south; 0 outside
  std::vector<std::uint8_t> outside;  // 1 on the outer ring
  std::int64_t top = 0;               // highest centimetre inside

  std::size_t at(std::int32_t i, std::int32_t j) const {  // from 0
    return static_cast<std::size_t>(j) * static_cast<std::size_t>(n) + static_cast<std::size_t>(i);
  }
};

inline SyntheticTerrain synthetic_terrain(std::int32_t n, std::uint32_t seed = 2026) {
  SyntheticTerrain t;
  t.n = n;
  const std::size_t cells = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  std::vector<double> z(cells, 0.0);
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // Octaves of bilinear value noise: spacing halves, amplitude falls as
  // spacing^1.2, down to 2 cells.
  for (std::int32_t spacing = 512; spacing >= 2; spacing /= 2) {
    const double amplitude = 80.0 * std::pow(spacing / 512.0, 1.2);
    const std::int32_t m = n / spacing + 2;
    std::vector<double> lattice(static_cast<std::size_t>(m) * static_cast<std::size_t>(m));
    for (double& v : lattice) v = amplitude * (u(random) - 0.5);
    for (std::int32_t j = 0; j < n; ++j) {
      const std::int32_t lj = j / spacing;
      const double fj = static_cast<double>(j % spacing) / spacing;
      for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t li = i / spacing;
        const double fi = static_cast<double>(i % spacing) / spacing;
        const auto l = [&](std::int32_t a, std::int32_t b) {
          return lattice[static_cast<std::size_t>(b) * static_cast<std::size_t>(m) +
                         static_cast<std::size_t>(a)];
        };
        z[t.at(i, j)] += (1 - fj) * ((1 - fi) * l(li, lj) + fi * l(li + 1, lj)) +
                         fj * ((1 - fi) * l(li, lj + 1) + fi * l(li + 1, lj + 1));
      }
    }
  }
  for (std::int32_t j = 0; j < n; ++j) {
    for (std::int32_t i = 0; i < n; ++i) z[t.at(i, j)] += 300.0 + 0.004 * (i + j);
  }
  std::uniform_int_distribution<std::int32_t> where(0, n - 1);
  const double area = static_cast<double>(cells);
  // Bowls.
  for (std::int64_t k = 0, count = std::max<std::int64_t>(1, cells / 20000); k < count; ++k) {
    const std::int32_t ci = where(random), cj = where(random);
    const double r = 5.0 + 35.0 * u(random);
    const double depth = 2.0 + 8.0 * u(random);
    const auto reach = static_cast<std::int32_t>(r);
    for (std::int32_t j = std::max(0, cj - reach); j <= std::min(n - 1, cj + reach); ++j) {
      for (std::int32_t i = std::max(0, ci - reach); i <= std::min(n - 1, ci + reach); ++i) {
        const double q = ((i - ci) * (i - ci) + (j - cj) * (j - cj)) / (r * r);
        if (q < 1.0) z[t.at(i, j)] -= depth * (1.0 - q);
      }
    }
  }
  // Flat patches, every third one centred on an edge line.
  for (std::int64_t k = 0, count = std::max<std::int64_t>(1, cells / 25000); k < count; ++k) {
    std::int32_t ci = where(random), cj = where(random);
    if (k % 3 == 0) (k % 2 == 0 ? cj : ci) = k % 4 == 0 ? 1 : n - 2;
    const double r = 5.0 + 25.0 * u(random);
    const double level = z[t.at(ci, cj)];
    const auto reach = static_cast<std::int32_t>(r);
    for (std::int32_t j = std::max(0, cj - reach); j <= std::min(n - 1, cj + reach); ++j) {
      for (std::int32_t i = std::max(0, ci - reach); i <= std::min(n - 1, ci + reach); ++i) {
        if ((i - ci) * (i - ci) + (j - cj) * (j - cj) <= r * r) z[t.at(i, j)] = level;
      }
    }
  }
  // Pits.
  for (std::int64_t k = 0, count = static_cast<std::int64_t>(area / 2000) + 1; k < count; ++k) {
    z[t.at(where(random), where(random))] -= 0.5 + 2.5 * u(random);
  }
  t.cm.resize(cells);
  t.outside.assign(cells, 0);
  t.top = 0;
  for (std::int32_t j = 0; j < n; ++j) {
    for (std::int32_t i = 0; i < n; ++i) {
      const std::size_t c = t.at(i, j);
      if (i == 0 || j == 0 || i == n - 1 || j == n - 1) {
        t.outside[c] = 1;
        t.cm[c] = 0;
      } else {
        t.cm[c] = std::llround(z[c] * 100.0);
        t.top = std::max(t.top, t.cm[c]);
      }
    }
  }
  return t;
}

// Writes values (metres, kNoData outside) as an EHdr float32 grid: rows
// from the north, as GIS rasters run.
inline void write_ehdr(const std::string& stem, std::int32_t n, const std::vector<double>& metres,
                       double cell) {
  std::vector<float> rows(metres.size());
  for (std::int32_t j = 0; j < n; ++j) {
    for (std::int32_t i = 0; i < n; ++i) {
      rows[static_cast<std::size_t>(n - 1 - j) * n + i] =
          static_cast<float>(metres[static_cast<std::size_t>(j) * n + i]);
    }
  }
  std::ofstream(stem + ".flt", std::ios::binary)
      .write(reinterpret_cast<const char*>(rows.data()),
             static_cast<std::streamsize>(rows.size() * sizeof(float)));
  std::ofstream(stem + ".hdr") << "ncols " << n << "\nnrows " << n
                               << "\nxllcorner 0\nyllcorner 0\ncellsize " << cell
                               << "\nnodata_value " << kNoData << "\nbyteorder LSBFIRST\n";
}

// Writes values as an ENVI float64 grid (double precision, which the flat
// slopes of a corrected terrain need), rows from the north.
inline void write_envi64(const std::string& stem, std::int32_t n, const std::vector<double>& metres,
                         double cell) {
  std::vector<double> rows(metres.size());
  for (std::int32_t j = 0; j < n; ++j) {
    for (std::int32_t i = 0; i < n; ++i) {
      rows[static_cast<std::size_t>(n - 1 - j) * n + i] =
          metres[static_cast<std::size_t>(j) * n + i];
    }
  }
  std::ofstream(stem + ".bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(rows.data()),
             static_cast<std::streamsize>(rows.size() * sizeof(double)));
  std::ofstream(stem + ".hdr") << "ENVI\nsamples = " << n << "\nlines = " << n
                               << "\nbands = 1\nheader offset = 0\nfile type = ENVI Standard"
                               << "\ndata type = 5\ninterleave = bsq\nbyte order = 0"
                               << "\ndata ignore value = " << kNoData
                               << "\nmap info = {Arbitrary, 1, 1, 0, " << n * cell << ", " << cell
                               << ", " << cell << "}\n";
}

// Reads an EHdr float32 grid that GRASS wrote back (its no-data as NaN),
// in the cell order of write_ehdr.
inline std::vector<double> read_ehdr32(const std::string& stem, std::int32_t n) {
  std::vector<float> rows(static_cast<std::size_t>(n) * n);
  std::ifstream(stem + ".flt", std::ios::binary)
      .read(reinterpret_cast<char*>(rows.data()),
            static_cast<std::streamsize>(rows.size() * sizeof(float)));
  std::vector<double> out(rows.size());
  for (std::int32_t j = 0; j < n; ++j) {
    for (std::int32_t i = 0; i < n; ++i) {
      out[static_cast<std::size_t>(j) * n + i] = rows[static_cast<std::size_t>(n - 1 - j) * n + i];
    }
  }
  return out;
}

class GrassSession {
 public:
  // None when GRASS is not installed.
  static std::optional<GrassSession> open(const std::string& folder) {
    if (find_program("grass").empty()) return std::nullopt;
    GrassSession g;
    g.mapset_ = folder + "/loc/PERMANENT";
    if (!run_program({"grass", "-c", "EPSG:32631", "-e", folder + "/loc"}).succeeded()) {
      return std::nullopt;
    }
    g.idle_ = g.timed({"g.version"});
    return g;
  }

  // Runs one module; its seconds less a session's set-up, or a negative
  // figure when it failed.
  double run(const std::vector<std::string>& module) const {
    const double s = timed(module);
    return s < 0.0 ? s : std::max(0.0, s - idle_);
  }
  double idle() const { return idle_; }

 private:
  double timed(const std::vector<std::string>& module) const {
    std::vector<std::string> args{"grass", mapset_, "--exec"};
    args.insert(args.end(), module.begin(), module.end());
    const auto start = std::chrono::steady_clock::now();
    const ProgramResult r = run_program(args);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r.succeeded() ? s : -1.0;
  }

  std::string mapset_;
  double idle_ = 0.0;
};

}  // namespace vorozo::bench
