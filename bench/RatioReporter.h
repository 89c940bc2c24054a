// Console output as usual, keeping each benchmark's mean times and counters for the ratios a
// bench prints at the end: the plain run without repetitions, the mean aggregate with them.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Iteration && run.repetitions > 1) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "mean") continue;
      Result& r = results_[run.run_name.function_name];
      r.real = run.GetAdjustedRealTime();
      r.cpu = run.GetAdjustedCPUTime();
      r.counters.clear();
      for (const auto& [counter, value] : run.counters) r.counters[counter] = value.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Mean real (wall-clock) time of `name` per iteration, in the bench's unit; 0 when it did not run.
  double real_time(const std::string& name) const {
    auto it = results_.find(name);
    return it == results_.end() ? 0.0 : it->second.real;
  }
  // Mean CPU time of `name` per iteration; 0 when it did not run.
  double cpu_time(const std::string& name) const {
    auto it = results_.find(name);
    return it == results_.end() ? 0.0 : it->second.cpu;
  }
  // Counter `counter` of `name`; -1 when either is missing.
  double counter(const std::string& name, const std::string& counter) const {
    auto it = results_.find(name);
    if (it == results_.end()) return -1.0;
    auto c = it->second.counters.find(counter);
    return c == it->second.counters.end() ? -1.0 : c->second;
  }

 private:
  struct Result {
    double real = 0.0;
    double cpu = 0.0;
    std::map<std::string, double> counters;
  };
  std::map<std::string, Result> results_;
};
