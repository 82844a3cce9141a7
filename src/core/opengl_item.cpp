/*
 * Supplies the default behaviour of drawable items, the list that refers to them and the material
 * presets. Keyboard events update two process-wide flags, which the items share whichever of them
 * receives the event. The list keeps its count apart from its capacity: adding an item first
 * extends the list, then fills the last counted entry, while lookups and swaps accept the whole
 * capacity. A preset code is turned into colours and a shininess that travel to the painter inside
 * the drawing options.
 */
#include "core/opengl_item.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/error.hpp"
#include "core/number_text.hpp"

namespace vorozo {

// Relaxed order is enough because each flag stands alone: no other data is published through it.
std::atomic<bool> OPENGL_ITEM::shift_down_{false};
std::atomic<bool> OPENGL_ITEM::control_down_{false};

void OPENGL_ITEM::draw_ogl_item(const DrawingOptions& /*options*/) {}

bool OPENGL_ITEM::view_changed_ogl_item() {
  return false;
}

OglEventReply OPENGL_ITEM::key_event_ogl_item(std::int32_t message, std::int64_t key) {
  // A key counts as down on any message that names it, so a character
  // message can set a flag; only a key-up clears one.
  if (key == ogl_key_control) {
    control_down_.store(true, std::memory_order_relaxed);
  } else if (key == ogl_key_shift) {
    shift_down_.store(true, std::memory_order_relaxed);
  }
  // This test has to follow the one above, since a key-up also names its key and has just set the
  // flag there.
  if (message == ogl_message_key_up) {
    if (key == ogl_key_control) control_down_.store(false, std::memory_order_relaxed);
    if (key == ogl_key_shift) shift_down_.store(false, std::memory_order_relaxed);
  }
  return {};
}

void OPENGL_ITEM::reset_key_state() noexcept {
  shift_down_.store(false, std::memory_order_relaxed);
  control_down_.store(false, std::memory_order_relaxed);
}

// ---- LIST_OF_OGL_ITEM ----------------------------------------------------------

void LIST_OF_OGL_ITEM::init_list_ogl() {
  // One default entry exists from the start, so item(1) can be read while the count is still 0.
  items_.assign(1, OGL_ITEM_ENTRY{});
  growth_ = 1;
  count_ = 0;
  capacity_ = 1;
}

// Growing may move the storage, so a reference obtained from item() must not be kept across this
// call or add_item_list_ogl.
void LIST_OF_OGL_ITEM::extend_list_ogl(std::int32_t n) {
  // The capacity (never below the count) must stay a 32-bit number.
  if (n < 0 || n > std::numeric_limits<std::int32_t>::max() - capacity_) {
    throw ArgumentError("extend_list_ogl: cannot extend by " + integer_to_text(n) + " entries");
  }
  const std::int32_t kept = count_;
  count_ += n;
  if (count_ > capacity_) {
    // From count 1 and capacity 1, n = 3 gives count 4 and capacity 4. From count 0 and capacity 1
    // it gives count 3 and capacity 4, with one entry spare.
    capacity_ += std::max(n, growth_);
    // Only the entries in use move to the new storage; the rest start afresh.
    std::fill(items_.begin() + kept, items_.end(), OGL_ITEM_ENTRY{});
    items_.resize(static_cast<std::size_t>(capacity_));
  }
}

// The pointer is stored unchecked, so null and repeated objects get entries too. The object must
// outlive its use through the list, which does not own it.
void LIST_OF_OGL_ITEM::add_item_list_ogl(OPENGL_ITEM* object) {
  extend_list_ogl(1);
  // extend_list_ogl has already raised the count, so the new entry sits at index count_ - 1: the
  // third item is at index 2 and is named "item_3".
  OGL_ITEM_ENTRY& entry = items_[static_cast<std::size_t>(count_) - 1];
  entry.object = object;
  entry.number = count_;
  entry.number_copy = count_;
  entry.display_index = -1;
  entry.name = "item_" + integer_to_text(count_);
  current_ = object;
}

// Number and name travel with the object. After swapping entries 1 and 2 of a freshly filled list,
// item(1) has number 2 and the name "item_2". The current object stays as it was.
void LIST_OF_OGL_ITEM::swap_items_list_ogl(std::int32_t i, std::int32_t j) {
  if (i < 1 || i > capacity_ || j < 1 || j > capacity_) {
    throw ArgumentError("swap_items_list_ogl: entries " + integer_to_text(i) + " and " +
                        integer_to_text(j) + " must lie in 1 to " + integer_to_text(capacity_));
  }
  std::swap(items_[static_cast<std::size_t>(i) - 1], items_[static_cast<std::size_t>(j) - 1]);
}

const OGL_ITEM_ENTRY& LIST_OF_OGL_ITEM::item(std::int32_t i) const {
  // The bound is the capacity, not the count, so a spare entry past the count can be read without
  // an exception.
  if (i < 1 || i > capacity_) {
    throw ArgumentError("item " + integer_to_text(i) + " outside 1 to " +
                        integer_to_text(capacity_));
  }
  return items_[static_cast<std::size_t>(i) - 1];
}

// ---- Material presets -----------------------------------------------------------

namespace {

struct MaterialPreset {
  float ambient[3];
  float diffuse[3];
  float specular[3];
  float fraction;  // of the largest shininess, 128
};

// A row's place is its code: the first row is code 1. Inserting or reordering rows therefore
// changes what existing codes select, and a new row needs material_preset_count raised with it.
constexpr MaterialPreset material_presets[material_preset_count] = {
    {{0.0215f, 0.1745f, 0.0215f},
     {0.07568f, 0.61424f, 0.07568f},
     {0.633f, 0.727811f, 0.633f},
     0.6f},
    {{0.135f, 0.2225f, 0.1575f}, {0.54f, 0.89f, 0.63f}, {0.316228f, 0.316228f, 0.316228f}, 0.1f},
    {{0.05375f, 0.05f, 0.06625f},
     {0.18275f, 0.17f, 0.22525f},
     {0.332741f, 0.328634f, 0.346435f},
     0.3f},
    {{0.25f, 0.20725f, 0.20725f},
     {1.0f, 0.829f, 0.829f},
     {0.296648f, 0.296648f, 0.296648f},
     0.088f},
    {{0.1745f, 0.01175f, 0.01175f},
     {0.61424f, 0.04136f, 0.04136f},
     {0.727811f, 0.626959f, 0.626959f},
     0.6f},
    {{0.1f, 0.18725f, 0.1745f},
     {0.396f, 0.74151f, 0.69102f},
     {0.297254f, 0.30829f, 0.306678f},
     0.1f},
    {{0.329412f, 0.223529f, 0.027451f},
     {0.780392f, 0.568627f, 0.113725f},
     {0.992157f, 0.941176f, 0.807843f},
     0.21794872f},
    {{0.2125f, 0.1275f, 0.054f},
     {0.714f, 0.4284f, 0.18144f},
     {0.393548f, 0.271906f, 0.166721f},
     0.2f},
    {{0.25f, 0.25f, 0.25f}, {0.4f, 0.4f, 0.4f}, {0.774597f, 0.774597f, 0.774597f}, 0.6f},
    {{0.19125f, 0.0735f, 0.0225f},
     {0.7038f, 0.27048f, 0.0828f},
     {0.256777f, 0.137622f, 0.086014f},
     0.1f},
    {{0.24725f, 0.1995f, 0.0745f},
     {0.75164f, 0.60648f, 0.22648f},
     {0.628281f, 0.555802f, 0.366065f},
     0.4f},
    {{0.19225f, 0.19225f, 0.19225f},
     {0.50754f, 0.50754f, 0.50754f},
     {0.508273f, 0.508273f, 0.508273f},
     0.4f},
    {{0.0f, 0.0f, 0.0f}, {0.01f, 0.01f, 0.01f}, {0.5f, 0.5f, 0.5f}, 0.25f},
    {{0.0f, 0.1f, 0.06f},
     {0.0f, 0.5098039f, 0.5098039f},
     {0.50196075f, 0.50196075f, 0.50196075f},
     0.25f},
    {{0.0f, 0.0f, 0.0f}, {0.1f, 0.35f, 0.1f}, {0.45f, 0.55f, 0.45f}, 0.25f},
    {{0.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f}, {0.7f, 0.6f, 0.6f}, 0.25f},
    {{0.0f, 0.0f, 0.0f}, {0.55f, 0.55f, 0.55f}, {0.7f, 0.7f, 0.7f}, 0.25f},
    {{0.0f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.0f}, {0.6f, 0.6f, 0.5f}, 0.25f},
    {{0.02f, 0.02f, 0.02f}, {0.01f, 0.01f, 0.01f}, {0.4f, 0.4f, 0.4f}, 0.078125f},
    {{0.0f, 0.05f, 0.05f}, {0.4f, 0.5f, 0.5f}, {0.04f, 0.7f, 0.7f}, 0.078125f},
    {{0.0f, 0.05f, 0.0f}, {0.4f, 0.5f, 0.4f}, {0.04f, 0.7f, 0.04f}, 0.078125f},
    {{0.05f, 0.0f, 0.0f}, {0.5f, 0.4f, 0.4f}, {0.7f, 0.04f, 0.04f}, 0.078125f},
    {{0.05f, 0.05f, 0.05f}, {0.5f, 0.5f, 0.5f}, {0.7f, 0.7f, 0.7f}, 0.078125f},
    {{0.05f, 0.05f, 0.0f}, {0.5f, 0.5f, 0.4f}, {0.7f, 0.7f, 0.04f}, 0.078125f},
};

}  // namespace

void material_preset(std::int32_t code, MaterialColour& ambient, MaterialColour& diffuse,
                     MaterialColour& specular, float& shininess) {
  // Clearing first means a code without a preset still leaves defined values, and alpha, which the
  // loop below does not reach, ends as 0.
  ambient = {};
  diffuse = {};
  specular = {};
  shininess = 0.0f;
  // Must stay ahead of the table access, which code 0 or 25 would take out of bounds.
  if (code < 1 || code > material_preset_count) return;
  const MaterialPreset& preset = material_presets[code - 1];
  for (int c = 0; c < 3; ++c) {
    ambient[c] = preset.ambient[c];
    diffuse[c] = preset.diffuse[c];
    specular[c] = preset.specular[c];
  }
  // The table holds a fraction of 128: 0.25 becomes 32 and 0.078125 becomes 10.
  shininess = preset.fraction * 128.0f;
}

void set_material_ogl_item(DrawingOptions& options, std::int32_t code) {
  material_preset(code, options.ambient, options.diffuse, options.specular, options.shininess);
  // Set for a code outside 1 to 24 as well; the painter is then asked to use an all-zero material.
  options.material_set = true;
}

}  // namespace vorozo
