// libFuzzer driver: model text through the reader and the whole pipeline.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  agim::fuzz::Run_Text_Pipeline(data, size);
  return 0;
}
