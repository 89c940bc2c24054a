/*
 * Exposes a MorphSequencer to Python as agim.Sequence. The constructor gathers the models from
 * Model objects or file paths, copies or takes each one, measures its patches and appends them all
 * to a fresh sequencer with the interpreter released. Every bound method first takes a
 * SequenceLock, so steps and reads from different threads go one at a time through the state's
 * mutex. `current` hands out arrays that alias the working model and share ownership of the whole
 * SequenceState.
 */
#include "Sequence.h"

#include <pybind11/stl.h>

#include <string>
#include <utility>
#include <vector>

#include "Arguments.h"
#include "LogLines.h"
#include "ModelArrays.h"
#include "model/ModelCopy.h"
#include "model/PatchMetrics.h"

namespace agim::python {

using namespace pybind11::literals;

// The constructor tries the mutex while still holding the interpreter. It releases the interpreter
// only when the mutex is taken, so another thread that holds the mutex and needs the interpreter
// can still get it while this one waits.
SequenceLock::SequenceLock(SequenceState& state) : state_(state), lock_(state.mutex, std::defer_lock) {
  if (!lock_.try_lock()) {
    // The interpreter comes back when `unlocked` leaves scope, after lock_.lock() has returned, so
    // the constructor always ends holding both.
    const py::gil_scoped_release unlocked;
    lock_.lock();
  }
}

// Anything that is not a Sequence gives null here rather than the error a bare cast would raise.
std::shared_ptr<SequenceState> As_Sequence(py::handle object) {
  if (!py::isinstance<SequenceState>(object)) return nullptr;
  return object.cast<std::shared_ptr<SequenceState>>();
}

namespace {

std::shared_ptr<SequenceState> make_sequence(py::handle models) {
  // A str is iterable but is rejected first, so a single file name is not read as a list of
  // one-character names.
  if (py::isinstance<py::str>(models) || !py::isinstance<py::iterable>(models))
    throw py::type_error("models: expected a list of agim.Model objects or model file names, got " +
                         Type_Name(models));
  std::vector<std::unique_ptr<AGIM>> loaded;
  std::vector<std::string> names;
  LogLines log;
  int index = 0;
  for (py::handle item : models) {
    // The label for the third item is "models[2]". It heads every error raised for that item.
    const std::string argument = "models[" + std::to_string(index++) + "]";
    auto model = std::make_unique<AGIM>();
    if (py::isinstance<ModelHandle>(item)) {
      const std::shared_ptr<ModelHandle> handle = Model_Argument(item, argument.c_str());
      const AGIM& source = handle->Get(argument.c_str());
      {
        // The copy and the patch measuring run without the interpreter. `source` stays valid
        // because `handle` keeps its Model alive through this block.
        const py::gil_scoped_release unlocked;
        *model = Copy_Model(source);
        model->patch_metrics = Measure_Patches(*model);
      }
      names.push_back(handle->name);
    } else if (py::isinstance<py::str>(item) || py::hasattr(item, "__fspath__")) {
      // Read as agim.read reads, with its errors.
      const py::object read = py::module_::import("agim").attr("read")(item);
      // The model freshly read by agim.read is moved out and the handle's pointer reset, so the
      // temporary Python object gives up its model without a copy.
      const std::shared_ptr<ModelHandle> handle = read.cast<std::shared_ptr<ModelHandle>>();
      *model = std::move(*handle->model);
      handle->model.reset();
      {
        const py::gil_scoped_release unlocked;
        model->patch_metrics = Measure_Patches(*model);
      }
      // A path item is named by its path argument, a Model item by the Model's name, so `names`
      // stays one entry per loaded model.
      names.push_back(Path_Argument(item, argument.c_str()));
    } else {
      throw py::type_error(argument + ": expected an agim.Model or a model file name, got " +
                           Type_Name(item));
    }
    // Each model is checked as it is loaded, so the error names the first empty one.
    if (model->element_count == 0) throw py::value_error(argument + ": the model has no patches");
    loaded.push_back(std::move(model));
  }
  // An empty iterable passes the loop untouched and is rejected only here.
  if (loaded.empty()) throw py::value_error("models: give at least one model or model file");
  auto state = std::make_shared<SequenceState>();
  {
    const py::gil_scoped_release unlocked;
    // The models and names move in together, in the order given.
    state->sequencer.Append_Models(std::move(loaded), std::move(names));
  }
  // The layout check and the log forwarding run with the interpreter held, once all models are
  // appended.
  const std::string difference = state->sequencer.Layout_Difference();
  log.Forward();
  // A difference in layout is only a RuntimeWarning; the sequence is still returned.
  if (!difference.empty())
    py::module_::import("warnings")
        .attr("warn")(difference, py::module_::import("builtins").attr("RuntimeWarning"), 2);
  return state;
}

}  // namespace

void Bind_Sequence(py::module_& m) {
  py::class_<SequenceState, std::shared_ptr<SequenceState>>(
      m, "Sequence",
      "Sequence(models)\n\n"
      "The morph through `models` (agim.Model objects, copied, or model file names, read as\n"
      "agim.read reads them), exactly as the viewer's engine and sequencer play it: every step\n"
      "blends the working model a weight toward the stage's target in double precision, rounded\n"
      "to float32; 17 steps make a stage, then the next model becomes the target, wrapping round\n"
      "after the last (or holding at it with loop=False). `current` is the working model.")
      .def(py::init(&make_sequence), "models"_a)
      .def(
          "step",
          [](SequenceState& s) {
            SequenceLock sequencer(s);
            // Tick advances one blend step and gives true when that step ended a stage.
            return sequencer->Tick();
          },
          "One blend step (one tick of the viewer's 50 ms morph timer). True when it ended a stage.")
      .def_property_readonly(
          "current",
          [](const std::shared_ptr<SequenceState>& s) {
            SequenceLock sequencer(*s);
            // Get_Current_AGIM gives a const reference. The const is dropped only to build the
            // aliasing shared_ptr, which points at the working model while owning `s`.
            AGIM& working = const_cast<AGIM&>(sequencer->Morph_instance->Get_Current_AGIM());
            // The arrays keep the whole sequence alive; only the morph changes them.
            return Wrap_Model(std::shared_ptr<AGIM>(s, &working), "working model", false);
          },
          "The working model the viewer draws, as a read-only agim.Model whose arrays view the\n"
          "engine's own samples (they move as the sequence steps).")
      .def_property_readonly(
          "stage",
          [](SequenceState& s) {
            SequenceLock sequencer(s);
            // Both values are positions in the loaded model list.
            return py::make_tuple(sequencer->Stage_From(), sequencer->Stage_Target());
          },
          "(origin, target): the positions of the models the stage under way runs from and to.")
      .def_property_readonly(
          "step_in_stage",
          [](SequenceState& s) {
            SequenceLock sequencer(s);
            return sequencer->Stage_Step();
          },
          "Blend steps done in the stage under way, 0 .. 16.")
      .def_property_readonly(
          "blend_terms",
          [](SequenceState& s) {
            SequenceLock sequencer(s);
            std::vector<std::pair<int, double>> terms;
            // Each BlendTerm becomes a plain pair, which the STL caster returns as a list of
            // (position, weight) tuples.
            for (const BlendTerm& t : sequencer->Blend_Terms()) terms.emplace_back(t.position, t.weight);
            return terms;
          },
          "The working model as a weighted sum of the loaded models, [(position, weight), ...],\n"
          "weights summing to 1: the engine's steps in exact arithmetic (what adaptive pictures draw).")
      .def_property(
          "loop",
          [](SequenceState& s) {
            SequenceLock sequencer(s);
            return sequencer->Loop();
          },
          [](SequenceState& s, py::handle value) {
            // Only a real bool is accepted: 1, 0 or None raise TypeError rather than being
            // coerced.
            if (!py::isinstance<py::bool_>(value))
              throw py::type_error("loop: expected True or False, got " + Type_Name(value));
            SequenceLock sequencer(s);
            sequencer->Set_Loop(value.cast<bool>());
          },
          "True (the default): wrap from the last model to the first; False: stop at the last.")
      .def_property_readonly(
          "names",
          [](SequenceState& s) {
            SequenceLock sequencer(s);
            std::vector<std::string> names;
            // Names are read by index over the loaded models, so they come out in the order the
            // models were given.
            for (std::size_t k = 0; k < sequencer->AGIM_Model_Set.size(); ++k)
              names.push_back(sequencer->Model_Name(k));
            return names;
          },
          "The models' names (file names, or the names of the Model objects given), in order.")
      .def("__len__", [](SequenceState& s) {
        SequenceLock sequencer(s);
        // The length is the number of loaded models, not the number of stages or steps.
        return sequencer->AGIM_Model_Set.size();
      });
}

}  // namespace agim::python
