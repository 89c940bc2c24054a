// agim.Sequence: the morph through a list of models, stepped exactly as the viewer's engine and
// sequencer step it.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>
#include <mutex>

#include "morph/MorphSequencer.h"

namespace agim::python {

namespace py = pybind11;

// What a Python Sequence holds. The sequencer is only ever stepped after it is filled (never
// jumped, closed or deferred), so its working model keeps its memory for the sequence's life
// and arrays may view it.
struct SequenceState {
  std::mutex mutex;  // one user at a time: a step, a picture, a look at the state
  MorphSequencer sequencer;
};

// Holds a sequence's mutex; waits for it without holding the interpreter.
class SequenceLock {
 public:
  explicit SequenceLock(SequenceState& state);
  MorphSequencer& operator*() const { return state_.sequencer; }
  MorphSequencer* operator->() const { return &state_.sequencer; }

 private:
  SequenceState& state_;
  std::unique_lock<std::mutex> lock_;
};

// The sequence behind a Python object, or null when it is not a Sequence.
std::shared_ptr<SequenceState> As_Sequence(py::handle object);

void Bind_Sequence(py::module_& m);

}  // namespace agim::python
