// Replays the committed fuzzing corpus through the fuzzing entry points, so every build checks
// the seeds and every input a fuzzing run found worth keeping: the text seeds through the
// pipeline and the file/memory comparison, every seed as a structured model, the mesh seeds
// through the mesh readers and their checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzEntries.h"
#include "MeshFuzzEntry.h"

namespace {

namespace fs = std::filesystem;

// The files of one corpus folder, in name order.
std::vector<fs::path> corpus_files(const char* folder) {
  std::vector<fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(AGIM_FUZZ_CORPUS) / folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzCorpus, TextSeedsRunThroughThePipelineAndReadAlikeFromFileAndMemory) {
  const std::vector<fs::path> files = corpus_files("text");
  ASSERT_GE(files.size(), 10u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::vector<std::uint8_t> bytes = bytes_of(file);
    agim::fuzz::Run_Text_Pipeline(bytes.data(), bytes.size());
    agim::fuzz::Run_File_Against_Memory(bytes.data(), bytes.size());
  }
}

TEST(FuzzCorpus, EverySeedBuildsAStructuredModel) {
  std::vector<fs::path> files = corpus_files("structured");
  const std::vector<fs::path> text = corpus_files("text");
  files.insert(files.end(), text.begin(), text.end());
  ASSERT_GE(files.size(), 10u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::vector<std::uint8_t> bytes = bytes_of(file);
    agim::fuzz::Run_Structured_Model(bytes.data(), bytes.size());
  }
}

TEST(FuzzCorpus, MeshSeedsRunThroughTheMeshInputChecks) {
  const std::vector<fs::path> files = corpus_files("mesh");
  ASSERT_GE(files.size(), 10u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::vector<std::uint8_t> bytes = bytes_of(file);
    agim::fuzz::Run_Mesh_Input(bytes.data(), bytes.size());
  }
}

}  // namespace
