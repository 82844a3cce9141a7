// Terrain correction: hand-worked terrains for the depression filling and
// the flat zones, the loop's series, and a plain flood fill as the oracle
// on random terrains.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arrays/array_kinds.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "hydrology/terrain_correction.hpp"
#include "plain_terrain_fill.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// A terrain of nbx x nby integer cells, i fastest; outside cells marked.
struct Terrain {
  std::int32_t nbx = 0;
  std::int32_t nby = 0;
  std::vector<std::int64_t> z;
  std::vector<std::uint8_t> outside;
  std::vector<std::int32_t> marks;
  std::vector<ExchangeCells> pairs;

  Terrain(std::int32_t nx, std::int32_t ny, std::int64_t level)
      : nbx(nx),
        nby(ny),
        z(static_cast<std::size_t>(nx * ny), level),
        outside(static_cast<std::size_t>(nx * ny), 0) {}
  std::size_t at(std::int32_t i, std::int32_t j) const {
    return static_cast<std::size_t>((j - 1) * nbx + (i - 1));
  }
  std::int64_t& operator()(std::int32_t i, std::int32_t j) { return z[at(i, j)]; }
  std::int64_t operator()(std::int32_t i, std::int32_t j) const { return z[at(i, j)]; }
  void pair(std::int32_t iu, std::int32_t ju, std::int32_t id, std::int32_t jd) {
    if (marks.empty()) marks.assign(z.size(), 0);
    pairs.push_back({iu, ju, id, jd});
    const auto k = static_cast<std::int32_t>(pairs.size());
    marks[at(iu, ju)] = k;
    marks[at(id, jd)] = -k;
  }
  TerrainView view() {
    TerrainView t;
    t.nbx = nbx;
    t.nby = nby;
    t.z = z.data();
    t.outside = outside.data();
    if (!marks.empty()) {
      t.marks = marks.data();
      t.pairs = pairs;
    }
    return t;
  }
  std::int64_t highest() const {
    std::int64_t m = std::numeric_limits<std::int64_t>::min();
    for (std::size_t c = 0; c < z.size(); ++c) {
      if (outside[c] == 0) m = std::max(m, z[c]);
    }
    return m;
  }
};

std::int32_t fill(Terrain& t, std::int32_t type, std::int32_t stencil) {
  RecordingConsole quiet;
  ScopedConsole use(quiet);
  return fill_depressions(t.view(), t.highest(), type, stencil, CorrectionOutput{false});
}

void flats(Terrain& t, std::int32_t stencil) {
  RecordingConsole quiet;
  ScopedConsole use(quiet);
  std::int64_t top = t.highest();
  correct_flat_zones(t.view(), top, stencil, CorrectionOutput{false});
}

// 9 x 9 at 110; a pit at 100 in (5, 5) ringed at 105; the ring's corner
// (6, 6) touches (7, 7) at 90, which drains through (8, 8) to the edge.
Terrain ringed_pit() {
  Terrain t(9, 9, 110);
  for (int i = 4; i <= 6; ++i) {
    for (int j = 4; j <= 6; ++j) t(i, j) = 105;
  }
  t(5, 5) = 100;
  t(7, 7) = 90;
  t(8, 8) = 85;
  t(9, 9) = 80;
  return t;
}

TEST(TerrainCorrection, RingedPitFilledToItsSpillThenStable) {
  Terrain t = ringed_pit();
  EXPECT_EQ(fill(t, 0, 9), 1);
  Terrain want = ringed_pit();
  want(5, 5) = 105;
  EXPECT_EQ(t.z, want.z);
  // The first ring cell in scan order is a pit again; its zone reaches the
  // outlet at 105 and nothing changes.
  EXPECT_EQ(fill(t, 0, 9), 1);
  EXPECT_EQ(t.z, want.z);
}

TEST(TerrainCorrection, RingedPitBreachedAtItsOutlet) {
  Terrain t = ringed_pit();
  EXPECT_EQ(fill(t, 1, 9), 1);
  Terrain want = ringed_pit();
  want(6, 6) = 100;  // the only start: drop 15 outward, 5 inward
  EXPECT_EQ(t.z, want.z);
}

TEST(TerrainCorrection, ComplexBreachLowersTheInnerCellToo) {
  // A two-cell-deep basin: with type 2 the start and its inner cell both
  // take the lowered spill.
  Terrain t = ringed_pit();
  EXPECT_EQ(fill(t, 2, 9), 1);
  Terrain want = ringed_pit();
  want(6, 6) = 100;
  EXPECT_EQ(t.z, want.z);
  for (int i = 1; i <= 9; ++i) {
    for (int j = 1; j <= 9; ++j) {
      EXPECT_GE(t(i, j), std::min<std::int64_t>(want(i, j), 100)) << i << "," << j;
    }
  }
}

TEST(TerrainCorrection, StencilDecidesWhetherADiagonalDrainsAPit) {
  // (4, 4) at 100 with its side cells at 105 and its only lower cell, at 90,
  // on the diagonal.
  const auto make = [] {
    Terrain t(7, 7, 110);
    t(4, 4) = 100;
    t(3, 4) = t(5, 4) = t(4, 3) = t(4, 5) = 105;
    t(5, 5) = 90;
    t(6, 5) = 85;
    t(7, 5) = 80;
    return t;
  };
  Terrain four = make();
  EXPECT_EQ(fill(four, 0, 5), 1);
  EXPECT_EQ(four(4, 4), 105);
  Terrain eight = make();
  EXPECT_EQ(fill(eight, 0, 9), 0);
  EXPECT_EQ(eight.z, make().z);
}

TEST(TerrainCorrection, WideDepressionWidensItsWindow) {
  // A basin 25 cells long whose only spill, at 105, lies past its far end.
  Terrain t(31, 9, 110);
  for (int i = 2; i <= 26; ++i) {
    for (int j = 3; j <= 7; ++j) t(i, j) = 100;
  }
  t(27, 5) = 105;
  t(28, 5) = 104;
  t(29, 5) = 103;
  t(30, 5) = 102;
  t(31, 5) = 101;
  EXPECT_EQ(fill(t, 0, 9), 1);
  for (int i = 2; i <= 26; ++i) {
    for (int j = 3; j <= 7; ++j) ASSERT_EQ(t(i, j), 105) << i << "," << j;
  }
  EXPECT_EQ(t(28, 5), 104);
}

TEST(TerrainCorrection, EdgeNeighbourMetFirstDoesNotHideALowerOne) {
  // The zone cell (2, 4) at 105 meets the edge cell (1, 4) at 108 before
  // its lower neighbour (2, 5) at 95: the spill is 105, not 106 or 108.
  Terrain t(7, 7, 110);
  t(3, 4) = 100;
  t(2, 4) = 105;
  t(4, 4) = t(3, 3) = t(3, 5) = 106;
  t(1, 4) = 108;
  t(2, 5) = 95;
  t(1, 5) = 90;
  EXPECT_EQ(fill(t, 0, 5), 1);
  EXPECT_EQ(t(3, 4), 105);
  EXPECT_EQ(t(4, 4), 106);
}

TEST(TerrainCorrection, TerrainWithoutPitsIsLeftAlone) {
  Terrain t(8, 6, 0);
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 6; ++j) t(i, j) = 10 * i + j;
  }
  const auto before = t.z;
  EXPECT_EQ(fill(t, 0, 9), 0);
  EXPECT_EQ(t.z, before);
}

TEST(TerrainCorrection, OutsideCellsAndTheirNeighboursAreOutlets) {
  // A hole of no-data next to a low cell: the low cell is an edge cell, so
  // it is no pit, and the basin beside it spills into it.
  Terrain t(7, 7, 110);
  t.outside[t.at(4, 4)] = 1;
  t(4, 4) = 0;
  t(4, 5) = 100;  // edge cell (touches the hole)
  t(4, 6) = 101;  // a pit next to the edge cell? it has a lower cell: no
  const auto before = t.z;
  EXPECT_EQ(fill(t, 0, 9), 0);
  EXPECT_EQ(t.z, before);
}

TEST(TerrainCorrection, ExchangeCellsAreOutletsAndFirstRaisesAreNotCounted) {
  // The pit at (3, 4) spills through the upstream cell (4, 4) of a pair
  // into (6, 4); the pair (2, 2) -> (2, 6) starts level and is raised
  // before the scan, uncounted.
  Terrain t(7, 7, 110);
  t(3, 4) = 100;
  t(4, 4) = 104;
  t(6, 4) = 90;
  t(7, 4) = 80;
  t.pair(4, 4, 6, 4);
  t.pair(2, 2, 2, 6);
  RecordingConsole quiet;
  ScopedConsole use(quiet);
  const std::int32_t count = fill_depressions(t.view(), t.highest(), 0, 9, CorrectionOutput{false});
  EXPECT_EQ(t(3, 4), 104);
  EXPECT_EQ(t(4, 4), 104);
  EXPECT_EQ(t(2, 2), 111);
  EXPECT_EQ(t(2, 6), 110);
  // The raise makes (2, 3) beside it a pit of the plateau, which spills
  // level at 110: two pits, no raise counted.
  EXPECT_EQ(count, 2);
}

TEST(TerrainCorrection, ExchangeRaisedAfterTheScanIsCounted) {
  // The downstream cell of the pair sits in a pit that the scan fills above
  // the upstream cell: the last pass raises it again and counts it.
  Terrain t(9, 7, 110);
  t(4, 4) = 100;  // pit, downstream cell of the pair
  t(3, 4) = 105;
  t(2, 4) = 90;  // drains the pit's zone over (3, 4)
  t(1, 4) = 80;
  t(7, 4) = 102;  // upstream cell, above the pit before the scan
  t(8, 4) = 101;
  t(9, 4) = 100;
  t.pair(7, 4, 4, 4);
  RecordingConsole quiet;
  ScopedConsole use(quiet);
  const std::int32_t count = fill_depressions(t.view(), t.highest(), 0, 9, CorrectionOutput{false});
  EXPECT_EQ(t(4, 4), 105);
  EXPECT_EQ(t(7, 4), 106);
  EXPECT_EQ(count, 2);
}

TEST(TerrainCorrection, FlatChannelDrainsTowardItsOutlet) {
  // A channel one cell wide at 100 between banks at 110, draining west
  // into (1, 3) at 90: each cell ends 2 above its downstream neighbour and
  // no upper gradient is added (every channel cell touches a bank).
  Terrain t(7, 5, 110);
  t(1, 3) = 90;
  for (int i = 2; i <= 6; ++i) t(i, 3) = 100;
  flats(t, 5);
  Terrain want(7, 5, 110);
  want(1, 3) = 90;
  for (int i = 2; i <= 6; ++i) want(i, 3) = 100 + 2 * (i - 2);
  EXPECT_EQ(t.z, want.z);
}

std::string repeated(const std::string& line, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += line;
  return out;
}

// What a call writes: records when verbose, else the "*" bar alone.
TEST(TerrainCorrection, VerboseRecordsAndTheProgressBar) {
  struct Case {
    const char* name;
    bool verbose;
    bool flat;
    std::string expected;  // empty: the bar, only stars and line controls
  };
  const std::vector<Case> cases = {
      {"fill verbose", true, false,
       "ligne 2/8\nligne 3/8\nligne 4/8\nZone de depression en (5,5)\n"
       "remplissage de la depression\nligne 5/8\nligne 6/8\nligne 7/8\nligne 8/8\n"},
      // The window around (3, 3) runs from line 1 to 7 and column 1 to 5.
      {"flat verbose", true, true,
       "traitement de la ligne 2/6\nzone plate identifiee 3 3\n"
       "   - selection de la zone par un filtre 5X3\n   - determination du contour\n"
       "   - correction via topo superieure\ntraitement de la ligne 3/6\n"
       "traitement de la ligne 4/6\ntraitement de la ligne 5/6\ntraitement de la ligne 6/6\n"
       "correction topo inferieure\n" +
           repeated("  - correction du(des) plat(s) sur un filtre 5X3\n", 6) +
           "verification des corrections\n"},
      {"fill bar", false, false, ""},
      {"flat bar", false, true, ""},
  };
  for (const Case& c : cases) {
    Terrain t = ringed_pit();
    if (c.flat) {
      t = Terrain(7, 5, 110);
      t(1, 3) = 90;
      for (int i = 2; i <= 6; ++i) t(i, 3) = 100;
    }
    RecordingConsole rec;
    {
      ScopedConsole use(rec);
      std::int64_t top = t.highest();
      if (c.flat) {
        correct_flat_zones(t.view(), top, 5, CorrectionOutput{c.verbose});
      } else {
        fill_depressions(t.view(), top, 0, 9, CorrectionOutput{c.verbose});
      }
    }
    if (c.verbose) {
      EXPECT_EQ(rec.transcript(), c.expected) << c.name;
    } else {
      EXPECT_NE(rec.transcript().find('*'), std::string::npos) << c.name;
      EXPECT_EQ(rec.transcript().find_first_not_of("* \r\n|[]%0123456789"), std::string::npos)
          << c.name << ": " << rec.transcript();
    }
  }
}

// ".flt" read as it stands (no ".b.tif"), resampled to cells twice as
// wide: each cell the mean of its four.
TEST(TerrainCorrectionFiles, FltImportResampledToCoarserCells) {
  test::TempDir dir;
  QUOR_REAL_2D raw;
  HEADER_QUOR_GENERIC h;
  h.nbx = 4;
  h.nby = 4;
  h.dx = h.dy = 5.0;
  raw.init_real_2d(h);
  raw.allocate_data_real_2d();
  for (int j = 1; j <= 4; ++j) {
    for (int i = 1; i <= 4; ++i) raw.value(i, j) = static_cast<float>(i + 10 * j);
  }
  raw.write_file_array(dir / "t.flt");
  TOPOGRAPHIC_CORRECTION c;
  c.import_flt_topo_correction(dir / "t", 10.0, 1, 2, true);
  ASSERT_EQ(c.topo_int.nbx, 2);
  ASSERT_EQ(c.topo_int.nby, 2);
  EXPECT_DOUBLE_EQ(c.topo_int.dx, 10.0);
  EXPECT_EQ(c.topo_int.value(1, 1), 1650);  // 16.5 m
  EXPECT_EQ(c.topo_int.value(2, 1), 1850);
  EXPECT_EQ(c.topo_int.value(1, 2), 3650);
  EXPECT_EQ(c.topo_int.value(2, 2), 3850);
  EXPECT_FALSE(std::filesystem::exists(dir / "t.b.tif"));
  EXPECT_FALSE(std::filesystem::exists(dir / "t.flt.tif"));
}

TEST(TerrainCorrection, ClosedFlatRisesTwiceThenTakesItsUpperGradient) {
  // 3 x 3 at 100 inside a ring at 110 that is the grid's outer ring: the
  // flat rises by 2 twice, then the eight cells touching the ring take +2
  // from the upper gradient; the ring never rises.
  for (int stencil : {5, 9}) {
    Terrain t(5, 5, 110);
    for (int i = 2; i <= 4; ++i) {
      for (int j = 2; j <= 4; ++j) t(i, j) = 100;
    }
    flats(t, stencil);
    for (int i = 1; i <= 5; ++i) {
      for (int j = 1; j <= 5; ++j) {
        const bool ring = i == 1 || i == 5 || j == 1 || j == 5;
        if (ring) {
          EXPECT_EQ(t(i, j), 110) << stencil;
        } else if (i == 3 && j == 3) {
          EXPECT_EQ(t(i, j), 104) << stencil;
        } else if (stencil == 9 || (i != 3 && j != 3)) {
          // corners with stencil 5 keep no lower side neighbour: +1 more
          EXPECT_EQ(t(i, j), stencil == 9 ? 106 : 107) << stencil << " " << i << "," << j;
        } else {
          EXPECT_EQ(t(i, j), 106) << stencil << " " << i << "," << j;
        }
      }
    }
  }
}

TEST(TerrainCorrection, FlatlessTerrainUnchangedAndTopMaxMessage) {
  Terrain t(8, 6, 0);
  for (int i = 1; i <= 8; ++i) {
    for (int j = 1; j <= 6; ++j) t(i, j) = 10 * i + j;
  }
  const auto before = t.z;
  flats(t, 9);
  EXPECT_EQ(t.z, before);

  // A closed flat whose rise passes the old maximum: one message, new max.
  Terrain c(5, 5, 101);
  for (int i = 2; i <= 4; ++i) {
    for (int j = 2; j <= 4; ++j) c(i, j) = 100;
  }
  RecordingConsole rec;
  ScopedConsole use(rec);
  std::int64_t top = 101;
  correct_flat_zones(c.view(), top, 9, CorrectionOutput{false});
  EXPECT_EQ(top, c.highest());
  EXPECT_GT(top, 101);
  const std::string text = rec.transcript();
  const std::string msg = "topo max * 100,000 a ete augmentee par la routine relief";
  ASSERT_NE(text.find(msg), std::string::npos);
  EXPECT_EQ(text.find(msg), text.rfind(msg));
}

// ---- The loop -----------------------------------------------------------------------

class ScriptedCorrection : public TOPOGRAPHIC_CORRECTION {
 public:
  std::vector<std::int32_t> counts;
  std::vector<std::int32_t> types;
  std::size_t next = 0;
  std::int32_t flat_calls = 0;

  std::int32_t fill_depressions_topo_correction(std::int32_t type, bool,
                                                std::optional<std::int32_t>,
                                                const LIST_FORCED_EXCHANGE*) override {
    types.push_back(type);
    const std::int32_t c = next < counts.size() ? counts[next] : counts.back();
    ++next;
    return c;
  }
  void correct_flat_zones_topo_correction(bool, std::optional<std::int32_t>,
                                          const LIST_FORCED_EXCHANGE*) override {
    ++flat_calls;
  }
};

TEST(TerrainCorrectionLoop, SeriesEndOnARepeatedCount) {
  struct Case {
    std::vector<std::int32_t> counts;
    std::int32_t fill_calls;
    std::int32_t flat_calls;
  };
  const Case cases[] = {
      {{5, 3, 3, 0, 0}, 5, 2},  // 5, 3, 3 ends the first series
      {{1, 0, 0}, 3, 2},        // 1 equals the start: flats at once
      {{0, 0}, 2, 1},           // stable at 0: one flat correction
      {{4, 2, 2, 2, 0, 0}, 6, 3},
  };
  for (const Case& c : cases) {
    ScriptedCorrection s;
    s.counts = c.counts;
    std::int32_t type = 2;
    s.iterate_corrections_topo_correction(type, nullptr, false);
    EXPECT_EQ(static_cast<std::int32_t>(s.next), c.fill_calls) << c.counts[0];
    EXPECT_EQ(s.flat_calls, c.flat_calls) << c.counts[0];
    EXPECT_EQ(type, 0);
    // The first series keeps the caller's type, later ones fill only.
    EXPECT_EQ(s.types.front(), 2);
    if (s.flat_calls > 1) {
      EXPECT_EQ(s.types.back(), 0);
    }
  }
}

TEST(TerrainCorrectionLoop, CapStopsWithOneLogLine) {
  ScriptedCorrection s;
  s.counts = {1};  // never falls to 0
  s.series_cap = 2;
  std::vector<std::string> lines;
  s.log_line = [&](const std::string& l) { lines.push_back(l); };
  std::int32_t type = 1;
  s.iterate_corrections_topo_correction(type, nullptr, false);
  EXPECT_EQ(s.flat_calls, 2);
  EXPECT_TRUE(s.last_loop.capped);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("stopped after 2 series"), std::string::npos);
  EXPECT_EQ(type, 0);
}

// ---- Oracle ------------------------------------------------------------------------

// The lowest level each cell's water must reach to leave the terrain: edge
// cells keep their elevation, every other inside cell the larger of its
// own and the lowest such level over its inside stencil cells.
std::vector<std::int64_t> flood(const Terrain& t, std::int32_t stencil) {
  const std::int64_t inf = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int64_t> w(t.z.size(), inf);
  std::vector<std::uint8_t> edge(t.z.size(), 0);
  for (int j = 1; j <= t.nby; ++j) {
    for (int i = 1; i <= t.nbx; ++i) {
      bool e = t.outside[t.at(i, j)] != 0 || i == 1 || j == 1 || i == t.nbx || j == t.nby;
      for (int s = 0; s < stencil && !e; ++s) {
        e = t.outside[t.at(i + stencil_di[s], j + stencil_dj[s])] != 0;
      }
      edge[t.at(i, j)] = e;
      if (e && t.outside[t.at(i, j)] == 0) w[t.at(i, j)] = t(i, j);
    }
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (int j = 2; j < t.nby; ++j) {
      for (int i = 2; i < t.nbx; ++i) {
        const std::size_t c = t.at(i, j);
        if (edge[c] != 0) continue;
        std::int64_t m = inf;
        for (int s = 1; s < stencil; ++s) {
          const std::size_t n = t.at(i + stencil_di[s], j + stencil_dj[s]);
          if (t.outside[n] == 0) m = std::min(m, w[n]);
        }
        const std::int64_t v = std::max(t.z[c], m);
        if (v < w[c]) {
          w[c] = v;
          changed = true;
        }
      }
    }
  }
  for (std::size_t c = 0; c < w.size(); ++c) {
    if (t.outside[c] != 0) w[c] = t.z[c];
  }
  return w;
}

Terrain random_terrain(std::mt19937& random) {
  std::uniform_int_distribution<int> side(5, 40);
  std::uniform_int_distribution<int> level(0, 30);
  std::uniform_int_distribution<int> hole(0, 19);
  Terrain t(side(random), side(random), 0);
  for (std::size_t c = 0; c < t.z.size(); ++c) {
    t.z[c] = level(random);
    if (hole(random) == 0) t.outside[c] = 1;
  }
  return t;
}

TEST(TerrainCorrectionOracle, RepeatedFillsReachThePlainFlood) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    Terrain t = random_terrain(random);
    const std::int32_t stencil = seed % 2 == 0 ? 5 : 9;
    const std::vector<std::int64_t> w = flood(t, stencil);
    for (int call = 0; call < 1000; ++call) {
      const auto before = t.z;
      fill(t, 0, stencil);
      if (t.z == before) break;
    }
    ASSERT_EQ(t.z, w) << "seed " << seed << " stencil " << stencil;
    // Idempotent on the flood.
    fill(t, 0, stencil);
    ASSERT_EQ(t.z, w) << "seed " << seed << " (second call)";
  }
}

// Smooth relief with closed basins wider than a first window, plateaus
// from rounding, noise, no-data holes, and a few exchange pairs.
Terrain basin_terrain(std::mt19937& random) {
  std::uniform_int_distribution<int> side(8, 70);
  std::uniform_real_distribution<double> phase(0.0, 6.3);
  std::uniform_real_distribution<double> wave(0.08, 0.45);
  std::uniform_int_distribution<int> noise(0, 2);
  std::uniform_int_distribution<int> hole(0, 99);
  std::uniform_int_distribution<int> step(1, 4);
  Terrain t(side(random), side(random), 0);
  const double a = wave(random), b = wave(random), pa = phase(random), pb = phase(random);
  const int plateau = step(random);
  for (int j = 1; j <= t.nby; ++j) {
    for (int i = 1; i <= t.nbx; ++i) {
      const double v = 20.0 + 8.0 * std::sin(a * i + pa) * std::cos(b * j + pb) + 0.1 * (i + j);
      t(i, j) = static_cast<std::int64_t>(v / plateau) * plateau + noise(random);
      if (hole(random) == 0) t.outside[t.at(i, j)] = 1;
    }
  }
  std::uniform_int_distribution<int> pairs(0, 3);
  std::uniform_int_distribution<int> pi(2, t.nbx - 1);
  std::uniform_int_distribution<int> pj(2, t.nby - 1);
  for (int k = pairs(random); k > 0; --k) {
    const int iu = pi(random), ju = pj(random), id = pi(random), jd = pj(random);
    const bool taken =
        !t.marks.empty() && (t.marks[t.at(iu, ju)] != 0 || t.marks[t.at(id, jd)] != 0);
    if ((iu == id && ju == jd) || taken) continue;
    t.pair(iu, ju, id, jd);
  }
  return t;
}

// The library's filling against the plain sweeps: three calls in a row on
// each terrain, every type and stencil, verbose records and progress bar.
TEST(TerrainCorrectionOracle, FillGivesWhatThePlainSweepsGive) {
  for (std::uint32_t seed = 1; seed <= 400; ++seed) {
    std::mt19937 random(seed + 5000);
    Terrain fast = seed % 4 == 0 ? random_terrain(random) : basin_terrain(random);
    Terrain plain = fast;
    const std::int32_t stencil = seed % 2 == 0 ? 5 : 9;
    const std::int32_t type = static_cast<std::int32_t>(seed / 2 % 3);
    const bool verbose = seed % 5 == 0;
    for (int call = 1; call <= 3; ++call) {
      const std::int64_t top = fast.highest();
      RecordingConsole fast_console;
      RecordingConsole plain_console;
      std::int32_t fast_count = 0;
      std::int32_t plain_count = 0;
      {
        ScopedConsole use(fast_console);
        fast_count = fill_depressions(fast.view(), top, type, stencil, CorrectionOutput{verbose});
      }
      {
        ScopedConsole use(plain_console);
        plain_count = plain_sweeps::fill_depressions(plain.view(), top, type, stencil,
                                                     CorrectionOutput{verbose});
      }
      const std::string where = "seed " + std::to_string(seed) + " call " + std::to_string(call);
      ASSERT_EQ(fast_count, plain_count) << where;
      ASSERT_EQ(fast.z, plain.z) << where;
      ASSERT_EQ(fast_console.transcript(), plain_console.transcript()) << where;
    }
  }
}

// The library's flat correction against the plain sweeps, on the terrains
// a few fills leave (wide flats) and on raw ones: sweeps, records, terrain
// and topo_max.
TEST(TerrainCorrectionOracle, FlatCorrectionGivesWhatThePlainSweepsGive) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed + 9000);
    Terrain fast = seed % 4 == 0 ? random_terrain(random) : basin_terrain(random);
    const std::int32_t stencil = seed % 2 == 0 ? 5 : 9;
    if (seed % 3 != 0) {
      for (int call = 0; call < 3; ++call) fill(fast, 0, stencil);
    }
    Terrain plain = fast;
    const bool verbose = seed % 5 != 0;
    for (int call = 1; call <= 2; ++call) {
      std::int64_t fast_top = fast.highest();
      std::int64_t plain_top = fast_top;
      RecordingConsole fast_console;
      RecordingConsole plain_console;
      std::int32_t fast_sweeps = 0;
      std::int32_t plain_sweeps_run = 0;
      {
        ScopedConsole use(fast_console);
        fast_sweeps = correct_flat_zones(fast.view(), fast_top, stencil, CorrectionOutput{verbose});
      }
      {
        ScopedConsole use(plain_console);
        plain_sweeps_run = plain_sweeps::correct_flat_zones(plain.view(), plain_top, stencil,
                                                            CorrectionOutput{verbose});
      }
      const std::string where = "seed " + std::to_string(seed) + " call " + std::to_string(call);
      ASSERT_EQ(fast_sweeps, plain_sweeps_run) << where;
      ASSERT_EQ(fast.z, plain.z) << where;
      ASSERT_EQ(fast_top, plain_top) << where;
      ASSERT_EQ(fast_console.transcript(), plain_console.transcript()) << where;
    }
  }
}

TEST(TerrainCorrectionOracle, WholeLoopDrainsEveryCell) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 random(seed + 1000);
    Terrain t = random_terrain(random);
    const std::int32_t stencil = seed % 2 == 0 ? 5 : 9;
    const std::vector<std::int64_t> w = flood(t, stencil);
    const std::vector<std::int64_t> e = t.z;

    TOPOGRAPHIC_CORRECTION c;
    HEADER_QUOR_GENERIC h;
    h.nbx = t.nbx;
    h.nby = t.nby;
    h.dx = h.dy = 1.0;
    c.topo_int.init_integer8_2d(h);
    c.topo_int.allocate_data_integer8_2d();
    c.topo_int.allocate_mask_array();
    std::copy(t.z.begin(), t.z.end(), c.topo_int.values.data());
    std::copy(t.outside.begin(), t.outside.end(), c.topo_int.mask->data());
    c.topo_max = t.highest();
    c.stencil_size = stencil;
    std::int32_t type = static_cast<std::int32_t>(seed % 3);
    {
      RecordingConsole quiet;
      ScopedConsole use(quiet);
      c.iterate_corrections_topo_correction(type, nullptr, false);
    }
    ASSERT_FALSE(c.last_loop.capped) << "seed " << seed;
    Terrain z = t;
    std::copy(c.topo_int.values.data(), c.topo_int.values.data() + z.z.size(), z.z.begin());
    if (seed % 3 == 0) {  // fill only: nothing below the flood
      for (std::size_t k = 0; k < z.z.size(); ++k) {
        if (t.outside[k] == 0) {
          ASSERT_GE(z.z[k], w[k]) << "seed " << seed << " cell " << k;
        }
      }
    }
    EXPECT_EQ(flood(z, stencil), z.z) << "seed " << seed << " stencil " << stencil;
  }
}

// The loop whose calls settle at once against the loop of single scans, on
// the same terrains: both end on a terrain that drains, at or above the
// plain flood. Where a flat's slope stays below the terrain around it the
// settling loop ends in two series, and only cells flat on the flood rise
// above it. (Terrains of a unit or two a step need more series of either.)
TEST(TerrainCorrectionOracle, SettlingLoopEndsInTwoSeriesOnTheFloodWithFlatsSloped) {
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 random(seed + 3000);
    const Terrain t = seed % 2 == 0 ? random_terrain(random) : basin_terrain(random);
    Terrain raw = t;
    raw.marks.clear();
    raw.pairs.clear();
    const std::int32_t stencil = seed % 4 < 2 ? 5 : 9;
    const std::vector<std::int64_t> w = flood(raw, stencil);
    const auto run = [&](bool settle) {
      TOPOGRAPHIC_CORRECTION c;
      HEADER_QUOR_GENERIC h;
      h.nbx = raw.nbx;
      h.nby = raw.nby;
      h.dx = h.dy = 1.0;
      c.topo_int.init_integer8_2d(h);
      c.topo_int.allocate_data_integer8_2d();
      c.topo_int.allocate_mask_array();
      std::copy(raw.z.begin(), raw.z.end(), c.topo_int.values.data());
      std::copy(raw.outside.begin(), raw.outside.end(), c.topo_int.mask->data());
      c.topo_max = raw.highest();
      c.stencil_size = stencil;
      c.settle_each_call = settle;
      std::int32_t type = 0;
      RecordingConsole quiet;
      ScopedConsole use(quiet);
      c.iterate_corrections_topo_correction(type, nullptr, false);
      Terrain z = raw;
      std::copy(c.topo_int.values.data(), c.topo_int.values.data() + z.z.size(), z.z.begin());
      return std::make_pair(z, c.last_loop);
    };
    const auto [settled, report] = run(true);
    const auto [scanned, scan_report] = run(false);
    const std::string where =
        "seed " + std::to_string(seed) + " stencil " + std::to_string(stencil);
    ASSERT_FALSE(report.capped) << where;
    ASSERT_FALSE(scan_report.capped) << where;
    for (const Terrain* z : {&settled, &scanned}) {
      EXPECT_EQ(flood(*z, stencil), z->z) << where;
      for (std::size_t k = 0; k < z->z.size(); ++k) {
        if (raw.outside[k] == 0) ASSERT_GE(z->z[k], w[k]) << where << " cell " << k;
      }
    }
    if (report.series == 2) {
      // One pass over the flood: cells that rose above it were flat on it.
      for (std::int32_t j = 2; j < raw.nby; ++j) {
        for (std::int32_t i = 2; i < raw.nbx; ++i) {
          const std::size_t k = raw.at(i, j);
          if (raw.outside[k] != 0 || settled.z[k] == w[k]) continue;
          for (std::int32_t s = 1; s < stencil; ++s) {
            const std::size_t m = raw.at(i + stencil_di[s], j + stencil_dj[s]);
            if (raw.outside[m] == 0) {
              ASSERT_GE(w[m], w[k]) << where << " cell " << k << " rose but was not flat";
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

TEST(TerrainCorrectionFiles, ImportKeepsDigitsAndWriteGivesTheDifference) {
  test::TempDir dir;
  QUOR_REAL_2D raw;
  HEADER_QUOR_GENERIC h;
  h.nbx = 4;
  h.nby = 3;
  h.dx = h.dy = 10.0;
  raw.init_real_2d(h);
  raw.allocate_data_real_2d();
  for (std::size_t c = 0; c < raw.values.size(); ++c) raw.values[c] = 5.26f;
  raw.values[0] = 0.0f;  // at 0: outside the terrain
  raw.write_file_array(dir / "t.b");

  TOPOGRAPHIC_CORRECTION c;
  c.import_flt_topo_correction(dir / "t", 10.0, 1, 2, false, std::nullopt, 4);
  EXPECT_EQ(c.stencil_size, 5);
  ASSERT_EQ(c.topo_int.nbx, 4);
  ASSERT_EQ(c.topo_int.nby, 3);
  EXPECT_EQ(c.topo_int.value(2, 2), 530);
  EXPECT_EQ(c.topo_max, 530);
  EXPECT_EQ(c.topo_min, 530);
  EXPECT_TRUE(c.topo_int.mask->selected(1, 1));   // outside
  EXPECT_FALSE(c.topo_int.mask->selected(2, 2));  // inside
  EXPECT_TRUE(std::filesystem::exists(dir / "t.b.tif"));

  c.write_corrected_dem_topo_correction();
  QUOR_DOUBLE_2D corr;
  corr.read_file_array(dir / "tcorr.b");
  EXPECT_DOUBLE_EQ(corr.value(2, 2), 5.3);
  QUOR_DOUBLE_2D diff;
  diff.read_file_array(dir / "tdiff.b");
  EXPECT_NEAR(diff.value(2, 2), 0.04, 1e-6);
  EXPECT_TRUE(std::filesystem::exists(dir / "tcorr.b.tif"));
  EXPECT_TRUE(std::filesystem::exists(dir / "tdiff.b.tif"));
}

TEST(TerrainCorrectionFiles, ImportRefusesArgumentsItCannotHonour) {
  TOPOGRAPHIC_CORRECTION c;
  EXPECT_THROW(c.import_flt_topo_correction("none", 10.0, 1, 2, false, std::nullopt, 9),
               ArgumentError);
  EXPECT_THROW(c.import_flt_topo_correction("none", 10.0, 3, 13, false), ArgumentError);
  EXPECT_THROW(c.import_flt_topo_correction("none", 10.0, 3, 2, false), ArgumentError);
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

// The object over a terrain, its mask true outside.
void load(TOPOGRAPHIC_CORRECTION& c, const std::vector<std::int64_t>& z, std::int32_t nbx,
          std::int32_t nby) {
  HEADER_QUOR_GENERIC h;
  h.nbx = nbx;
  h.nby = nby;
  h.dx = h.dy = 1.0;
  c.topo_int.init_integer8_2d(h);
  c.topo_int.allocate_data_integer8_2d();
  c.topo_int.allocate_mask_array();
  std::copy(z.begin(), z.end(), c.topo_int.values.data());
  c.topo_max = *std::max_element(z.begin(), z.end());
}

TEST(TerrainCorrectionLoop, CapEndsARealTerrainThatNeedsMoreSeries) {
  // The first random terrain whose loop runs more than two series.
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    std::mt19937 random(seed + 5000);
    const Terrain t = random_terrain(random);
    const auto run = [&](std::int32_t cap, RecordingConsole& rec) {
      auto c = std::make_unique<TOPOGRAPHIC_CORRECTION>();
      load(*c, t.z, t.nbx, t.nby);
      std::copy(t.outside.begin(), t.outside.end(), c->topo_int.mask->data());
      c->stencil_size = 9;
      c->series_cap = cap;
      ScopedConsole use(rec);
      std::int32_t type = 0;
      c->iterate_corrections_topo_correction(type, nullptr, false);
      return c;
    };
    RecordingConsole free_console;
    if (run(1000, free_console)->last_loop.series <= 2) continue;
    RecordingConsole rec;
    const auto capped = run(2, rec);
    EXPECT_EQ(capped->last_loop.series, 2) << "seed " << seed;
    EXPECT_TRUE(capped->last_loop.capped) << "seed " << seed;
    const std::string line = "Terrain correction stopped after 2 series";
    const std::string& text = rec.transcript();
    ASSERT_NE(text.find(line), std::string::npos) << "seed " << seed;
    EXPECT_EQ(text.find(line), text.rfind(line));
    return;
  }
  FAIL() << "no terrain needed more than two series";
}

}  // namespace
}  // namespace vorozo

namespace vorozo {
namespace {

TEST(TerrainCorrectionFiles, NoDataAndExternalMaskLeaveCellsOutside) {
  test::TempDir dir;
  QUOR_REAL_2D raw;
  HEADER_QUOR_GENERIC h;
  h.nbx = 3;
  h.nby = 2;
  h.dx = h.dy = 10.0;
  raw.init_real_2d(h);
  raw.allocate_data_real_2d();
  for (std::size_t c = 0; c < raw.values.size(); ++c) raw.values[c] = 7.0f + static_cast<float>(c);
  raw.value(2, 1) = -9999.0f;
  raw.write_file_array(dir / "t.b");
  std::vector<std::uint8_t> external(6, 1);
  external[5] = 0;  // cell (3, 2)
  for (const bool use : {true, false}) {
    TOPOGRAPHIC_CORRECTION c;
    c.import_flt_topo_correction(dir / "t", 10.0, 3, 6, false, -9999.0f, std::nullopt, external,
                                 use);
    EXPECT_EQ(c.indeterminate_value, 0.0);
    EXPECT_EQ(c.indeterminate_value_int, 0);
    EXPECT_TRUE(c.topo_int.mask->selected(2, 1)) << use;
    EXPECT_EQ(c.topo_int.mask->selected(3, 2), use);
    EXPECT_FALSE(c.topo_int.mask->selected(1, 1));
    EXPECT_EQ(c.topo_int.value(1, 1), 7000000);
    EXPECT_EQ(c.topo_min, 7000000);
    EXPECT_EQ(c.topo_max, use ? 11000000 : 12000000) << use;
  }
}

}  // namespace
}  // namespace vorozo
