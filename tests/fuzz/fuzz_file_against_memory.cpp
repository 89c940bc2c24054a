// libFuzzer driver: the windowed file reader against the in-memory reader on the same bytes.
#include "FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  agim::fuzz::Run_File_Against_Memory(data, size);
  return 0;
}
