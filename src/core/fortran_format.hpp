// Fortran-style formatted text: edit descriptors and list-directed
// ("free-format") records. Every text file of the library is written and read
// through this layer, so its bytes match what gfortran would write and read.
//
// Output differs from gfortran's list-directed writes in two ways only: no
// blank is written between a number and a text that follows it, and a record
// with no items is an empty line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vorozo::ftn {

// ---- Edit descriptors -------------------------------------------------------
// Each appends exactly w characters (or the minimal width for w == 0 where
// Fortran allows it); a value that does not fit gives w asterisks.

// Iw / Iw.m
void append_integer(std::string& out, std::int64_t value, int w, int m = -1);
// Fw.d
void append_fixed(std::string& out, double value, int w, int d);
// Ew.d, Ew.dEe, Dw.d (letter 'D'); the exponent letter is dropped past +-99
// when e == 0, as Fortran does.
void append_exponent(std::string& out, double value, int w, int d, int e = 0, char letter = 'E');
// ESw.d, ESw.dEe
void append_scientific(std::string& out, double value, int w, int d, int e = 0);
// Lw
void append_logical(std::string& out, bool value, int w);
// A (w < 0: the text as it stands) and Aw (cut to w, or right-adjusted in w)
void append_text(std::string& out, std::string_view text, int w = -1);

// Convenience forms returning a new string.
std::string format_integer(std::int64_t value, int w, int m = -1);
std::string format_fixed(double value, int w, int d);
std::string format_exponent(double value, int w, int d, int e = 0, char letter = 'E');
std::string format_scientific(double value, int w, int d, int e = 0);
std::string format_logical(bool value, int w);

// ---- List-directed output ---------------------------------------------------
// One record: begins with one blank; texts as they stand with nothing between
// two texts; int32 right-justified in 12 columns, int16 in 7, int8 in 5;
// reals as gfortran writes REAL(4) and REAL(8).
class ListRecord {
 public:
  ListRecord& operator<<(std::string_view text);
  ListRecord& operator<<(const char* text) { return *this << std::string_view(text); }
  ListRecord& operator<<(const std::string& text) { return *this << std::string_view(text); }
  ListRecord& operator<<(std::int32_t value);
  ListRecord& operator<<(std::int16_t value);
  ListRecord& operator<<(std::int8_t value);
  ListRecord& operator<<(std::int64_t value);
  ListRecord& operator<<(float value);
  ListRecord& operator<<(double value);
  ListRecord& operator<<(bool value);

  // The record without its line end; empty when nothing was written.
  const std::string& str() const noexcept { return text_; }

 private:
  enum class Item : unsigned char { none, text, number, logical };
  void begin_item(Item kind);
  std::string text_;
  Item last_ = Item::none;
};

template <class... T>
std::string list_record(const T&... items) {
  ListRecord record;
  ((record << items), ...);
  return record.str();
}

// ---- List-directed input ----------------------------------------------------
// Values separated by blanks, TABs or commas; each read() starts on a new
// line, continues over further lines until it has all its items, and ignores
// the rest of its last line. "/" ends a read, leaving the remaining items
// unchanged; so does a null value (",,"), for its own item. Texts may be
// quoted ('..' or "..", doubled quotes inside); unquoted texts end at a
// separator. Reals accept E, e, D or d exponents and forms like "1.0+100".
// Repeat counts ("3*1.5", "2*") are honoured.
class ListReader {
 public:
  // text: the whole content; source: the file name used in error messages.
  ListReader(std::string text, std::string source);
  // Reads a whole file; IoError naming it when it cannot be read.
  static ListReader from_file(const std::string& path);

  // The items of one READ statement. Returns false when the input is at its
  // end before the statement starts (Fortran's END=). Throws FileContentError
  // (file and line) when input ends inside the statement or an item does not
  // read as its type.
  template <class... T>
  bool read(T&... items) {
    if (!begin_statement()) return false;
    (read_item(items), ...);
    end_statement();
    return true;
  }
  // A READ with no items skips one line, as Fortran does; false at end of input.
  bool read() { return skip_line(); }

  // One whole line as text, as READ(unit,'(A)'); false at end of input.
  bool read_line(std::string& line);
  // Skips one line; false at end of input.
  bool skip_line();

  bool at_end() const noexcept;
  // 1-based number of the last line a read touched (0 before any read).
  long line_number() const noexcept { return line_; }
  const std::string& source() const noexcept { return source_; }

  // Reading single items; usable directly between begin and end of a statement.
  void read_item(std::int32_t& value);
  void read_item(std::int16_t& value);
  void read_item(std::int8_t& value);
  void read_item(std::int64_t& value);
  void read_item(float& value);
  void read_item(double& value);
  void read_item(bool& value);
  void read_item(std::string& value);
  bool begin_statement();
  void end_statement();

 private:
  struct Token;
  bool next_token(Token& token);
  bool read_quoted(char quote, Token& token);
  void skip_rest_of_line() noexcept;
  [[noreturn]] void fail(const std::string& what) const;
  [[noreturn]] void fail_item(const char* type, const Token& token) const;

  std::string text_;
  std::string source_;
  std::size_t pos_ = 0;        // next character to read
  long pos_line_ = 1;          // 1-based line of pos_
  long line_ = 0;              // last line a read touched
  int item_ = 0;               // 1-based item of the current statement
  bool sep_pending_ = false;   // a value was read; a comma after it is its separator
  bool slash_seen_ = false;    // "/" ended the current statement
  int repeat_left_ = 0;        // items left of an "r*value" group
  bool repeat_null_ = false;   // the repeated value is null ("r*")
  bool repeat_quoted_ = false; // the repeated value was a quoted text
  std::string repeat_value_;   // the repeated value's text
  std::string scratch_;        // a quoted text with doubled quotes or line ends
};

// ---- Single values ----------------------------------------------------------
// Parse one list-directed item (already split off). Return false when the text
// is not a value of that type.
bool parse_real(std::string_view item, double& value);
bool parse_real(std::string_view item, float& value);
bool parse_integer(std::string_view item, std::int64_t& value);
bool parse_logical(std::string_view item, bool& value);

}  // namespace vorozo::ftn
