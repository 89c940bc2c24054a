/*
 * Draws a small overlay of the model's x, y and z axes as seen from the viewer's camera. The
 * constructor parents it to the viewer, lets mouse events pass through, fixes its size and places
 * it in the lower left corner. It watches the viewer's resizes to keep that corner and repaints on
 * each viewer Paint signal. Tips builds the camera's right/up/back frame, turns the axes by the
 * turntable angle and projects them. paintEvent draws the axes that point away first.
 */
#include "app/AxisGizmo.h"

#include <QEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/UlBrelixControl.h"

namespace Tessavine {

AxisGizmo::AxisGizmo(Brelix::UlBrelixControl* viewer, std::function<float()> turntable)
    : QWidget(viewer), viewer_(viewer), turntable_(std::move(turntable)) {
  setObjectName("Axis_Gizmo");
  // Clicks and drags over the gizmo reach the viewer beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setAttribute(Qt::WA_TranslucentBackground);
  setFixedSize(kSize, kSize);
  // The filter sees the viewer's resizes, so the gizmo follows the bottom edge.
  viewer->installEventFilter(this);
  // Every frame of the viewer may have turned the camera or the turntable.
  connect(viewer, &Brelix::UlBrelixControl::Paint, this, qOverload<>(&QWidget::update));
  place();
}

bool AxisGizmo::eventFilter(QObject* watched, QEvent* event) {
  // Events are only watched, never consumed.
  if (watched == viewer_ && event->type() == QEvent::Resize) place();
  return QWidget::eventFilter(watched, event);
}

// With a 6 pixel margin and a 300 pixel tall viewer, y = 300 − 72 − 6 = 222. max keeps y at 0 when
// the viewer is shorter than 78.
void AxisGizmo::place() { move(6, std::max(0, viewer_->height() - kSize - 6)); }

void AxisGizmo::Tips(Tip tips[3]) const {
  const agim::ViewerCamera& c = viewer_->Camera();
  // The camera's frame: right, up and toward the viewer.
  agim::Vec3d back = c.position - c.target;
  // A camera sitting on its target gives a zero vector. The −y direction stands in so normalize
  // never divides by zero.
  if (back.norm() <= 0.0) back = agim::Vec3d(0, -1, 0);
  back.normalize();
  agim::Vec3d right = c.up % back;
  // When up is parallel to the view direction, right comes out zero and +x stands in.
  if (right.norm() <= 0.0) right = agim::Vec3d(1, 0, 0);
  right.normalize();
  const agim::Vec3d up = back % right;
  // The model's axes as the turntable turns them (by -angle about z).
  const double turn = -static_cast<double>(turntable_ ? turntable_() : 0.0f) * std::numbers::pi / 180.0;
  const double co = std::cos(turn), si = std::sin(turn);
  const agim::Vec3d axes[3] = {agim::Vec3d(co, si, 0), agim::Vec3d(-si, co, 0), agim::Vec3d(0, 0, 1)};
  // centre 36 and length 19 leave 17 pixels past each tip for the letter, placed 8 pixels out in a
  // 14 pixel box.
  const double centre = kSize / 2.0, length = kSize / 2.0 - 17.0;
  for (int k = 0; k < 3; ++k) {
    tips[k].x = centre + length * (axes[k] | right);
    // Minus because the widget's y grows downward while up grows upward.
    tips[k].y = centre - length * (axes[k] | up);
    // A positive component along back means the axis points out of the screen.
    tips[k].toward_viewer = (axes[k] | back) > 0.0;
  }
}

void AxisGizmo::paintEvent(QPaintEvent*) {
  Tip tips[3];
  Tips(tips);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(255, 255, 255, 170));
  p.setPen(QPen(QColor(0, 0, 0, 60), 1));
  p.drawEllipse(QRectF(1, 1, kSize - 2, kSize - 2));
  const QColor colours[3] = {QColor(210, 40, 40), QColor(40, 160, 40), QColor(40, 80, 220)};
  const char* names[3] = {"X", "Y", "Z"};
  // The axes pointing away first, so those toward the viewer lie on top.
  int order[3] = {0, 1, 2};
  // Away-pointing axes sort before toward-pointing ones; axes that face the same way may come in
  // any order.
  std::sort(order, order + 3, [&](int a, int b) { return !tips[a].toward_viewer && tips[b].toward_viewer; });
  const QPointF centre(kSize / 2.0, kSize / 2.0);
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(11);
  p.setFont(font);
  for (int k : order) {
    const QPointF tip(tips[k].x, tips[k].y);
    QColor colour = colours[k];
    // Axes pointing away are drawn at alpha 140, fainter than those toward the viewer.
    if (!tips[k].toward_viewer) colour.setAlpha(140);
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, tip);
    // The letter just beyond the tip, along the axis.
    QPointF along = tip - centre;
    const double n = std::hypot(along.x(), along.y());
    // An axis seen end-on has no length on screen, so its letter sits on the tip itself.
    along = n > 1e-6 ? along / n : QPointF(0, 0);
    const QPointF at = tip + along * 8.0;
    p.drawText(QRectF(at.x() - 7, at.y() - 7, 14, 14), Qt::AlignCenter, names[k]);
  }
}

}  // namespace Tessavine
