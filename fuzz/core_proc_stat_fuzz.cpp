// seeds: tests/data/core/proc_stat_*.txt fuzz/seeds/core_proc_stat_fuzz/*
// The processors' lines of /proc/stat, against a plain reading of the same
// text after the rule the reader states.
#include <limits>
#include <string>
#include <vector>

#include "core/team_size.hpp"
#include "fuzz_support.hpp"

namespace {

// The first eight words after the line's first blank (words split at
// blanks only), each of decimal digits that fit in 64 bits.
bool first_eight(std::string_view rest, std::uint64_t* f) {
  int n = 0;
  std::size_t at = 0;
  while (n < 8) {
    while (at < rest.size() && rest[at] == ' ') ++at;
    // Fewer than eight words refuse the line; words after the eighth are never looked at.
    if (at >= rest.size()) return false;
    std::size_t end = rest.find(' ', at);
    if (end == std::string_view::npos) end = rest.size();
    const std::string_view w = rest.substr(at, end - at);
    if (w.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const std::string_view most = "18446744073709551615";
    // Leading zeros go before the length is measured: "007" becomes "7". For "000" the search
    // finds nothing, min gives the word's size, and the empty rest is read as 0 below.
    const std::string_view digits = w.substr(std::min(w.find_first_not_of('0'), w.size()));
    // Texts of equal length made of digits sort as their numbers do, so this finds overflow
    // without computing, and stoull below cannot throw.
    if (digits.size() > most.size() || (digits.size() == most.size() && digits > most)) {
      return false;
    }
    f[n++] = digits.empty() ? 0 : std::stoull(std::string(digits));
    at = end;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vorozo;
  std::string_view text = fuzz::bytes(data, size);
  const std::vector<int> cpus{0, 1, 3, 7};
  // A marker value: the last check wants it untouched when no processor's line is found.
  std::uint64_t ticks = 0xfeed;
  const bool found = busy_ticks_in_stat(text, cpus, ticks);

  std::uint64_t sum = 0;
  bool any = false;
  bool seen[8] = {};
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t blank = line.find(' ');
    // A blank at 4 to 12 leaves one to nine characters for the number, so stol cannot overflow.
    // The line "cpu " has its blank at 3 and is skipped.
    if (line.substr(0, 3) != "cpu" || blank == std::string_view::npos || blank < 4 || blank > 12) {
      continue;
    }
    const std::string_view id_text = line.substr(3, blank - 3);
    if (id_text.find_first_not_of("0123456789") != std::string_view::npos) continue;
    const long id = std::stol(std::string(id_text));
    // Only the ids asked for above pass, which also keeps the index into seen below 8.
    if (id != 0 && id != 1 && id != 3 && id != 7) continue;
    std::uint64_t f[8];
    // The first readable line of an id counts and later ones are ignored. A line that fails to
    // parse does not mark the id, so a later line can still supply it.
    if (seen[id] || !first_eight(line.substr(blank), f)) continue;
    // The fourth and fifth fields, idle and iowait, are left out. The unsigned sum wraps on
    // overflow.
    sum += f[0] + f[1] + f[2] + f[5] + f[6] + f[7];
    seen[id] = true;
    any = true;
  }
  fuzz::check(found == any, "a processor's line found by one reading only");
  fuzz::check(found ? ticks == sum : ticks == 0xfeed, "the ticks differ from the plain reading");
  return 0;
}
