// Edits of a station series: setting a step under the restore log,
// interpolation, gap filling and extraction.
#include <algorithm>
#include <cmath>

#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/number_text.hpp"
#include "core/path.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "hydrology/station_series.hpp"
#include "hydrology/stations.hpp"

namespace vorozo {

// Shared by the whole process: a mode passed to one extraction stays in force for later ones, of
// whatever series, that pass none.
std::atomic<std::int32_t> extraction_mode{1};

namespace {

constexpr std::int32_t depth_mode = 1;

// The restore log prints status bytes signed, so 255 reads -1.
std::int8_t signed_status(std::uint8_t s) {
  return static_cast<std::int8_t>(s);
}

}  // namespace

void HOURLY_VALUES::set_value_at_index_hourly_values(std::int32_t index, double value,
                                                     std::uint8_t code_) {
  // Set before the range test, so an index outside 1 to count marks the series modified and
  // changes nothing else.
  modified = true;
  if (index < 1 || index > count) return;
  const std::size_t i = static_cast<std::size_t>(index) - 1;
  const float v = static_cast<float>(value);
  const float old_value = values[i];
  const std::uint8_t old_status = status[i];
  const auto log_change = [&] {
    restore_log_->write_line(ftn::list_record(index, "\t", old_value, "\t",
                                              signed_status(old_status), "\t", v, "\t",
                                              signed_status(code_)));
    ++restore_log_changes;
  };
  // A protected step takes a new value only under code_override_protected, and its status stays
  // protected, so later plain writes are still refused.
  if (old_status == status_protected) {
    if (code_ != code_override_protected) return;
    if (restore_log_) log_change();
    values[i] = v;
    return;
  }
  const bool changes =
      old_value != v || std::isnan(old_value) || std::isnan(v) || old_status != code_;
  if (restore_log_ && changes) log_change();
  values[i] = v;
  status[i] = code_;
}

// ---- Restore log ---------------------------------------------------------------------

void HOURLY_VALUES::open_restore_log_hourly_values() {
  if (!restore_log_name.empty()) return;
  restore_log_changes = 0;
  const std::string base =
      concat_clean_texts(concat_path(concat_path(directory, "restore"), now_stamp_text()),
                         "-" + integer_to_text(code));
  std::string name = base + ".txt";
  for (std::int32_t k = 1; file_exists(name); ++k) name = base + "_" + integer_to_text(k) + ".txt";
  auto file = std::make_unique<TextFileWriter>(name);
  // Index 1 of the records stands for this start time. The members are set only after both heading
  // lines are written: a throw before that leaves the series without a log.
  file->write_line(ftn::list_record(start));
  file->write_line(ftn::list_record("index\told_value\told_status\tnew_value\tnew_status"));
  restore_log_ = std::move(file);
  restore_log_name = name;
}

void HOURLY_VALUES::close_restore_log_hourly_values() {
  // The state is moved out and reset first, so the series has no open log even if close throws. A
  // log that recorded no change is closed, then deleted.
  const std::unique_ptr<TextFileWriter> file = std::move(restore_log_);
  const std::string name = std::move(restore_log_name);
  const bool changed = restore_log_changes >= 1;
  restore_log_name.clear();
  restore_log_changes = 0;
  if (!file) return;
  file->close();
  if (!changed) delete_file(name);
}

// ---- Interpolation and gap filling ---------------------------------------------------

void HOURLY_VALUES::interpolate_between_dates_hourly_values(std::int64_t later,
                                                            std::int64_t earlier) {
  const std::int32_t i1 = index_of_time(later);
  const std::int32_t i0 = index_of_time(earlier);
  if (i1 == 0 || i0 == 0 || i1 - i0 < 2) return;
  const float y1 = values[static_cast<std::size_t>(i1) - 1];
  const float y0 = values[static_cast<std::size_t>(i0) - 1];
  const auto span = static_cast<float>(i1 - i0);
  for (std::int32_t e = i0 + 1; e < i1; ++e) {
    // From index 3 with value 2 to index 7 with value 10, index 5 gets f = 0.5 and the value 6.
    // Going through the setter keeps the protection test, the restore log and modified in play.
    const float f = static_cast<float>(e - i0) / span;
    set_value_at_index_hourly_values(e, (1.0f - f) * y0 + f * y1, status_interpolated);
  }
}

void HOURLY_VALUES::fill_gaps_hourly_values(std::int32_t largest_gap,
                                            std::optional<std::uint8_t> filled_status) {
  const std::size_t n = status.size();
  std::int64_t left = 0;
  std::size_t i = 0;
  while (i < n) {
    if (status[i] != status_missing) {
      ++i;
      continue;
    }
    std::size_t end = i;  // one past the run
    while (end < n && status[end] == status_missing) ++end;
    const std::size_t k = end - i;
    // A run that touches either end of the series lacks a neighbour to interpolate from and stays
    // missing.
    const bool inner = i > 0 && end < n;
    // The clamp to 0 keeps a negative largest_gap from becoming a huge unsigned number; with 0 no
    // run is filled.
    if (inner && k <= static_cast<std::size_t>(std::max(largest_gap, 0))) {
      const float before = values[i - 1];
      const float after = values[end];
      // Three missing steps between 1 and 5 make four parts and get 2, 3 and 4. These writes are
      // direct, without the restore log or modified.
      const auto parts = static_cast<float>(k + 1);
      for (std::size_t j = 1; j <= k; ++j) {
        const float f = static_cast<float>(j) / parts;
        values[i - 1 + j] = (1.0f - f) * before + f * after;
        if (filled_status) status[i - 1 + j] = *filled_status;
      }
    } else {
      left += static_cast<std::int64_t>(k);
    }
    i = end;
  }
  // Steps filled above are not counted here, even when no filled_status was given and they keep
  // status_missing.
  missing_count = static_cast<std::int32_t>(left);
}

// ---- Extraction ----------------------------------------------------------------------

void HOURLY_VALUES::extract_series_hourly_values(TimeValueRows& rows,
                                                 std::optional<DATE_TIME> first,
                                                 std::optional<DATE_TIME> last,
                                                 std::optional<std::int32_t> mode) {
  if (mode) extraction_mode = *mode;
  const std::int64_t s = header.step;
  std::int64_t a = start;
  std::int64_t n = count;
  if ((first || last) && s > 0) {
    __extension__ typedef __int128 Wide;
    const Wide end = Wide{start} + Wide{count} * s;
    const Wide from = first ? std::max<Wide>(first->seconds, start) : Wide{start};
    const Wide to = last ? std::min<Wide>(last->seconds, end) : end;
    // Whole steps are counted from start on both sides, and last is exclusive. With start 0, step
    // 3600, first 1800 and last 9000 this gives 2 - 0 = 2 rows, at times 1800 and 5400, taken from
    // the first two steps.
    const Wide steps = (to - start) / s - (from - start) / s;
    a = static_cast<std::int64_t>(from);
    n = steps > 0 ? static_cast<std::int64_t>(steps) : 0;
  }
  const std::int64_t e = s > 0 ? (a - start) / s : 0;  // from 0
  // The first date may lie past the end, which makes count - e negative; the outer max turns that
  // into no rows.
  n = std::max<std::int64_t>(std::min<std::int64_t>(n, count - e), 0);

  // Depths and levels of stations of kind 3 are a reference level apart.
  double shift = 0.0;
  if (station_kind_from_code(code) == 3) {
    double reference = 0.0;
    if (owner != nullptr && station_index >= 1 &&
        static_cast<std::size_t>(station_index) <= owner->stations.size()) {
      reference =
          owner->stations[static_cast<std::size_t>(station_index) - 1].station.reference_level;
    }
    // A title read from a file comes padded with blanks, so they go before the suffix test. With a
    // reference of 120, a stored depth of 1.5 is given as 121.5 when levels are asked, and a
    // stored level of 121.5 as 1.5 when depths are.
    const bool depth_series = trim_trailing_blanks(header.title_1).ends_with("_H");
    const bool depths_asked = extraction_mode.load() == depth_mode;
    if (depth_series && !depths_asked) shift = reference;
    if (!depth_series && depths_asked) shift = -reference;
  }

  rows.assign(static_cast<std::size_t>(n), {0.0, 0.0});
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i][0] = static_cast<double>(a + static_cast<std::int64_t>(i) * s);
    rows[i][1] = static_cast<double>(values[static_cast<std::size_t>(e) + i]) + shift;
  }
}

}  // namespace vorozo
