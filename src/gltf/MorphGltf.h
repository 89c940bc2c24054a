// MorphGltf: a morph sequence as one glTF 2.0 binary (.glb) that any glTF viewer plays. The
// crack-free surface of the sequence's layout (strips and zipper triangles, as drawn) is one
// mesh whose vertices are the stored samples it references; the first model's positions and
// normals are its base, every model of the sequence is one morph target over the same vertices,
// and an animation replays the engine's blend step by step through one whole cycle.
//
// The weights: the sequencer's blend terms hold the working model as a weighted sum of loaded
// models (summing to 1), so with the first model B as the base and Mi - B as target i the
// working model is B + sum wi (Mi - B) with wi the terms' weights. Keyframe k holds the terms
// after k steps: in each stage the stage's start and target carry the engine's accumulated
// products, and during the 17 steps after a stage end the model before the start keeps the
// remainder it still holds (a few parts in 100,000) as its own weight; terms under 1e-9 are
// folded into the heaviest, as the sequencer does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/AGIM.h"
#include "morph/MorphSequencer.h"
#include "render/LiveSurface.h"
#include "render/ViewerCamera.h"

namespace agim {

// The levels the exported surface is drawn at.
enum class GltfLevels {
  File,    // the current levels of a model of the sequence (the files' own, or as the window set them)
  Storage  // every patch at its storage level
};

struct MorphGltfSettings {
  GltfLevels levels = GltfLevels::File;
  // Whose current levels File takes (a model of the sequence's layout, such as the window's
  // working model); null: the first model with patches.
  const AGIM* levels_from = nullptr;
  ColourMode colour = ColourMode::Patch;  // the per-vertex colours
  bool turntable = false;                 // animate the turntable, as the window's timer turns it
  float angle = 0.0f;                     // turntable angle at the start, degrees
  ViewerCamera camera;                    // the view stored in the file
  double aspect = 4.0 / 3.0;              // width / height of that view
  std::string generator = "AGIM viewer";  // the file's generator line
};

// The export in memory: the file's bytes and what they were made of.
struct MorphGltf {
  std::vector<unsigned char> glb;
  std::vector<int> targets;                  // per morph target: the model's position in the set
  std::vector<std::uint32_t> position_ids;   // per vertex: the sample id its position comes from
  std::vector<std::uint32_t> normal_ids;     // per vertex: the sample id its normal comes from
  std::vector<std::uint32_t> indices;        // three vertices a triangle
  std::vector<std::vector<double>> weights;  // per keyframe, one weight per target (exact terms)
  long long strip_triangles = 0;             // triangles from the strips (empty ones left out)
  long long zipper_triangles = 0;            // zipper triangles (empty ones left out)
};

// Seconds between morph keyframes (the morph timer) and between turntable keyframes (the
// rotation timer).
double Gltf_Step_Seconds();
double Gltf_Turn_Seconds();

// Builds the .glb of `sequencer`'s morph: one whole cycle from its first model with patches,
// kStageSteps keyframes a stage plus the closing one. False with a message naming the file
// when there is no model with patches, when the models with patches differ in patch layout (a
// morph target needs the same vertices), or when a sample is not finite.
bool Make_Morph_Gltf(const MorphSequencer& sequencer, const MorphGltfSettings& settings, MorphGltf* out,
                     std::string* error);

}  // namespace agim
