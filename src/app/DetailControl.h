// DetailControl: the "Detail" group, for the models' own levels when adaptive drawing is off:
// "Coarser" and "Finer" step every patch's level of the working model, "Focus" gives full detail
// to the patches with a corner inside the focus rectangle (outlined in red over the view);
// "Reset detail" gives every patch back the level its file gave it.
#pragma once

#include <QObject>
#include <functional>

#include "morph/MorphSequencer.h"

class QGroupBox;
class QToolButton;
class QWidget;

namespace Brelix {
class UlBrelixControl;
}

namespace Tessavine {

class DetailControl : public QObject {
  Q_OBJECT

 public:
  // `r_time` is the window's turntable angle (the view test sees the model turned).
  DetailControl(MorphSequencer& sequencer, Brelix::UlBrelixControl* viewer, const float& r_time,
                QObject* parent = nullptr);

  // Builds the "Detail" group as a child of `parent`.
  QGroupBox* Build(QWidget* parent);

  void Coarser();  // LOD_Change 2.5 below the model's reference
  void Finer();    // LOD_Change 2.5 above the model's reference
  void Focus();    // Viewport_Test with the window's camera; shows the focus rectangle
  void Reset();    // every patch at its loaded level again, the focus rectangle hidden

  // The level commands apply while the models' own levels are drawn (adaptive drawing off).
  void Set_Enabled(bool enabled);
  bool Focus_Shown() const { return focus_shown_; }  // the focus rectangle is outlined
  void Hide_Focus() { focus_shown_ = false; }

 private:
  void change(double step);
  bool enabled_ = true;
  bool focus_shown_ = false;

  MorphSequencer& sequencer_;
  Brelix::UlBrelixControl* viewer_;
  const float& r_time_;
  QGroupBox* Detail_Group = nullptr;
  QToolButton* Detail_Coarser = nullptr;
  QToolButton* Detail_Finer = nullptr;
  QToolButton* Focus_BT = nullptr;
  QToolButton* Detail_Reset = nullptr;
};

}  // namespace Tessavine
