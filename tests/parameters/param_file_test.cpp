// The parameter text file: exact bytes written, catalogues read back, the
// line rules on hand-written files, and files that cannot be read.
#include "parameters/param_file.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/error.hpp"
#include "parameters/param_set.hpp"
#include "support/fuzz_seeds.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

using test::read_file;
using test::TempDir;
using test::write_file;

// Drives the parameter file reader and writer through files in temporary folders and two data
// files, comparing written bytes with exact strings and parsed sets with plain copies. contents()
// flattens a set into G and P values, so that a whole set is checked with one comparison. Many
// tests follow one path: write a text, read it into a set, compare, then write the set again and
// read that back. After a read, a group's step is the number of lines in its block, which the
// expected values rely on. Later tests check the error types, the file and line they carry, and
// which parameters count as read.
const std::string kData = VOROZO_TEST_DATA;

// Holds just the three texts of a parameter line. The json text, type letter and read flag of
// ONE_PARAM are left out, so comparisons ignore them and a test that cares has to check them
// itself.
struct P {
  std::string name, value, comment;
  bool operator==(const P&) const = default;
};
// lines can exceed the size of params, since "%" lines and repeated names count as lines but add
// no parameter: a block with "dt" and then "DT" gives 2 lines and one parameter.
struct G {
  std::string name;
  int lines;  // the group's growth step: the lines of its block
  std::vector<P> params;
  bool operator==(const G&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of G. It
// is what makes a failed comparison of vectors of G readable.
void PrintTo(const G& g, std::ostream* os) {
  *os << "{\"" << g.name << "\" lines " << g.lines << ":";
  // The bars keep empty texts and stray blanks at the edges visible in a failure message.
  for (const P& p : g.params) *os << " [" << p.name << "|" << p.value << "|" << p.comment << "]";
  *os << "}";
}

// Groups are numbered from 1 to count() inclusive; number 0 is refused with an ArgumentError.
std::vector<G> contents(const DYNAMIC_LIST_OF_GROUP& set) {
  std::vector<G> out;
  for (int i = 1; i <= set.count(); ++i) {
    const DYNAMIC_LIST_OF_PARAM& g = set.group(i);
    // For a set that was read, step() is the line count of the block. For a set built by calls it
    // is the growth step, 10 unless given, so the two kinds of set do not compare equal without
    // adjusting it.
    G entry{g.name(), g.step(), {}};
    for (const ONE_PARAM& p : g.params()) entry.params.push_back({p.name, p.value, p.comment});
    out.push_back(entry);
  }
  return out;
}

// Compares the complete output, so that a change in blanks, TABs or line order shows up here even
// if the reader would still accept the file.
TEST(ParamFile, WritesTheDocumentedBytes) {
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("Time");
  // Goes straight to the group and not through the set; the writer's output shows that the
  // "(integer)" tag is added on this path too.
  set.group(1).add_integer_param(10, "Maximum iteration", "Number of iterations");
  // The blanks and the apostrophes are cleaned off the name, which gives the line " Output :".
  set.add_group("  'Output'  ");
  // The blanks around all three texts are dropped, but the quotes of the value and of the comment
  // stay, unlike those of a group name.
  set.update_param_group("'abc'", " file ", " 'Where' ");
  // An empty value and no comment still produce both TABs, so the line splits into three fields
  // when read.
  set.update_param_group("", "empty");
  // The outer blanks and apostrophes of the json text go, while its inner spacing, as in "1, " and
  // ": 0", is written unchanged on a "%json" line below the parameter.
  set.add_integer_param_group(1, "choice", "Kind", std::nullopt, std::nullopt,
                              R"( '{"Values":{"Variable":1, "Fixed": 0}}' )");

  TempDir dir;
  const std::string path = dir.file("model.param");
  // The added blanks must not become part of the file name, as the file is then read under the
  // plain path.
  set.write_param_file(path + "   ");
  EXPECT_EQ(read_file(path),
            " Time :\n"
            "Maximum iteration\t10\tNumber of iterations (integer)\n"
            " Output :\n"
            "file\t'abc'\t'Where'\n"
            "empty\t\t\n"
            "choice\t1\tKind (integer)\n"
            "%json{\"Values\":{\"Variable\":1, \"Fixed\": 0}}\n");

  DYNAMIC_LIST_OF_GROUP back;
  back.read_param_file(path);
  // "Output" has 4 lines for 3 parameters because the "%json" line counts towards its block.
  EXPECT_EQ(
      contents(back),
      (std::vector<G>{
          {"Time", 1, {{"Maximum iteration", "10", "Number of iterations (integer)"}}},
          {"Output",
           4,
           {{"file", "'abc'", "'Where'"}, {"empty", "", ""}, {"choice", "1", "Kind (integer)"}}}}));
  // The reader skips the "%json" line as a comment, so json text goes out to the file but does not
  // come back.
  EXPECT_FALSE(back.group(2).param(3).json.has_value());
  // A read leaves the last group of the file as the current one.
  EXPECT_EQ(back.current_group(), 2);
}

// Takes a catalogue built with the typed adders through the file and checks both the texts and the
// typed values that come back.
TEST(ParamFile, CatalogueReadsBackAsWritten) {
  DYNAMIC_LIST_OF_GROUP catalogue;
  catalogue.add_group("Time");
  catalogue.add_double_param_group(0.5, "Time step", "Initial step");
  catalogue.add_integer_param_group(1000, "Maximum iteration", "Iterations");
  catalogue.add_logical_param_group(true, "Adaptive", "Adapt the step", std::nullopt, 'L',
                                    R"({"Values":{"Yes":1,"No":0}})");
  catalogue.add_group("Results");
  catalogue.update_param_group("results/run 1.bin", "Output file", "Where results go");
  catalogue.add_integer1_param_group(std::int8_t{-3}, "Verbosity");
  catalogue.group(2).add_real_param(0.1f, "Tolerance", "Relative");
  catalogue.add_group("Mesh");
  catalogue.add_double_param_group(-1.25e-7, "Small", "A tiny value");
  catalogue.add_double_param_group(1.0e100, "Huge", "Three-digit exponent");
  catalogue.update_param_group("a value with  inner  blanks", "Spacing", "kept inside");
  catalogue.get_double_param_group("Small", "Mesh");  // read flags are not written

  TempDir dir;
  const std::string path = dir.file("catalogue.param.default");
  catalogue.write_param_file(path);
  DYNAMIC_LIST_OF_GROUP set;
  // Gives the set something to lose: the comparison below fails if a read appends to old groups
  // instead of replacing them.
  set.add_group("Previous content");
  set.read_param_file(path);

  std::vector<G> expected = contents(catalogue);
  // The catalogue's steps are still the default growth step, so they are replaced by the line
  // counts the reader will find, one line for each parameter.
  for (G& g : expected) g.lines = static_cast<int>(g.params.size());
  expected[0].lines += 1;  // the "%json" line of "Adaptive"
  EXPECT_EQ(contents(set), expected);
  // Three groups were read, and the last one is current.
  EXPECT_EQ(set.current_group(), 3);
  EXPECT_FALSE(set.all_params_read());
  for (int i = 1; i <= set.count(); ++i) {
    for (const ONE_PARAM& p : set.group(i).params()) {
      EXPECT_FALSE(p.was_read) << p.name;
      EXPECT_FALSE(p.json.has_value()) << p.name;
      // The file has no place for the type letter, so even "Adaptive", added with 'L', comes back
      // as 'C'.
      EXPECT_EQ(p.type_letter, 'C') << p.name;
    }
  }
  // Both the parameter and the group are found without regard to case.
  EXPECT_EQ(set.get_double_param_group("time step", "TIME"), 0.5);
  EXPECT_EQ(set.get_double_param_group("Huge", "Mesh"), 1.0e100);
  // Compared without a tolerance: the written text carries enough digits to restore the float
  // exactly, although 0.1 has no exact binary form.
  EXPECT_EQ(set.get_real_param_group("Tolerance", "Results"), 0.1f);
  EXPECT_EQ(set.get_integer1_param_group("Verbosity", "Results"), -3);
  EXPECT_TRUE(set.get_logical_param_group("Adaptive", "Time"));
}

// Names and values read from a file come back the same through the writer:
// a name that begins with "%" is not taken for a comment, quoted names keep
// their quotes and stay apart from the unquoted ones, quoted values are not
// cleaned at every writing, long group names keep their colon.
TEST(ParamFile, NamesReadBackAsTheyWereRead) {
  // 253 is the longest name that still fits with a leading blank and a colon: 1 + 253 + 1 = 255
  // characters, the length within which a group line is recognised.
  const std::string long_group(253, 'g');
  const std::string file =
      " Group :\n"
      "%first\t1\tpercent\n"  // a comment line, not a parameter
      " %second\t2\tpercent\n"
      "\"quoted\"\t3\tdouble quotes\n"
      "quoted\t4\tplain\n"
      "'single'\t5\tapostrophes\n"
      " \"%both\"\t6\t\n"
      "v\t\"'x\t'c'\n" +
      long_group +
      ":\n"
      "x\t7\t\n"
      "\"'odd :\n"  // cleaned once to 'odd, which cleaning again would change
      "y\t8\t\n";
  TempDir dir;
  write_file(dir.file("names.param"), file);
  DYNAMIC_LIST_OF_GROUP first;
  first.read_param_file(dir.file("names.param"));
  // The first block has 7 lines but 6 parameters, as the "%first" line is counted and then
  // skipped. The quoted and the plain "quoted" are two names, so neither replaces the other.
  const std::vector<G> expected = {
      {"Group",
       7,
       {{"%second", "2", "percent"},
        {"\"quoted\"", "3", "double quotes"},
        {"quoted", "4", "plain"},
        {"'single'", "5", "apostrophes"},
        {"\"%both\"", "6", ""},
        {"v", "\"'x", "'c'"}}},
      {long_group, 1, {{"x", "7", ""}}},
      {"'odd", 1, {{"y", "8", ""}}},
  };
  ASSERT_EQ(contents(first), expected);
  first.write_param_file(dir.file("again.param"));
  // "%second" is written behind a blank because a "%" in the first column would turn the line into
  // a comment. The name 'odd is put in double quotes, so that cleaning takes off those quotes and
  // leaves its apostrophe alone.
  EXPECT_EQ(read_file(dir.file("again.param")),
            " Group :\n %second\t2\tpercent\n\"quoted\"\t3\tdouble quotes\nquoted\t4\tplain\n"
            "'single'\t5\tapostrophes\n\"%both\"\t6\t\nv\t\"'x\t'c'\n " +
                long_group + ":\nx\t7\t\n \"'odd\" :\ny\t8\t\n");
  DYNAMIC_LIST_OF_GROUP second;
  second.read_param_file(dir.file("again.param"));
  std::vector<G> back = expected;
  back[0].lines = 6;  // the comment line is gone from the block
  EXPECT_EQ(contents(second), back);
}

// Each case is a whole file read into a set that already holds a group, with the groups and line
// counts that must result.
TEST(ParamFile, LineRulesOnHandWrittenFiles) {
  // Longer than the 255 characters kept of a value, yet short enough that the comment behind it
  // stays inside the 530 characters of a line.
  const std::string v300(300, 'v');
  // The length cases follow from two limits. With 600 x's behind "n" and a TAB, the cut at 530
  // leaves 528 of them and loses the second TAB, so the comment is blank; the value is then cut to
  // 255. With 260 letters the colon is character 261, beyond the 255 searched, so the line is a
  // value. With 254 letters the colon is character 255 and the backslash behind it is out of
  // sight, so the line counts as a group and not as a path.
  const struct Case {
    const char* what;
    std::string text;
    // A line without a TAB has a blank name, and so has an empty line. They are the same parameter
    // by name, which is why the later text replaces the value while the parameter keeps its first
    // position. Both lines still count in the block.
    std::vector<G> expected;
  } cases[] = {
      {"one TAB: name and value", " G :\ndt\t0.5\n", {{"G", 1, {{"dt", "0.5", ""}}}}},
      {"no TAB: a value alone", " G :\nhello world\n", {{"G", 1, {{"", "hello world", ""}}}}},
      {"a blank line is a blank parameter; a later line without TAB replaces its value",
       " G :\n\nx\t1\nlater value\n",
       {{"G", 3, {{"", "later value", ""}, {"x", "1", ""}}}}},
      {"blanks around the texts are dropped",
       " G :\n  dt  \t  0.5  \t  step size  \n",
       {{"G", 1, {{"dt", "0.5", "step size"}}}}},
      {"a colon that starts a path is not a group's",
       " G :\nfile\tC:\\data\\dem.txt\tterrain\nurl\tC:/data\t\nd:\\dir\n",
       {{"G",
         3,
         {{"file", "C:\\data\\dem.txt", "terrain"}, {"url", "C:/data", ""}, {"", "d:\\dir", ""}}}}},
      {"any other colon makes a group line",
       " G :\nstart\t12:30\thour\nx\t1\n",
       {{"G", 0, {}}, {"start\t12", 1, {{"x", "1", ""}}}}},
      {"a colon in a comment too",
       " G :\ndt\t1\ttime step: seconds\n",
       {{"G", 0, {}}, {"dt\t1\ttime step", 0, {}}}},
      {"the group name is cleaned and the text after its colon ignored",
       "'Boundary conditions' : old\nq\t1\n",
       {{"Boundary conditions", 1, {{"q", "1", ""}}}}},
      {"a group line that begins with its colon has a blank name",
       ":x\ny\t1\n",
       {{"", 1, {{"y", "1", ""}}}}},
      {"lines beginning with % are skipped and do not end the block",
       " G :\n%json{\"a\":1}\n%other: x\na\t1\n %x\n",
       {{"G", 4, {{"a", "1", ""}, {"", "%x", ""}}}}},
      {"a name twice in a block keeps the later value and comment",
       " G :\ndt\t1\tfirst\nDT\t2\tsecond\n",
       {{"G", 2, {{"dt", "2", "second"}}}}},
      {"three TABs split at the first and the last",
       " G :\na\tb\tc\td\nb\tv\t\t\n",
       {{"G", 2, {{"a", "b\tc", "d"}, {"b", "v\t", ""}}}}},
      {"lines ahead of the first group line are ignored",
       "intro\nx\t1\n G :\ny\t2\n",
       {{"G", 1, {{"y", "2", ""}}}}},
      {"an empty group in the middle is kept",
       " A :\n B :\nx\t1\n",
       {{"A", 0, {}}, {"B", 1, {{"x", "1", ""}}}}},
      {"an empty group at the end is kept",
       " A :\nx\t1\n B :\n",
       {{"A", 1, {{"x", "1", ""}}}, {"B", 0, {}}}},
      {"two groups of one name are both kept",
       " A :\nx\t1\n a :\nx\t2\n",
       {{"A", 1, {{"x", "1", ""}}}, {"a", 1, {{"x", "2", ""}}}}},
      {"no group line: no group", "x\t1\ny\t2\n", {}},
      {"an empty file: no group", "", {}},
      {"no line end at the end of the file", " G :\nx\t1", {{"G", 1, {{"x", "1", ""}}}}},
      {"CR LF line ends",
       " G :\r\ndt\t0.5\tstep\r\n\r\n",
       {{"G", 2, {{"dt", "0.5", "step"}, {"", "", ""}}}}},
      {"a value is cut to 255 characters",
       " G :\nv\t" + v300 + "\tc\n",
       {{"G", 1, {{"v", std::string(255, 'v'), "c"}}}}},
      {"a parameter line is cut at 530 characters",
       " G :\nn\t" + std::string(600, 'x') + "\tc\n",
       {{"G", 1, {{"n", std::string(255, 'x'), ""}}}}},
      {"a colon past 255 characters is not seen",
       " G :\n" + std::string(260, 'a') + ":b\n",
       {{"G", 1, {{"", std::string(255, 'a'), ""}}}}},
      {"a colon at 255 is followed by nothing within the record",
       " G :\n" + std::string(254, 'a') + ":\\x\n",
       {{"G", 0, {}}, {std::string(254, 'a'), 0, {}}}},
  };
  TempDir dir;
  const std::string path = dir.file("hand.param");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file(path, c.text);
    DYNAMIC_LIST_OF_GROUP set;
    // Must vanish with the read, even for a file without groups, where the expected contents are
    // empty.
    set.add_group("Before");
    set.read_param_file(path);
    EXPECT_EQ(contents(set), c.expected);
    // Also covers files without a group line: the current number has to fall from 1, set by
    // "Before", to 0.
    EXPECT_EQ(set.current_group(), set.count());
  }
}

// Reads a file with empty groups at its start and end and two groups whose names differ in case
// alone.
TEST(ParamFile, IrregularFile) {
  DYNAMIC_LIST_OF_GROUP set;
  set.read_param_file(kData + "/irregular.param");
  EXPECT_EQ(contents(set),
            (std::vector<G>{
                {"Empty", 0, {}},
                {"Flow", 4, {{"inflow", "2.5", "m3/s"}, {"switches", "a\tb", "c"}, {"", "", ""}}},
                {"flow", 1, {{"inflow", "3.0", "second group of the same name"}}},
                {"Last", 0, {}}}));
  EXPECT_EQ(set.current_group(), 4);
  EXPECT_EQ(set.find_group("FLOW"), 3);  // the last of two groups of one name
  // The lookup goes to group 3, so it gives 3.0 and not the 2.5 of the first group of that name.
  EXPECT_EQ(set.get_double_param_group("inflow", "Flow"), 3.0);
  // Reading by name marks the parameter in the group that was found; its namesake in the earlier
  // group stays unread.
  EXPECT_FALSE(set.group(2).param(1).was_read);
}

// Makes a CR LF twin of a data file and expects both to give the same groups, line counts
// included.
TEST(ParamFile, CrLfFileReadsAsLf) {
  const std::string lf = read_file(kData + "/unused.param");
  std::string crlf;
  for (char c : lf) {
    // Puts the CR in front of the LF that the next statement copies.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  TempDir dir;
  const std::string path = dir.file("crlf.param");
  write_file(path, crlf);
  DYNAMIC_LIST_OF_GROUP a, b;
  a.read_param_file(kData + "/unused.param");
  b.read_param_file(path);
  EXPECT_EQ(contents(a), contents(b));
  // Two empty sets would compare equal as well, so the count makes sure that something was read.
  EXPECT_EQ(a.count(), 3);

  // Written back with LF only.
  const std::string out = dir.file("lf.param");
  b.write_param_file(out);
  EXPECT_EQ(read_file(out).find('\r'), std::string::npos);

  // CRs doubled before the line end belong to it, in every kind of line.
  write_file(path, " G :\r\r\nx\t1\tc\r\r\ny\t2\t\r\r\r\n");
  DYNAMIC_LIST_OF_GROUP c, d;
  c.read_param_file(path);
  const std::vector<G> doubled = {{"G", 2, {{"x", "1", "c"}, {"y", "2", ""}}}};
  EXPECT_EQ(contents(c), doubled);
  c.write_param_file(out);
  // Line ends are written fresh: none of the extra CRs had been kept in a name, value or comment.
  EXPECT_EQ(read_file(out), " G :\nx\t1\tc\ny\t2\t\n");
  d.read_param_file(out);
  EXPECT_EQ(contents(d), doubled);
}

// One path is given in two disguises, quoted with blanks for the read and with trailing blanks for
// the write, both with a backslash before the file name.
TEST(ParamFile, FileNamesAreCleanedAndBackslashesOpenAsSlashes) {
  TempDir dir;
  const std::string path = dir.file("named.param");
  write_file(path, " G :\nx\t1\n");
  std::string windows_form = path;
  const std::size_t slash = windows_form.rfind('/');
  // On systems where a backslash is an ordinary file name character, this path names no existing
  // file unless it is turned back into a slash before opening.
  windows_form[slash] = '\\';

  DYNAMIC_LIST_OF_GROUP set;
  set.read_param_file("  '" + windows_form + "'  ");
  EXPECT_EQ(set.count(), 1);
  // Keeps the folder and the backslash and replaces what follows, so the writer's handling of
  // names is tested along with the reader's.
  windows_form.replace(slash + 1, std::string::npos, "copy.param  ");
  set.write_param_file(windows_form);
  // Looking the file up under its plain name shows that the slash was restored and the blanks
  // dropped. The line read with one TAB is written with two.
  EXPECT_EQ(read_file(dir.file("copy.param")), " G :\nx\t1\t\n");
}

TEST(ParamFile, FilesThatCannotBeOpenedAreErrorsNamingThem) {
  TempDir dir;
  const std::string missing = dir.file("missing.param");
  DYNAMIC_LIST_OF_GROUP set;
  set.add_group("Kept");
  try {
    set.read_param_file(missing);
    // FAIL leaves the test at once, so the checks further down do not run on a set that a read
    // should have left alone.
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), missing);
    EXPECT_NE(std::string(e.what()).find("missing.param"), std::string::npos) << e.what();
  }
  EXPECT_EQ(set.count(), 1);  // a failed read leaves the set as it was

  // On Linux a folder can be opened for reading and the failure comes at the first read, so a
  // check of the opening alone would not be enough.
  EXPECT_THROW(set.read_param_file(dir.file("")), IoError);  // a folder

  // The parent folders do not exist, and the writer is expected to report that instead of creating
  // them.
  const std::string nowhere = dir.file("no/such/folder/out.param");
  try {
    set.write_param_file(nowhere);
    FAIL() << "no error";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("out.param"), std::string::npos) << e.what();
  }
}

// Conversion happens in the getter, long after the file was read, so the set must remember the
// path and line of each value to name them in the error.
TEST(ParamFile, AValueThatIsNotANumberNamesFileLineGroupAndParameter) {
  TempDir dir;
  const std::string path = dir.file("run.param");
  write_file(path, " Time :\ndt\t0.5\nsteps\tten\n Output :\nevery\tsoon\n");
  DYNAMIC_LIST_OF_GROUP set;
  set.read_param_file(path);
  // A good value beside a bad one is still served; the bad one does not spoil the read.
  EXPECT_EQ(set.get_double_param_group("dt", "Time"), 0.5);
  const struct Case {
    const char* what;
    // Wraps the call so that getters with different return types fit in one table.
    std::function<void()> get;
    long line;
    const char* group;
    const char* param;
  } cases[] = {
      {"an integer", [&] { set.get_integer_param_group("steps", "Time"); }, 3, "Time", "steps"},
      {"a real", [&] { set.get_double_param_group("steps", "Time"); }, 3, "Time", "steps"},
      {"a later group", [&] { set.get_double_param_group("every", "Output"); }, 5, "Output",
       "every"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.get();
      // ADD_FAILURE, unlike FAIL, records the failure and goes on, so the remaining cases still
      // run.
      ADD_FAILURE() << "no error";
    } catch (const FileContentError& e) {
      EXPECT_EQ(e.file(), path);
      EXPECT_EQ(e.line(), c.line);
      const std::string what = e.what();
      for (const std::string& part : {path, std::string(c.group), std::string(c.param)})
        EXPECT_NE(what.find(part), std::string::npos) << what;
    }
  }
  // A value a program sets is no longer the file's.
  set.group(1).add_param("eleven", "steps");
  // The value was replaced through add_param, so there is no file line to blame: the same getter
  // now throws ArgumentError instead of FileContentError.
  EXPECT_THROW(set.get_integer_param_group("steps", "Time"), ArgumentError);
}

// Reads a parameter file the way a program would, then expects the report to list exactly the
// parameters that were not asked for.
TEST(ParamFile, UnusedParametersOfAFile) {
  DYNAMIC_LIST_OF_GROUP set;
  set.read_param_file(kData + "/unused.param");

  std::int32_t iterations = 0;
  double dt = 0.0, cell = 0.0, tolerance = 0.0;
  std::int32_t scheme = 0;
  bool compress = false;
  std::string output;
  // The file's value, 100, wins over the default of 10.
  set.get_integer_param_or_default("Maximum iteration", "Time", iterations, 10);
  set.get_double_param_or_default("DT", "time", dt, 1.0);
  // Without a default, the variable keeps its own value if the parameter is missing; here the file
  // supplies 1.
  set.get_integer_param_or_default("Scheme", "Time", scheme);
  set.get_text_param_or_default("Output file", "Results", output, "default.bin");
  set.get_logical_param_or_default("Compress", "Results", compress);
  set.get_double_param_or_default("Cell size", "Mesh", cell);
  set.get_double_param_or_default("Tolerance", "Mesh", tolerance, 1e-6);  // not in the file
  EXPECT_EQ(iterations, 100);
  EXPECT_EQ(dt, 0.5);
  EXPECT_EQ(scheme, 1);
  EXPECT_EQ(output, "out/results.bin");
  EXPECT_TRUE(compress);
  EXPECT_EQ(cell, 2.5);
  EXPECT_EQ(tolerance, 1e-6);
  // Two parameters of the file have not been asked for, and one is enough to make this false.
  EXPECT_FALSE(set.all_params_read());

  RecordingConsole console;
  {
    // The report goes to the recording console while this object lives; the inner block ends the
    // redirection before the transcript is compared.
    ScopedConsole scope(console);
    set.write_unused_params();
  }
  // Values appear as the file's text, so "10.0" is not reformatted. "Time" has no line because its
  // parameters were read.
  EXPECT_EQ(console.transcript(),
            " Unused parameters (group name, parameter, value) : \n"
            " \t- Results\tWriting interval\t10.0\n"
            " \t- Mesh\tUnused key\t42\n");
}

// Whatever a file held, what was read is written so that it reads back the
// same: a CR closing a comment before blanks, group names that end in a
// quote or hold quotes, names that cleaning would change again.
TEST(ParamFile, WhatWasReadReadsBackTheSame) {
  // In the long-name case the name is 251 characters. The quoted form with a blank at the start
  // and one before the colon would take 251 + 5 = 256, one too many for the colon to be seen, so
  // the writer has to give up a blank.
  const struct Case {
    const char* what;
    std::string text;
    std::vector<G> expected;
  } cases[] = {
      {"a comment ending in CR then a blank", " G :\nx\t1\tc\r \n", {{"G", 1, {{"x", "1", "c"}}}}},
      {"a value alone ending in CRs and blanks", " G :\nv\r \r \n", {{"G", 1, {{"", "v", ""}}}}},
      {"a group name ending in a quote after a blank", ")' \":", {{")'", 0, {}}}},
      {"a group name holding doubled quotes", "'\"e?\"\" \":\n", {{"e?\"\"", 0, {}}}},
      {"a group name that is one quote", "\" ' \" :\n", {{"'", 0, {}}}},
      {"a group name beginning with an apostrophe", "\"'x :\n", {{"'x", 0, {}}}},
      {"a long group name beginning and ending with quotes",
       "\"'" + std::string(249, 'n') + "' \":\n",
       {{"'" + std::string(249, 'n') + "'", 0, {}}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::expect_seed("parameters_param_file_fuzz", c.what, c.text);
    write_file(dir.file("in.param"), c.text);
    DYNAMIC_LIST_OF_GROUP first;
    first.read_param_file(dir.file("in.param"));
    // Pins what the first read makes of the text; without it, a mistake made alike in both reads
    // would pass.
    EXPECT_EQ(contents(first), c.expected);
    first.write_param_file(dir.file("out.param"));
    DYNAMIC_LIST_OF_GROUP second;
    second.read_param_file(dir.file("out.param"));
    // The expected line counts hold for the second read too, as none of these texts contains a
    // line that the writer would drop. The written file is printed on failure.
    EXPECT_EQ(contents(second), c.expected) << read_file(dir.file("out.param"));
  }
}

// Every group name the reader can give, from every text of up to six
// characters among blank, apostrophe, double quote and a letter, comes back
// from the line the writer makes of it.
TEST(ParamFile, EveryGroupNameReadComesBackFromItsLine) {
  const std::string alphabet = " '\"e";
  std::vector<std::string> texts = {""};
  // Grows the list by length: each round extends just the texts of the previous length, found
  // between begin and end. That gives 1 + 4 + 16 + 64 + 256 + 1024 + 4096 = 5461 texts.
  for (std::size_t begin = 0, length = 1; length <= 6; ++length) {
    // Taken before the loop, because push_back enlarges the list while it is walked; reading
    // size() anew would pick up the texts being added.
    const std::size_t end = texts.size();
    for (std::size_t k = begin; k < end; ++k) {
      for (const char c : alphabet) texts.push_back(texts[k] + c);
    }
    begin = end;
  }
  for (const std::string& text : texts) {
    // Names come from the reader's own cleaning, so the round trip is asked just of names that a
    // file can produce.
    const std::string name = param_group_name(text + ":");
    const std::string line = param_group_line(name);
    // ASSERT stops at the first bad text, which keeps one fault from printing thousands of
    // failures.
    ASSERT_TRUE(is_param_group_line(line)) << "[" << text << "] gives [" << line << "]";
    ASSERT_EQ(param_group_name(line), name) << "[" << text << "] gives [" << line << "]";
  }
}

TEST(ParamFile, LineHelpers) {
  // The first colon decides. In "a:/b: c" it is followed by a slash, so the later colon does not
  // make a group line; in "x\:y" the backslash stands before the colon and does not count. A "%"
  // matters in the first column alone.
  const struct {
    std::string line;
    bool group;
  } cases[] = {{" Time :", true}, {"a:b", true},    {"a:", true},      {"C:\\x", false},
               {"C:/x", false},   {"%a: b", false}, {" %a: b", true},  {"no colon", false},
               {"", false},       {"x\\:y", true},  {"a:/b: c", false}};
  for (const auto& c : cases) EXPECT_EQ(is_param_group_line(c.line), c.group) << c.line;
  EXPECT_EQ(param_group_name(" \"Spatial scheme\" : "), "Spatial scheme");
  EXPECT_FALSE(split_param_line("%json{}").has_value());
  // The writer's helper cleans the name itself, so callers may pass it with blanks and quotes.
  EXPECT_EQ(param_group_line(" 'Mesh' "), " Mesh :");
  // The colon stays within the 255 characters a group line is read in.
  EXPECT_EQ(param_group_line(std::string(253, 'g')), " " + std::string(253, 'g') + ":");
  // One letter more and there is no room for the leading blank: 254 + 1 = 255.
  EXPECT_EQ(param_group_line(std::string(254, 'g')), std::string(254, 'g') + ":");
  // Here the leading blank cannot be given up, since the line would then begin with "%" and be a
  // comment. The blank before the colon goes instead: 1 + 253 + 1 = 255.
  EXPECT_EQ(param_group_line("%" + std::string(252, 'g')), " %" + std::string(252, 'g') + ":");
}

// A key with a blank value is refused naming the key, its group, the file
// and the line; lines without a name, and values a program gave, are not
// the file's settings.
TEST(ParamFile, BlankValuesRefusedWhereAModelAsksSo) {
  TempDir dir;
  const std::string path = dir / "a.param";
  write_file(path, " Time :\n\nMaximum time\t10\tx\n Limitations :\nMaximum Froude\t \tx\n");
  DYNAMIC_LIST_OF_GROUP set;
  set.read_param_file(path);
  // The getters keep the marker of a blank text.
  DYNAMIC_LIST_OF_GROUP copy = set;
  // A blank text gives -99999.0, which differs from the -9999.0 for a missing group. Asking the
  // copy leaves the read flags of the set untouched.
  EXPECT_EQ(copy.get_double_param_group("Maximum Froude", "Limitations"), -99999.0);
  try {
    set.refuse_blank_values();
    ADD_FAILURE() << "not refused";
  } catch (const FileContentError& e) {
    EXPECT_EQ(e.file(), path);
    EXPECT_EQ(e.line(), 5);
    // The reason is compared whole, so it holds neither the path nor the line; those come from
    // file() and line().
    EXPECT_EQ(e.reason(), "\"Maximum Froude\" of group \"Limitations\" has no value");
  }
  // Both the empty line and the line with just a comment have a blank value but also a blank name,
  // so they pass.
  write_file(path, " Time :\n\nMaximum time\t10\tx\n\t\tcomment only\n");
  set.read_param_file(path);
  EXPECT_NO_THROW(set.refuse_blank_values());
  set.add_group("Given");
  set.update_param_group("", "Empty");
  // The blank value was set by a call, so the error is an ArgumentError with no file or line to
  // point at.
  EXPECT_THROW(set.refuse_blank_values(), ArgumentError);
}

}  // namespace
}  // namespace vorozo
