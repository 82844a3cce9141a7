// The run log: a text (".log" or another extension) or XML (".xml") file of
// messages with up to two values, optionally dated, each echoed to the
// console on request. Framed warnings and stops are three messages each.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/text_file.hpp"

namespace vorozo {

class LOG_FILE {
 public:
  static constexpr int kText = 0;
  static constexpr int kXml = 1;

  LOG_FILE() = default;
  virtual ~LOG_FILE();  // closes the log, as close_log_file
  LOG_FILE(const LOG_FILE&) = delete;
  LOG_FILE& operator=(const LOG_FILE&) = delete;

  // Opens base name + extension (".log" when absent; cut to 6 characters)
  // for kind 0, replacing the file unless append is set; base name + ".xml"
  // for kind 1, always replaced. Any other kind opens nothing. A log that
  // is open is closed first. IoError when the file cannot be opened.
  virtual void open_log_file(std::string_view base_name, int kind,
                             std::optional<std::string_view> extension = std::nullopt,
                             bool append = false);
  // Writes the XML closing line and closes; does nothing when closed.
  virtual void close_log_file();
  // One message: console echo (when echo is set, open or not), then the
  // file's line(s). date != 0 adds the local date, time and the whole
  // seconds since opening. Safe to call from several threads.
  virtual void write_to_file(std::string_view message, std::optional<std::int32_t> ivalue = {},
                             std::optional<double> rvalue = {}, std::int32_t date = 0,
                             bool echo = true);
  // ">>>> stop", the message, "<<<< stop", echoed. Returns normally: a
  // caller that stops the run throws after it.
  virtual void write_stop_log_file(std::string_view message);
  // ">>>> warning", the message, "<<<< warning".
  virtual void write_warning_log_file(std::string_view message, bool echo = true);

  bool is_open() const noexcept { return file_ != nullptr; }
  const std::string& base_name() const noexcept { return base_name_; }
  int kind() const noexcept { return kind_; }
  // The name of the file opened last ("" before any).
  const std::string& file_name() const noexcept { return file_name_; }
  // Whole seconds between the opening and the latest write_to_file.
  std::int32_t elapsed_seconds() const noexcept { return elapsed_seconds_; }
  std::int64_t tick_rate() const noexcept { return tick_rate_; }

 private:
  void close_locked();
  void write_line(std::string_view line);

  std::recursive_mutex mutex_;
  std::string base_name_;
  int kind_ = kText;
  std::unique_ptr<TextFileWriter> file_;
  std::string file_name_;
  std::int64_t start_tick_ = 0;
  std::int64_t tick_rate_ = 0;
  std::int32_t elapsed_seconds_ = 0;
};

// The message text of the XML log with &, < and > escaped.
std::string xml_escaped(std::string_view text);

}  // namespace vorozo
