/*
 * Routes each reported line either to the calling thread's open capture or, under one process-wide
 * mutex, to the installed sink or the default writer. The sink and mutex are function-local
 * statics; the capture pointer is per thread, so captured lines skip the lock.
 */
#include "model/Log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace agim {
namespace {

void default_sink(LogLevel level, std::string_view line) {
  std::FILE* out = level == LogLevel::Error ? stderr : stdout;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fputc('\n', out);
  std::fflush(out);
}

std::mutex& sink_mutex() {
  static std::mutex m;
  return m;
}

LogSink& current_sink() {
  static LogSink sink;
  return sink;
}

// The calling thread's capture, when one is open.
thread_local std::vector<std::pair<LogLevel, std::string>>* t_capture = nullptr;

}  // namespace

LogSink Set_Log_Sink(LogSink sink) {
  std::lock_guard<std::mutex> lock(sink_mutex());
  return std::exchange(current_sink(), std::move(sink));
}

void Log_Line(LogLevel level, std::string_view line) {
  // A captured line returns here and never reaches any sink.
  if (t_capture != nullptr) {
    t_capture->emplace_back(level, std::string(line));
    return;
  }
  // The lock is held across the sink call, so sinks run one at a time, and a replaced sink is not
  // called after Set_Log_Sink returns.
  std::lock_guard<std::mutex> lock(sink_mutex());
  if (current_sink())
    current_sink()(level, line);
  else
    default_sink(level, line);
}

ScopedLineCapture::ScopedLineCapture(std::vector<std::pair<LogLevel, std::string>>& lines)
    : saved_(t_capture) {
  t_capture = &lines;
}

ScopedLineCapture::~ScopedLineCapture() { t_capture = saved_; }

}  // namespace agim
