/*
 * Wraps the POSIX and std::filesystem calls behind plain integer statuses, and keeps a table of
 * claimed unit numbers. Public functions first turn a name into a native path; the folder
 * operations then look the folder up, read it whole into a sorted entry list and work from that
 * list, so changes made during the walk do not disturb it. The helpers that return a status pass
 * errno through one translation. The unit table is the state shared between calls, and one mutex
 * guards it. The matrix, vector and comparison functions report trouble by exception instead.
 */
#include "core/file_system.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <utility>

#include "core/binary_file.hpp"
#include "core/clock.hpp"
#include "core/error.hpp"
#include "core/fortran_format.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"

namespace vorozo {

namespace fs = std::filesystem;

namespace {

// ---- Status codes from errno ----

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Trailing slashes are dropped before the split, so "a/b/" gives "a" and not "a/b". A bare name
// gives "." and "/x" gives "/", which keeps the result usable in a stat call.
std::string parent_of(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  const auto slash = p.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

// A missing entry in an existing folder is "file not found"; a missing
// folder on the way is "path not found", as the callers expect.
int status_from_errno(int err, const std::string& path) {
  switch (err) {
    case 0:
      return 0;
    case ENOENT:
      return is_folder(parent_of(path)) ? file_status_file_not_found : file_status_path_not_found;
    case ENOTDIR:
      return file_status_path_not_found;
    case EBUSY:
    case ETXTBSY:
      return file_status_in_use;
    default:
      // The base keeps raw errno values apart from the named codes: errno 2 has its own case
      // above, while an unlisted errno 13 becomes 1013.
      return file_status_other_base + err;
  }
}

std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// ---- Folder walks ----

struct Entry {
  std::string name;
  bool folder = false;  // a folder, or a link to one
  bool link = false;    // a symbolic link
};

bool skipped(const std::string& name) {
  return name.empty() || name.front() == '.';
}

// Looks the path up: 0 when it is a folder, 3 when it is something else,
// the lookup's failure otherwise.
int look_up_folder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return status_from_errno(errno, path);
  return S_ISDIR(st.st_mode) ? 0 : file_status_path_not_found;
}

// Every entry of the folder, "." and ".." included, in byte order.
// 0, or the failure of opening or reading the folder.
int enumerate(const std::string& folder, std::vector<Entry>& entries) {
  entries.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return status_from_errno(errno, folder);
  int status = 0;
  for (;;) {
    // readdir returns null both at the end and on failure, and leaves errno alone at the end.
    // Clearing it before each call is what lets the test below tell the two apart.
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr) {
      if (errno != 0) status = status_from_errno(errno, folder);
      break;
    }
    Entry e;
    e.name = d->d_name;
    if (d->d_type == DT_DIR) {
      e.folder = true;
    } else if (d->d_type == DT_LNK || d->d_type == DT_UNKNOWN) {
      // Some file systems report no entry type, and a link's type says nothing about its target,
      // so both cases need a lookup. Entries of other types skip it and keep both flags false.
      const std::string path = join(folder, e.name);
      struct stat st {};
      if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        e.link = true;
        // stat follows the link where lstat does not. A link whose target is gone fails here and
        // stays link without folder, which copy_tree has to test for separately.
        e.folder = ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      } else {
        e.folder = S_ISDIR(st.st_mode);
      }
    }
    entries.push_back(std::move(e));
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return status;
}

// Links are passed over because chmod would follow them and change the target, which may lie
// outside the tree. Failures are ignored here; a copy that cannot write reports its own.
void make_owner_writable(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && !(st.st_mode & S_IWUSR))
    ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

int copy_one_file(const std::string& from, const std::string& to) {
  make_owner_writable(to);
  std::error_code ec;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, ec);
  // The copy can take over the source's mode, so a read-only source would leave a read-only copy.
  // The call before the copy serves a different need: opening an existing read-only destination
  // for writing.
  make_owner_writable(to);
  return ec ? status_from_errno(ec.value(), from) : 0;
}

int copy_link(const std::string& from, const std::string& to) {
  std::error_code ec;
  // copy_symlink does not replace an existing entry, so an old link is removed first. A regular
  // file or folder in its place is not removed, and the copy then returns a failure status.
  if (fs::is_symlink(fs::symlink_status(to, ec))) fs::remove(to, ec);
  ec.clear();
  fs::copy_symlink(from, to, ec);
  return ec ? status_from_errno(ec.value(), to) : 0;
}

// Recurses depth first and stops at the first nonzero status. The relative argument carries the
// path below the starting source, empty at the top, so that a file "log.txt" inside "sub" is
// compared with skip as "sub/log.txt".
int copy_tree(const std::string& source, const std::string& destination,
              std::span<const std::string> skip, const std::string& relative) {
  if (const int rc = look_up_folder(source); rc != 0) return rc;
  ::mkdir(destination.c_str(), 0777);  // an existing folder is reused
  std::vector<Entry> entries;
  // The lookup above succeeded, so file-not-found here means the folder disappeared in between
  // while its parent remained; that counts as nothing to copy.
  if (const int rc = enumerate(source, entries); rc != 0)
    return rc == file_status_file_not_found ? 0 : rc;
  for (const Entry& e : entries) {
    if (skipped(e.name)) continue;
    const std::string inside = relative.empty() ? e.name : relative + "/" + e.name;
    if (std::find(skip.begin(), skip.end(), inside) != skip.end()) continue;
    const std::string from = join(source, e.name);
    const std::string to = join(destination, e.name);
    int rc;
    // Links to folders and links without a target are recreated as links, which also keeps the
    // recursion from looping through a link to a parent folder. A link to an existing file falls
    // through to the last branch and its content is copied.
    if (e.link && (e.folder || !fs::exists(fs::path(from)))) {
      rc = copy_link(from, to);
    } else if (e.folder) {
      rc = copy_tree(from, to, skip, inside);
    } else {
      rc = copy_one_file(from, to);
      if (rc == file_status_in_use) rc = 0;
    }
    if (rc != 0) return rc;
  }
  return 0;
}

// The kept entries of a folder; 0 or the failure code.
int kept_names(const std::string& folder, bool folders, std::vector<std::string>& names,
               bool& had_entries) {
  names.clear();
  had_entries = false;
  if (const int rc = look_up_folder(folder); rc != 0) return rc;
  std::vector<Entry> entries;
  const int rc = enumerate(folder, entries);
  if (rc == file_status_file_not_found) return 0;
  if (rc != 0) return rc;
  // This is taken before filtering, and the list includes "." and "..", so it is normally true
  // even for an empty folder. It is false when the folder vanished after the lookup.
  had_entries = !entries.empty();
  for (const Entry& e : entries)
    if (!skipped(e.name) && e.folder == folders) names.push_back(e.name);
  return 0;
}

int list_kept(std::string_view folder, bool folders, std::vector<std::string>& names) {
  std::vector<std::string> found;
  bool had_entries = false;
  if (const int rc = kept_names(native_path(folder), folders, found, had_entries); rc != 0)
    return rc;
  // The caller's names are replaced only when something was found. For files, an existing folder
  // without any gives 18, and one that vanished during the call gives 2.
  if (found.empty()) {
    if (folders) return 0;
    return had_entries ? file_status_no_more_files : file_status_file_not_found;
  }
  names = std::move(found);
  return 0;
}

// Deletes in this folder before descending. Links to folders are not entered, and a folder that
// cannot be read ends only its own branch, since nothing is reported upward.
void delete_in_tree(const std::string& folder, const std::string& first,
                    const std::string& second) {
  ::unlink(join(folder, first).c_str());
  ::unlink(join(folder, second).c_str());
  std::vector<Entry> entries;
  if (enumerate(folder, entries) != 0) return;
  for (const Entry& e : entries)
    if (!skipped(e.name) && e.folder && !e.link)
      delete_in_tree(join(folder, e.name), first, second);
}

// ---- Numeric text files ----

constexpr std::size_t kFieldsPerLine = 10000;

// ---- Unit table ----

std::mutex& unit_mutex() {
  // A local static is built on first use, so a FileUnit created during static initialization
  // elsewhere still finds a ready mutex; the table below works the same way.
  static std::mutex m;
  return m;
}

std::set<int>& unit_table() {
  static std::set<int> units;
  return units;
}

// The caller must hold the unit mutex. The set runs in ascending order, so the first gap ends the
// search: with 501, 502 and 504 claimed, n moves to 503, meets 504 and stops.
int lowest_free_unit_locked() {
  int n = 501;
  for (int used : unit_table()) {
    if (used < n) continue;
    if (used != n) break;
    ++n;
  }
  return n;
}

}  // namespace

// ---- Name tests and splits --------------------------------------------------

bool file_exists(std::string_view name) {
  const std::string path = native_path(name);
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool directory_exists(std::string_view name) {
  const std::string path = native_path(name);
  return !path.empty() && is_folder(path);
}

std::string time_stamped_name(std::string_view text) {
  std::string name(trim_blanks(text));
  std::string stamp(trim_blanks(current_clock().calendar_text()));
  // Only the stamp is changed; a colon in the caller's text stays. The length cut comes last, so a
  // long text loses part or all of its stamp.
  std::replace(stamp.begin(), stamp.end(), ':', '-');
  name += stamp;
  if (name.size() > text_field_length) name.resize(text_field_length);
  return name;
}

// ---- File unit numbers ------------------------------------------------------

int free_unit() {
  // This reports a number without claiming it: a second call can return the same one, and another
  // thread may take it first. FileUnit searches and inserts under one lock for that reason.
  std::lock_guard lock(unit_mutex());
  return lowest_free_unit_locked();
}

bool unit_is_open(int unit) {
  std::lock_guard lock(unit_mutex());
  return unit_table().count(unit) != 0;
}

FileUnit::FileUnit() {
  std::lock_guard lock(unit_mutex());
  number_ = lowest_free_unit_locked();
  unit_table().insert(number_);
}

FileUnit::~FileUnit() {
  release();
}

// The source is left with 0, which release treats as nothing held, so the number is given back
// once, by its new owner.
FileUnit::FileUnit(FileUnit&& other) noexcept : number_(std::exchange(other.number_, 0)) {}

FileUnit& FileUnit::operator=(FileUnit&& other) noexcept {
  if (this != &other) {
    release();
    number_ = std::exchange(other.number_, 0);
  }
  return *this;
}

void FileUnit::release() noexcept {
  if (number_ == 0) return;
  std::lock_guard lock(unit_mutex());
  unit_table().erase(number_);
  number_ = 0;
}

// ---- Single files -----------------------------------------------------------

int delete_file(std::string_view name) {
  const std::string path = native_path(name);
  if (::unlink(path.c_str()) == 0) return 0;
  const int status = status_from_errno(errno, path);
  return status != 0 ? status : file_status_other_base;
}

int delete_files(const std::vector<std::string>& names) {
  int sum = 0;
  // The sum is useful only as a zero test: two missing files in existing folders give 4, which is
  // no status of its own.
  for (const std::string& name : names) sum += delete_file(name);
  return sum;
}

void write_matrix_text(std::string_view file, std::span<const double> values, std::size_t rows,
                       std::size_t cols) {
  // Dividing gives the same answer as comparing the product: 7 values in 3 columns allow 7 / 3 = 2
  // rows. Surplus values are accepted and not written.
  if (cols != 0 && rows > values.size() / cols)  // rows * cols could wrap
    throw ArgumentError("write_matrix_text: " + std::to_string(values.size()) +
                        " values for a matrix of " + std::to_string(rows) + " by " +
                        std::to_string(cols));
  TextFileWriter sink{std::string(file)};
  std::string& out = sink.buffer();
  for (std::size_t i = 0; i < rows; ++i) {
    for (std::size_t j = 0; j < cols; ++j) {
      // The break comes before field 10001, 20001 and so on, so a row of exactly 10000 fields gets
      // just the newline that ends it.
      if (j > 0 && j % kFieldsPerLine == 0) out.push_back('\n');
      ftn::append_exponent(out, values[i + j * rows], 15, 6);
      out.push_back('\t');
    }
    out.push_back('\n');
    sink.flush_if_large();
  }
  sink.close();
}

void write_vector_text(std::string_view file, std::span<const double> values) {
  TextFileWriter sink{std::string(file)};
  std::string& out = sink.buffer();
  for (const double v : values) {
    ftn::append_exponent(out, v, 15, 6);
    out.push_back('\n');
    sink.flush_if_large();
  }
  sink.close();
}

bool files_identical(std::string_view first, std::string_view second) {
  BinaryFile a(native_path(first), BinaryFile::Mode::read);
  BinaryFile b(native_path(second), BinaryFile::Mode::read);
  const std::uint64_t size = a.size();
  if (size != b.size()) return false;
  constexpr std::size_t kChunk = 1 << 16;
  std::vector<unsigned char> x(kChunk), y(kChunk);
  for (std::uint64_t at = 0; at < size; at += kChunk) {
    // The last piece may be shorter: 70000 bytes are compared as 65536 and then 4464. Two empty
    // files skip the loop and count as identical.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, size - at));
    a.read_bytes_at(at, x.data(), n);
    b.read_bytes_at(at, y.data(), n);
    if (std::memcmp(x.data(), y.data(), n) != 0) return false;
  }
  return true;
}

// ---- Folders ----------------------------------------------------------------

int make_directory(std::string& path, bool create) {
  unquote_text(path);
  const std::string native = native_path(path);
  if (!native.empty() && is_folder(native)) return 0;
  if (!create) return 1;
  if (native.empty()) return -1;
  std::error_code ec;
  fs::create_directories(native, ec);
  // The folder is checked again instead of using the call's return value, so one that another
  // process created in the meantime also gives 2.
  return !ec && is_folder(native) ? 2 : -1;
}

int copy_directory(std::string_view source, std::string_view destination,
                   std::span<const std::string> skip) {
  std::vector<std::string> names;
  // Skip names get the same path form as the walk's own, because the match is by exact text:
  // "sub\log.txt" can match "sub/log.txt", but "./log.txt" matches nothing.
  for (const std::string& name : skip) names.push_back(native_path(name));
  return copy_tree(native_path(source), native_path(destination), names, std::string());
}

int count_directory_entries(std::string_view folder, int& subfolders, int& files) {
  subfolders = 0;
  files = 0;
  const std::string path = native_path(folder);
  if (const int rc = look_up_folder(path); rc != 0) return rc;
  std::vector<Entry> entries;
  const int rc = enumerate(path, entries);
  if (rc == file_status_file_not_found) return 0;
  if (rc != 0) return rc;
  for (const Entry& e : entries) {
    if (skipped(e.name)) continue;
    // A link to a folder counts as a subfolder here, although the copy and delete walks do not
    // enter it.
    ++(e.folder ? subfolders : files);
  }
  return 0;
}

int list_subdirectories(std::string_view folder, std::vector<std::string>& names) {
  return list_kept(folder, true, names);
}

int list_files(std::string_view folder, std::vector<std::string>& names) {
  return list_kept(folder, false, names);
}

void delete_files_in_tree(std::string_view folder, std::string_view first,
                          std::string_view second) {
  delete_in_tree(native_path(folder), native_path(first), native_path(second));
}

}  // namespace vorozo
