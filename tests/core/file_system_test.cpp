/*
 * Runs the file functions against real temporary folders and checks their results, status codes
 * and exceptions. The name functions work on text alone, so most are driven by tables of paths.
 * The disk tests first lay out files in a TempDir, call the function, then look at the outcome
 * through std::filesystem and read_file. Deleting, copying, listing and making folders report
 * failure by a returned status, while comparing files and writing numbers as text throw. Unit
 * numbers are shared by the whole process, so their test counts on 501 and up being free when it
 * starts.
 */
#include "core/file_system.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/path.hpp"
#include "support/test_support.hpp"

namespace vorozo {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// ---- Names ------------------------------------------------------------------

struct SplitCase {
  std::string path;
  std::string extension;
  std::string directory;
  std::string name;
  std::string without_extension;
};

// Each row holds one path and the four texts expected from it. "a.verylongext" has 13 characters
// and its extension is cut to 10, so taking 10 off the end leaves "a.v". In "'quoted.txt'" the
// closing quote goes with the extension and the opening one is dropped from the name without
// extension. A name that begins with its dot, such as ".flt", has no extension.
TEST(FileNames, SplitsOnEitherSeparator) {
  const std::vector<SplitCase> cases = {
      {"C:\\data\\grid.flt", ".flt", "C:\\data\\", "grid.flt", "C:\\data\\grid"},
      {"/data/run/grid.flt", ".flt", "/data/run/", "grid.flt", "/data/run/grid"},
      {"data/sub\\grid.flt  ", ".flt", "data/sub\\", "grid.flt", "data/sub\\grid"},
      {"grid.flt", ".flt", "", "grid.flt", "grid"},
      {"grid", "", "", "grid", "grid"},
      {".flt", "", "", ".flt", ".flt"},
      // The extension scan runs over separators.
      {"C:\\run.old\\grid", ".old\\grid", "C:\\run.old\\", "grid", "C:\\run"},
      {"/run.old/grid", ".old/grid", "/run.old/", "grid", "/run"},
      // Extensions hold 10 characters; only those are removed.
      {"a.verylongext", ".verylonge", "", "a.verylongext", "a.v"},
      {"'quoted.txt'", ".txt'", "", "'quoted.txt'", "quoted"},
      {"", "", "", "", ""},
      {"   ", "", "", "", ""},
      {"dir/", "", "dir/", "", "dir/"},
  };
  for (const SplitCase& c : cases) {
    // The brackets make trailing blanks in the path visible when one of the four checks fails.
    SCOPED_TRACE("path [" + c.path + "]");
    EXPECT_EQ(file_extension(c.path), c.extension);
    EXPECT_EQ(file_directory(c.path), c.directory);
    EXPECT_EQ(file_name_part(c.path), c.name);
    EXPECT_EQ(file_without_extension(c.path), c.without_extension);
  }
}

// A drive letter counts when a slash of either kind follows the colon, even in the middle as in
// "data/C:/x", but "C:x" stays relative. Surrounding blanks and quotes do not matter. A single
// leading backslash is not enough, while a single leading slash is.
TEST(FileNames, AbsolutePaths) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"\\\\server\\share", true}, {"//server/share", true}, {"C:\\x", true},     {"C:/x", true},
      {"/home/x", true},           {"  '/home/x'  ", true},  {"data/C:/x", true}, {"\\x", false},
      {"data\\x", false},          {"C:x", false},           {"x/y", false},      {"", false},
  };
  for (const auto& [path, absolute] : cases) EXPECT_EQ(is_absolute_path(path), absolute) << path;
}

TEST(FileNames, TimeStampedNameUsesTheCalendarText) {
  // time_stamped_name takes no clock argument, so the fixed clock has to be put in place by
  // ScopedClock for the expected text to be known.
  ManualClock clock(LocalDateTime{2021, 3, 5, 9, 7, 3, 250});
  ScopedClock scoped(clock);
  EXPECT_EQ(clock.calendar_text(), "Fri Mar  5 09:07:03 2021");
  // The prefix loses its blanks on both sides, and the colons of the time become hyphens. The two
  // blanks before the 5 stay, because the day fills two columns.
  EXPECT_EQ(time_stamped_name("  run_ "), "run_Fri Mar  5 09-07-03 2021");
  // The whole name is cut to 255 characters, so a prefix of 300 leaves no room for the time.
  EXPECT_EQ(time_stamped_name(std::string(300, 'x')).size(), 255u);
}

// Blanks are taken off the end but kept at the front, since a file name may begin with them.
TEST(FileNames, NativePathTrimsAndTurnsBackslashes) {
  EXPECT_EQ(native_path("a\\b\\c.txt   "), "a/b/c.txt");
  EXPECT_EQ(native_path("  lead"), "  lead");
}

// ---- Units ------------------------------------------------------------------

TEST(FileUnits, FreeUnitIsTheLowestUnclaimedFrom501) {
  // Asking for a free unit does not claim it: the first FileUnit made below still gets 501.
  EXPECT_EQ(free_unit(), 501);
  // Each FileUnit claims the lowest free number as it is built, so 1200 of them take 501 to 501 +
  // 1199 = 1700 in order.
  std::vector<FileUnit> units(1200);
  EXPECT_EQ(units.front().number(), 501);
  EXPECT_EQ(units.back().number(), 1700);
  EXPECT_EQ(free_unit(), 1701);
  EXPECT_TRUE(unit_is_open(900));
  // Index 399 holds unit 501 + 399 = 900, and giving it back opens a gap below the highest claimed
  // number.
  units[399].release();  // 900
  EXPECT_FALSE(unit_is_open(900));
  EXPECT_EQ(free_unit(), 900);
  // The gap is filled before 1701 is used, so numbers are reused from the bottom.
  FileUnit again;
  EXPECT_EQ(again.number(), 900);
  // Destroying the handles gives their units back, which makes 501 the lowest free number again.
  units.clear();
  EXPECT_EQ(free_unit(), 501);
  // A move hands the number over and leaves 0 in the source, so one unit never has two owners.
  FileUnit moved = std::move(again);
  EXPECT_EQ(moved.number(), 900);
  EXPECT_EQ(again.number(), 0);
  EXPECT_FALSE(unit_is_open(500));
}

// ---- Single files -------------------------------------------------------------

TEST(SingleFiles, DeleteFile) {
  TempDir dir;
  write_file(dir / "a.txt", "a");
  write_file(dir / "b.txt", "b");
  fs::create_directory(dir / "folder");
  EXPECT_EQ(delete_file(dir / "a.txt"), 0);
  EXPECT_FALSE(fs::exists(dir / "a.txt"));
  EXPECT_NE(delete_file(dir / "a.txt"), 0);       // missing
  EXPECT_NE(delete_file(dir / "folder"), 0);      // not a file
  EXPECT_TRUE(fs::is_directory(dir / "folder"));  // and untouched
  // Trailing blanks ignored, "\" opened as "/".
  std::string backslashed = dir.path() + "\\b.txt   ";
  EXPECT_EQ(delete_file(backslashed), 0);
  EXPECT_FALSE(fs::exists(dir / "b.txt"));
}

// The one failure does not stop the loop: "c" comes after the missing name and is still deleted.
// The sum is 0 + file_status_file_not_found + 0, and an empty list sums to 0.
TEST(SingleFiles, DeleteFilesSumsTheStatuses) {
  TempDir dir;
  write_file(dir / "a", "");
  write_file(dir / "c", "");
  const int status = delete_files({dir / "a", dir / "missing", dir / "c"});
  EXPECT_EQ(status, file_status_file_not_found);
  EXPECT_FALSE(fs::exists(dir / "a"));
  EXPECT_FALSE(fs::exists(dir / "c"));
  EXPECT_EQ(delete_files({}), 0);
}

// Trailing blanks in the name are ignored, and both a folder and an empty name count as no file.
TEST(SingleFiles, FileExists) {
  TempDir dir;
  write_file(dir / "f.head", "x");
  EXPECT_TRUE(file_exists(dir / "f.head"));
  EXPECT_TRUE(file_exists(dir / "f.head  "));
  EXPECT_FALSE(file_exists(dir / "g.head"));
  EXPECT_FALSE(file_exists(dir.path()));  // a folder is not a file
  EXPECT_TRUE(directory_exists(dir.path()));
  EXPECT_FALSE(file_exists(""));
}

TEST(SingleFiles, FilesIdentical) {
  TempDir dir;
  write_file(dir / "a", "same bytes\n");
  write_file(dir / "b", "same bytes\n");
  write_file(dir / "c", "same bytes\r");  // same size, last byte differs
  write_file(dir / "d", "same bytes");
  write_file(dir / "e0", "");
  write_file(dir / "e1", "");
  // The two big files have equal sizes and first differ at byte 150000 of 200000, so comparing
  // sizes or just the start would wrongly call them identical.
  std::string big(200000, 'q');
  write_file(dir / "big1", big);
  big[150000] = 'r';
  write_file(dir / "big2", big);
  EXPECT_TRUE(files_identical(dir / "a", dir / "b"));
  EXPECT_FALSE(files_identical(dir / "a", dir / "c"));
  EXPECT_FALSE(files_identical(dir / "a", dir / "d"));
  EXPECT_TRUE(files_identical(dir / "e0", dir / "e1"));
  EXPECT_FALSE(files_identical(dir / "big1", dir / "big2"));
  // The exception must name the file that could not be read, here the second argument, and not the
  // one that was fine.
  try {
    files_identical(dir / "a", dir / "missing");
    FAIL() << "a missing file must be an error";
  } catch (const IoError& e) {
    EXPECT_EQ(e.file(), dir / "missing");
  }
}

TEST(SingleFiles, MatrixTextByteForByte) {
  TempDir dir;
  // 2 rows, 3 columns, column-major.
  const std::vector<double> m = {1.0, 0.001, -2.5, 1.0e200, 0.0, 123456789.0};
  write_matrix_text(dir / "m.txt", m, 2, 3);
  EXPECT_EQ(read_file(dir / "m.txt"),
            "   0.100000E+01\t  -0.250000E+01\t   0.000000E+00\t\n"
            "   0.100000E-02\t   0.100000+201\t   0.123457E+09\t\n");

  // With no rows nothing is written, but with rows and no columns each row still ends its own
  // line.
  write_matrix_text(dir / "empty.txt", {}, 0, 4);
  EXPECT_EQ(read_file(dir / "empty.txt"), "");
  write_matrix_text(dir / "nocols.txt", {}, 3, 0);
  EXPECT_EQ(read_file(dir / "nocols.txt"), "\n\n\n");

  // A row of 10001 values goes on two lines.
  std::vector<double> row(10001, 2.0);
  // The line breaks after 10000 values, so the second line holds the one value left.
  write_matrix_text(dir / "long.txt", row, 1, row.size());
  std::string field = "   0.200000E+01\t";
  std::string expected;
  for (int i = 0; i < 10000; ++i) expected += field;
  expected += "\n" + field + "\n";
  EXPECT_EQ(read_file(dir / "long.txt"), expected);

  // Nine values are needed for 3 by 3 and m has six.
  EXPECT_THROW(write_matrix_text(dir / "short.txt", m, 3, 3), ArgumentError);
  // A shape whose size wraps around in size_t is still too big for the values.
  const std::size_t half = std::numeric_limits<std::size_t>::max() / 2 + 1;
  // half times 2 wraps around to 0, and a check on the plain product would accept it, since six
  // values are enough for 0.
  EXPECT_THROW(write_matrix_text(dir / "wrap.txt", m, half, 2), ArgumentError);
  EXPECT_THROW(write_matrix_text(dir / "no/such/folder/m.txt", m, 2, 3), IoError);
}

// Values go one to a line in the same 15-character fields as the matrix, but without a tab.
// -1.0e-120 is -0.1 times ten to the -119, so it also loses its E.
TEST(SingleFiles, VectorTextByteForByte) {
  TempDir dir;
  write_vector_text(dir / "v.txt", std::vector<double>{-1.0e-120, 3.25, 0.5});
  EXPECT_EQ(read_file(dir / "v.txt"), "  -0.100000-119\n   0.325000E+01\n   0.500000E+00\n");
  write_vector_text(dir / "none.txt", {});
  EXPECT_EQ(read_file(dir / "none.txt"), "");
}

// ---- Folders ------------------------------------------------------------------

TEST(Folders, MakeDirectory) {
  // The second argument says whether a missing folder may be made. The result is 0 when the folder
  // was there already, 1 when it is missing and was not to be made, 2 when it was made and -1 when
  // making it failed.
  TempDir dir;
  std::string existing = dir.path();
  EXPECT_EQ(make_directory(existing, false), 0);
  EXPECT_EQ(make_directory(existing, true), 0);

  std::string missing = dir / "new";
  EXPECT_EQ(make_directory(missing, false), 1);
  EXPECT_FALSE(fs::exists(dir / "new"));

  std::string quoted = "'" + dir.path() + "/a/b'";
  // Neither "a" nor "a/b" exists yet, so one call has to make both levels.
  EXPECT_EQ(make_directory(quoted, true), 2);
  EXPECT_EQ(quoted, dir / "a/b");  // quotes removed in place
  EXPECT_TRUE(fs::is_directory(dir / "a/b"));

  write_file(dir / "file", "");
  std::string under_file = dir / "file/sub";
  EXPECT_EQ(make_directory(under_file, true), -1);
}

// A tree with files, sub-folders, dot names, a read-only file and a link to
// a folder outside it.
void build_tree(const TempDir& dir) {
  fs::create_directories(dir / "outside");
  write_file(dir / "outside/x.tmp", "outside x");
  write_file(dir / "outside/y.tmp", "outside y");
  fs::create_directories(dir / "src/sub/deeper");
  fs::create_directories(dir / "src/.hidden");
  write_file(dir / "src/a.txt", "alpha");
  write_file(dir / "src/readonly.txt", "read only");
  // Without write permission on the source, a copy that kept the permissions as they are would
  // fail the check that copies are left writable.
  fs::permissions(dir / "src/readonly.txt", fs::perms::owner_read | fs::perms::group_read);
  write_file(dir / "src/.dotfile", "dot");
  write_file(dir / "src/.hidden/c.txt", "hidden");
  write_file(dir / "src/sub/b.txt", "beta");
  write_file(dir / "src/sub/deeper/d.txt", "delta");
  // Following this link while copying would bring x.tmp and y.tmp into the destination.
  fs::create_directory_symlink(dir / "outside", dir / "src/link_out");
}

TEST(Folders, CopyDirectory) {
  TempDir dir;
  build_tree(dir);
  // An earlier, read-only copy is replaced.
  fs::create_directories(dir / "dst");
  // The old text is longer than "alpha" so that a copy that overwrites without cutting the file
  // off would leave a visible tail.
  write_file(dir / "dst/a.txt", "old alpha, longer than the new one");
  fs::permissions(dir / "dst/a.txt", fs::perms::owner_read);

  EXPECT_EQ(copy_directory(dir / "src", dir / "dst"), 0);
  EXPECT_EQ(read_file(dir / "dst/a.txt"), "alpha");
  EXPECT_EQ(read_file(dir / "dst/readonly.txt"), "read only");
  EXPECT_EQ(read_file(dir / "dst/sub/b.txt"), "beta");
  EXPECT_EQ(read_file(dir / "dst/sub/deeper/d.txt"), "delta");
  // The two files test different cases: a.txt replaces a read-only file in the destination, and
  // readonly.txt comes from a read-only source.
  for (const char* copied : {"a.txt", "readonly.txt"})
    EXPECT_NE(
        fs::status(dir / (std::string("dst/") + copied)).permissions() & fs::perms::owner_write,
        fs::perms::none)
        << copied << " must be left writable";
  // Names that begin with a dot are left out, files and folders alike.
  EXPECT_FALSE(fs::exists(dir / "dst/.hidden"));
  EXPECT_FALSE(fs::exists(dir / "dst/.dotfile"));
  // The link is copied as a link: nothing from outside is copied into the tree.
  EXPECT_TRUE(fs::is_symlink(dir / "dst/link_out"));
  EXPECT_EQ(fs::read_symlink(dir / "dst/link_out"), fs::path(dir / "outside"));

  // Copying again over the copy works too.
  EXPECT_EQ(copy_directory(dir / "src", dir / "dst"), 0);
  // On the second pass link_out already exists in the destination, so the copy has to cope with a
  // link in its way as well as with files.
  EXPECT_EQ(read_file(dir / "dst/a.txt"), "alpha");
}

// Names to skip are paths under the source: the same leaf elsewhere is
// copied, and the file kept in the destination is not touched.
TEST(Folders, CopyDirectorySkipsTheNamesGiven) {
  TempDir dir;
  build_tree(dir);
  write_file(dir / "src/sub/a.txt", "sub alpha");
  fs::create_directories(dir / "dst");
  write_file(dir / "dst/a.txt", "open log");
  // "a.txt" matches at the top of the source and not sub/a.txt, and "sub/deeper" leaves out a
  // whole folder.
  const std::vector<std::string> skip{"a.txt", "sub/deeper"};
  EXPECT_EQ(copy_directory(dir / "src", dir / "dst", skip), 0);
  EXPECT_EQ(read_file(dir / "dst/a.txt"), "open log");
  EXPECT_EQ(read_file(dir / "dst/sub/a.txt"), "sub alpha");
  EXPECT_EQ(read_file(dir / "dst/sub/b.txt"), "beta");
  EXPECT_FALSE(fs::exists(dir / "dst/sub/deeper"));
  EXPECT_TRUE(fs::is_symlink(dir / "dst/link_out"));
}

// The status tells where the path breaks: file_status_file_not_found when just the last part is
// missing, file_status_path_not_found when its parent is missing too or the source is a file. A
// source that is a file leaves no destination behind, while an empty folder still gives an empty
// copy.
TEST(Folders, CopyDirectoryFailures) {
  TempDir dir;
  write_file(dir / "file", "");
  EXPECT_EQ(copy_directory(dir / "file", dir / "d1"), file_status_path_not_found);
  EXPECT_EQ(copy_directory(dir / "missing", dir / "d2"), file_status_file_not_found);
  EXPECT_EQ(copy_directory(dir / "missing/deeper", dir / "d3"), file_status_path_not_found);
  EXPECT_FALSE(fs::exists(dir / "d1"));
  fs::create_directory(dir / "empty");
  EXPECT_EQ(copy_directory(dir / "empty", dir / "d4"), 0);
  EXPECT_TRUE(fs::is_directory(dir / "d4"));
}

// Byte order puts "C.txt" before "a.txt" because capitals have lower codes. Dot names are left
// out, and a link to a folder is listed as a folder. The second listing replaces what the first
// put in names.
TEST(Folders, ListingInByteOrder) {
  TempDir dir;
  for (const char* f : {"b.txt", "a.txt", "C.txt", ".hidden"}) write_file(dir / f, "");
  for (const char* d : {"z", "y", ".git"}) fs::create_directory(dir / d);
  fs::create_directory_symlink(dir / "z", dir / "link_to_z");

  std::vector<std::string> names;
  EXPECT_EQ(list_files(dir.path(), names), 0);
  EXPECT_THAT(names, ElementsAre("C.txt", "a.txt", "b.txt"));
  EXPECT_EQ(list_subdirectories(dir.path(), names), 0);
  EXPECT_THAT(names, ElementsAre("link_to_z", "y", "z"));

  // Starting from -1 shows that both counts are set. The folders are y, z and the link, and .git
  // and .hidden are not counted.
  int folders = -1;
  int files = -1;
  EXPECT_EQ(count_directory_entries(dir.path(), folders, files), 0);
  EXPECT_EQ(folders, 3);
  EXPECT_EQ(files, 3);
}

// When nothing is kept, list_files returns file_status_no_more_files but list_subdirectories
// returns 0. In both cases, and on failure, the caller's list stays as it was, so a caller must
// not take its contents as a fresh result without looking further.
TEST(Folders, ListingLeavesTheListWhenNothingIsKept) {
  TempDir dir;
  fs::create_directory(dir / "only_folders");
  fs::create_directory(dir / "only_folders/sub");
  fs::create_directory(dir / "only_files");
  write_file(dir / "only_files/f", "");
  fs::create_directory(dir / "empty");
  write_file(dir / "plain", "");

  std::vector<std::string> names = {"kept"};
  EXPECT_EQ(list_files(dir / "only_folders", names), file_status_no_more_files);
  EXPECT_EQ(list_files(dir / "empty", names), file_status_no_more_files);
  EXPECT_EQ(list_subdirectories(dir / "only_files", names), 0);
  EXPECT_EQ(list_subdirectories(dir / "empty", names), 0);
  EXPECT_THAT(names, ElementsAre("kept"));

  EXPECT_EQ(list_files(dir / "plain", names), file_status_path_not_found);
  EXPECT_EQ(list_subdirectories(dir / "missing", names), file_status_file_not_found);
  EXPECT_EQ(list_files(dir / "missing/x", names), file_status_path_not_found);
  EXPECT_THAT(names, ElementsAre("kept"));

  int folders = -1;
  int files = -1;
  // Unlike the lists, the counts are overwritten on failure: both go from -1 to 0.
  EXPECT_EQ(count_directory_entries(dir / "plain", folders, files), file_status_path_not_found);
  EXPECT_EQ(folders, 0);
  EXPECT_EQ(files, 0);
  EXPECT_EQ(count_directory_entries(dir / "empty", folders, files), 0);
}

TEST(Folders, DeleteFilesInTreeStaysInsideTheTree) {
  TempDir dir;
  fs::create_directories(dir / "outside");
  write_file(dir / "outside/x.tmp", "outside x");
  write_file(dir / "outside/y.tmp", "outside y");
  fs::create_directories(dir / "root/sub/deep");
  fs::create_directories(dir / "root/.hidden");
  for (const char* f : {"root/x.tmp", "root/y.tmp", "root/keep.txt", "root/sub/x.tmp",
                        "root/sub/deep/y.tmp", "root/.hidden/x.tmp"})
    write_file(dir / f, "data");
  // A folder link is neither entered nor removed, which is what keeps outside/x.tmp and
  // outside/y.tmp in place.
  fs::create_directory_symlink(dir / "outside", dir / "root/link");
  // A name to delete that is a link to a file outside: the link goes, not the file.
  fs::create_symlink(dir / "outside/x.tmp", dir / "root/sub/deep/x.tmp");

  delete_files_in_tree(dir / "root", "x.tmp", "y.tmp");

  // symlink_status looks at the name itself. A plain exists would follow a link such as
  // root/sub/deep/x.tmp to its target outside, which is still there.
  for (const char* gone :
       {"root/x.tmp", "root/y.tmp", "root/sub/x.tmp", "root/sub/deep/y.tmp", "root/sub/deep/x.tmp"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / gone))) << gone;
  // root/.hidden/x.tmp has a name to delete but survives, because folders whose names begin with a
  // dot are not entered.
  for (const char* kept : {"root/keep.txt", "root/.hidden/x.tmp", "outside/x.tmp", "outside/y.tmp"})
    EXPECT_TRUE(fs::exists(dir / kept)) << kept;
  EXPECT_EQ(read_file(dir / "outside/x.tmp"), "outside x");
  EXPECT_TRUE(fs::is_symlink(dir / "root/link"));

  delete_files_in_tree(dir / "missing", "x.tmp", "y.tmp");  // quietly nothing
}

}  // namespace
}  // namespace vorozo
