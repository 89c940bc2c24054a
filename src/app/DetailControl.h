// DetailControl: the "Detail" group, for the models' own levels when adaptive drawing is off:
// "Coarser" and "Finer" step every patch's level of the working model, "Focus" gives full detail
// to the patches with a corner inside the focus rectangle (outlined in red over the view);
// "Reset detail" gives every patch back the level its file gave it. Shift + left drag in the
// view moves the focus rectangle (grabbed inside), sizes it (grabbed by an edge or a corner) or
// draws a new one (started outside), and focuses on it when the button is released.
#pragma once

#include <QObject>
#include <QPointF>
#include <QRectF>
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
  // The focus rectangle in the view's frame pixels, origin bottom left (x left to right, y
  // bottom to top): at start the one every model file carries; Focus tests against it.
  QRectF Focus_Rect() const { return focus_rect_; }
  void Set_Focus_Rect(const QRectF& rect) { focus_rect_ = rect.normalized(); }
  // How close to an edge, in frame pixels, a press grabs it; the smallest side a drag leaves.
  static constexpr double kGripPixels = 6.0;
  static constexpr double kMinSidePixels = 8.0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void change(double step);
  QPointF frame_point(const QPointF& widget_point) const;  // widget pixels to frame pixels
  void drag_to(const QPointF& at);
  bool enabled_ = true;
  bool focus_shown_ = false;
  QRectF focus_rect_;
  // The drag under way: which edges follow the pointer (all four: a move), from where.
  enum Grip { kNone = 0, kLeft = 1, kRight = 2, kBottom = 4, kTop = 8, kMove = 15, kNew = 16 };
  int grip_ = kNone;
  QPointF grab_at_;
  QRectF grab_rect_;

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
