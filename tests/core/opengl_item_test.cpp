/*
 * Checks the base class of drawable objects, the list that holds such objects and the table of
 * material presets. The base class is tested through a small derived class that overrides nothing:
 * drawing leaves the options alone, while key events update shift and control flags shared by all
 * objects. The list tests follow count and capacity separately, since extending, adding and
 * clearing change them in different ways. The material tests compare chosen presets with fixed
 * values and check limits over the whole table.
 */
#include "core/opengl_item.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/error.hpp"

namespace vorozo {
namespace {

// A class that overrides nothing, as most of the library's classes do.
class PlainItem : public OPENGL_ITEM {
 public:
  int value = 3;
};

// The shift and control flags are static, so they outlive a single object and a single test.
// Resetting them on both sides keeps a test from starting with keys left down by another, or
// leaving some down itself.
class KeyState : public ::testing::Test {
 protected:
  void SetUp() override { OPENGL_ITEM::reset_key_state(); }
  void TearDown() override { OPENGL_ITEM::reset_key_state(); }
};

TEST(OpenglItem, RootOperationsDoNothing) {
  PlainItem item;
  DrawingOptions options;
  // A value other than the default, so that a draw call that reset the options would be noticed.
  options.shininess = 5.0f;
  item.draw_ogl_item(options);
  EXPECT_EQ(item.value, 3);
  EXPECT_EQ(options.shininess, 5.0f);
  EXPECT_FALSE(options.material_set);
  OPENGL_ITEM& base = item;
  EXPECT_FALSE(base.view_changed_ogl_item());
}

TEST_F(KeyState, ShiftAndControlFollowTheKeyEvents) {
  PlainItem a;
  PlainItem b;
  struct Step {
    OPENGL_ITEM* item;
    std::int32_t message;
    std::int64_t key;
    bool shift;
    bool control;
  };
  // The flags carry over from row to row, so the rows depend on their order. A key-up message
  // clears the flag of its key and any other message sets it, even message 0. In the row with
  // message 0, control is already down and stays down.
  const Step steps[] = {
      {&a, ogl_message_key_down, ogl_key_control, false, true},
      {&b, ogl_message_key_up, 65, false, true},                // another key changes nothing
      {&b, ogl_message_key_up, ogl_key_control, false, false},  // seen through another object
      {&a, ogl_message_char, ogl_key_shift, true, false},       // any message sets a flag
      {&a, ogl_message_key_down, ogl_key_shift, true, false},
      {&a, ogl_message_key_down, ogl_key_control, true, true},
      {&b, ogl_message_key_up, ogl_key_shift, false, true},
      {&a, 0, ogl_key_control, false, true},
      {&a, ogl_message_key_up, ogl_key_control, false, false},
  };
  int n = 0;
  for (const auto& s : steps) {
    const OglEventReply reply = s.item->key_event_ogl_item(s.message, s.key);
    EXPECT_EQ(reply.action, 0);
    // The default handler asks for no action and returns no data.
    EXPECT_TRUE(reply.integers.empty() && reply.reals.empty() && reply.texts.empty());
    EXPECT_EQ(OPENGL_ITEM::shift_down(), s.shift) << "step " << n;
    EXPECT_EQ(OPENGL_ITEM::control_down(), s.control) << "step " << n;
    ++n;
  }
}

TEST(ListOfOglItem, AddNamesItemsAndGrowsOneByOne) {
  LIST_OF_OGL_ITEM list;
  EXPECT_EQ(list.count(), 0);
  // An empty list already has room for one entry, so the first add does not grow it and the second
  // does, by the growth of 1.
  EXPECT_EQ(list.capacity(), 1);
  EXPECT_EQ(list.growth(), 1);
  EXPECT_EQ(list.current(), nullptr);

  PlainItem first;
  PlainItem second;
  list.add_item_list_ogl(&first);
  EXPECT_EQ(list.count(), 1);
  EXPECT_EQ(list.capacity(), 1);
  EXPECT_EQ(list.item(1).name, "item_1");
  // The list keeps the pointer itself, so the object has to outlive its entry. Positions count
  // from 1.
  EXPECT_EQ(list.item(1).object, &first);
  EXPECT_EQ(list.item(1).number, 1);
  EXPECT_EQ(list.item(1).number_copy, 1);
  EXPECT_EQ(list.current(), &first);

  list.add_item_list_ogl(&second);
  EXPECT_EQ(list.count(), 2);
  EXPECT_EQ(list.capacity(), 2);
  EXPECT_EQ(list.item(2).name, "item_2");
  // Growing must carry the existing entries over unchanged.
  EXPECT_EQ(list.item(1).name, "item_1");
  EXPECT_EQ(list.item(1).object, &first);
  // The current object is the one added last.
  EXPECT_EQ(list.current(), &second);

  // Display fields keep their defaults.
  const OGL_ITEM_ENTRY& e = list.item(2);
  EXPECT_EQ(e.display_index, -1);
  EXPECT_EQ(e.display_index2, -1);
  EXPECT_EQ(e.display_flag, 0);
  EXPECT_EQ(e.display_index3, -1);
  EXPECT_EQ(e.display_flag2, 0);
  EXPECT_EQ(e.display_size_x, 10.0);
  EXPECT_EQ(e.display_offset, 0.0);
  EXPECT_EQ(e.display_size_y, 10.0);
  EXPECT_EQ(e.display_scale, 1.0f);
}

TEST(ListOfOglItem, ExtendSwapAndInit) {
  LIST_OF_OGL_ITEM list;
  // The capacity grows by 5 from its starting 1 to 6, while the count goes from 0 to 5. One place
  // is therefore spare, and the next extension by 1 uses it without growing.
  list.extend_list_ogl(5);
  EXPECT_EQ(list.count(), 5);
  EXPECT_EQ(list.capacity(), 6);
  list.extend_list_ogl(1);
  EXPECT_EQ(list.capacity(), 6);
  // Extending by 0 is allowed and changes nothing.
  list.extend_list_ogl(0);
  EXPECT_EQ(list.count(), 6);

  PlainItem item;
  list.add_item_list_ogl(&item);  // count 7 > 6: capacity 6 + max(1, 1)
  EXPECT_EQ(list.count(), 7);
  EXPECT_EQ(list.capacity(), 7);
  // The name comes from the position. Entries 1 to 6 came from extending and have neither a name
  // nor an object.
  EXPECT_EQ(list.item(7).name, "item_7");

  // Whole entries change places, so an entry keeps its number: afterwards position 2 holds number
  // 7.
  list.swap_items_list_ogl(2, 7);
  EXPECT_EQ(list.item(2).name, "item_7");
  EXPECT_EQ(list.item(2).number, 7);
  EXPECT_EQ(list.item(2).object, &item);
  EXPECT_EQ(list.item(7).name, "");
  EXPECT_EQ(list.item(7).object, nullptr);

  // Positions run from 1 to the count, here 7, so 0 and 8 are refused.
  EXPECT_THROW(list.swap_items_list_ogl(0, 1), ArgumentError);
  EXPECT_THROW(list.swap_items_list_ogl(1, 8), ArgumentError);
  EXPECT_THROW(list.extend_list_ogl(-1), ArgumentError);
  // 7 + 2147483647 does not fit in 32 bits, so this must be refused before the count is changed.
  EXPECT_THROW(list.extend_list_ogl(std::numeric_limits<std::int32_t>::max()), ArgumentError);
  EXPECT_EQ(list.count(), 7);  // a refused extension changes nothing
  EXPECT_THROW(static_cast<void>(list.item(8)), ArgumentError);

  list.init_list_ogl();
  EXPECT_EQ(list.count(), 0);
  EXPECT_EQ(list.capacity(), 1);
  // Entry 1 can be read although the count is 0: access is limited by the capacity, and clearing
  // leaves one blank entry.
  EXPECT_EQ(list.item(1).name, "");
  EXPECT_EQ(list.current(), &item);  // init leaves the current object
}

TEST(MaterialPreset, ValuesOfTheTable) {
  struct Case {
    std::int32_t code;
    MaterialColour ambient, diffuse, specular;
    float shininess;
  };
  // The first three codes lie outside the table and must give zeros throughout. The others are
  // samples from it, with a fourth component of 0.
  const Case cases[] = {
      {0, {}, {}, {}, 0.0f},
      {25, {}, {}, {}, 0.0f},
      {-3, {}, {}, {}, 0.0f},
      {1,
       {0.0215f, 0.1745f, 0.0215f, 0},
       {0.07568f, 0.61424f, 0.07568f, 0},
       {0.633f, 0.727811f, 0.633f, 0},
       76.8f},
      {4,
       {0.25f, 0.20725f, 0.20725f, 0},
       {1.0f, 0.829f, 0.829f, 0},
       {0.296648f, 0.296648f, 0.296648f, 0},
       11.264f},
      {7,
       {0.329412f, 0.223529f, 0.027451f, 0},
       {0.780392f, 0.568627f, 0.113725f, 0},
       {0.992157f, 0.941176f, 0.807843f, 0},
       27.897436f},
      {9,
       {0.25f, 0.25f, 0.25f, 0},
       {0.4f, 0.4f, 0.4f, 0},
       {0.774597f, 0.774597f, 0.774597f, 0},
       76.8f},
      {24, {0.05f, 0.05f, 0.0f, 0}, {0.5f, 0.5f, 0.4f, 0}, {0.7f, 0.7f, 0.04f, 0}, 10.0f},
  };
  for (const auto& c : cases) {
    // The outputs start at 9, so a component the function does not write would show up, for the
    // unknown codes too.
    MaterialColour ambient{9, 9, 9, 9}, diffuse{9, 9, 9, 9}, specular{9, 9, 9, 9};
    float shininess = 9.0f;
    material_preset(c.code, ambient, diffuse, specular, shininess);
    EXPECT_EQ(ambient, c.ambient) << "code " << c.code;
    EXPECT_EQ(diffuse, c.diffuse) << "code " << c.code;
    EXPECT_EQ(specular, c.specular) << "code " << c.code;
    EXPECT_EQ(shininess, c.shininess) << "code " << c.code;
  }
}

TEST(MaterialPreset, EveryCodeHasAlphaZeroAndShininessIn0To128) {
  for (std::int32_t code = 1; code <= material_preset_count; ++code) {
    MaterialColour ambient, diffuse, specular;
    float shininess = -1.0f;
    material_preset(code, ambient, diffuse, specular, shininess);
    EXPECT_EQ(ambient[3], 0.0f);
    EXPECT_EQ(diffuse[3], 0.0f);
    EXPECT_EQ(specular[3], 0.0f);
    EXPECT_GT(shininess, 0.0f);
    // 128 is the largest shininess OpenGL accepts.
    EXPECT_LE(shininess, 128.0f);
  }
}

TEST(MaterialPreset, SetMaterialMarksTheOptions) {
  DrawingOptions options;
  set_material_ogl_item(options, 9);
  EXPECT_TRUE(options.material_set);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(options.diffuse, (MaterialColour{0.4f, 0.4f, 0.4f, 0.0f}));
  EXPECT_EQ(options.shininess, 76.8f);
  // An unknown code still marks the material as set and overwrites the earlier colours with zeros.
  set_material_ogl_item(options, 0);
  EXPECT_TRUE(options.material_set);
  EXPECT_EQ(options.diffuse, MaterialColour{});
}

}  // namespace
}  // namespace vorozo
