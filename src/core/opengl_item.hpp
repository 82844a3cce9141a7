// The drawable root of the library's classes, a list of references to
// drawable objects, and the table of material presets a drawing can carry.
//
// The root's three operations do nothing, answer false and track the Shift
// and Control keys; the classes that draw override them.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace vorozo {

// Window message and virtual-key numbers of keyboard events.
inline constexpr std::int32_t ogl_message_key_down = 256;
inline constexpr std::int32_t ogl_message_key_up = 257;
inline constexpr std::int32_t ogl_message_char = 258;
inline constexpr std::int64_t ogl_key_shift = 16;
inline constexpr std::int64_t ogl_key_control = 17;

// Red, green, blue, alpha.
using MaterialColour = std::array<float, 4>;

// What a draw operation is asked to draw with. The drawing code of each
// class adds the fields it reads; containers hand the record on unchanged.
class QUOR_PALETTE;

struct DrawingOptions {
  MaterialColour ambient{};
  MaterialColour diffuse{};
  MaterialColour specular{};
  float shininess = 0.0f;     // specular exponent, 0 to 128
  bool material_set = false;  // a preset was applied: the painter uses the material

  // Polylines: a line strip of line_width, or with walls a vertical wall
  // of wall_height standing on z = 0 under every segment, white when
  // wall_colour_switch is non-zero, else grey.
  bool walls = false;
  double wall_height = 0.0;
  float line_width = 1.0f;
  std::int64_t wall_colour_switch = 0;

  // Arrays: the palette to paint with instead of the array's own (not
  // owned), whether to update the array's own first, and the height of a
  // cell's quad per unit of its value.
  const QUOR_PALETTE* palette = nullptr;
  bool refresh_palette = false;
  double vertical_scale = 0.0;
};

// The answer to a keyboard event. No caller reads it; the root answers this
// default state.
struct OglEventReply {
  std::int32_t action = 0;
  std::vector<std::int32_t> integers;
  std::vector<double> reals;
  std::vector<std::string> texts;
};

class OPENGL_ITEM {
 public:
  virtual ~OPENGL_ITEM() = default;

  // Draws into the context the caller made current, through the drawing
  // facade (core/drawing.hpp); without a current context, nothing.
  virtual void draw_ogl_item(const DrawingOptions& options);
  // Whether the view changed so that the item must be drawn again.
  virtual bool view_changed_ogl_item();
  // message: ogl_message_key_down, _key_up or _char; key: a virtual-key
  // number. Keeps shift_down() and control_down() up to date.
  virtual OglEventReply key_event_ogl_item(std::int32_t message, std::int64_t key);

  // Process-wide key state, seen by every object: a Shift pressed while one
  // object receives the events counts for all.
  static bool shift_down() noexcept { return shift_down_.load(std::memory_order_relaxed); }
  static bool control_down() noexcept { return control_down_.load(std::memory_order_relaxed); }
  // Both keys up again (the state at start).
  static void reset_key_state() noexcept;

 protected:
  OPENGL_ITEM() = default;
  OPENGL_ITEM(const OPENGL_ITEM&) = default;
  OPENGL_ITEM(OPENGL_ITEM&&) = default;
  OPENGL_ITEM& operator=(const OPENGL_ITEM&) = default;
  OPENGL_ITEM& operator=(OPENGL_ITEM&&) = default;

 private:
  static std::atomic<bool> shift_down_;
  static std::atomic<bool> control_down_;
};

// One entry of a LIST_OF_OGL_ITEM. The display fields between `number` and
// `name` are carried with their defaults; nothing reads them.
struct OGL_ITEM_ENTRY {
  OPENGL_ITEM* object = nullptr;  // not owned
  std::int32_t number = 0;
  std::int32_t display_index = -1;
  std::int32_t display_index2 = -1;
  std::int32_t display_flag = 0;
  std::int32_t display_index3 = -1;
  std::int32_t display_flag2 = 0;
  double display_size_x = 10.0;
  double display_offset = 0.0;
  double display_size_y = 10.0;
  float display_scale = 1.0f;
  std::string name;
  std::int32_t number_copy = 0;
};

// A growable list of references to drawable objects, each named "item_"
// followed by its 1-based position when added. The list owns none of them.
class LIST_OF_OGL_ITEM {
 public:
  LIST_OF_OGL_ITEM() { init_list_ogl(); }

  // One default entry of storage, growth 1, count 0.
  void init_list_ogl();
  // count grows by n; when it exceeds the capacity, the capacity grows by
  // the larger of n and the growth step. Throws ArgumentError for n < 0 and
  // for a capacity past the 32-bit range.
  void extend_list_ogl(std::int32_t n);
  // Appends an entry for object and makes it the current object.
  void add_item_list_ogl(OPENGL_ITEM* object);
  // Exchanges entries i and j (1-based, within the capacity) whole.
  void swap_items_list_ogl(std::int32_t i, std::int32_t j);

  std::int32_t count() const noexcept { return count_; }
  std::int32_t capacity() const noexcept { return capacity_; }
  std::int32_t growth() const noexcept { return growth_; }
  OPENGL_ITEM* current() const noexcept { return current_; }
  // 1-based, within the capacity.
  const OGL_ITEM_ENTRY& item(std::int32_t i) const;

 private:
  std::vector<OGL_ITEM_ENTRY> items_;  // size == capacity_
  std::int32_t growth_ = 1;
  std::int32_t count_ = 0;
  std::int32_t capacity_ = 1;
  OPENGL_ITEM* current_ = nullptr;
};

// Number of material presets; codes 1 to 24 select one.
inline constexpr std::int32_t material_preset_count = 24;

// Every output zero, then for codes 1..24 the preset's red, green and blue
// of the three colours (alpha stays 0) and its shininess. Other codes leave
// everything zero.
void material_preset(std::int32_t code, MaterialColour& ambient, MaterialColour& diffuse,
                     MaterialColour& specular, float& shininess);

// material_preset into the options' material, then material_set.
void set_material_ogl_item(DrawingOptions& options, std::int32_t code);

}  // namespace vorozo
