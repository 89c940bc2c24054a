// GpuResources: what a model holds of the graphics driver's resources, seen from the model
// layer: an object whose destructor gives them back. The layer that made them fills it in.
#pragma once

namespace agim {

// Released when destroyed; the model owns one per upload and drops it with its patches.
class GpuResources {
 public:
  virtual ~GpuResources() = default;
};

}  // namespace agim
