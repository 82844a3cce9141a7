// The one writer of text files: LF line ends, the text gathered in a buffer
// and handed to the file about every MiB. Every text file of the library is
// written through it, so a full disk or a vanished folder gives one IoError,
// naming the file, whatever the format.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/binary_file.hpp"

namespace vorozo {

class TextFileWriter {
 public:
  enum class Mode {
    create,  // a new file, or an existing one emptied
    append,  // a new file, or an existing one with the text added at its end
  };

  // How much text waits in the buffer before flush_if_large() writes it.
  static constexpr std::size_t flush_size = std::size_t{1} << 20;

  // IoError naming the file when it cannot be opened.
  explicit TextFileWriter(std::string name, Mode mode = Mode::create);
  // Writes what is buffered and closes; a failure here is lost, close()
  // reports it.
  ~TextFileWriter();
  TextFileWriter(TextFileWriter&&) noexcept = default;
  TextFileWriter& operator=(TextFileWriter&&) = delete;  // would drop the buffered text
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  const std::string& name() const noexcept { return file_.path(); }
  bool is_open() const noexcept { return file_.is_open(); }

  // The text not yet written: formatters append to it directly, then call
  // flush_if_large() at a record's end.
  std::string& buffer() noexcept { return text_; }
  void write(std::string_view text) {
    text_ += text;
    flush_if_large();
  }
  void write_line(std::string_view line) {
    text_ += line;
    text_ += '\n';
    flush_if_large();
  }
  void flush_if_large() {
    if (text_.size() >= flush_size) flush();
  }
  // Hands the buffer to the operating system now (a log that must be
  // readable while the run goes on). IoError naming the file on failure.
  void flush();
  // Writes the rest and closes; IoError naming the file on failure. The file
  // is closed whatever fails. Closing a closed writer does nothing.
  void close();

 private:
  void write_buffer();

  BinaryFile file_;
  std::string text_;
};

// A whole text file at once, replacing what was there.
void write_text_file(std::string_view name, std::string_view text);

}  // namespace vorozo
