#include "app/DetailControl.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QToolButton>
#include <algorithm>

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
  for (AGIM_element& e : model.elements) {
    e.zipper_blocks.reset();
    e.has_zipper = false;
    for (bool& z : e.side_zipper) z = false;
  }
}

}  // namespace

DetailControl::DetailControl(MorphSequencer& sequencer, Brelix::UlBrelixControl* viewer, const float& r_time,
                             QObject* parent)
    : QObject(parent), sequencer_(sequencer), viewer_(viewer), r_time_(r_time) {}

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
      "level 3 for the others");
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
  if (!enabled) focus_shown_ = false;
}

void DetailControl::change(double step) {
  if (!enabled_) return;
  AGIM& m = sequencer_.Morph_instance->Edit_Current_AGIM();
  if (m.elements.empty()) return;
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
  // The engine's copy holds the patches only: it gets the focus rectangle every freshly read
  // model carries.
  m.focus_min_x = agim::kFocusMinX;
  m.focus_max_x = agim::kFocusMaxX;
  m.focus_min_y = agim::kFocusMinY;
  m.focus_max_y = agim::kFocusMaxY;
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
    if (e.max_level < 1 || e.max_level > agim::kMaxStorageLevel) continue;
    e.level = std::clamp(e.base_level, 1, e.max_level);
    e.grid_size = agim::grid_size_for_level(e.level);
    e.out_of_view = false;
  }
  m.lod_reference = agim::kLoadLodReference;
  drop_zipper_data(m);
  focus_shown_ = false;
  viewer_->update();
}

}  // namespace Tessavine
