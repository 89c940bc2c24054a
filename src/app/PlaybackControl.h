// PlaybackControl: playing the morph, and the timeline under the viewer (one step, the slider
// over the models of the sequence, the speed and the loop choice). It drives the sequencer and
// the morph timer; the window's play, stop and tick handlers are calls into it.
#pragma once

#include <QObject>
#include <functional>

#include "morph/MorphSequencer.h"

class QCheckBox;
class QDoubleSpinBox;
class QSlider;
class QTimer;
class QToolButton;
class QWidget;

namespace Tessavine {

class PlaybackControl : public QObject {
  Q_OBJECT

 public:
  // `morph_timer` runs while the sequencer plays, at the interval the speed gives.
  PlaybackControl(MorphSequencer& sequencer, QTimer* morph_timer, QObject* parent = nullptr);

  // Builds the timeline bar (Step, the slider, Speed, Loop) as a child of `parent`.
  QWidget* Build_Timeline(QWidget* parent);

  void Play();        // the morph timer runs
  void Pause();       // the morph timer stops where the morph is
  void Play_Pause();  // one or the other
  void Tick();        // one morph step (a stage advance at its end), then the state shown
  void Step();        // pauses and advances one step
  void Jump_Next();   // the next model of the sequence starts its stage
  void Jump_Previous();
  void Slider_Moved(int position);   // the model at the position becomes current
  void Jump_To(int model);           // the model at the sequence's position starts its stage
  void Speed_Changed(double speed);  // scales the morph timer's interval
  void Loop_Clicked();               // loop, or play once to the last model
  // Applies the command line's choices: speed (0.25 .. 4) and playing once.
  void Apply(double speed, bool once);

  // The slider follows the stage under way.
  void Sync_Timeline();
  QDoubleSpinBox* Speed_Widget() const { return Speed_Box; }

  // Called whenever what is shown may have changed (index, step, playing state): the window
  // refreshes its status line.
  std::function<void()> Changed;

 private:
  void changed();

  MorphSequencer& sequencer_;
  QTimer* Morph_timer;
  QWidget* Timeline_Bar = nullptr;
  QToolButton* Step_BT = nullptr;
  QSlider* Timeline_Slider = nullptr;
  QDoubleSpinBox* Speed_Box = nullptr;
  QCheckBox* Loop_CheckBT = nullptr;
};

}  // namespace Tessavine
