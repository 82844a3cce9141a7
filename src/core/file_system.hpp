// Files and folders: name tests and splits, deletion, copies and listings of
// folders, small numeric text files, file comparison, and the process-wide
// table of file unit numbers.
//
// Names arrive as the library keeps them: trailing blanks are ignored, and a
// "\" in a name is opened as "/". Splits treat "/" and "\" alike.
//
// Folder operations return 0 on success, otherwise a status code: the named
// codes below, or file_status_other_base + errno for any other failure.
// Walks list a folder's names in byte order, skip every name beginning with
// ".", and never descend into a symbolic link to a folder, so nothing outside
// a tree is reached through one.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorozo {

// ---- Status codes -----------------------------------------------------------
inline constexpr int file_status_file_not_found = 2;
inline constexpr int file_status_path_not_found = 3;  // also: not a folder
inline constexpr int file_status_no_more_files = 18;
inline constexpr int file_status_in_use = 32;
inline constexpr int file_status_other_base = 1000;

// ---- Name tests and splits --------------------------------------------------

// True when a file (anything but a folder) of that name exists.
bool file_exists(std::string_view name);
// True when a folder of that name exists.
bool directory_exists(std::string_view name);

// The text without surrounding blanks, followed by the current local calendar
// text with "-" for ":" ("runFri Mar  5 09-07-03 2021"); cut to 255.
std::string time_stamped_name(std::string_view text);

// ---- File unit numbers ------------------------------------------------------
// A few callers identify their open files by number. The table holds the
// numbers the library has claimed; files themselves are ordinary streams.

// The lowest number from 501 up that is not claimed.
int free_unit();
bool unit_is_open(int unit);

// Claims the lowest free number for its lifetime.
class FileUnit {
 public:
  FileUnit();
  ~FileUnit();
  FileUnit(FileUnit&& other) noexcept;
  FileUnit& operator=(FileUnit&& other) noexcept;
  FileUnit(const FileUnit&) = delete;
  FileUnit& operator=(const FileUnit&) = delete;

  int number() const noexcept { return number_; }
  // Gives the number back early; number() is 0 afterwards.
  void release() noexcept;

 private:
  int number_ = 0;
};

// ---- Single files -----------------------------------------------------------

// 0 when the file was deleted, else a nonzero status (a missing file, a
// folder, no permission). Nothing else changes.
int delete_file(std::string_view name);
// Deletes every name in order; the sum of the statuses (0 when all went).
int delete_files(const std::vector<std::string>& names);

// Writes the rows of a matrix (column-major, rows x cols, as value(i, j) =
// values[i + j * rows]) as lines of E15.6 fields each followed by a TAB, at
// most 10000 fields a line. IoError on failure.
void write_matrix_text(std::string_view file, std::span<const double> values, std::size_t rows,
                       std::size_t cols);
// One E15.6 value a line. IoError on failure.
void write_vector_text(std::string_view file, std::span<const double> values);

// True when both files hold the same bytes. IoError when one cannot be read.
bool files_identical(std::string_view first, std::string_view second);

// ---- Folders ----------------------------------------------------------------

// Removes surrounding quotes from path (in place). 0 when the folder exists;
// otherwise 1 when create is false; else 2 when the folder (with any missing
// parents) was created, -1 when that failed.
int make_directory(std::string& path, bool create);

// Copies the tree under source into destination (created if missing, reused
// if there). Existing files are replaced, also read-only ones, and every
// copied file is left writable by its owner. A file in use is skipped. A
// symbolic link to a folder is copied as a link. Returns 0, 3 when source is
// not a folder, or the code of the first failure (what was copied stays).
// Entries named in skip, as paths under source ("log.txt", "sub/log.txt"),
// are left out: a file the caller holds open in destination, for one.
int copy_directory(std::string_view source, std::string_view destination,
                   std::span<const std::string> skip = {});

// Counts the subfolders and the files directly in folder.
int count_directory_entries(std::string_view folder, int& subfolders, int& files);

// The names of the subfolders (of the files) directly in folder, in byte
// order. When there is none, names is left as it was; list_subdirectories
// then returns 0, list_files returns 18.
int list_subdirectories(std::string_view folder, std::vector<std::string>& names);
int list_files(std::string_view folder, std::vector<std::string>& names);

// Deletes folder/first and folder/second, then does the same in every
// subfolder, all the way down. Failures are ignored.
void delete_files_in_tree(std::string_view folder, std::string_view first, std::string_view second);

}  // namespace vorozo
