/*
 * Keeps recent keyed values in a circular list and computes sums, means and slopes by walking back
 * from the newest node. From current_, previous leads to older values and next wraps to the
 * oldest, so both ends are one step away. A count ring links the elements of one vector, while a
 * span ring links separately allocated nodes so that it can grow. An init method must run before
 * values are pushed or queried, since checked_current throws on a ring without nodes.
 */
#include "core/stack.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"

namespace vorozo {

// Defined here, where ListReader is a complete type; the header just declares it, and the
// unique_ptr member needs the full type to destroy it.
STACK::STACK() = default;
STACK::~STACK() = default;

STACK::STACK(STACK&& other) noexcept {
  *this = std::move(other);
}

STACK& STACK::operator=(STACK&& other) noexcept {
  if (this == &other) return *this;
  // The nodes live in heap blocks that move with their vectors, so the links
  // and the current node stay valid in the new owner.
  count_ = std::exchange(other.count_, 0);
  // The source ends with no nodes and a null current node, so using it later throws instead of
  // reaching nodes it no longer owns.
  current_ = std::exchange(other.current_, nullptr);
  nodes_ = std::move(other.nodes_);
  spans_ = std::move(other.spans_);
  other.nodes_.clear();
  other.spans_.clear();
  span_mode_ = other.span_mode_;
  span_ = other.span_;
  step_ = other.step_;
  file_name_ = std::move(other.file_name_);
  file_ = std::move(other.file_);
  return *this;
}

// Requires n of at least 1, for the modulo and front(). A vector of the right size is reused with
// its old values, which the callers overwrite. It must not be resized afterwards, since the links
// are raw pointers into it.
void STACK::link_count_ring(std::int32_t n) {
  spans_.clear();
  if (nodes_.size() != static_cast<std::size_t>(n)) {
    std::vector<STACK_VALUE>(static_cast<std::size_t>(n)).swap(nodes_);
  }
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    nodes_[i].next = &nodes_[(i + 1) % nodes_.size()];
    nodes_[i].previous = &nodes_[(i + nodes_.size() - 1) % nodes_.size()];
  }
  count_ = n;
  current_ = &nodes_.front();
}

void STACK::init_stack(double value, double key, std::int32_t n) {
  span_mode_ = n < 0;
  span_ = 0.0;
  step_ = 0.0;
  if (span_mode_) {
    std::vector<STACK_VALUE>().swap(nodes_);
    spans_.clear();
    spans_.push_back(std::make_unique<STACK_VALUE>());
    current_ = spans_.front().get();
    current_->next = current_;
    current_->previous = current_;
    count_ = 1;
  } else {
    link_count_ring(std::max(n, 1));  // a ring needs one node
  }
  // The ring has no end marker, so the loop stops on coming back to its starting node, after at
  // least one pass.
  for (STACK_VALUE* node = current_;;) {
    node->value = value;
    node->key = key;
    node = node->next;
    if (node == current_) break;
  }
}

void STACK::init_stack_from_file(std::string_view file_name, std::int32_t n) {
  if (n < 0) {
    throw ArgumentError("keyed ring: cannot read " + std::to_string(n) + " records from " +
                        std::string(file_name));
  }
  span_mode_ = false;
  span_ = 0.0;
  step_ = 0.0;
  file_name_ = std::string(trim_trailing_blanks(file_name));
  file_ = std::make_unique<ftn::ListReader>(ftn::ListReader::from_file(file_name_));
  link_count_ring(std::max(n, 1));
  for (std::int32_t i = 0; i < count_; ++i) read_record_stack();
}

void STACK::read_record_stack() {
  if (!file_) {
    throw Error("keyed ring: no ring file is open" +
                (file_name_.empty() ? std::string() : " (" + file_name_ + " was closed)"));
  }
  if (current_ == nullptr) throw Error("keyed ring: the ring has no node to read into");
  double key = 0.0;
  double value = 0.0;
  // Reading into locals first means a failed read changes neither the node nor the current
  // position.
  if (!file_->read(key, value)) {
    throw FileContentError(file_->source(), 0, "end of file: no key and value left to read");
  }
  current_->key = key;
  current_->value = value;
  current_ = current_->next;
}

void STACK::push_stack(double value, double key, double coefficient) {
  checked_current("push a value");
  STACK_VALUE* node = current_;
  // The distance runs from the last key pushed, as the node takes each new key. With step 0.5,
  // keys 2.0, 2.4 and 2.8 share one node.
  const bool advance = step_ <= 0.0 ? key > node->key : key - node->key > step_;
  if (advance) {
    STACK_VALUE* oldest = node->next;
    // The oldest node may be reused if the second oldest still lies more than the span back. With
    // span 10 and keys 0, 4, 11, a push at 15 reuses node 0 (15 - 4 > 10), while one at 12 adds a
    // node.
    if (!span_mode_ || key - oldest->next->key > span_) {
      node = oldest;
    } else {
      spans_.push_back(std::make_unique<STACK_VALUE>());
      STACK_VALUE* added = spans_.back().get();
      added->previous = node;
      added->next = oldest;
      node->next = added;
      oldest->previous = added;
      ++count_;
      node = added;
    }
    current_ = node;
    // Clears what a reused node held, so that the coefficient below does not carry an expired
    // value into the new one.
    node->value = 0.0;
  }
  node->key = key;
  node->value = coefficient * node->value + value;
}

const STACK_VALUE& STACK::checked_current(const char* operation) const {
  if (current_ == nullptr) {
    throw Error(std::string("keyed ring: cannot ") + operation + " on a ring without nodes");
  }
  return *current_;
}

const STACK_VALUE* STACK::back(std::int32_t k) const noexcept {
  const STACK_VALUE* node = current_;
  for (; k > 0; --k) node = node->previous;
  return node;
}

std::int32_t STACK::steps_back_to(double s) const {
  const double threshold = current_->key - s;
  // Besides answering the full-ring case, this guarantees that the loop below stops, at the oldest
  // node at the latest. For keys 1 to 4 and s = 2 the threshold is 2 and the result is 2.
  if (current_->next->key > threshold) return count_;
  std::int32_t k = 0;
  for (const STACK_VALUE* node = current_; node->key > threshold; node = node->previous) ++k;
  return k;
}

double STACK::sum_stack(std::optional<std::int32_t> n, std::optional<double> s) const {
  const STACK_VALUE& current = checked_current("sum values");
  if (n && s) return kStackBothWindows;
  const std::int32_t k = n ? std::min(*n, count_) : s ? steps_back_to(*s) : count_;
  if (k <= 1) return current.value;
  double sum = 0.0;
  const STACK_VALUE* node = &current;
  for (std::int32_t i = 0; i < k; ++i, node = node->previous) sum += node->value;
  return sum;
}

double STACK::mean_stack(std::optional<std::int32_t> n, std::optional<double> s,
                         std::int32_t mode) const {
  const STACK_VALUE& current = checked_current("average values");
  if (n && s) return kStackBothWindows;
  // An interval needs two nodes, hence the limit of count_ - 1. In plain mode m values are added,
  // so four nodes without a window average the newest three.
  const std::int32_t m = n   ? std::min(*n, count_ - 1)
                         : s ? std::min(steps_back_to(*s), count_ - 1)
                             : count_ - 1;
  if (m < 1) return current.value;
  double sum = 0.0;
  const STACK_VALUE* node = &current;
  switch (mode) {
    case kStackMeanPlain:
      for (std::int32_t i = 0; i < m; ++i, node = node->previous) sum += node->value;
      return sum / m;
    case kStackMeanTrapezoidal:
      for (std::int32_t i = 0; i < m; ++i, node = node->previous) {
        const STACK_VALUE* older = node->previous;
        // Keys 1, 2, 4 with values 10, 20, 40 give 60 + 15 = 75, and over two intervals a mean of
        // 37.5.
        sum += (node->value + older->value) * 0.5 * (node->key - older->key);
      }
      return sum / m;
    default:
      return 0.0;
  }
}

double STACK::slope_stack(std::optional<std::int32_t> n, std::optional<double> s) const {
  const STACK_VALUE& current = checked_current("take a slope");
  if (n && s) return kStackBothWindows;
  const STACK_VALUE* reference = current.next;  // the oldest
  if (n) {
    // The minimum of 1 keeps the reference from being the current node itself. From count_ upwards
    // the walk would wrap around, so the oldest node stays the reference.
    if (*n < count_) reference = back(std::max(*n, 1));
  } else if (s) {
    const std::int32_t k = steps_back_to(*s);
    if (k < count_) reference = back(k);
  }
  const double run = current.key - reference->key;
  if (run <= 0.0) return 0.0;
  return (current.value - reference->value) / run;
}

// The file name is kept, so read_record_stack can still name the closed file in its error.
void STACK::delete_stack() {
  std::vector<STACK_VALUE>().swap(nodes_);
  spans_.clear();
  count_ = 0;
  current_ = nullptr;
  file_.reset();
}

}  // namespace vorozo
