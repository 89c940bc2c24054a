// ViewControl: the views a user of 3D tools expects, in a "Views" menu beside "Reset view" with
// the keys those tools use: front, back, right, left, top and bottom along the model's axes
// (1, 3, 7, and with Ctrl the opposite view), orthographic or perspective (5), the axis gizmo in
// the view's corner, full screen (F11), and the window's panels shown or hidden.
#pragma once

#include <QObject>
#include <functional>

#include "render/BoundingSphere.h"
#include "render/ViewerCamera.h"

class QAction;
class QMainWindow;
class QMenu;
class QToolButton;
class QWidget;

namespace Brelix {
class UlBrelixControl;
}

namespace Tessavine {

class AxisGizmo;

class ViewControl : public QObject {
  Q_OBJECT

 public:
  // `r_time` is the window's turntable angle; `framed` gives the sphere of the model shown.
  ViewControl(QMainWindow* window, Brelix::UlBrelixControl* viewer, const float& r_time,
              std::function<agim::BoundingSphere()> framed);

  // Builds the "Views" button with its menu as a child of `parent`; the menu's keys work in the
  // whole window.
  QToolButton* Build(QWidget* parent);

  void Show_Named_View(agim::ViewerCamera::NamedView view);
  void Set_Orthographic(bool on);
  bool Orthographic() const;
  void Toggle_Full_Screen();
  AxisGizmo* Gizmo() const { return gizmo_; }
  // Adds `panel`'s show-or-hide action to the menu's panel section.
  void Add_Panel(QAction* panel);

 private:
  QMainWindow* window_;
  Brelix::UlBrelixControl* viewer_;
  const float& r_time_;
  std::function<agim::BoundingSphere()> framed_;
  QToolButton* Views_BT = nullptr;
  QMenu* Views_Menu = nullptr;
  QAction* Orthographic_Action = nullptr;
  QAction* Axes_Action = nullptr;
  QAction* Full_Screen_Action = nullptr;
  AxisGizmo* gizmo_ = nullptr;
  bool panels_started_ = false;
};

}  // namespace Tessavine
