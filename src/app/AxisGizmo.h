// AxisGizmo: a small picture of the model's axes in the lower left corner of the view (x red,
// y green, z blue, as 3D tools draw them), turned as the camera and the turntable turn the
// model, so a user always knows where they look from. It lies over the viewer as a child
// widget: it is part of what the window shows, never of the pictures and clips it writes.
#pragma once

#include <QWidget>
#include <functional>

namespace Brelix {
class UlBrelixControl;
}

namespace Tessavine {

class AxisGizmo : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSize = 72;  // pixels a side

  // Lies in `viewer`'s lower left corner; `turntable` gives the turntable angle in degrees.
  AxisGizmo(Brelix::UlBrelixControl* viewer, std::function<float()> turntable);

  // Where each axis tip lands in the gizmo (x right, y down), and whether it points toward the
  // viewer; index 0 x, 1 y, 2 z.
  struct Tip {
    double x = 0, y = 0;
    bool toward_viewer = false;
  };
  void Tips(Tip tips[3]) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();

  Brelix::UlBrelixControl* viewer_;
  std::function<float()> turntable_;
};

}  // namespace Tessavine
