/*
 * Writes log messages to a text or XML file and, on request, echoes them to the console. Opening
 * closes any earlier log, restarts the elapsed time and writes the first lines; each message then
 * goes through write_to_file, and closing ends an XML log with its root's end tag. Without an open
 * file, messages can still be echoed. The public operations hold mutex_, and the stop and warning
 * blocks take it again through write_to_file, so it has to be a recursive mutex.
 */
#include "core/log_file.hpp"

#include "core/clock.hpp"
#include "core/console.hpp"
#include "core/error.hpp"
#include "core/file_system.hpp"
#include "core/fortran_format.hpp"
#include "core/text.hpp"

namespace vorozo {

// Works in a single pass, so the ampersands it inserts are not escaped again: "a<b" becomes
// "a&lt;b". Quotes pass unchanged, which suits element content but not attribute values.
std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// An exception leaving a destructor would end the program, so a failure to close is dropped here.
// Callers who need to know about it must close the log themselves first.
LOG_FILE::~LOG_FILE() {
  try {
    close_log_file();
  } catch (...) {
    // A destructor cannot report; close_log_file() does.
  }
}

void LOG_FILE::open_log_file(std::string_view base_name, int kind,
                             std::optional<std::string_view> extension, bool append) {
  std::lock_guard lock(mutex_);
  // Must come before kind_ is overwritten, because the closing step uses the old kind to decide
  // whether an end tag is due.
  close_locked();
  base_name_ = std::string(base_name.substr(0, text_field_length));
  kind_ = kind;
  const std::string_view ext = extension ? extension->substr(0, 6) : std::string_view(".log");
  Clock& clock = current_clock();
  start_tick_ = clock.tick_ms();
  tick_rate_ = Clock::kTickRate;
  elapsed_seconds_ = 0;

  const std::string base(trim_trailing_blanks(base_name_));
  if (kind_ == kText) {
    file_name_ = base + std::string(trim_trailing_blanks(ext));
  } else if (kind_ == kXml) {
    file_name_ = base + ".xml";
  } else {
    // Any other kind opens no file; file_ stays null and messages can only be echoed.
    return;
  }
  // Appending applies to text logs only. An XML log is always created anew, since a second
  // declaration and root element would make the document malformed.
  auto file = std::make_unique<TextFileWriter>(file_name_, kind_ == kText && append
                                                               ? TextFileWriter::Mode::append
                                                               : TextFileWriter::Mode::create);
  if (kind_ == kText) {
    file->write_line(ftn::list_record("fichier_log"));
  } else {
    file->write_line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    file->write_line(ftn::list_record("<fichier_log>"));
  }
  // A log whose first lines failed is not left open half-written.
  file->flush();
  file_ = std::move(file);
}

void LOG_FILE::close_log_file() {
  std::lock_guard lock(mutex_);
  close_locked();
}

// Expects the caller to hold mutex_. With no open file it does nothing, so closing twice is
// harmless.
void LOG_FILE::close_locked() {
  if (!file_) return;
  // The log is closed whatever fails, so a failing log can still be
  // replaced by another; the failure is reported once, afterwards.
  const std::unique_ptr<TextFileWriter> file = std::move(file_);
  if (kind_ == kXml) file->write(ftn::list_record("</fichier_log>") + '\n');
  file->close();
}

// Needs an open file and the lock held; write_to_file ensures both before calling it.
void LOG_FILE::write_line(std::string_view line) {
  file_->write_line(line);
}

// An absent value becomes an empty string, but its separator or element is still written. A
// nonzero date adds the time and the elapsed seconds.
void LOG_FILE::write_to_file(std::string_view message, std::optional<std::int32_t> ivalue,
                             std::optional<double> rvalue, std::int32_t date, bool echo) {
  std::lock_guard lock(mutex_);
  const std::string_view text = trim_trailing_blanks(message);
  const std::string value1 =
      ivalue ? std::string(trim_trailing_blanks(ftn::list_record(*ivalue))) : std::string();
  const std::string value2 =
      rvalue ? std::string(trim_trailing_blanks(ftn::format_fixed(*rvalue, 14, 4))) : std::string();

  Clock& clock = current_clock();
  tick_rate_ = Clock::kTickRate;
  elapsed_seconds_ = static_cast<std::int32_t>((clock.tick_ms() - start_tick_) / tick_rate_);

  // The echo comes before the test for an open file, so console output does not depend on the log
  // being open.
  if (echo) console().write_line(ftn::list_record(text, value1, value2));
  if (!file_) return;

  if (kind_ == kText) {
    std::string line;
    // Dated lines are separated by commas and undated ones by tabs, so a program reading the log
    // must handle both layouts.
    if (date != 0) {
      const LocalDateTime now = clock.local_now();
      ftn::append_integer(line, now.day, 2, 2);
      line += '/';
      ftn::append_integer(line, now.month, 2, 2);
      line += '/';
      ftn::append_integer(line, now.year, 4);
      line += "  at ";
      ftn::append_integer(line, now.hour, 2);
      line += ':';
      ftn::append_integer(line, now.minute, 2);
      line += ':';
      ftn::append_integer(line, now.second, 2);
      line += ',';
      ftn::append_integer(line, elapsed_seconds_, 8);
      line += ',';
      line += text;
      line += ',';
      line += value1;
      line += ',';
      line += value2;
    } else {
      line += text;
      line += '\t';
      line += value1;
      line += '\t';
      line += value2;
    }
    write_line(line);
  } else if (kind_ == kXml) {
    write_line(ftn::list_record("<message>"));
    if (date != 0) {
      const LocalDateTime now = clock.local_now();
      write_line(ftn::list_record("<date>", now.day, "/", now.month, "/", now.year, " at ",
                                  now.hour, ":", now.minute, ":", now.second, "</date>"));
      write_line(ftn::list_record("<temps_ecoule>", elapsed_seconds_, "</temps_ecoule>"));
    }
    // Only the message can carry markup characters; the two values are formatted numbers and need
    // no escaping.
    write_line(ftn::list_record("<log>", xml_escaped(text), "</log>"));
    write_line(ftn::list_record("<value1>", value1, "</value1>"));
    write_line(ftn::list_record("<value2>", value2, "</value2>"));
    write_line(ftn::list_record("</message>"));
  } else {
    return;
  }
  // Flushing after each message keeps the log current even if the program ends abruptly later.
  file_->flush();
}

// Holding the lock across the three calls keeps other threads' messages out of the block. The
// block is always echoed, and the method only writes: it does not end the program.
void LOG_FILE::write_stop_log_file(std::string_view message) {
  std::lock_guard lock(mutex_);
  write_to_file(">>>> stop", std::nullopt, std::nullopt, 0, true);
  write_to_file(message, std::nullopt, std::nullopt, 0, true);
  write_to_file("<<<< stop", std::nullopt, std::nullopt, 0, true);
}

// Brackets the message like the stop block, but the caller decides whether it is echoed.
void LOG_FILE::write_warning_log_file(std::string_view message, bool echo) {
  std::lock_guard lock(mutex_);
  write_to_file(">>>> warning", std::nullopt, std::nullopt, 0, echo);
  write_to_file(message, std::nullopt, std::nullopt, 0, echo);
  write_to_file("<<<< warning", std::nullopt, std::nullopt, 0, echo);
}

}  // namespace vorozo
