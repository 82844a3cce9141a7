/*
 * Works on file names as text alone, without looking at the disk. The splitting functions drop
 * trailing blanks first, so a blank-padded name yields the same parts as a tight one.
 * file_without_extension takes its suffix from file_extension, which ties the two to the same idea
 * of an extension.
 */
#include "core/path.hpp"

#include <algorithm>

#include "core/text.hpp"

namespace vorozo {

std::string native_path(std::string_view name) {
  std::string path(trim_trailing_blanks(name));
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::string concat_path(std::string_view folder, std::string_view name) {
  return clean_text(folder, true) + clean_text(name);
}

std::string concat_clean_texts(std::string_view first, std::string_view second) {
  return clean_text(first) + clean_text(second);
}

bool is_absolute_path(std::string_view path) {
  const std::string p = clean_text(path);
  if (p.starts_with("\\\\") || p.starts_with("//") || p.starts_with("/")) return true;
  return p.find(":\\") != std::string::npos || p.find(":/") != std::string::npos;
}

std::string file_extension(std::string_view name) {
  const std::string_view n = trim_trailing_blanks(name);
  const auto dot = n.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::string();
  // The count of 10 includes the dot, so nine characters follow it at most: "a.verylongextension"
  // gives ".verylonge".
  return std::string(n.substr(dot, 10));
}

std::string file_directory(std::string_view path) {
  const std::string_view p = trim_trailing_blanks(path);
  const auto sep = p.find_last_of("/\\");
  if (sep == std::string_view::npos) return std::string();
  return std::string(trim_blanks(p.substr(0, sep + 1)));
}

std::string file_name_part(std::string_view path) {
  const std::string_view p = trim_trailing_blanks(path);
  const auto sep = p.find_last_of("/\\");
  // When the separator comes last, sep + 1 equals the size, which substr accepts, so "run/" gives
  // an empty name.
  const std::string_view part = sep == std::string_view::npos ? p : p.substr(sep + 1);
  return std::string(trim_blanks(part));
}

std::string file_without_extension(std::string_view path) {
  std::string_view p = trim_trailing_blanks(path);
  if (p.empty()) return std::string();
  const std::string ext(trim_trailing_blanks(file_extension(p)));
  p.remove_suffix(std::min(ext.size(), p.size()));
  return clean_text(p);
}

}  // namespace vorozo
