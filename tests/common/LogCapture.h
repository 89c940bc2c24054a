// Captures the library's log lines for one test scope: information lines and error lines are
// kept apart, each line followed by "\n", as the default sink would write them to the console.
#pragma once

#include <string>
#include <string_view>

#include "model/Log.h"

namespace agim::test {

class LogCapture {
 public:
  LogCapture()
      : scope_([this](LogLevel level, std::string_view line) {
          std::string& text = level == LogLevel::Error ? err_ : out_;
          text.append(line);
          text.push_back('\n');
        }) {}

  // The information lines so far (what standard output would show).
  const std::string& out() const { return out_; }
  // The error lines so far (what standard error would show).
  const std::string& err() const { return err_; }
  // Forgets what was captured so far; the capture goes on.
  void clear() {
    out_.clear();
    err_.clear();
  }

 private:
  std::string out_;
  std::string err_;
  ScopedLogSink scope_;
};

}  // namespace agim::test
