/*
 * Writes several rings as tab-separated columns by walking one cursor per ring in step, with the
 * first ring supplying both the line count and the time column.
 */
#include "mesh/history_columns.hpp"

#include <vector>

#include "core/fortran_format.hpp"
#include "core/text_file.hpp"

namespace vorozo {

void write_history_columns(const std::string& file_name, std::span<const STACK> rings) {
  TextFileWriter out(file_name);
  // This test also keeps entries.front() non-null for the key read below; an empty first ring
  // leaves the file without lines, whatever the others hold.
  if (!rings.empty() && rings.front().current() != nullptr) {
    std::vector<const STACK_VALUE*> entries;
    entries.reserve(rings.size());
    // Each ring from its oldest entry (the one after the newest).
    for (const STACK& ring : rings) {
      entries.push_back(ring.current() != nullptr ? ring.current()->next : nullptr);
    }
    const std::int32_t lines = rings.front().count();
    for (std::int32_t r = 0; r < lines; ++r) {
      std::string& text = out.buffer();
      ftn::append_fixed(text, entries.front()->key, 12, 2);
      text += '\t';
      for (const STACK_VALUE*& e : entries) {
        ftn::append_fixed(text, e != nullptr ? e->value : 0.0, 12, 6);
        text += '\t';
        if (e != nullptr) e = e->next;
      }
      text += '\n';
      out.flush_if_large();
    }
  }
  out.close();
}

}  // namespace vorozo
