// Morph: the morph engine. Two private working models; each blend step moves the current one
// a fraction toward the next, in place, with a weight that grows by 0.05 per step.
#pragma once

#include <cstdint>
#include <memory>

#include "model/AGIM.h"

class Morph {
 public:
  Morph();  // weight 0.0, two empty working models

  // Replace the current / next working model by a deep copy of `source`'s patches (ids,
  // levels, neighbours, direction codes, every stored sample). The weight is not touched.
  // When memory runs out the working model keeps what it held, one error line goes to the
  // log, and the load returns false.
  bool Load_Current_AGIM(const AGIM& source);
  bool Load_Next_AGIM(const AGIM& source);

  // One blend step; true when this step ended a stage (the 17th of a stage).
  bool calculate_pos();
  // The schedule of one blend step without the blend: the weight advances, or the stage ends
  // and it starts again at 0.0, exactly as calculate_pos does it; the working models are left
  // as they are. For a drawing that blends the loaded models itself.
  bool Advance_Weight();
  // Starts a fresh stage: the weight goes back to 0.0, the working models stay.
  void Restart_Stage() { blend_weight = 0.0; }

  const AGIM& Get_Current_AGIM() const { return *current_model; }
  // The current working model for a level change (LOD_Change, Viewport_Test) in place.
  AGIM& Edit_Current_AGIM() {
    ++current_version_;
    return *current_model;
  }
  const AGIM& Get_Next_AGIM() const { return *next_model; }
  double Get_Blend_Weight() const { return blend_weight; }
  // Grows by one whenever the current working model's samples may have changed (a blend step,
  // a load of it, an edit): a drawing cache keyed on it knows when to refresh.
  std::uint64_t Current_Version() const { return current_version_; }

 private:
  double blend_weight = 0.0;
  std::unique_ptr<AGIM> current_model;
  std::unique_ptr<AGIM> next_model;
  std::uint64_t current_version_ = 0;
};
