// engine_steps STEPS OUT FILE...: opens the model files as the viewer does, takes STEPS morph
// steps and writes the engine's working model to OUT. The Python tests compare the module's
// sequence with it.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/AGIM_Writer.h"
#include "model/Log.h"
#include "morph/MorphSequencer.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: engine_steps STEPS OUT FILE...\n");
    return 2;
  }
  // Information lines ("VBO Support failed": no context here) are not the test's business.
  const agim::ScopedLogSink quiet([](agim::LogLevel level, std::string_view line) {
    if (level == agim::LogLevel::Error)
      std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  });
  const int steps = std::atoi(argv[1]);
  MorphSequencer sequencer;
  if (!sequencer.Open_Files(std::vector<std::string>(argv + 3, argv + argc)).empty()) return 1;
  for (int k = 0; k < steps; ++k) sequencer.Tick();
  std::string error;
  if (!Write_AGIM_File(sequencer.Morph_instance->Get_Current_AGIM(), argv[2], &error)) {
    std::fprintf(stderr, "engine_steps: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
