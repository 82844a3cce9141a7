// Every text writer of the library, from core to arrays, on a full disk: the
// file each one opens is a link to /dev/full, and each must throw the same
// IoError, naming the file it was writing and the system's reason, instead of
// leaving a cut file behind in silence.
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "arrays/array_kinds.hpp"
#include "arrays/real_data_files.hpp"
#include "core/counter_time.hpp"
#include "core/date_time.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/integer_sets.hpp"
#include "core/log_file.hpp"
#include "core/text_file.hpp"
#include "geometry/vector_file.hpp"
#include "geometry/zone.hpp"
#include "parameters/param_set.hpp"
#include "parameters/tabular_values.hpp"
#include "support/grid_support.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

// A row of the table: a writer and the file it is expected to open. The name must match what the
// call really opens, extension included, or the bytes would go to an ordinary file and no error
// would come.
struct Writer {
  const char* what;
  const char* file;  // the name the writer opens, inside the test's folder
  std::function<void(const test::TempDir&)> write;
};

// 5000 values, to match the 50 x 100 of the matrix row.
const std::vector<double> some_values(5000, 1.25);

// Several rows write an object as constructed, with nothing added to it. They pass only if that
// still sends some bytes out, since /dev/full accepts the open and refuses the write.
const Writer writers[] = {
    {"one text file", "t.txt",
     [](const test::TempDir& d) { write_text_file(d / "t.txt", "a line\n"); }},
    {"a text file written by parts", "parts.txt",
     [](const test::TempDir& d) {
       TextFileWriter w(d / "parts.txt");
       // About 5.4 million bytes, so the failure may come inside the loop or at close(); both are
       // within the call under test.
       for (int i = 0; i < 200000; ++i) w.write_line("a line of a long text file");
       w.close();
     }},
    {"a matrix", "m.txt",
     [](const test::TempDir& d) { write_matrix_text(d / "m.txt", some_values, 50, 100); }},
    {"a column of numbers", "v.txt",
     [](const test::TempDir& d) { write_vector_text(d / "v.txt", some_values); }},
    {"a count file", "run.count",
     [](const test::TempDir& d) {
       COUNTER_TIME c;
       // Opening is the only call made, so the error has to come from it, without waiting for a
       // first record.
       c.open_count_file(d / "run");
     }},
    {"a text log", "run.log",
     [](const test::TempDir& d) {
       LOG_FILE log;
       // The kind decides the extension added to the same stem: run.log here, run.xml in the next
       // row.
       log.open_log_file(d / "run", LOG_FILE::kText);
     }},
    {"an XML log", "run.xml",
     [](const test::TempDir& d) {
       LOG_FILE log;
       log.open_log_file(d / "run", LOG_FILE::kXml);
     }},
    {"a date file", "start.date",
     [](const test::TempDir& d) {
       DATE_TIME t;
       t.write_date_file(d.path(), "start");
     }},
    {"a set of integers", "s.txt",
     [](const test::TempDir& d) {
       PACKED_SET_OF_INTEGERS s;
       write_packed_set_of_integers(s, d / "s.txt");
     }},
    {"a parameter file", "p.param",
     [](const test::TempDir& d) {
       DYNAMIC_LIST_OF_GROUP groups;
       groups.add_group("Time");
       groups.write_param_file(d / "p.param");
     }},
    {"a table of values", "t.gtv",
     [](const test::TempDir& d) {
       TABULAR_VALUES t;
       t.allocate_tabular_values(2, 2);
       t.write_tabular_values(d / "t.gtv");
     }},
    {"a polyline", "line.vec",
     [](const test::TempDir& d) {
       VECTOR v;
       write_file_vector(v, d / "line.vec");
     }},
    {"a set of zones", "zones.vec",
     [](const test::TempDir& d) {
       ZONES z;
       z.write_zones(d / "zones.vec");
     }},
    {"a text grid", "g.asc",
     [](const test::TempDir& d) {
       QUOR_REAL_2D a;
       a.init_real_2d(test::grid_header({.nbx = 3, .nby = 2, .dx = 1.0, .dy = 1.0}));
       a.write_file_array(d / "g.asc");
     }},
};

TEST(FullDisk, EveryTextWriterThrowsTheSameIoErrorNamingItsFile) {
  // Without the device the links would lead nowhere and the rows would fail for unrelated reasons,
  // so the test stops here.
  ASSERT_EQ(::access("/dev/full", W_OK), 0) << "this test needs a writable /dev/full";
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    // A new folder for each row, so that no link from an earlier writer is in the way.
    test::TempDir dir;
    const std::string file = dir / w.file;
    ASSERT_EQ(::symlink("/dev/full", file.c_str()), 0);
    try {
      w.write(dir);
      ADD_FAILURE() << "no error";
    } catch (const IoError& e) {
      // The error must carry the path the writer was given or built, not the device behind the
      // link.
      EXPECT_EQ(e.file(), file);
      EXPECT_NE(std::string(e.what()).find("write error: No space left on device"),
                std::string::npos)
          << e.what();
    } catch (const std::exception& e) {
      // This handler has to follow the one for IoError, or it would take those errors too. It
      // records the failure and lets the loop go on to the next writer.
      ADD_FAILURE() << "not an IoError: " << e.what();
    }
  }
}

}  // namespace
}  // namespace vorozo
