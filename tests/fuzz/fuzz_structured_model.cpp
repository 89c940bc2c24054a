// libFuzzer driver: models built from the bytes, round-tripped through the writer and reader,
// then put through the pipeline.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  agim::fuzz::Run_Structured_Model(data, size);
  return 0;
}
