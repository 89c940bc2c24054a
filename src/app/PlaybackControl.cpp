/*
 * Builds the timeline bar (step button, slider, speed box and loop box) and maps its controls onto
 * MorphSequencer calls and the shared morph timer. Each action that can change what the sequencer
 * shows calls changed, which runs the Changed callback when one is set. Sync_Timeline goes the
 * other way: it moves the slider to the sequencer's stage without firing Slider_Moved.
 * Build_Timeline must run before any method that touches the widgets.
 */
#include "app/PlaybackControl.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QProxyStyle>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "app/RibbonParts.h"
#include "model/SystemConstants.h"

namespace Tessavine {
namespace {

// A click on the slider's track moves the handle there at once, instead of a page at a time.
class JumpToClickStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  // Returning the left button for SH_Slider_AbsoluteSetButtons makes a left click set the value at
  // the click point; every other hint goes to the base style.
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returned) const override {
    if (hint == QStyle::SH_Slider_AbsoluteSetButtons) return Qt::LeftButton;
    return QProxyStyle::styleHint(hint, option, widget, returned);
  }
};

}  // namespace

// The morph timer belongs to the caller; this class only sets its interval.
PlaybackControl::PlaybackControl(MorphSequencer& sequencer, QTimer* morph_timer, QObject* parent)
    : QObject(parent), sequencer_(sequencer), Morph_timer(morph_timer) {}

QWidget* PlaybackControl::Build_Timeline(QWidget* parent) {
  Timeline_Bar = new QWidget(parent);
  Timeline_Bar->setObjectName("Timeline_Bar");
  auto* layout = new QHBoxLayout(Timeline_Bar);
  layout->setContentsMargins(4, 0, 4, 0);
  Step_BT = Ribbon_Text_Button("Step_BT", "Step", Timeline_Bar);
  Timeline_Slider = new QSlider(Qt::Horizontal, Timeline_Bar);
  Timeline_Slider->setObjectName("Timeline_Slider");
  // One position per step of every stage: model k's stage spans k * 17 .. k * 17 + 16.
  Timeline_Slider->setRange(0, 0);
  Timeline_Slider->setEnabled(false);
  Timeline_Slider->setTickPosition(QSlider::TicksBelow);
  Timeline_Slider->setTickInterval(agim::kStageSteps);
  Timeline_Slider->setSingleStep(1);
  Timeline_Slider->setPageStep(agim::kStageSteps);
  // The style is parented to the slider so that it is deleted with it, since setStyle does not
  // take ownership.
  auto* style = new JumpToClickStyle;
  style->setParent(Timeline_Slider);
  Timeline_Slider->setStyle(style);
  Speed_Box = new QDoubleSpinBox(Timeline_Bar);
  Speed_Box->setObjectName("Speed_Box");
  Speed_Box->setRange(0.25, 4.0);
  Speed_Box->setSingleStep(0.25);
  Speed_Box->setDecimals(2);
  Speed_Box->setValue(1.0);
  Speed_Box->setPrefix("Speed ");
  Speed_Box->setSuffix("x");
  // Without keyboard tracking, a typed speed changes the interval only when the edit is finished,
  // not on each keystroke.
  Speed_Box->setKeyboardTracking(false);
  Loop_CheckBT = new QCheckBox("Loop", Timeline_Bar);
  Loop_CheckBT->setObjectName("Loop_CheckBT");
  Loop_CheckBT->setChecked(true);
  layout->addWidget(Step_BT);
  layout->addWidget(Timeline_Slider, 1);
  layout->addWidget(Speed_Box);
  layout->addWidget(Loop_CheckBT);

  connect(Step_BT, &QToolButton::clicked, this, [this] { Step(); });
  connect(Timeline_Slider, &QSlider::valueChanged, this, [this](int v) { Slider_Moved(v); });
  connect(Speed_Box, &QDoubleSpinBox::valueChanged, this, [this](double v) { Speed_Changed(v); });
  connect(Loop_CheckBT, &QCheckBox::clicked, this, [this] { Loop_Clicked(); });
  // Buttons never hold the keyboard, so Space and the arrows always reach the window's keys.
  for (QWidget* w : std::initializer_list<QWidget*>{Step_BT, Timeline_Slider, Loop_CheckBT})
    w->setFocusPolicy(Qt::NoFocus);

  Step_BT->setToolTip("Pause and advance the morph by one step (Right)");
  Timeline_Slider->setToolTip(
      "The sequence, a tick per model: click or drag to go to a model and a step of its stage "
      "(Ctrl+Left / Ctrl+Right: previous / next model)");
  Speed_Box->setToolTip("Morph speed: 0.25x to 4x of normal (one step every 50 ms at 1x)");
  Loop_CheckBT->setToolTip("Loop round the sequence; unchecked, the morph stops at the last model");
  return Timeline_Bar;
}

void PlaybackControl::changed() {
  if (Changed) Changed();
}

void PlaybackControl::Play() {
  sequencer_.Play();
  changed();
}

void PlaybackControl::Pause() {
  sequencer_.Stop();
  changed();
}

// Chooses by the sequencer's current state, and either branch runs the Changed callback once.
void PlaybackControl::Play_Pause() { sequencer_.Is_Playing() ? Pause() : Play(); }

void PlaybackControl::Tick() {
  sequencer_.Tick();
  // The step shown follows the picture tick by tick.
  changed();
}

void PlaybackControl::Step() {
  sequencer_.Step();
  changed();
}

// The jumps report whether they moved, and Changed runs only when they did.
void PlaybackControl::Jump_Next() {
  if (sequencer_.Jump_Next()) changed();
}

void PlaybackControl::Jump_Previous() {
  if (sequencer_.Jump_Previous()) changed();
}

void PlaybackControl::Jump_To(int model) {
  if (sequencer_.Jump_To(model)) changed();
}

// A position splits into model and step by kStageSteps; e.g. position 2 * kStageSteps + 3 is model
// 2, step 3. A position that matches the current stage returns early, so nothing is sought.
void PlaybackControl::Slider_Moved(int position) {
  const int model = position / agim::kStageSteps, step = position % agim::kStageSteps;
  if (model == sequencer_.Stage_From() && step == sequencer_.Stage_Step()) return;
  if (sequencer_.Seek(model, step)) changed();
}

// Morph_Interval_Ms turns the speed factor into the timer's interval; the sequencer itself is not
// told.
void PlaybackControl::Speed_Changed(double speed) { Morph_timer->setInterval(Morph_Interval_Ms(speed)); }

void PlaybackControl::Loop_Clicked() {
  sequencer_.Set_Loop(Loop_CheckBT->isChecked());
  changed();
}

// Setting the spin box fires Speed_Changed. setChecked does not emit clicked, so Loop_Clicked is
// called directly to pass the loop state to the sequencer.
void PlaybackControl::Apply(double speed, bool once) {
  Speed_Box->setValue(speed);
  Loop_CheckBT->setChecked(!once);
  Loop_Clicked();
}

// The blocker keeps setRange and setValue from reaching Slider_Moved and seeking again. With no
// models the range is 0..0, and a negative Stage_From disables the slider and is counted as model
// 0.
void PlaybackControl::Sync_Timeline() {
  const QSignalBlocker block(Timeline_Slider);
  const int count = static_cast<int>(sequencer_.AGIM_Model_Set.size());
  Timeline_Slider->setRange(0, std::max(0, count * agim::kStageSteps - 1));
  Timeline_Slider->setEnabled(sequencer_.Stage_From() >= 0);
  // The handle stays where the user holds it.
  if (Timeline_Slider->isSliderDown()) return;
  Timeline_Slider->setValue(std::max(0, sequencer_.Stage_From()) * agim::kStageSteps +
                            sequencer_.Stage_Step());
}

}  // namespace Tessavine
