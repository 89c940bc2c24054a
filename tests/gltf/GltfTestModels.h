// What the glTF tests share: small sample sequences in a sequencer, the export read back with
// tinygltf, and the morphed positions the file gives at a keyframe.
#pragma once

#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gltf/MorphGltf.h"
#include "morph/MorphSequencer.h"
#include "shapes/SampleModels.h"

namespace agim::test {

// A sequence of sample shapes of one layout (6 k^2 patches at storage level 4, current levels
// spread over two), named after the shapes.
inline void Open_Samples(MorphSequencer& sequencer, const std::vector<SampleShape>& shapes,
                         int patches_per_edge = 1, int spread = 2) {
  std::vector<std::unique_ptr<AGIM>> models;
  std::vector<std::string> names;
  for (const SampleShape shape : shapes) {
    SampleLayout layout;
    layout.patches_per_edge = patches_per_edge;
    layout.storage_level = 4;
    layout.level_spread = spread;
    auto model = std::make_unique<AGIM>();
    make_sample_model(shape, layout, *model);
    models.push_back(std::move(model));
    names.push_back(std::string(sample_shape_name(shape)) + ".agim");
  }
  sequencer.Append_Models(std::move(models), names);
}

inline const std::vector<SampleShape> kThreeShapes = {SampleShape::Sphere, SampleShape::RoundedCube,
                                                      SampleShape::BumpySphere};

// The .glb read back.
inline tinygltf::Model Read_Glb(const std::vector<unsigned char>& glb) {
  tinygltf::Model model;
  tinygltf::TinyGLTF loader;
  std::string error, warning;
  EXPECT_TRUE(
      loader.LoadBinaryFromMemory(&model, &error, &warning, glb.data(), static_cast<unsigned>(glb.size())))
      << error;
  return model;
}

// The floats of an accessor (zeros for one without a view), `width` a vertex.
inline std::vector<float> Accessor_Floats(const tinygltf::Model& m, int index) {
  const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(index));
  const std::size_t width = a.type == TINYGLTF_TYPE_SCALAR ? 1 : a.type == TINYGLTF_TYPE_VEC3 ? 3 : 4;
  std::vector<float> values(a.count * width, 0.0f);
  if (a.bufferView < 0) return values;
  const tinygltf::BufferView& v = m.bufferViews.at(static_cast<std::size_t>(a.bufferView));
  const unsigned char* data = m.buffers.at(0).data.data() + v.byteOffset + a.byteOffset;
  std::memcpy(values.data(), data, values.size() * sizeof(float));
  return values;
}

inline std::vector<std::uint32_t> Accessor_Indices(const tinygltf::Model& m, int index) {
  const tinygltf::Accessor& a = m.accessors.at(static_cast<std::size_t>(index));
  const tinygltf::BufferView& v = m.bufferViews.at(static_cast<std::size_t>(a.bufferView));
  const unsigned char* data = m.buffers.at(0).data.data() + v.byteOffset + a.byteOffset;
  std::vector<std::uint32_t> out(a.count);
  for (std::size_t i = 0; i < a.count; ++i) {
    if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
      std::uint16_t x;
      std::memcpy(&x, data + 2 * i, 2);
      out[i] = x;
    } else {
      std::memcpy(&out[i], data + 4 * i, 4);
    }
  }
  return out;
}

// The positions the file gives at keyframe k: base + sum of weight times target, in double.
inline std::vector<double> Morphed_Positions(const tinygltf::Model& m, int keyframe) {
  const tinygltf::Primitive& p = m.meshes.at(0).primitives.at(0);
  const std::vector<float> base = Accessor_Floats(m, p.attributes.at("POSITION"));
  const tinygltf::AnimationSampler& s = m.animations.at(0).samplers.at(0);
  const std::vector<float> weights = Accessor_Floats(m, s.output);
  const std::size_t targets = p.targets.size();
  std::vector<double> out(base.begin(), base.end());
  for (std::size_t t = 0; t < targets; ++t) {
    const double w = weights.at(static_cast<std::size_t>(keyframe) * targets + t);
    const std::vector<float> delta = Accessor_Floats(m, p.targets[t].at("POSITION"));
    for (std::size_t i = 0; i < out.size(); ++i) out[i] += w * delta[i];
  }
  return out;
}

// The samples of `model` at the export's vertices (x, y, z each).
inline std::vector<double> Positions_At(const AGIM& model, const std::vector<std::uint32_t>& position_ids) {
  std::vector<std::uint32_t> bases;
  std::uint32_t base = 0;
  for (const AGIM_element& e : model.elements) {
    bases.push_back(base);
    base += static_cast<std::uint32_t>(e.position_grid.sample_count());
  }
  std::vector<double> out;
  out.reserve(3 * position_ids.size());
  for (const std::uint32_t id : position_ids) {
    std::size_t k = bases.size() - 1;
    while (bases[k] > id) --k;
    const Point& p = model.elements[k].position_grid.data()[id - bases[k]];
    out.insert(out.end(), {p.x, p.y, p.z});
  }
  return out;
}

// The engine's current working model after `steps` ticks of a fresh sequence of `shapes`, at
// the export's vertices: what the window draws at that step.
inline std::vector<double> Engine_Positions(const std::vector<SampleShape>& shapes, const MorphGltf& gltf,
                                            int steps, int patches_per_edge = 1) {
  MorphSequencer engine;
  Open_Samples(engine, shapes, patches_per_edge);
  for (int k = 0; k < steps; ++k) engine.Tick();
  return Positions_At(engine.Morph_instance->Get_Current_AGIM(), gltf.position_ids);
}

// The diagonal of the box of x, y, z triples.
inline double Box_Diagonal(const std::vector<double>& xyz) {
  double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
  for (std::size_t i = 0; i < xyz.size(); ++i) {
    lo[i % 3] = std::min(lo[i % 3], xyz[i]);
    hi[i % 3] = std::max(hi[i % 3], xyz[i]);
  }
  return std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
}

}  // namespace agim::test
