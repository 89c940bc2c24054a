// The sequence the loading benchmarks open: 21 sample models (the five shapes in turn), 4 x 4
// patches a cube face, storage level 7 (about 26 MB each), written once into a scratch folder
// and reused.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "model/AGIM_Writer.h"
#include "shapes/SampleModels.h"

namespace agim::bench {

// `count` files with `layout` (default: the 21-file sequence) in a folder named after both.
inline std::vector<std::string> loader_bench_files(int count = 21, SampleLayout layout = {4, 7, 3}) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("agim-loader-bench-" + std::to_string(layout.patches_per_edge) + "-" +
                                     std::to_string(layout.storage_level));
  std::filesystem::create_directories(dir);
  std::vector<std::string> files;
  for (int k = 0; k < count; ++k) {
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
