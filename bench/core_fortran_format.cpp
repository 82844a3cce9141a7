// Throughput of the formatted-text layer, each beside a plain std::to_chars /
// std::from_chars reference doing the same digit work: the ratio of the two
// items_per_second figures is the cost of the Fortran forms.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/fortran_format.hpp"

namespace {

using namespace vorozo;

// Times number formatting and parsing on one fixed set of 4096 doubles, drawn from a constant seed
// with magnitudes spread over many powers of ten. The writing cases append 64 values an iteration,
// walking round that table; the reading cases parse a text of a million numbers built from the
// same table. Table and text are function statics made on first use, and each benchmark fetches
// its own before its loop, so building them is not timed.
std::vector<double> sample_values(std::size_t n) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-6, 6);
  std::vector<double> v(n);
  for (auto& x : v) x = mantissa(rng) * std::pow(10.0, exponent(rng));
  return v;
}

const std::vector<double>& values() {
  static const std::vector<double> v = sample_values(4096);
  return v;
}

// Shared loop of the writers that append to a plain string. clear() normally keeps the string's
// capacity, so after the first iterations the time is formatting rather than allocation. The index
// i lives outside the timing loop: 64 iterations of 64 values pass over the whole table before it
// repeats.
template <class Write>
void run_writer(benchmark::State& state, Write write) {
  const auto& v = values();
  std::string out;
  std::size_t i = 0;
  for (auto _ : state) {
    out.clear();
    for (int k = 0; k < 64; ++k) {
      write(out, v[i]);
      // The mask wraps only because the table size is a power of two: 4095 + 1 = 4096, and 4096 &
      // 4095 = 0. Another size would skip values.
      i = (i + 1) & (v.size() - 1);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 64);
}

// The 64 bytes are ample for this table: values stay around 10^7 at most, so fixed with 6 decimals
// needs about 16 characters and scientific with 16 decimals 23. Larger magnitudes in fixed form
// would need a bigger buffer.
void append_to_chars(std::string& out, double x, std::chars_format f, int precision) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, f, precision);
  out.append(buf, r.ptr);
}

// ---- Writing -----------------------------------------------------------------

void Write_F15_6(benchmark::State& s) {
  // Width 15 just holds the widest usual value here: -9999999.999999 is 15 characters.
  run_writer(s, [](std::string& o, double x) { ftn::append_fixed(o, x, 15, 6); });
}
void Write_F15_6_reference(benchmark::State& s) {
  run_writer(s,
             [](std::string& o, double x) { append_to_chars(o, x, std::chars_format::fixed, 6); });
}
void Write_E15_7(benchmark::State& s) {
  run_writer(s, [](std::string& o, double x) { ftn::append_exponent(o, x, 15, 7); });
}
void Write_ES23_16(benchmark::State& s) {
  // A negative value fills the field: sign, digit, point, 16 decimals and a four-character
  // exponent make 23. The reference below uses the same 16 decimals.
  run_writer(s, [](std::string& o, double x) { ftn::append_scientific(o, x, 23, 16); });
}
void Write_ES_reference(benchmark::State& s) {
  run_writer(s, [](std::string& o, double x) {
    append_to_chars(o, x, std::chars_format::scientific, 16);
  });
}
void Write_list_real8(benchmark::State& s) {
  const auto& v = values();
  std::size_t i = 0;
  for (auto _ : s) {
    // A new record each iteration, so its set-up and any allocation count in the time, unlike the
    // reused string in run_writer.
    ftn::ListRecord r;
    for (int k = 0; k < 64; ++k) {
      r << v[i];
      i = (i + 1) & (v.size() - 1);
    }
    benchmark::DoNotOptimize(r.str().data());
  }
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations()) * 64);
}
void Write_list_real4(benchmark::State& s) {
  const auto& v = values();
  std::size_t i = 0;
  for (auto _ : s) {
    ftn::ListRecord r;
    for (int k = 0; k < 64; ++k) {
      r << static_cast<float>(v[i]);
      i = (i + 1) & (v.size() - 1);
    }
    benchmark::DoNotOptimize(r.str().data());
  }
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations()) * 64);
}
void Write_list_int32(benchmark::State& s) {
  const auto& v = values();
  std::size_t i = 0;
  for (auto _ : s) {
    ftn::ListRecord r;
    for (int k = 0; k < 64; ++k) {
      r << static_cast<std::int32_t>(v[i] * 1000);
      i = (i + 1) & (v.size() - 1);
    }
    benchmark::DoNotOptimize(r.str().data());
  }
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations()) * 64);
}

BENCHMARK(Write_F15_6);
BENCHMARK(Write_F15_6_reference);
BENCHMARK(Write_E15_7);
BENCHMARK(Write_ES23_16);
BENCHMARK(Write_ES_reference);
BENCHMARK(Write_list_real8);
BENCHMARK(Write_list_real4);
BENCHMARK(Write_list_int32);

// ---- Reading -----------------------------------------------------------------

// 10^6 reals, 10 to a line, as list-directed output writes them.
const std::string& list_text() {
  static const std::string text = [] {
    std::string t;
    const auto& v = values();
    for (std::size_t line = 0; line < 100000; ++line) {
      ftn::ListRecord r;
      for (std::size_t k = 0; k < 10; ++k) r << v[(line * 10 + k) & (v.size() - 1)];
      t += r.str();
      t += '\n';
    }
    return t;
  }();
  return text;
}

void Read_list_real8(benchmark::State& s) {
  const std::string& text = list_text();
  for (auto _ : s) {
    // Reading consumes the reader, so each iteration builds one from the whole text, and that cost
    // is timed.
    ftn::ListReader in(text, "bench");
    double row[10];
    double sum = 0;
    // Ten values a call match the ten on a line, so the text ends exactly after 100000 calls and
    // the loop stops on a false return.
    while (
        in.read(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8], row[9])) {
      sum += row[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  // The count must stay equal to the lines times values per line in list_text, 100000 x 10.
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations()) * 1000000);
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * text.size()));
}

// Reference: split at blanks and line ends and convert with from_chars.
void Read_list_real8_reference(benchmark::State& s) {
  const std::string& text = list_text();
  for (auto _ : s) {
    const std::string copy = text;  // the reader owns its text too
    const char* p = copy.data();
    const char* end = p + copy.size();
    double sum = 0;
    while (p < end) {
      while (p < end && (*p == ' ' || *p == '\n')) ++p;
      // The text ends in a line end, so the skip above can reach the end with no number left to
      // convert.
      if (p == end) break;
      double x = 0;
      // from_chars skips no leading blanks, hence the loop before it, and returns where it
      // stopped. The text must hold only numbers, blanks and line ends: on anything else p would
      // not move on.
      p = std::from_chars(p, end, x).ptr;
      sum += x;
    }
    benchmark::DoNotOptimize(sum);
  }
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations()) * 1000000);
  s.SetBytesProcessed(static_cast<std::int64_t>(s.iterations() * text.size()));
}

// Parses the same text as the real8 case, so the digits read are equal and only the target type
// differs.
void Read_list_real4(benchmark::State& s) {
  const std::string& text = list_text();
  for (auto _ : s) {
    ftn::ListReader in(text, "bench");
    float row[10];
    float sum = 0;
    while (
        in.read(row[0], row[1], row[2], row[3], row[4], row[5], row[6], row[7], row[8], row[9])) {
      sum += row[0];
    }
    benchmark::DoNotOptimize(sum);
  }
  s.SetItemsProcessed(static_cast<std::int64_t>(s.iterations()) * 1000000);
}

BENCHMARK(Read_list_real8)->Unit(benchmark::kMillisecond);
BENCHMARK(Read_list_real8_reference)->Unit(benchmark::kMillisecond);
BENCHMARK(Read_list_real4)->Unit(benchmark::kMillisecond);

}  // namespace
