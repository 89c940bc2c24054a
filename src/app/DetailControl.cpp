/*
 * Lets the user set patch levels of the sequencer's working model by hand. Coarser and Finer shift
 * the model's LOD reference, Reset restores file levels, and Focus runs the model's viewport test
 * against a rectangle in frame pixels. The rectangle is edited by Shift + left drag in the viewer
 * through an event filter: a press picks a grip, moves call drag_to, and a release applies Focus.
 * Each action drops zipper data and repaints. Every action does nothing while disabled or when the
 * model has no patches.
 */
#include "app/DetailControl.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QMouseEvent>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/RibbonParts.h"
#include "app/UlBrelixControl.h"
#include "model/Level.h"
#include "model/SystemConstants.h"
#include "render/Scene.h"

namespace Tessavine {
namespace {

// A working model carries no zipper data: the level operations rebuild it on the model, the
// scene prepares its own copy, so the model's blocks are dropped again.
void drop_zipper_data(AGIM& model) {
  // Each element loses its zipper blocks, its flag and every side flag.
  for (AGIM_element& e : model.elements) {
    e.zipper_blocks.reset();
    e.has_zipper = false;
    for (bool& z : e.side_zipper) z = false;
  }
}

}  // namespace

DetailControl::DetailControl(MorphSequencer& sequencer, Brelix::UlBrelixControl* viewer, const float& r_time,
                             QObject* parent)
    : QObject(parent),
      focus_rect_(QPointF(agim::kFocusMinX, agim::kFocusMinY), QPointF(agim::kFocusMaxX, agim::kFocusMaxY)),
      sequencer_(sequencer),
      viewer_(viewer),
      r_time_(r_time) {
  viewer_->installEventFilter(this);
}

// Widget points (logical pixels, y down) become frame pixels with y up. At ratio 2 and frame
// height 1200, (10, 100) becomes (20, 1000).
QPointF DetailControl::frame_point(const QPointF& p) const {
  const double ratio = viewer_->devicePixelRatioF();
  return {p.x() * ratio, viewer_->Frame_Height() - p.y() * ratio};
}

bool DetailControl::eventFilter(QObject* watched, QEvent* event) {
  // Events for other objects are left alone.
  if (watched != viewer_) return false;
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return false;
  auto* mouse = static_cast<QMouseEvent*>(event);
  const QPointF at = frame_point(mouse->position());
  if (type == QEvent::MouseButtonPress) {
    // A press without Shift, or with another button, goes on to the viewer untouched.
    if (!enabled_ || mouse->button() != Qt::LeftButton || !(mouse->modifiers() & Qt::ShiftModifier))
      return false;
    if (sequencer_.Morph_instance->Get_Current_AGIM().elements.empty()) return false;
    // An edge or corner within reach is sized, the inside moved, and outside a new one drawn.
    const QRectF r = focus_rect_;
    // The grip reach is scaled to device pixels, like the frame coordinates.
    const double g = kGripPixels * viewer_->devicePixelRatioF();
    const bool across = at.y() >= r.top() - g && at.y() <= r.bottom() + g;  // within the rows
    const bool along = at.x() >= r.left() - g && at.x() <= r.right() + g;   // within the columns
    grip_ = kNone;
    // grip_ is a bit mask, so a press near a corner sets two bits, for example kLeft and kTop.
    if (across && std::abs(at.x() - r.left()) <= g) grip_ |= kLeft;
    if (across && std::abs(at.x() - r.right()) <= g) grip_ |= kRight;
    // Frame y grows upward, so QRectF's top edge is the bottom on screen, hence kBottom.
    if (along && std::abs(at.y() - r.top()) <= g) grip_ |= kBottom;  // QRectF's top: the least y
    if (along && std::abs(at.y() - r.bottom()) <= g) grip_ |= kTop;
    // With no edge in reach, a press inside moves the rectangle and one outside starts a new one.
    if (grip_ == kNone) grip_ = r.contains(at) ? kMove : kNew;
    grab_at_ = at;
    grab_rect_ = r;
    focus_shown_ = true;
    viewer_->update();
    // The press is consumed so the viewer does not also act on the drag.
    return true;
  }
  // Moves and releases with no drag under way pass to the viewer.
  if (grip_ == kNone) return false;
  drag_to(at);
  if (type == QEvent::MouseButtonRelease) {
    grip_ = kNone;
    // Releasing ends the drag and applies the focus to the final rectangle.
    Focus();
  }
  viewer_->update();
  return true;
}

void DetailControl::drag_to(const QPointF& at) {
  const QRectF frame(0.0, 0.0, viewer_->Frame_Width(), viewer_->Frame_Height());
  const double least = kMinSidePixels;
  const QPointF d = at - grab_at_;
  QRectF r = grab_rect_;
  if (grip_ == kNew) {
    // The new rectangle spans the press point and the pointer, dragged in any direction.
    r = QRectF(grab_at_, at).normalized();
  } else if (grip_ == kMove) {
    // Moved whole, kept inside the view where it fits.
    r.translate(d);
    // The rectangle is held inside the view only on an axis where it fits; a larger one moves
    // freely and is not clipped.
    if (r.width() <= frame.width()) r.moveLeft(std::clamp(r.left(), 0.0, frame.width() - r.width()));
    if (r.height() <= frame.height()) r.moveTop(std::clamp(r.top(), 0.0, frame.height() - r.height()));
    focus_rect_ = r;
    return;
  } else {
    // The grabbed edges follow the pointer, never past the opposite edge.
    if (grip_ & kLeft) r.setLeft(std::min(r.left() + d.x(), r.right() - least));
    if (grip_ & kRight) r.setRight(std::max(r.right() + d.x(), r.left() + least));
    if (grip_ & kBottom) r.setTop(std::min(r.top() + d.y(), r.bottom() - least));
    if (grip_ & kTop) r.setBottom(std::max(r.bottom() + d.y(), r.top() + least));
  }
  // Sized and new rectangles are clipped to the frame. If clipping leaves a side under `least`,
  // the previous rectangle stays.
  r = r.intersected(frame);
  if (r.width() < least || r.height() < least) return;  // keep the last usable one
  focus_rect_ = r;
}

QGroupBox* DetailControl::Build(QWidget* parent) {
  Detail_Group = new QGroupBox("Detail", parent);
  Detail_Group->setObjectName("Detail_Group");
  // Two rows, as a ribbon group stacks small commands.
  auto* layout = new QGridLayout(Detail_Group);
  layout->setVerticalSpacing(0);
  Detail_Coarser = Ribbon_Text_Button("Detail_Coarser", "Coarser", Detail_Group);
  Detail_Coarser->setToolTip("Every patch one level coarser (down to level 2)");
  Detail_Finer = Ribbon_Text_Button("Detail_Finer", "Finer", Detail_Group);
  Detail_Finer->setToolTip("Every patch one level finer (up to the level it was loaded at)");
  Focus_BT = Ribbon_Text_Button("Focus_BT", "Focus", Detail_Group);
  Focus_BT->setToolTip(
      "Full detail for the patches with a corner inside the red focus rectangle, "
      "level 3 for the others. Shift + drag in the view moves the rectangle (inside), "
      "sizes it (by an edge or corner) or draws a new one (outside), then focuses on it");
  Detail_Reset = Ribbon_Text_Button("Detail_Reset", "Reset detail", Detail_Group);
  Detail_Reset->setToolTip("Every patch back at the level its file gave it (D)");
  layout->addWidget(Detail_Coarser, 0, 0);
  layout->addWidget(Detail_Finer, 0, 1);
  layout->addWidget(Focus_BT, 1, 0);
  layout->addWidget(Detail_Reset, 1, 1);
  connect(Detail_Coarser, &QToolButton::clicked, this, [this] { Coarser(); });
  connect(Detail_Finer, &QToolButton::clicked, this, [this] { Finer(); });
  connect(Focus_BT, &QToolButton::clicked, this, [this] { Focus(); });
  connect(Detail_Reset, &QToolButton::clicked, this, [this] { Reset(); });
  return Detail_Group;
}

void DetailControl::Set_Enabled(bool enabled) {
  enabled_ = enabled;
  Detail_Group->setEnabled(enabled);
  Detail_Group->setToolTip(enabled ? QString()
                                   : "Adaptive chooses the levels; turn Adaptive off to change them by hand");
  // Disabling also hides the focus rectangle.
  if (!enabled) focus_shown_ = false;
}

void DetailControl::change(double step) {
  if (!enabled_) return;
  AGIM& m = sequencer_.Morph_instance->Edit_Current_AGIM();
  if (m.elements.empty()) return;
  // A step of ±2.5 is added to the current reference, so repeated clicks keep shifting the levels.
  m.LOD_Change(static_cast<double>(m.lod_reference) + step);
  drop_zipper_data(m);
  focus_shown_ = false;
  viewer_->update();
}

void DetailControl::Coarser() { change(-2.5); }

void DetailControl::Finer() { change(2.5); }

void DetailControl::Focus() {
  if (!enabled_) return;
  AGIM& m = sequencer_.Morph_instance->Edit_Current_AGIM();
  if (m.elements.empty()) return;
  // The view test reads the matrices and viewport the window draws with.
  if (viewer_->context() == nullptr) return;
  // The engine's copy holds the patches only: it gets the window's focus rectangle (at start
  // the one every freshly read model carries).
  m.focus_min_x = static_cast<float>(focus_rect_.left());
  m.focus_max_x = static_cast<float>(focus_rect_.right());
  m.focus_min_y = static_cast<float>(focus_rect_.top());
  m.focus_max_y = static_cast<float>(focus_rect_.bottom());
  // The context is made current around Apply_View and the test, then released again.
  viewer_->makeCurrent();
  agim::Scene::Apply_View(viewer_->Camera(), viewer_->Frame_Width(), viewer_->Frame_Height(), r_time_);
  m.Viewport_Test();
  viewer_->doneCurrent();
  drop_zipper_data(m);
  focus_shown_ = true;
  viewer_->update();
}

void DetailControl::Reset() {
  if (!enabled_) return;
  AGIM& m = sequencer_.Morph_instance->Edit_Current_AGIM();
  if (m.elements.empty()) return;
  for (AGIM_element& e : m.elements) {
    // Elements whose max_level lies outside 1 .. kMaxStorageLevel are left as they are.
    if (e.max_level < 1 || e.max_level > agim::kMaxStorageLevel) continue;
    // A base level above the maximum is capped: base 7 with max 5 gives 5.
    e.level = std::clamp(e.base_level, 1, e.max_level);
    // The grid size is rederived so it matches the new level.
    e.grid_size = agim::grid_size_for_level(e.level);
    // Clearing out_of_view undoes any culling left by an earlier Focus.
    e.out_of_view = false;
  }
  // The reference returns to its load value, so the next Coarser or Finer steps from there.
  m.lod_reference = agim::kLoadLodReference;
  drop_zipper_data(m);
  focus_shown_ = false;
  viewer_->update();
}

}  // namespace Tessavine
