// What the hydrology tests share: stations and times, a fixed clock, the
// station files an independent Python script packs, and the console lines
// the series write.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/console.hpp"
#include "core/date_time.hpp"
#include "hydrology/station_series.hpp"
#include "hydrology/stations.hpp"
#include "support/test_support.hpp"

namespace vorozo::test {

// The hourly step and the station code most tests use.
inline constexpr std::int64_t kStep = 3600;
inline constexpr std::int32_t kCode = 6228;

inline STATION make_station(std::int32_t code, std::string title_1 = "Title one",
                            std::string title_2 = "Title two") {
  STATION s;
  s.code = code;
  s.title_1 = std::move(title_1);
  s.title_2 = std::move(title_2);
  return s;
}

inline DATE_TIME date_at(int year, int month, int day, int hour = 0, int minute = 0,
                         int second = 0) {
  DATE_TIME d;
  d.year = static_cast<std::int16_t>(year);
  d.month = static_cast<std::int8_t>(month);
  d.day = static_cast<std::int8_t>(day);
  d.hour = static_cast<std::int8_t>(hour);
  d.minute = static_cast<std::int8_t>(minute);
  d.second = static_cast<std::int8_t>(second);
  d.to_seconds_date_time();
  return d;
}

inline std::int64_t seconds_at(int year, int month, int day, int hour = 0, int minute = 0) {
  return date_at(year, month, day, hour, minute).seconds;
}

// The library's clock stopped at 5 March 2024 10:00:00 for one test, and
// its console recorded.
class FixedClock {
 public:
  FixedClock()
      : clock_(LocalDateTime{2024, 3, 5, 10, 0, 0, 0}),
        use_clock_(clock_),
        use_console_(console_) {}
  std::int64_t now() const { return seconds_at(2024, 3, 5, 10); }
  ManualClock& clock() { return clock_; }
  const std::string& transcript() const { return console_.transcript(); }

 private:
  ManualClock clock_;
  ScopedClock use_clock_;
  RecordingConsole console_;
  ScopedConsole use_console_;
};

// The first line of a console transcript that holds the text, "" when none.
inline std::string line_with(const std::string& transcript, const std::string& text) {
  const std::size_t at = transcript.find(text);
  if (at == std::string::npos) return {};
  const std::size_t begin = transcript.rfind('\n', at);
  const std::size_t end = transcript.find('\n', at);
  const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
  return transcript.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// A station file as the Python script packs it.
struct PackedStationFile {
  std::string path;
  std::string title_1;  // bytes, padded with blanks to 256 by the script
  std::string title_2;
  std::int64_t step_count = 0;
  std::int64_t step = 3600;
  std::int64_t start = 0;
  std::int64_t created = 0;
  std::int64_t changed = 0;
  std::int64_t write_count = 0;
  std::vector<float> values;
  std::vector<int> status;
};

// Packs each file with struct.pack('<256s256s6q80x', ...), then the values
// as numpy float32 and the statuses as uint8, independently of the library.
inline constexpr const char* kPackStationFiles = R"PY(
import json, struct, sys
import numpy as np
for f in json.loads(sys.argv[1]):
    head = struct.pack('<256s256s6q80x',
                       bytes.fromhex(f['t1']).ljust(256, b' '),
                       bytes.fromhex(f['t2']).ljust(256, b' '),
                       f['n'], f['step'], f['start'], f['created'], f['changed'], f['wc'])
    values = np.array(f['values'], dtype='<f4')
    status = np.array(f['status'], dtype=np.uint8)
    with open(f['path'], 'wb') as out:
        out.write(head + values.tobytes() + status.tobytes())
)PY";

inline std::string hex_of(const std::string& bytes) {
  std::string hex;
  char b[3];
  for (const unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    hex += b;
  }
  return hex;
}

inline void pack_station_files(const std::vector<PackedStationFile>& files) {
  std::string json = "[";
  for (const PackedStationFile& f : files) {
    if (json.size() > 1) json += ",";
    json += "{\"path\":\"" + f.path + "\",\"t1\":\"" + hex_of(f.title_1) + "\",\"t2\":\"" +
            hex_of(f.title_2) + "\",\"n\":" + std::to_string(f.step_count) +
            ",\"step\":" + std::to_string(f.step) + ",\"start\":" + std::to_string(f.start) +
            ",\"created\":" + std::to_string(f.created) +
            ",\"changed\":" + std::to_string(f.changed) +
            ",\"wc\":" + std::to_string(f.write_count) + ",\"values\":[";
    char number[40];
    for (std::size_t i = 0; i < f.values.size(); ++i) {
      std::snprintf(number, sizeof number, "%s%.9g", i ? "," : "", f.values[i]);
      json += number;
    }
    json += "],\"status\":[";
    for (std::size_t i = 0; i < f.status.size(); ++i) {
      json += (i ? "," : "") + std::to_string(f.status[i]);
    }
    json += "]}";
  }
  json += "]";
  run_tool({python, "-c", kPackStationFiles, json}, "python3-numpy");
}

}  // namespace vorozo::test
