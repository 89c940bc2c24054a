#include "LogLines.h"

#include <mutex>

namespace agim::python {
namespace {

// The collector of the calling thread, innermost first.
thread_local LogLines* t_collector = nullptr;

struct SharedLines {
  std::mutex mutex;
  std::vector<std::pair<LogLevel, std::string>> lines;
};
SharedLines& shared() {
  static SharedLines* lines = new SharedLines;  // outlives every thread that may report
  return *lines;
}

void send(LogLevel level, const std::string& text) {
  const py::object logger = py::module_::import("logging").attr("getLogger")("agim");
  logger.attr("log")(level == LogLevel::Error ? 40 : 20, "%s", text);
}

}  // namespace

void Collect_Line(LogLevel level, std::string_view text) {
  if (t_collector != nullptr) {
    t_collector->lines_.push_back({level, std::string(text)});
    return;
  }
  SharedLines& s = shared();
  const std::lock_guard<std::mutex> lock(s.mutex);
  s.lines.emplace_back(level, std::string(text));
}

void Install_Log_Sink() { Set_Log_Sink(&Collect_Line); }

LogLines::LogLines() : outer_(t_collector) { t_collector = this; }

LogLines::~LogLines() {
  t_collector = outer_;
  // Lines not forwarded (an exception left the call) go on to the enclosing collector, or wait
  // in the shared list for the next call.
  for (Line& line : lines_) Collect_Line(line.level, line.text);
}

void LogLines::Forward(const std::string& raised) {
  std::vector<std::pair<LogLevel, std::string>> others;
  {
    SharedLines& s = shared();
    const std::lock_guard<std::mutex> lock(s.mutex);
    others.swap(s.lines);
  }
  std::vector<Line> mine;
  mine.swap(lines_);
  for (const auto& [level, text] : others) send(level, text);
  for (const Line& line : mine)
    if (raised.empty() || line.text != raised) send(line.level, line.text);
}

}  // namespace agim::python
