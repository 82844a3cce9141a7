// A keyed ring of values: the newest values of a quantity, each with a key
// (as a rule the simulation time), in a circular doubly linked ring. It
// answers sums, means and slopes over the newest values, taken either as a
// number of values or as a span of keys.
//
// A count ring has a fixed number of nodes and overwrites its oldest one. A
// span ring (asked for with a negative capacity) starts with one node and
// adds nodes until the newest keys cover its span, then reuses its oldest.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorozo {

namespace ftn {
class ListReader;
}

// Answer of sum_stack, mean_stack and slope_stack to a request that names
// both a number of values and a key span.
inline constexpr double kStackBothWindows = -1e30;

// Mean modes of mean_stack.
inline constexpr std::int32_t kStackMeanPlain = 1;
inline constexpr std::int32_t kStackMeanTrapezoidal = 2;

struct STACK_VALUE {
  double value = 0.0;
  double key = 0.0;
  STACK_VALUE* next = nullptr;      // the node stored after this one; from the newest, the oldest
  STACK_VALUE* previous = nullptr;  // the node stored before this one; from the oldest, the newest
};

class STACK {
 public:
  STACK();
  STACK(const STACK&) = delete;
  STACK& operator=(const STACK&) = delete;
  STACK(STACK&&) noexcept;
  STACK& operator=(STACK&&) noexcept;
  virtual ~STACK();

  // A count ring of n nodes filled from the first n key-value records of a
  // text file; the file stays open for read_record_stack. n = 0 gives one
  // node. IoError when the file cannot be read, FileContentError naming it
  // when it holds too few records or a record that is not two numbers.
  virtual void init_stack_from_file(std::string_view file_name, std::int32_t n);
  // A count ring of n nodes (1 when n = 0) all holding value and key, or for
  // n < 0 a span ring of one node. Span and step start at 0.
  virtual void init_stack(double value, double key, std::int32_t n);
  // Sum of the newest n values, or of those newer than current key - s;
  // every value when neither is given.
  virtual double sum_stack(std::optional<std::int32_t> n = {}, std::optional<double> s = {}) const;
  // Mean over the newest n intervals (or those reaching back to current key
  // - s): plain mean of the newest values, or the trapezoidal integral over
  // the intervals divided by their number. 0 for another mode.
  virtual double mean_stack(std::optional<std::int32_t> n = {}, std::optional<double> s = {},
                            std::int32_t mode = kStackMeanTrapezoidal) const;
  // Reads the next key-value record of the ring file into the current node
  // and moves current on.
  virtual void read_record_stack();
  // A key beyond the current one (by more than step when step > 0) starts a
  // new newest node; otherwise the current node takes the key and
  // coefficient x its value + value.
  virtual void push_stack(double value, double key, double coefficient = 0.0);
  // (current value - reference value) / (current key - reference key), the
  // reference being n values back, or the first node at least s back, or
  // the oldest; 0 over a key difference that is not positive.
  virtual double slope_stack(std::optional<std::int32_t> n = {},
                             std::optional<double> s = {}) const;
  // Frees every node and closes the ring file; count 0, no current node.
  virtual void delete_stack();

  std::int32_t count() const noexcept { return count_; }
  // The newest node; null before init and after delete_stack.
  STACK_VALUE* current() noexcept { return current_; }
  const STACK_VALUE* current() const noexcept { return current_; }
  bool span_mode() const noexcept { return span_mode_; }
  double span() const noexcept { return span_; }
  void set_span(double span) noexcept { span_ = span; }
  double step() const noexcept { return step_; }
  void set_step(double step) noexcept { step_ = step; }
  const std::string& file_name() const noexcept { return file_name_; }

 private:
  void link_count_ring(std::int32_t n);
  const STACK_VALUE& checked_current(const char* operation) const;
  // Steps back from current to the first node whose key is at most
  // current key - s, or count when even the oldest key is above it.
  std::int32_t steps_back_to(double s) const;
  const STACK_VALUE* back(std::int32_t k) const noexcept;

  std::int32_t count_ = 0;
  STACK_VALUE* current_ = nullptr;
  std::vector<STACK_VALUE> nodes_;                   // a count ring's nodes
  std::vector<std::unique_ptr<STACK_VALUE>> spans_;  // a span ring's nodes, in allocation order
  bool span_mode_ = false;
  double span_ = 0.0;
  double step_ = 0.0;
  std::string file_name_;
  std::unique_ptr<ftn::ListReader> file_;
};

}  // namespace vorozo
