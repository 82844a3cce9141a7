#include "parameters/param_file.hpp"

#include <string>
#include <vector>

#include "core/binary_file.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"
#include "core/text_file.hpp"
#include "parameters/param_set.hpp"

namespace vorozo {

namespace {

constexpr char kTab = '\t';

std::string_view record(std::string_view line, std::size_t length) {
  std::string_view r = line.substr(0, length);
  // CRs left before a line's end (a CR LF file saved again as CR LF), also
  // among trailing blanks, are part of that end: kept in a last field, they
  // would be written back as the line end and lost.
  while (!r.empty() && (r.back() == '\r' || r.back() == ' ')) r.remove_suffix(1);
  return r;
}

std::string field_of(std::string_view text) {
  return param_text(trim_blanks(text));
}

}  // namespace

// ---- Lines ------------------------------------------------------------------

bool is_param_group_line(std::string_view line) {
  const std::string_view r = record(line, kParamGroupRecordLength);
  if (!r.empty() && r.front() == '%') return false;
  const std::size_t colon = r.find(':');
  if (colon == std::string_view::npos) return false;
  // A colon that starts a path (C:\data, C:/data) is not a group's colon.
  const char next = colon + 1 < r.size() ? r[colon + 1] : ' ';
  return next != '\\' && next != '/';
}

std::string param_group_name(std::string_view line) {
  const std::string_view r = record(line, kParamGroupRecordLength);
  const std::size_t colon = r.find(':');
  if (colon == std::string_view::npos) return std::string();
  return param_text(clean_text(r.substr(0, colon)));
}

std::optional<ParamLine> split_param_line(std::string_view line) {
  const std::string_view r = record(line, kParamLineRecordLength);
  if (!r.empty() && r.front() == '%') return std::nullopt;
  ParamLine out;
  const std::size_t first = r.find(kTab);
  if (first == std::string_view::npos) {
    out.value = field_of(r);
    return out;
  }
  const std::size_t last = r.rfind(kTab);
  out.name = field_of(r.substr(0, first));
  if (last == first) {
    out.value = field_of(r.substr(first + 1));
  } else {
    // With more than two TABs the ones between the first and the last stay in
    // the value: every text stored comes from the line itself.
    out.value = field_of(r.substr(first + 1, last - first - 1));
    out.comment = field_of(r.substr(last + 1));
  }
  return out;
}

std::string param_group_line(std::string_view group_name) {
  // The reader cleans group names: leading apostrophes, then leading double
  // quotes, then one trailing run of quotes, each with the blanks around it.
  // A name as it can leave the reader (no blanks around it, not beginning
  // with '"') is kept, any other is cleaned first. A kept name that cleaning
  // would change is shielded from it: between double quotes, or, when it
  // ends in a quote that the closing one would join, followed by a blank
  // and a double quote (and preceded by one when it begins with '\'').
  const bool as_read =
      trim_blanks(group_name) == group_name && (group_name.empty() || group_name.front() != '"');
  const std::string name = as_read ? std::string(group_name) : clean_text(group_name);
  std::string text = name;
  if (clean_text(name) != name) {
    if (name.back() != '"' && name.back() != '\'') {
      text = '"' + name + '"';
    } else {
      text = (name.front() == '\'' ? "\"" : "") + name + " \"";
    }
  }
  std::string line;
  ftn::append_text(line, " ");
  ftn::append_text(line, text);
  // The colon must stay within the record the reader looks at; the blank
  // before the name goes last, and only when the name cannot begin the line.
  ftn::append_text(line, line.size() + 2 <= kParamGroupRecordLength ? " :" : ":");
  if (line.size() > kParamGroupRecordLength && text.front() != '%') line.erase(0, 1);
  return line;
}

std::string param_line(const ONE_PARAM& param) {
  // The reader keeps quotes and trims blanks only: texts are written so.
  // Cleaning them would merge "a" and "'a'" into one name, and change a
  // value again at every writing ("\"'x" becomes "'x", then "x").
  const std::string_view name = trim_blanks(param.name);
  std::string line;
  // A line beginning with "%" would read as a comment.
  if (!name.empty() && name.front() == '%') ftn::append_text(line, " ");
  ftn::append_text(line, name);
  ftn::append_text(line, "\t");
  ftn::append_text(line, trim_blanks(param.value));
  ftn::append_text(line, "\t");
  ftn::append_text(line, trim_blanks(param.comment));
  return line;
}

std::string param_json_line(std::string_view json) {
  std::string line;
  ftn::append_text(line, "%json");
  ftn::append_text(line, clean_text(json));
  return line;
}

// ---- Group block ------------------------------------------------------------

void DYNAMIC_LIST_OF_PARAM::read_group_block(ftn::ListReader& reader) {
  std::string line;
  if (!reader.read_line(line)) return;
  set_name(param_group_name(line));
  // The end of the file inside a block ends the block.
  for (int k = 0; k < step_ && reader.read_line(line); ++k) {
    if (const std::optional<ParamLine> p = split_param_line(line)) {
      add_param(p->value, p->name, p->comment);
      ONE_PARAM& added = param(find_param(p->name));
      added.source_file = reader.source();
      added.source_line = reader.line_number();
    }
  }
}

// ---- Whole file -------------------------------------------------------------

void DYNAMIC_LIST_OF_GROUP::write_param_file(std::string_view file_name) const {
  std::string text;
  for (const DYNAMIC_LIST_OF_PARAM& g : groups_) {
    text += param_group_line(g.name());
    text += '\n';
    for (const ONE_PARAM& p : g.params()) {
      text += param_line(p);
      text += '\n';
      if (p.json) {
        text += param_json_line(*p.json);
        text += '\n';
      }
    }
  }
  write_text_file(file_name, text);
}

void DYNAMIC_LIST_OF_GROUP::read_param_file(std::string_view file_name) {
  // The reader takes CR LF line ends as LF ones. The file is read once; both
  // passes go over that one text, so they cannot see two versions of it.
  ftn::ListReader reader = ftn::ListReader::from_file(clean_text(file_name));

  // First pass: where the groups are and how many lines each block holds.
  // Lines ahead of the first group line belong to no group.
  std::size_t lines_before = 0;
  std::vector<int> block_lines;
  {
    ftn::ListReader scan = reader;
    std::string line;
    while (scan.read_line(line)) {
      if (is_param_group_line(line)) {
        block_lines.push_back(0);
      } else if (block_lines.empty()) {
        ++lines_before;
      } else {
        ++block_lines.back();
      }
    }
  }

  // Second pass: every group line makes a group of its own, even one whose
  // name an earlier group has (lookups then find the last).
  init_groups(static_cast<int>(block_lines.size()));
  for (std::size_t k = 0; k < lines_before; ++k) reader.skip_line();
  for (const int lines : block_lines) {
    append_new_group(std::string_view(), lines).read_group_block(reader);
  }
  current_group_ = count();
}

}  // namespace vorozo
