// The library's console: every line the library reports goes through one sink. The default
// sink writes information lines to standard output and errors to standard error, flushing each;
// tools and tests install their own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace agim {

enum class LogLevel { Info, Error };

// Receives one line (without its line end) and its level.
using LogSink = std::function<void(LogLevel level, std::string_view line)>;

// Replaces the sink; an empty function restores the default. Returns the sink it replaced.
LogSink Set_Log_Sink(LogSink sink);
// Hands one line to the current sink.
void Log_Line(LogLevel level, std::string_view line);

// Installs a sink for the lifetime of this object and puts the previous one back after.
class ScopedLogSink {
 public:
  explicit ScopedLogSink(LogSink sink) : previous_(Set_Log_Sink(std::move(sink))) {}
  ~ScopedLogSink() { Set_Log_Sink(std::move(previous_)); }
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;

 private:
  LogSink previous_;
};

// Holds the lines the calling thread reports in `lines`, in order, for its lifetime, instead of
// handing them to the sink; other threads' lines go to the sink as before. Nothing is installed
// or swapped: the capture belongs to the thread, so a line another thread reports while a
// capture begins or ends always reaches the sink in place. Captures on one thread nest.
class ScopedLineCapture {
 public:
  explicit ScopedLineCapture(std::vector<std::pair<LogLevel, std::string>>& lines);
  ~ScopedLineCapture();
  ScopedLineCapture(const ScopedLineCapture&) = delete;
  ScopedLineCapture& operator=(const ScopedLineCapture&) = delete;

 private:
  std::vector<std::pair<LogLevel, std::string>>* saved_;
};

}  // namespace agim
