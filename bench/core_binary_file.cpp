// Reading and writing arrays through BinaryFile, against plain pread/pwrite
// of the same bytes, and whole files as bytes against a plain read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/process.hpp"

namespace {

using vorozo::BinaryFile;
using vorozo::Endian;

// Removed with its folder when the run ends, whichever benchmarks ran.
const std::string& bench_file() {
  static const vorozo::TemporaryDirectory dir("vorozo-bench-binary-");
  static const std::string path = dir.file("values.bin");
  return path;
}

constexpr std::size_t kValues = 1 << 22;  // 16 MiB of floats

void make_file() {
  std::vector<float> values(kValues);
  std::iota(values.begin(), values.end(), 0.0f);
  BinaryFile f(bench_file(), BinaryFile::Mode::create);
  f.write_array<float>(values);
  f.close();
}

void BM_PlainPread(benchmark::State& state) {
  make_file();
  std::vector<float> values(kValues);
  const int fd = ::open(bench_file().c_str(), O_RDONLY);
  for (auto _ : state) {
    const ssize_t n = ::pread(fd, values.data(), values.size() * sizeof(float), 0);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(values.data());
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * kValues * sizeof(float));
}
BENCHMARK(BM_PlainPread);

void BM_ReadArrayLittle(benchmark::State& state) {
  make_file();
  std::vector<float> values(kValues);
  BinaryFile f(bench_file(), BinaryFile::Mode::read);
  for (auto _ : state) {
    f.read_array_at<float>(0, values);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetBytesProcessed(state.iterations() * kValues * sizeof(float));
}
BENCHMARK(BM_ReadArrayLittle);

void BM_ReadArrayBig(benchmark::State& state) {
  make_file();
  std::vector<float> values(kValues);
  BinaryFile f(bench_file(), BinaryFile::Mode::read);
  for (auto _ : state) {
    f.read_array_at<float>(0, values, Endian::big);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetBytesProcessed(state.iterations() * kValues * sizeof(float));
}
BENCHMARK(BM_ReadArrayBig);

// Many small sequential reads go through the buffer.
void BM_ReadValuesOneByOne(benchmark::State& state) {
  make_file();
  constexpr std::size_t kCount = 1 << 20;
  for (auto _ : state) {
    BinaryFile f(bench_file(), BinaryFile::Mode::read);
    float sum = 0;
    for (std::size_t i = 0; i < kCount; ++i) sum += f.read<float>();
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * kCount * sizeof(float));
}
BENCHMARK(BM_ReadValuesOneByOne);

// A whole file as bytes (what the list-directed readers start from), of
// 64 KiB and of 16 MiB, next to the same read by hand into a buffer that
// nothing writes before the read: the memory a fresh string takes each
// call, as a reader's would.
void make_file_of(std::size_t bytes) {
  std::string text(bytes, ' ');
  for (std::size_t i = 0; i < bytes; ++i) text[i] = static_cast<char>('0' + i % 10);
  vorozo::write_binary_file(bench_file(), text);
}

void BM_ReadBinaryFile(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  make_file_of(bytes);
  for (auto _ : state) {
    const std::string text = vorozo::read_binary_file(bench_file());
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ReadBinaryFile)->Arg(1 << 16)->Arg(1 << 24);

void BM_PlainReadIntoFreshBuffer(benchmark::State& state) {
  const auto bytes = static_cast<std::size_t>(state.range(0));
  make_file_of(bytes);
  for (auto _ : state) {
    const int fd = ::open(bench_file().c_str(), O_RDONLY);
    const auto size = static_cast<std::size_t>(::lseek(fd, 0, SEEK_END));
    const std::unique_ptr<char[]> text(new char[size]);
    const ssize_t n = ::pread(fd, text.get(), size, 0);
    ::close(fd);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(text.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_PlainReadIntoFreshBuffer)->Arg(1 << 16)->Arg(1 << 24);

void BM_WriteValuesOneByOne(benchmark::State& state) {
  constexpr std::size_t kCount = 1 << 20;
  for (auto _ : state) {
    BinaryFile f(bench_file(), BinaryFile::Mode::create);
    for (std::size_t i = 0; i < kCount; ++i) f.write<float>(static_cast<float>(i));
    f.close();
  }
  state.SetBytesProcessed(state.iterations() * kCount * sizeof(float));
}
BENCHMARK(BM_WriteValuesOneByOne);

}  // namespace
