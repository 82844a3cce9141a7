// The vector-file reader against gfortran's list-directed reads: a small
// Fortran program (tests/data/geometry/vector_file_reader.f90) reads the
// same files record by record and dumps what it read; the dump of what
// read_zones read must be the same, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "geometry/vector_file.hpp"
#include "geometry/zone.hpp"
#include "support/test_support.hpp"
#include "zone_support.hpp"

namespace vorozo {
namespace {

using namespace test;
using test::read_file;
using test::TempDir;
using test::write_file;
namespace fs = std::filesystem;

// The Fortran reader, compiled once for the run.
class FortranReader {
 public:
  static FortranReader& get() {
    static FortranReader reader;
    return reader;
  }
  const std::string& error() const { return error_; }

  // The dump of the file, or the exit status when the reader failed.
  int read(const std::string& file, bool three, std::string& dump) {
    const std::string out = temp_ / "dump.txt";
    fs::remove(out);
    const ProgramResult r = run_program({temp_ / "reader", file, three ? "3" : "2", out});
    dump = fs::exists(out) ? read_file(out) : std::string();
    return r.exit_status;
  }

 private:
  FortranReader() {
    const std::string source = std::string(VOROZO_TEST_DATA) + "/vector_file_reader.f90";
    error_ = test::missing_tool("gfortran", "gfortran");
    if (!error_.empty()) return;
    const ProgramResult r = run_program({"gfortran", "-O0", "-o", temp_ / "reader", source});
    if (!r.succeeded()) error_ = "gfortran could not compile " + source + ":\n" + r.output;
  }

  TempDir temp_;
  std::string error_;
};

#define REQUIRE_FORTRAN_READER()                 \
  do {                                           \
    if (!FortranReader::get().error().empty()) { \
      FAIL() << FortranReader::get().error();    \
    }                                            \
  } while (false)

std::string flag(bool value) {
  return ftn::format_logical(value, 2);
}

// What the Fortran program writes, from a zone set read by read_zones.
std::string dump(const ZONES& set) {
  std::string out = "translation";
  ftn::append_scientific(out, set.translation_x, 25, 16);
  ftn::append_scientific(out, set.translation_y, 25, 16);
  out += "\nzones " + std::to_string(set.zones.count()) + "\n";
  for (const auto& zone : set.zones) {
    out += "zone \"" + zone->name + "\" polylines " + std::to_string(zone->vectors.count()) + "\n";
    for (const auto& v : zone->vectors) {
      out += "polyline \"" + v->name + "\" vertices " + std::to_string(v->nb_vertices()) + "\n";
      for (const ReadVertex& p : vertices(*v)) {
        ftn::append_scientific(out, p.x, 25, 16);
        ftn::append_scientific(out, p.y, 25, 16);
        ftn::append_scientific(out, p.z, 25, 16);
        out += "\n";
      }
      const LINE_PROPERTIES& line = v->line;
      ftn::append_integer(out, line.colour.packed, 12);
      ftn::append_integer(out, line.width, 12);
      ftn::append_integer(out, line.line_int_1, 12);
      out += flag(v->closed()) + flag(line.line_flag_1) + flag(line.line_flag_2) +
             flag(line.line_flag_3);
      ftn::append_integer(out, line.line_int_2, 12);
      out += flag(line.line_flag_4) + "\n";
      const LEGEND_PROPERTIES& legend = v->legend;
      out += "legend \"" + legend.text + "\"";
      ftn::append_integer(out, legend.legend_int, 12);
      ftn::append_scientific(out, legend.x, 25, 16);
      ftn::append_scientific(out, legend.y, 25, 16);
      out += flag(legend.legend_flag_1) + flag(legend.legend_flag_2) + "\n";
      out += "font \"" + legend.font + "\"";
      ftn::append_integer(out, legend.font_size, 12);
      ftn::append_integer(out, legend.colour.packed, 12);
      out += flag(legend.legend_flag_3) + "\nused" + flag(v->used) + "\n";
    }
  }
  return out;
}

TEST(VectorFileGfortran, ReadsWhatFortranReads) {
  REQUIRE_FORTRAN_READER();
  TempDir dir;
  const std::string props = "0,1,0,#FALSE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\n";
  const std::vector<std::pair<std::string, std::string>> texts{
      {"free.vec",
       "  5.0,\t6.0\r\n 1 \r\nzone\r\n1\r\nv\r\n3\r\n1.0\r\n2.0\r\n3.0, 4.0, 99.0\r\n"
       "5 6 / 77\r\n0,1,0,#TRUE#,#FALSE#,#FALSE#,#FALSE#,0,#FALSE#\r\n"
       "\"a, b / c\",5,0,0,#FALSE#,#FALSE#,'ar''ial',10,0,#FALSE#\r\n#TRUE#\r\n"},
      {"names.vec", "0 0\n2\nmy zone\n2\nriver bank,x\n1\n1 2\n" + props +
                        "\"say \"\"hi\"\"\",1,2,3,#TRUE#,\"#TRUE#   \",\"f\",1,2,#TRUE#X\n#true#\n"
                        "\"\"\n0\n" +
                        props + "'',,1.5,,#FALSE#/\n/\ntwo/words\n-1\n"},
      {"slashes.vec", "1.5 / 7\n1\nz /\n1\nv\n1\n8 9\n1,2 /\n/\n\"t\"\n"},
      {"repeats.vec", "2*0.25\n1\nz\n1\nv\n2\n2*3\n4 5\n3*7,4*#TRUE#,8,T\n10*\n#TRUE#\n"},
  };
  std::vector<std::pair<std::string, bool>> files{{fixture("zones_2d.vec"), false},
                                                  {fixture("zones_2d_shifted.vec"), false},
                                                  {fixture("zones_3d.vecz"), true}};
  for (const auto& [name, text] : texts) {
    write_file(dir / name, text);
    files.emplace_back(dir / name, false);
  }
  for (const auto& [file, three] : files) {
    SCOPED_TRACE(file);
    std::string fortran;
    ASSERT_EQ(FortranReader::get().read(file, three, fortran), 0);
    ZONES set;
    set.read_zones(file);
    EXPECT_EQ(set.is_3d, three);
    EXPECT_EQ(dump(set), fortran);
  }
}

// Every malformed file that read_zones refuses is refused by the Fortran
// reader too, except an empty name line, which the Fortran reader skips and
// then reads the set shifted by a line. The one such file that it reads to
// the end shows the misread the check prevents.
TEST(VectorFileGfortran, MalformedFilesFailInFortranToo) {
  REQUIRE_FORTRAN_READER();
  TempDir dir;
  for (const MalformedVectorFile& c : malformed_vector_files()) {
    SCOPED_TRACE(c.what);
    write_file(dir / "bad.vec", c.text);
    std::string fortran;
    const int rc = FortranReader::get().read(dir / "bad.vec", false, fortran);
    if (std::string(c.what) == "empty polyline name line") {
      EXPECT_EQ(rc, 0);
      EXPECT_NE(fortran.find("polyline \"2\" vertices 1\n"), std::string::npos) << fortran;
    } else {
      EXPECT_NE(rc, 0) << fortran;
    }
  }
}

}  // namespace
}  // namespace vorozo
