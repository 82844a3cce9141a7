// The definition file of the global steady-state watch: the first zone of
// the vector file it names, less the translation, gives the cells; the
// first test one interval on; stop criterion 3. Malformed files are the
// library's errors naming them and leave the model as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/text_file.hpp"
#include "geometry/vector.hpp"
#include "geometry/zone.hpp"
#include "mesh/fv2d/convergence_nodes_2d.hpp"
#include "model2d/global_convergence_file_2d_fv.hpp"
#include "model2d/support/model_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// 12 x 10 cells of 2 m x 1 m from the origin, active inside a ring.
struct DefinitionGrid {
  // Each grid has a temp directory of its own, so files of the same name written by different
  // cases never meet.
  test::TempDir dir;
  std::unique_ptr<QUOR_INTEGER_2D> mask = test::ring_mask(12, 10, 2.0, 1.0);
  MODEL_2D_FV model;
  DefinitionGrid() {
    test::build_model_2d_fv(model, *mask);
    // Set before any definition is read: the spans of the histories made by the reading are
    // expected to equal it, 300.
    model.end_time = 300.0;
  }
  // Returns the full path, so that a test can quote it inside a definition file as well as open
  // it.
  std::string file(const std::string& name, const std::string& text) const {
    write_text_file(dir.file(name), text);
    return dir.file(name);
  }
};

// Ends with a line feed, so the next polygon or the name of the next zone can be appended
// directly.
constexpr const char* kDefinitionProperties =
    "0,1,0,#TRUE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n"
    "'...',5,0,0,#FALSE#,#FALSE#,'arial',10,0,#FALSE#\n#TRUE#\n";

// A polygon of a vector file: name, the vertex count and lines, closed.
std::string definition_polygon(const std::string& name, const std::vector<double>& xy) {
  // The count is half the number of coordinates, as xy holds x and y in turn: eight values
  // announce 4 vertices.
  std::string text = name + "\n" + std::to_string(xy.size() / 2) + "\n";
  // Testing k + 1 keeps the loop off an empty list and ignores a last x without its y.
  for (std::size_t k = 0; k + 1 < xy.size(); k += 2) {
    text += std::to_string(xy[k]) + " " + std::to_string(xy[k + 1]) + "\n";
  }
  return text + kDefinitionProperties;
}

// The pairs keep the order in which the set stores its nodes, so a comparison checks that order as
// well as the membership.
std::vector<std::pair<std::int32_t, std::int32_t>> definition_cells(
    const CONVERGENCE_NODES_2D& set) {
  std::vector<std::pair<std::int32_t, std::int32_t>> cells;
  for (const NODE_2D_FV* node : set.nodes) cells.emplace_back(node->index_i, node->index_j);
  return cells;
}

TEST(GlobalConvergenceFile2D, FirstZoneLessTheTranslation) {
  DefinitionGrid g;
  // Zone 1: cells (3..4, 2) and (8, 6..7); zones 2 and 3 would cover more.
  const double tx = 500.0, ty = -300.0;
  // The first line is the translation, taken off every vertex. Polygon a then spans x 4.5 to 8.5
  // and y 1.3 to 1.8. Cells are 2 m wide, so the centres at x 5 and 7 (columns 3 and 4) lie inside
  // and the one at 9 does not. Polygon b spans x 14.6 to 15.4 and y 5.3 to 7.2, which holds the
  // centres of column 8 in rows 6 and 7. Polygon c would cover the whole grid, so reading past the
  // first zone would show in the cells.
  const std::string vec =
      "500 -300\n3\nfirst\n2\n" +
      definition_polygon("a", {504.5, -298.7, 508.5, -298.7, 508.5, -298.2, 504.5, -298.2}) +
      definition_polygon("b", {514.6, -294.7, 515.4, -294.7, 515.4, -292.8, 514.6, -292.8}) +
      "second\n1\n" +
      definition_polygon("c", {500.0, -300.0, 524.0, -300.0, 524.0, -290.0, 500.0, -290.0}) +
      "third\n1\n" + definition_polygon("d", {502.0, -299.0, 522.0, -299.0, 522.0, -291.0});
  // The spaces and the comma in the name are deliberate: the definition has to quote the path for
  // it to be read whole.
  const std::string vec_path = g.file("zones, of the watch.vec", vec);
  g.file("watch.def", "'" + vec_path + "'\n15.5\n2\n1e-3\n");
  // The blanks around the path are not part of the file name, so the reader has to trim them
  // before opening it.
  read_global_convergence_2d_fv(g.model, "  " + g.dir.file("watch.def") + "  ");

  ASSERT_TRUE(g.model.global_convergence);
  const CONVERGENCE_NODES_GLOBAL_2D& set = *g.model.global_convergence;
  EXPECT_EQ(definition_cells(set),
            (std::vector<std::pair<std::int32_t, std::int32_t>>{{3, 2}, {4, 2}, {8, 6}, {8, 7}}));
  // The model owns the zone the set designates: the first zone only, in
  // the grid's frame.
  ASSERT_TRUE(g.model.global_convergence_zone);
  EXPECT_EQ(set.source_zone, g.model.global_convergence_zone.get());
  EXPECT_EQ(set.source_vector, nullptr);
  const ZONE& zone = *g.model.global_convergence_zone;
  EXPECT_EQ(zone.name, "first");
  ASSERT_EQ(zone.vectors.count(), 2);
  // Polylines are numbered from 1, so this is the first vertex of polygon a.
  const VERTEX& v = *zone.vectors(1)->first()->vertex;
  EXPECT_DOUBLE_EQ(v.x, 504.5 - tx);
  EXPECT_DOUBLE_EQ(v.y, -298.7 - ty);
  // The first test one interval on, criterion 3, no stop threshold.
  EXPECT_EQ(set.check_interval, 15.5);
  EXPECT_EQ(set.next_check_time, 15.5);
  // The single code of the definition becomes a list of one quantity.
  EXPECT_EQ(set.quantities, std::vector<std::int8_t>{2});
  EXPECT_EQ(set.tolerance, 1e-3);
  EXPECT_FALSE(set.converged);
  EXPECT_EQ(g.model.stop_criterion, 3);
  EXPECT_EQ(g.model.stop_tolerance, -1.0);
  ASSERT_EQ(set.histories.size(), 4u);
  EXPECT_EQ(set.histories[3].span(), 300.0);
  EXPECT_EQ(set.mean_change_history.span(), 300.0);
}

TEST(GlobalConvergenceFile2D, MalformedFilesLeaveTheModelAlone) {
  enum class Kind { io, content, argument };
  struct Case {
    const char* name;
    std::string definition;  // "@" stands for the vector file's path, quoted
    std::string vector;      // none written when empty
    Kind kind;
    std::string message;
  };
  // A well-formed vector file with a zero translation, so that the cases using it can fail only
  // through their definition.
  const std::string zone =
      "0 0\n1\nz\n1\n" + definition_polygon("p", {4.5, 1.3, 8.5, 1.3, 8.5, 1.8, 4.5, 1.8});
  // Most cases spoil one record and keep those before it readable, so the message shows how far
  // the reading got. The range case needs both numbers: 1e308 less -1e308 is 2e308, above the
  // largest double, though each is finite alone. The count 2147483647 still fits a 32-bit integer,
  // so it has to be refused against what the file holds, not as a bad number.
  const std::vector<Case> cases = {
      {"no definition file", "", "", Kind::io, "watch.def"},
      {"an empty definition file", "\n\n", zone, Kind::content,
       "record 1 (the vector file): the file ends before it"},
      {"an empty name", "''\n5\n1\n1e-3\n", zone, Kind::content, "record 1: no vector file name"},
      {"an unquoted path stops at its slash", "sub/v.vec\n5\n1\n1e-3\n", zone, Kind::io, "sub"},
      {"an interval that is no number", "@\nsoon\n1\n1e-3\n", zone, Kind::content,
       "record 2 (the test interval)"},
      {"a code that is no integer", "@\n5\n1.5\n1e-3\n", zone, Kind::content,
       "record 3 (the value code)"},
      {"no tolerance", "@\n5\n1\n", zone, Kind::content,
       "record 4 (the tolerance): the file ends before it"},
      {"no vector file", "@\n5\n1\n1e-3\n", "", Kind::io, "v.vec"},
      {"a translation that is no number", "@\n5\n1\n1e-3\n", "east west\n1\n", Kind::content,
       "the translation"},
      {"no zone", "@\n5\n1\n1e-3\n", "0 0\n0\n", Kind::content, "announces 0 zones"},
      {"an infinite translation", "@\n5\n1\n1e-3\n", "1e999 0\n1\n", Kind::content,
       "the translation is not a finite number"},
      {"a vertex beyond the range once translated", "@\n5\n1\n1e-3\n",
       "-1e308 0\n1\nz\n1\np\n1\n1e308 1\n" + std::string(kDefinitionProperties), Kind::content,
       "vertex 1 of polyline 1 of zone 1 is not finite"},
      {"a file ending before its first zone", "@\n5\n1\n1e-3\n", "0 0\n2\n", Kind::content,
       "the name of zone 1: the file ends before it"},
      {"fewer vertices than announced", "@\n5\n1\n1e-3\n", "0 0\n1\nz\n1\np\n5\n1 1\n2 2\n",
       Kind::content, "vertex"},
      {"a polyline count the file cannot hold", "@\n5\n1\n1e-3\n", "0 0\n1\nz\n2147483647\n",
       Kind::content, "v.vec"},
      {"a vertex count the file cannot hold", "@\n5\n1\n1e-3\n",
       "0 0\n1\nz\n1\np\n2147483647\n1 1\n", Kind::content, "v.vec"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DefinitionGrid g;
    if (!c.vector.empty()) g.file("v.vec", c.vector);
    std::string definition = c.definition;
    // The path is known only once the temp directory exists, hence the placeholder. The quotes
    // keep its slashes from ending the name.
    if (const std::size_t at = definition.find('@'); at != std::string::npos) {
      definition.replace(at, 1, "'" + g.dir.file("v.vec") + "'");
    }
    if (!c.definition.empty()) g.file("watch.def", definition);
    // The unquoted path is cut to the relative name "sub", which is looked up in the working
    // directory; here that is the case's own directory, which holds no such file.
    test::WorkingDirectory cd(g.dir.path());
    std::string what;
    // An exception of another type is not caught below and fails the test when it leaves the body.
    try {
      read_global_convergence_2d_fv(g.model, g.dir.file("watch.def"));
      ADD_FAILURE() << "read";
    } catch (const IoError& e) {
      EXPECT_EQ(c.kind, Kind::io) << e.what();
      what = e.what();
    } catch (const FileContentError& e) {
      EXPECT_EQ(c.kind, Kind::content) << e.what();
      what = e.what();
    }
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
    // Several cases fail only in the vector file, after a good definition, so these checks also
    // catch a model changed before everything was read.
    EXPECT_FALSE(g.model.global_convergence);
    EXPECT_FALSE(g.model.global_convergence_zone);
    EXPECT_EQ(g.model.stop_criterion, 0);
  }

  // A model that holds a global set already is refused before any file is
  // read (this one does not exist).
  DefinitionGrid g;
  g.model.global_convergence = std::make_unique<CONVERGENCE_NODES_GLOBAL_2D>();
  // Kept to compare addresses afterwards: the refusal must leave this very object in place, not an
  // equal one.
  const CONVERGENCE_NODES_GLOBAL_2D* held = g.model.global_convergence.get();
  try {
    // Opening the absent file would give an IoError, which is not caught here, so an ArgumentError
    // proves that the model is checked first.
    read_global_convergence_2d_fv(g.model, g.dir.file("absent.def"));
    ADD_FAILURE() << "read";
  } catch (const ArgumentError& e) {
    EXPECT_NE(std::string(e.what()).find("absent.def"), std::string::npos) << e.what();
  }
  EXPECT_EQ(g.model.global_convergence.get(), held);
  EXPECT_EQ(g.model.stop_criterion, 0);
}

TEST(GlobalConvergenceFile2D, WrittenFilesReadBack) {
  test::TempDir dir;
  GlobalConvergenceDefinition2D d;
  // Blanks, a comma, double quotes and a slash must all survive the quoting done by the writer.
  d.vector_file = "a dir, with \"quotes\"/and slashes.vec";
  d.interval = 0.1;
  d.code = -3;
  // Neither 0.1 nor 1/3 is exact in binary, and both are compared for equality below, so the
  // writer must print enough digits to restore the same double.
  d.tolerance = 1.0 / 3.0;
  write_global_convergence_definition_2d(dir / "w.def", d);
  const GlobalConvergenceDefinition2D back = read_global_convergence_definition_2d(dir / "w.def");
  EXPECT_EQ(back.vector_file, d.vector_file);
  EXPECT_EQ(back.interval, d.interval);
  EXPECT_EQ(back.code, d.code);
  EXPECT_EQ(back.tolerance, d.tolerance);

  // Four zones are announced and one is given: the reader reports the count but must stop after
  // the first zone.
  write_text_file(dir / "z.vec", "10.5 -7.25\n4\nnorth\n1\n" +
                                     definition_polygon("p", {11, -6, 13, -6, 13.5, -4}));
  const FirstZone2D first = read_first_zone_2d(dir / "z.vec");
  EXPECT_EQ(first.zone_count, 4);
  EXPECT_EQ(first.zone->name, "north");
  // The zone in memory is already less its translation, so the writer has to add it back.
  // Otherwise the second reading would subtract it twice, turning 13.5 into -7.5 instead of 3.
  write_first_zone_2d(dir / "again.vec", first);
  const FirstZone2D again = read_first_zone_2d(dir / "again.vec");
  EXPECT_EQ(again.translation_x, 10.5);
  EXPECT_EQ(again.translation_y, -7.25);
  // Only the zone held is written, so the count drops from 4 to 1.
  EXPECT_EQ(again.zone_count, 1);
  EXPECT_EQ(again.zone->name, "north");
  ASSERT_EQ(again.zone->vectors.count(), 1);
  const VECTOR& p = *again.zone->vectors(1);
  // Closing is a property of the polyline, not a repeated first vertex, so the count stays at 3.
  ASSERT_EQ(p.nb_vertices(), 3);
  EXPECT_TRUE(p.closed());
  EXPECT_DOUBLE_EQ(p.first()->next->next->vertex->x, 3.0);
  EXPECT_DOUBLE_EQ(p.first()->next->next->vertex->y, 3.25);
}

}  // namespace
}  // namespace vorozo
