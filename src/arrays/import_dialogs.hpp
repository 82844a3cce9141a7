// The console dialogs that bring survey points and array files in, and the
// windowed read they use. The dialogs print their prompts and read the
// answers through console(), waiting for each line while input is open:
// an answer that is not a number where one is asked repeats the prompt, and
// input that ends mid-dialog stops it with Error, leaving the files of the
// tasks already done.
#pragma once

#include <optional>
#include <string_view>

#include "arrays/quor_array.hpp"

namespace vorozo {

// Derives the grid of an x y z file and shows it, then writes either every
// point on that grid (name + ".bin"), or a series of tasks, each on a grid
// typed in (name + "_k.bin"), with the operator chosen per import. Without a
// name, or a blank one, it is asked for; a file that does not exist ends the
// dialog at once, writing nothing.
void import_xyz_dialog_real_2d(std::optional<std::string_view> name = std::nullopt);

// Reads the header of an array file of 4-byte reals and shows its grid,
// then writes either the whole array resampled to new cell sizes
// (name + "_resize.bin"), or a series of tasks, each the part of the file on
// a grid typed in, resampled when its cell sizes differ (name + "_k.bin").
// The name is asked for, and a missing file ends it, as in the x y z dialog.
void import_array_dialog_real_2d(std::optional<std::string_view> name = std::nullopt);

// read_file_array restricted to window: the array ends with the window's
// grid and the file's values under it.
void read_file_window_array(QUOR_ARRAY& array, std::string_view name,
                            const HEADER_QUOR_ARRAY& window);

}  // namespace vorozo
