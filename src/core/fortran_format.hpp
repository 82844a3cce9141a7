// Fortran-style formatted text: edit descriptors and list-directed
// ("free-format") records. Every text file of the library is written and read
// through this layer, so its bytes match what gfortran would write and read.
//
// List-directed output differs from gfortran's in one way only: no blank is
// written between a number and a text that follows it. A record with no items
// is an empty line, as gfortran writes it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace vorozo::ftn {

// ---- Edit descriptors -------------------------------------------------------
// Each appends exactly w characters (or the minimal width for w == 0 where
// Fortran allows it); a value that does not fit gives w asterisks.
// Reals are rounded from their exact binary value, ties to even (gfortran's
// default). A negative value keeps its sign when it rounds to zero, and -0.0
// is written "-0.000". Infinities are "Infinity" when it fits, else "Inf"
// (signed), NaN is "NaN", right-adjusted; asterisks when even that does not
// fit. A width below 0, or d below 1 for E and D (below 0 for F and ES),
// throws ArgumentError.

// Iw / Iw.m (I0: minimal width; Iw.0 writes blanks for a zero, I0.0 one blank)
void append_integer(std::string& out, std::int64_t value, int w, int m = -1);
// Fw.d; the zero before the point is written only when room is left for it
// ("0.500" in F5.3, ".500" in F4.3); F0.d writes the minimal width, without
// that zero.
void append_fixed(std::string& out, double value, int w, int d);
// Fw.d, or F0.d (the value in full, wider) where Fw.d would write
// asterisks: for fields that are read back free-format, where a wider
// field still reads and asterisks would lose the value.
void append_fixed_or_full(std::string& out, double value, int w, int d);
// Ew.d, Ew.dEe, Dw.d (letter 'D'): "0.ddd" then the exponent. With e == 0
// the exponent is the letter, a sign and two digits, or past +-99 a sign and
// three digits (letter dropped), asterisks past +-999; with Ee, the letter,
// a sign and e digits. E0.d: minimal width, exponent digits as needed.
void append_exponent(std::string& out, double value, int w, int d, int e = 0, char letter = 'E');
// ESw.d, ESw.dEe: "d.ddd" then the exponent as for E.
void append_scientific(std::string& out, double value, int w, int d, int e = 0);
// Lw: w - 1 blanks, then T or F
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
// two texts, nor between a number and a text; every other item is preceded
// by one blank (the record's own blank for the first item). int32 is then
// right-justified in 11 columns (12 with its blank), int16 in 6, int8 in 4,
// int64 in 20; a logical is T or F; REAL(4) and REAL(8) as gfortran's
// 1PG16.9E2 and 1PG25.17E3: F form with 9 (17) significant digits followed
// by 4 (5) blanks when 0.1 <= |x| < 1e9 (1e17), else ES form; Infinity and
// NaN right-adjusted in 16 (25).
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
// Repeat counts ("3*1.5", "2*") are honoured. Lines end in LF or CRLF.
//
// The finer points follow gfortran's reading:
// - a comma directly after a value (blanks and line ends between allowed) is
//   that value's separator; any other comma is a null value, among them a
//   comma first on the statement's first line. After empty lines skipped at
//   the start of a statement, a first comma is a separator.
// - ";" is no separator (gfortran 12 takes it for one; the files here never
//   use it, and reading "1;2" as two values would hide a broken file).
// - a repeat count's value goes to every item it covers, whatever their type:
//   "3*5" read into an integer and two reals gives 5, 5.0 and 5.0, as the
//   standard reads it. gfortran 12 refuses a repeated constant for a later
//   item of another type.
// - integers are optionally signed digits only: "1.0", "1e3" or a value out
//   of the item's range is an error (no truncation, no wrap).
// - reals: [sign] digits [. digits] [exponent], at least one digit, the
//   exponent E, D or Q (any case) with an optional sign, or a sign alone;
//   also Inf, Infinity, NaN, NaN(...). A value past the range reads as
//   +-Infinity, below it as zero. Rounding is correct for REAL(4) and REAL(8)
//   separately (no double rounding through double for float items).
// - logicals: an optional ".", then T or F in any case; the rest of the
//   value is ignored (".true.", "True", "tx"). Anything else is an error.
// - a quoted value may continue over lines (its line ends are dropped); the
//   end of the input closes it; a character other than a separator right
//   after the closing quote is an error. Numbers and logicals given quoted
//   are errors. Texts are kept whole (no length limit).
// - a repeat count must be a positive integer ("0*5" is an error); a repeat
//   group not used up when the statement ends is dropped.
// - END (read() returns false) only when nothing but blanks and line ends
//   is left before the statement's first item; input ending inside a
//   statement is a FileContentError ("end of input ...").
class ListReader {
 public:
  // text: the whole content; source: the file name used in error messages.
  ListReader(std::string text, std::string source);
  // Reads a whole file; IoError naming it when it cannot be read.
  static ListReader from_file(const std::string& path);
  // Reads a file a block of whole lines at a time: what was read is let go
  // at each statement, so memory stays near one block however long the
  // file. Reads as from_file does, but for a quoted text running over the
  // end of a block. IoError naming the file when it cannot be read.
  static ListReader stream_from_file(const std::string& path, std::size_t block = 1 << 20);
  ListReader(ListReader&&) noexcept;
  ListReader& operator=(ListReader&&) noexcept;
  // A copy reads on from where this one is (a streaming one opens the file
  // again).
  ListReader(const ListReader& other);
  ListReader& operator=(const ListReader& other);
  ~ListReader();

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
  // read(values[0], values[1], ...) for reals: what a line of plain numbers
  // reads as in one pass, anything else the general way.
  bool read_reals(std::span<double> values);

  // One whole line as text, as READ(unit,'(A)'), without its LF or CRLF;
  // false at end of input.
  bool read_line(std::string& line);
  // Skips one line; false at end of input.
  bool skip_line();

  // No character left (an empty last line still counts as a line).
  bool at_end() const noexcept;
  // The rest of the current line, without its line end; the reader does not
  // move (a streaming one may read its next block).
  std::string_view peek_line();
  // Characters not yet read. A value takes at least one of them and a
  // separator: a caller refuses a count of values the rest of the input
  // cannot hold (a repeat group "r*v" counts as r) before taking memory.
  std::size_t characters_left() const noexcept;
  // A "/" ended the current statement: its remaining items are null.
  bool slash_ended() const noexcept { return slash_seen_; }
  // The last item read was null (",,", "r*", or after a "/"): it kept its
  // value.
  bool last_item_null() const noexcept { return last_null_; }
  // Takes up to `most` items left of the current repeat group ("r*v") as
  // read, without going through them one by one; returns how many.
  std::int64_t skip_repeated(std::int64_t most) noexcept;
  // Values (not nulls) from here to a "/" or the end of the input, at most
  // `most`, a repeat group counting r; the reader does not move. What does
  // not scan as a list item ends the count.
  std::int64_t count_values(std::int64_t most) const;
  // 1-based number of the last line a read touched (0 before any read).
  long line_number() const noexcept { return line_; }
  const std::string& source() const noexcept { return source_; }

  // Reading single items; usable directly between begin and end of a
  // statement. begin_statement() moves to the first value and returns false
  // when only blanks and line ends are left; end_statement() skips the rest
  // of the current line.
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
  enum class Start { null, repeated, value };
  Start start_item();
  bool next_token(Token& token);
  bool scan_value(Token& token);
  template <class T>
  bool quick_number(T& value);
  // The statement's values when they are plain numbers on its first line,
  // separated by blanks or one comma; false, the reader unmoved, otherwise.
  bool plain_reals(std::span<double> values);
  template <class T>
  void read_number(T& value, const char* type);
  bool read_quoted(char quote, Token& token);
  void skip_rest_of_line() noexcept;
  // Streaming: lets go of what was read and reads blocks until one block
  // lies ahead (or the file ends); only where no token points into text_.
  void top_up();
  // Streaming: appends the next block's whole lines; false at end of file.
  bool refill();
  [[noreturn]] void fail(const std::string& what) const;
  [[noreturn]] void fail_item(const char* type, const Token& token) const;

  struct Stream;
  std::unique_ptr<Stream> stream_;  // null when text_ is the whole content
  std::string text_;
  std::string source_;
  std::size_t pos_ = 0;         // next character to read
  long pos_line_ = 1;           // 1-based line of pos_
  long line_ = 0;               // last line a read touched
  std::int64_t item_ = 0;       // 1-based item of the current statement (repeat
                                // groups may take it past 2^31)
  bool sep_pending_ = false;    // a value was read; a comma after it is its separator
  bool slash_seen_ = false;     // "/" ended the current statement
  bool last_null_ = false;      // the last item was null
  int repeat_left_ = 0;         // items left of an "r*value" group
  bool repeat_null_ = false;    // the repeated value is null ("r*")
  bool repeat_quoted_ = false;  // the repeated value was a quoted text
  std::string repeat_value_;    // the repeated value's text
  std::string scratch_;         // a quoted text with doubled quotes or line ends
};

// ---- Single values ----------------------------------------------------------
// Parse one list-directed item (already split off). Return false when the text
// is not a value of that type.
bool parse_real(std::string_view item, double& value);
bool parse_real(std::string_view item, float& value);
bool parse_integer(std::string_view item, std::int64_t& value);
bool parse_logical(std::string_view item, bool& value);

}  // namespace vorozo::ftn
