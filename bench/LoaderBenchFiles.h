// The sequence the loading benchmarks open: 21 sample models (the five shapes in turn), 4 x 4
// patches a cube face, storage level 7, written once into a scratch folder and reused.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "model/AGIM_Writer.h"
#include "shapes/SampleModels.h"

namespace agim::bench {

inline std::vector<std::string> loader_bench_files() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "agim-loader-bench";
  std::filesystem::create_directories(dir);
  SampleLayout layout;
  layout.patches_per_edge = 4;
  layout.storage_level = 7;
  std::vector<std::string> files;
  for (int k = 0; k < 21; ++k) {
    const SampleShape shape = kAllSampleShapes[static_cast<std::size_t>(k) % kAllSampleShapes.size()];
    const std::string name =
        (dir / (std::to_string(k + 1) + "-" + sample_shape_name(shape) + ".agim")).string();
    if (!std::filesystem::exists(name)) {
      AGIM model;
      make_sample_model(shape, layout, model);
      std::string error;
      if (!Write_AGIM_File(model, name.c_str(), &error)) return {};
    }
    files.push_back(name);
  }
  return files;
}

}  // namespace agim::bench
