/*
 * Stores growable lists in numbered sets and handles the packed form of such a set. The set
 * classes are thin wrappers: init goes to reset, extend to grow, and adding a list extends the set
 * by one and then initialises the member at the new count. Members are numbered from 1, while the
 * storage underneath is indexed from 0. The packed functions read, write or build a count, start
 * positions and entries. Reading and building work in local vectors and move them into the
 * caller's set last, so an exception before that leaves the set as it was.
 */
#include "core/integer_sets.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/list_growth.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"

namespace vorozo {

namespace detail {

// First use creates one member while capacity_ stays 0, so member(1) can be addressed before the
// set has grown. Later calls clear members 1 to count_ and leave capacity_ alone, which lets the
// following additions reuse the storage.
template <class List>
void SetStorage<List>::reset(std::int32_t growth_step) {
  step_ = growth_step;
  if (members_.empty()) {
    members_.resize(1);
    capacity_ = 0;
  } else {
    for (std::int32_t k = 1; k <= count_; ++k) member(k).clear();
  }
  count_ = 0;
}

// Changes the count by n, which may be negative. A shrink lowers count_ only: storage and capacity
// stay, and members past the new count keep what they hold. The sum is taken in 64 bits so that it
// cannot overflow before it is checked.
template <class List>
void SetStorage<List>::grow(std::int32_t n) {
  const std::int32_t old_count = count_;
  const std::int64_t new_count = std::int64_t{count_} + n;
  if (new_count < 0) {
    throw ArgumentError("a set of " + std::to_string(count_) + " lists cannot shrink by " +
                        std::to_string(-std::int64_t{n}));
  }
  if (new_count > capacity_) {
    // The increase is added to the capacity, not to the count. With count and capacity 10 and a
    // step of 10, n = 1 gives capacity 20 and n = 25 gives 35.
    const std::int64_t new_capacity = std::int64_t{capacity_} + std::max(n, step_);
    if (new_capacity > INT32_MAX) {
      throw ArgumentError("cannot hold more than " + std::to_string(INT32_MAX) + " lists");
    }
    // Only the first old_count members survive; those past them come back fresh. The call precedes
    // the updates of capacity_ and count_, so a failed allocation leaves both figures unchanged.
    regrow_list_storage(members_, static_cast<std::size_t>(old_count),
                        static_cast<std::size_t>(new_capacity));
    capacity_ = static_cast<std::int32_t>(new_capacity);
  }
  count_ = static_cast<std::int32_t>(new_count);
}

// Copies into a separate vector and swaps it in once every member has been copied, so a failure on
// the way leaves this set intact. The storage is sized by the other set's capacity, but only its
// members in use are copied.
template <class List>
void SetStorage<List>::copy_from(const SetStorage& other) {
  if (&other == this) return;
  std::vector<List> copy(static_cast<std::size_t>(std::max(other.capacity_, 0)));
  for (std::int32_t k = 1; k <= other.count_; ++k) {
    copy[static_cast<std::size_t>(k - 1)].copy_from(other.member(k));
  }
  members_.swap(copy);
  step_ = other.step_;
  capacity_ = other.capacity_;
  count_ = other.count_;
}

// These match the extern template declarations in the header. The member functions are defined
// here, so a set of another list type needs a line in both places.
template class SetStorage<DYNAMIC_LIST_OF_INTEGER>;
template class SetStorage<DYNAMIC_LIST_OF_INTEGER_8>;
template class SetStorage<DYNAMIC_LIST_OF_DOUBLE>;

}  // namespace detail

// ---- DYNAMIC_SET_OF_INTEGERS ------------------------------------------------

void DYNAMIC_SET_OF_INTEGERS::init_set_of_integers(std::int32_t growth_step) {
  reset(growth_step);
}

void DYNAMIC_SET_OF_INTEGERS::extend_set_of_integers(std::int32_t n) {
  grow(n);
}

// The extension goes through the virtual method, so a derived class that overrides it also sees
// the growth caused by adding a list.
void DYNAMIC_SET_OF_INTEGERS::add_list_set_of_integers(std::int32_t member_growth_step) {
  extend_set_of_integers(1);
  member(count_).init_list_integer(member_growth_step);
}

void DYNAMIC_SET_OF_INTEGERS::copy_set_of_integers(const DYNAMIC_SET_OF_INTEGERS& other) {
  copy_from(other);
}

// ---- DYNAMIC_SET_OF_INTEGERS_8 ----------------------------------------------

void DYNAMIC_SET_OF_INTEGERS_8::init_set_of_integers_8(std::int32_t growth_step) {
  reset(growth_step);
}

void DYNAMIC_SET_OF_INTEGERS_8::extend_set_of_integers_8(std::int32_t n) {
  grow(n);
}

// Extending first makes count_ the number of the new member, which init then empties and gives its
// own growth step.
void DYNAMIC_SET_OF_INTEGERS_8::add_list_set_of_integers_8(std::int32_t member_growth_step) {
  extend_set_of_integers_8(1);
  member(count_).init_list_integer_8(member_growth_step);
}

void DYNAMIC_SET_OF_INTEGERS_8::copy_set_of_integers_8(const DYNAMIC_SET_OF_INTEGERS_8& other) {
  copy_from(other);
}

// ---- DYNAMIC_SET_OF_DOUBLES -------------------------------------------------

void DYNAMIC_SET_OF_DOUBLES::init_set_of_doubles(std::int32_t growth_step) {
  reset(growth_step);
}

void DYNAMIC_SET_OF_DOUBLES::extend_set_of_doubles(std::int32_t n) {
  grow(n);
}

void DYNAMIC_SET_OF_DOUBLES::add_list_set_of_doubles(std::int32_t member_growth_step) {
  extend_set_of_doubles(1);
  member(count_).init_list_double(member_growth_step);
}

void DYNAMIC_SET_OF_DOUBLES::copy_set_of_doubles(const DYNAMIC_SET_OF_DOUBLES& other) {
  copy_from(other);
}

// ---- PACKED_SET_OF_INTEGERS -------------------------------------------------

namespace {

// One free-format read of n integers; a record may span lines. A count that
// the rest of the file cannot back (a "/", nulls or the end before n values)
// is refused before any memory is taken.
std::vector<std::int32_t> read_integers(ftn::ListReader& reader, std::size_t n, const char* what) {
  if (!reader.begin_statement()) {
    throw FileContentError(reader.source(), reader.line_number() + 1,
                           std::string("end of file before the ") + what);
  }
  // Each value takes a character and a separator, also inside a repeat
  // group: memory stays bounded by the file's size.
  const std::size_t room = (reader.characters_left() + 1) / 2;
  // The last value needs no separator, hence the + 1: five characters left, as in "1 2 3", give
  // room for three values.
  if (n > room) {
    throw FileContentError(reader.source(), reader.line_number(),
                           std::to_string(n) + " " + what + " announced, the " +
                               std::to_string(reader.characters_left()) +
                               " characters left hold at most " + std::to_string(room));
  }
  const auto wanted = static_cast<std::int64_t>(n);
  if (const std::int64_t held = reader.count_values(wanted); held < wanted) {
    throw FileContentError(
        reader.source(), reader.line_number(),
        std::to_string(n) + " " + what + " announced, the file gives " + std::to_string(held));
  }
  std::vector<std::int32_t> values;
  values.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::int32_t v = 0;
    reader.read_item(v);
    values.push_back(v);
  }
  reader.end_statement();
  return values;
}

}  // namespace

// The records depend on each other: the count fixes how many start positions to read, and the last
// start fixes how many entries. Each is therefore checked before the next is read.
void read_packed_set_of_integers(PACKED_SET_OF_INTEGERS& set, std::string_view file_name) {
  const std::string name = clean_text(file_name);
  ftn::ListReader reader = ftn::ListReader::from_file(name);
  const std::int32_t count = read_integers(reader, 1, "number of lists").front();
  if (count < 0) {
    throw FileContentError(reader.source(), reader.line_number(),
                           "negative number of lists " + std::to_string(count));
  }
  // The count is widened before 1 is added, so the largest 32-bit count does not overflow. A set
  // of 0 lists still needs its single start position, 1.
  std::vector<std::int32_t> starts =
      read_integers(reader, static_cast<std::size_t>(count) + 1, "start positions");
  const long starts_line = reader.line_number();
  if (starts.front() != 1) {
    throw FileContentError(
        reader.source(), starts_line,
        "the first start position is " + std::to_string(starts.front()) + ", not 1");
  }
  // Equal neighbours are accepted and mean an empty list: starts 1 3 3 6 describe lists of 2, 0
  // and 3 entries.
  for (std::size_t j = 1; j < starts.size(); ++j) {
    if (starts[j] < starts[j - 1]) {
      throw FileContentError(reader.source(), starts_line,
                             "start position " + std::to_string(j + 1) + " (" +
                                 std::to_string(starts[j]) + ") is below the one before it");
    }
  }
  // Starts begin at 1 and never decrease, so this difference cannot be negative. When it is 0 no
  // third record is read.
  const auto entry_count = static_cast<std::size_t>(starts.back() - 1);
  std::vector<std::int32_t> entries;
  if (entry_count > 0) entries = read_integers(reader, entry_count, "entries");
  set.count = count;
  set.starts = std::move(starts);
  set.entries = std::move(entries);
}

// The whole text is assembled in memory before the file is written. The set's own consistency is
// not checked here.
void write_packed_set_of_integers(const PACKED_SET_OF_INTEGERS& set, std::string_view file_name) {
  std::string text;
  ftn::ListRecord count;
  count << set.count;
  text += count.str();
  text += '\n';
  ftn::ListRecord starts;
  for (const std::int32_t s : set.starts) starts << s;
  text += starts.str();
  text += '\n';
  ftn::ListRecord entries;
  for (const std::int32_t e : set.entries) entries << e;
  text += entries.str();
  text += '\n';
  write_text_file(clean_text(file_name), text);
}

void build_packed_set_of_integers(PACKED_SET_OF_INTEGERS& set, std::span<const std::int32_t> labels,
                                  std::ptrdiff_t stride) {
  if (stride < 1) {
    throw ArgumentError("packed set: label stride " + std::to_string(stride) + " is below 1");
  }
  if (labels.empty()) throw ArgumentError("packed set: no labels to group");
  // Number of labels visited, the first one included: 7 labels with stride 3 give 6 / 3 + 1 = 3,
  // at indexes 0, 3 and 6. The last index stays inside the span for any stride.
  const std::size_t length = (labels.size() - 1) / static_cast<std::size_t>(stride) + 1;
  auto label = [&](std::size_t k) { return labels[k * static_cast<std::size_t>(stride)]; };

  std::int32_t count = 0;
  for (std::size_t k = 0; k < length; ++k) {
    const std::int32_t j = label(k);
    // Labels become indexes after subtracting 1, so a label below 1 must be refused before the
    // sort. Numbers that no label uses become empty lists.
    if (j < 1) {
      throw ArgumentError("packed set: label " + std::to_string(j) + " at position " +
                          std::to_string(k + 1) + " is below 1");
    }
    count = std::max(count, j);
  }
  // The last start position is length + 1 and must still fit in 32 bits.
  if (length > static_cast<std::size_t>(INT32_MAX - 1)) {
    throw ArgumentError("packed set: too many labels for 32-bit positions");
  }

  // Counting sort: runs sized by label, then positions dropped in order.
  std::vector<std::int32_t> fill(static_cast<std::size_t>(count), 0);
  for (std::size_t k = 0; k < length; ++k) ++fill[static_cast<std::size_t>(label(k) - 1)];
  std::vector<std::int32_t> starts(static_cast<std::size_t>(count) + 1);
  starts[0] = 1;
  // Running sum of the run lengths: labels 2 1 2 give lengths 1 2 and starts 1 2 4.
  for (std::size_t j = 0; j < fill.size(); ++j) starts[j + 1] = starts[j] + fill[j];
  std::vector<std::int32_t> entries(length, 0);
  // From here fill counts the entries already placed in each list, so it has to restart at 0.
  std::fill(fill.begin(), fill.end(), 0);
  for (std::size_t k = 0; k < length; ++k) {
    const auto j = static_cast<std::size_t>(label(k) - 1);
    // The slot is the list's 0-based start plus the entries it already has. Labels 2 1 2 yield
    // entries 2 1 3: list 1 holds position 2, list 2 holds positions 1 and 3.
    entries[static_cast<std::size_t>(starts[j] - 1 + fill[j]++)] = static_cast<std::int32_t>(k + 1);
  }
  set.count = count;
  set.starts = std::move(starts);
  set.entries = std::move(entries);
}

}  // namespace vorozo
