/*
 * Builds the "Views" tool button and its menu: six named views, an orthographic toggle, an axes
 * toggle, full screen, and a section of panel actions. Each view action asks `framed_` for the
 * model's sphere and reads the turntable angle through the `r_time_` reference, so both are
 * current at each call rather than at construction. Build must run before Add_Panel,
 * Set_Orthographic or Toggle_Full_Screen, because those use the menu and actions it creates.
 */
#include "app/ViewControl.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QToolButton>
#include <algorithm>

#include "app/AxisGizmo.h"
#include "app/RibbonParts.h"
#include "app/UlBrelixControl.h"

namespace Tessavine {

ViewControl::ViewControl(QMainWindow* window, Brelix::UlBrelixControl* viewer, const float& r_time,
                         std::function<agim::BoundingSphere()> framed)
    : QObject(window), window_(window), viewer_(viewer), r_time_(r_time), framed_(std::move(framed)) {
  // The lambda reads `r_time_` on each call, so the gizmo follows the window's current turntable
  // angle.
  gizmo_ = new AxisGizmo(viewer, [this] { return r_time_; });
}

void ViewControl::Add_Panel(QAction* panel) {
  // Only the first panel adds a separator, so all panels share one section below the view entries.
  if (!panels_started_) {
    Views_Menu->addSeparator();
    panels_started_ = true;
  }
  Views_Menu->addAction(panel);
}

QToolButton* ViewControl::Build(QWidget* parent) {
  Views_BT = Ribbon_Text_Button("Views_BT", "Views", parent);
  Views_BT->setPopupMode(QToolButton::InstantPopup);
  Views_Menu = new QMenu(Views_BT);
  Views_Menu->setObjectName("Views_Menu");
  Views_Menu->setToolTipsVisible(true);
  using NamedView = agim::ViewerCamera::NamedView;
  // Each Ctrl entry gives the view opposite its plain key, as in Back against Front.
  const struct {
    const char* name;
    const char* text;
    NamedView view;
    QKeyCombination key;
  } views[] = {
      {"View_Front", "Front", NamedView::Front, Qt::Key_1},
      {"View_Back", "Back", NamedView::Back, Qt::CTRL | Qt::Key_1},
      {"View_Right", "Right", NamedView::Right, Qt::Key_3},
      {"View_Left", "Left", NamedView::Left, Qt::CTRL | Qt::Key_3},
      {"View_Top", "Top", NamedView::Top, Qt::Key_7},
      {"View_Bottom", "Bottom", NamedView::Bottom, Qt::CTRL | Qt::Key_7},
  };
  for (const auto& v : views) {
    QAction* a = Views_Menu->addAction(v.text);
    a->setObjectName(v.name);
    // The keys of the number row and of the keypad alike.
    a->setShortcuts({QKeySequence(v.key), QKeySequence(QKeyCombination(
                                              v.key.keyboardModifiers() | Qt::KeypadModifier, v.key.key()))});
    a->setToolTip(QString("Look at the model from the %1, along its axes").arg(QString(v.text).toLower()));
    // The view is copied into the capture because `v` lives only for this loop pass.
    const NamedView view = v.view;
    connect(a, &QAction::triggered, this, [this, view] { Show_Named_View(view); });
    // Adding the action to the window lets its shortcut work while the menu is closed.
    window_->addAction(a);
  }
  Views_Menu->addSeparator();
  Orthographic_Action = Views_Menu->addAction("Orthographic");
  Orthographic_Action->setObjectName("Orthographic_Action");
  Orthographic_Action->setCheckable(true);
  Orthographic_Action->setShortcuts({QKeySequence(Qt::Key_5), QKeySequence(Qt::KeypadModifier | Qt::Key_5)});
  Orthographic_Action->setToolTip("Parallel projection (checked) or perspective");
  // When this toggled signal arrives, the check already equals `on`, so Set_Orthographic does not
  // set it again.
  connect(Orthographic_Action, &QAction::toggled, this, [this](bool on) { Set_Orthographic(on); });
  Axes_Action = Views_Menu->addAction("Axes");
  Axes_Action->setObjectName("Axes_Action");
  Axes_Action->setCheckable(true);
  Axes_Action->setChecked(true);
  Axes_Action->setToolTip("The model's axes in the view's lower left corner (x red, y green, z blue)");
  connect(Axes_Action, &QAction::toggled, gizmo_, &QWidget::setVisible);
  Full_Screen_Action = Views_Menu->addAction("Full screen");
  Full_Screen_Action->setObjectName("Full_Screen_Action");
  Full_Screen_Action->setCheckable(true);
  Full_Screen_Action->setShortcut(QKeySequence(Qt::Key_F11));
  Full_Screen_Action->setToolTip("The window over the whole screen, or back (F11)");
  // Uses triggered, not toggled: the handler decides from the window's state, not the flipped
  // check.
  connect(Full_Screen_Action, &QAction::triggered, this, [this] { Toggle_Full_Screen(); });
  window_->addActions({Orthographic_Action, Full_Screen_Action});
  Views_BT->setMenu(Views_Menu);
  Views_BT->setFocusPolicy(Qt::NoFocus);
  Views_BT->setToolTip(
      "Front (1), back (Ctrl+1), right (3), left (Ctrl+3), top (7), bottom (Ctrl+7); "
      "orthographic or perspective (5); axes; full screen (F11)");
  return Views_BT;
}

void ViewControl::Show_Named_View(agim::ViewerCamera::NamedView view) {
  // The height is floored at 1, so a collapsed viewer still gives a finite aspect ratio.
  const int h = std::max(1, viewer_->height());
  viewer_->Camera().Named_View(view, framed_(), static_cast<double>(viewer_->width()) / h, r_time_);
  viewer_->update();
}

void ViewControl::Set_Orthographic(bool on) {
  viewer_->Camera().orthographic = on;
  // The guard keeps a menu toggle from re-setting the check. A call from elsewhere updates the
  // check, which emits toggled once more, and that call finds the state already equal.
  if (Orthographic_Action->isChecked() != on) Orthographic_Action->setChecked(on);
  viewer_->update();
}

bool ViewControl::Orthographic() const { return viewer_->Camera().orthographic; }

void ViewControl::Toggle_Full_Screen() {
  if (window_->isFullScreen())
    window_->showNormal();
  else
    window_->showFullScreen();
  // The check follows the window's actual state rather than the action's own flip.
  Full_Screen_Action->setChecked(window_->isFullScreen());
}

}  // namespace Tessavine
