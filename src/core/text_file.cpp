#include "core/text_file.hpp"

#include <utility>

namespace vorozo {

TextFileWriter::TextFileWriter(std::string name, Mode mode)
    : file_(std::move(name),
            mode == Mode::append ? BinaryFile::Mode::append : BinaryFile::Mode::create) {}

TextFileWriter::~TextFileWriter() {
  if (!file_.is_open()) return;
  try {
    close();
  } catch (...) {
    // Nothing can be reported from a destructor; close() reports.
  }
}

void TextFileWriter::flush() {
  write_buffer();
  file_.flush();
}

void TextFileWriter::close() {
  if (!file_.is_open()) return;
  try {
    write_buffer();
  } catch (...) {
    try {
      file_.close();
    } catch (...) {
      // The first failure is the one reported.
    }
    throw;
  }
  file_.close();
}

// The buffer is emptied also when the write fails, so that a failing file is
// not handed the same text again.
void TextFileWriter::write_buffer() {
  if (text_.empty()) return;
  try {
    file_.write_bytes(text_.data(), text_.size());
  } catch (...) {
    text_.clear();
    throw;
  }
  text_.clear();
}

void write_text_file(std::string_view name, std::string_view text) {
  TextFileWriter file{std::string(name)};
  file.write(text);
  file.close();
}

}  // namespace vorozo
