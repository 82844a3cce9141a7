// The parameter text file, line by line. A file is a sequence of groups, each
// a group line followed by its block:
//
//    Time :
//   Maximum iteration<TAB>10<TAB>Number of iterations (integer)
//   %json{"Values":{"Variable":1, "Fixed": 0}}
//
// A line is a group line when it holds a colon, its first colon is not the
// start of a path (":\" or ":/") and it does not begin with "%". Lines that
// begin with "%" are never parameters. The file itself is read and written by
// DYNAMIC_LIST_OF_GROUP::read_param_file and write_param_file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "parameters/param.hpp"

namespace vorozo {

// Group lines are examined as 255-character records, parameter lines as
// 530-character records; longer lines are cut there.
inline constexpr std::size_t kParamGroupRecordLength = 255;
inline constexpr std::size_t kParamLineRecordLength = 530;

bool is_param_group_line(std::string_view line);
// The cleaned text before the first colon (empty when there is none).
std::string param_group_name(std::string_view line);

struct ParamLine {
  std::string name;
  std::string value;
  std::string comment;
};
// The texts of a parameter line, each without surrounding blanks and cut to
// 255 characters; nullopt for a line that begins with "%". A line without TAB
// is a value alone, one TAB gives name and value, two or more split at the
// first and the last TAB (TABs between them stay in the value).
std::optional<ParamLine> split_param_line(std::string_view line);

// The lines the writer makes, without their line end. What the writer makes
// reads back to the same groups, names and values: names, values and
// comments are written as the reader keeps them (blanks around them trimmed,
// quotes kept), a name that begins with "%" gets a blank before it, and a
// group line keeps its colon within the group record.
std::string param_group_line(std::string_view group_name);
std::string param_line(const ONE_PARAM& param);
std::string param_json_line(std::string_view json);

}  // namespace vorozo
