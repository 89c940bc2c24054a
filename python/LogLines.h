// The library's console lines in Python: they go to the standard logging module's logger
// "agim" (information at INFO, errors at ERROR) instead of the process's standard streams.
// The library may report from any thread, holding its sink's lock, so lines are only collected
// there and handed to Python later, on a thread that holds the interpreter.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "model/Log.h"

namespace agim::python {

namespace py = pybind11;

// Installs the collecting sink (once, when the module is imported).
void Install_Log_Sink();

// Collects the lines this thread reports while it lives (others' go to a shared list); Forward
// hands them, and the shared list's, to the logger. Lines equal to `raised` (a message about to
// be raised as an exception) are left out: the exception says it.
class LogLines {
 public:
  LogLines();
  ~LogLines();
  LogLines(const LogLines&) = delete;
  LogLines& operator=(const LogLines&) = delete;

  // With the interpreter held.
  void Forward(const std::string& raised = {});

 private:
  struct Line {
    LogLevel level;
    std::string text;
  };
  friend void Collect_Line(LogLevel level, std::string_view text);
  std::vector<Line> lines_;
  LogLines* outer_;
};

}  // namespace agim::python
