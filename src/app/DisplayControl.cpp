/*
 * Builds the display-mode widgets and keeps them as the only record of the mode: the getters read
 * the widgets, and no copy of the state is kept. User clicks on the two boxes go through
 * mode_changed, which enables or greys the dependent boxes and then calls the Mode_Changed and
 * Repaint callbacks when they are set. Pixel-error and colour changes only repaint, and the colour
 * change also shows or hides the legend. Build must run before any other member, because each of
 * them dereferences the widget pointers it creates.
 */
#include "app/DisplayControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "model/SystemConstants.h"

namespace Tessavine {

DisplayControl::DisplayControl(QObject* parent) : QObject(parent) {}

QLayout* DisplayControl::Build(QWidget* parent) {
  auto* mode_layout = new QVBoxLayout;
  Crack_Free_CheckBT = new QCheckBox("Crack_Free", parent);
  Crack_Free_CheckBT->setObjectName("Crack_Free_CheckBT");
  Crack_Free_CheckBT->setToolTip(
      "Draw the surface without cracks: strips plus zipper triangles along "
      "the borders between patches at different levels");
  mode_layout->addWidget(Crack_Free_CheckBT);
  auto* adaptive_layout = new QHBoxLayout;
  Adaptive_CheckBT = new QCheckBox("Adaptive", parent);
  Adaptive_CheckBT->setObjectName("Adaptive_CheckBT");
  Adaptive_CheckBT->setChecked(true);
  Adaptive_CheckBT->setToolTip(
      "With Crack_Free: every frame, each patch as coarse as its error allows on screen (finer "
      "near the camera, coarsest outside the view or facing away), and the morph blended where "
      "it is drawn. Off: the models' own levels, which Detail changes");
  adaptive_layout->addWidget(Adaptive_CheckBT);
  Pixel_Error_Box = new QDoubleSpinBox(parent);
  Pixel_Error_Box->setObjectName("Pixel_Error_Box");
  Pixel_Error_Box->setRange(0.25, 16.0);
  Pixel_Error_Box->setSingleStep(0.25);
  Pixel_Error_Box->setDecimals(2);
  Pixel_Error_Box->setValue(1.0);
  Pixel_Error_Box->setSuffix(" px");
  Pixel_Error_Box->setToolTip(
      "Adaptive: the largest error on screen, in pixels (smaller is finer and slower)");
  adaptive_layout->addWidget(Pixel_Error_Box);
  mode_layout->addLayout(adaptive_layout);
  Colour_Choice = new QComboBox(parent);
  Colour_Choice->setObjectName("Colour_Choice");
  Colour_Choice->addItem("By patch", static_cast<int>(agim::ColourMode::Patch));
  Colour_Choice->addItem("By level", static_cast<int>(agim::ColourMode::Level));
  Colour_Choice->addItem("Plain", static_cast<int>(agim::ColourMode::Plain));
  Colour_Choice->setToolTip(
      "Colour each patch from the palette, by its current level of detail, or all alike");
  mode_layout->addWidget(Colour_Choice);
  Level_Legend = new QLabel(parent);
  Level_Legend->setObjectName("Level_Legend");
  Level_Legend->setTextFormat(Qt::RichText);
  Level_Legend->setVisible(false);
  mode_layout->addWidget(Level_Legend);

  // The boxes are connected to clicked, which setChecked does not emit, so Set_Crack_Free and
  // Set_Adaptive call mode_changed themselves.
  connect(Crack_Free_CheckBT, &QCheckBox::clicked, this, [this] { mode_changed(); });
  connect(Adaptive_CheckBT, &QCheckBox::clicked, this, [this] { mode_changed(); });
  // valueChanged also fires on setValue, so Set_Pixel_Error and Apply repaint through this
  // connection as well.
  connect(Pixel_Error_Box, &QDoubleSpinBox::valueChanged, this, [this] {
    if (Repaint) Repaint();
  });
  // currentIndexChanged also fires on setCurrentIndex, so Set_Colour_Mode updates the legend
  // through colour_changed.
  connect(Colour_Choice, &QComboBox::currentIndexChanged, this, [this] { colour_changed(); });
  return mode_layout;
}

void DisplayControl::Sync_Boxes() {
  // The pixel-error box is enabled only when both boxes are checked, because Adaptive() also
  // requires crack-free.
  Adaptive_CheckBT->setEnabled(Crack_Free());
  Pixel_Error_Box->setEnabled(Adaptive());
}

void DisplayControl::mode_changed() {
  Sync_Boxes();
  if (Mode_Changed) Mode_Changed();
  if (Repaint) Repaint();
}

void DisplayControl::colour_changed() {
  const bool levels = Colour_Mode() == agim::ColourMode::Level;
  Level_Legend->setVisible(levels);
  if (Repaint) Repaint();
}

void DisplayControl::Set_Crack_Free(bool on) {
  Crack_Free_CheckBT->setChecked(on);
  mode_changed();
}

bool DisplayControl::Crack_Free() const { return Crack_Free_CheckBT->isChecked(); }

void DisplayControl::Set_Adaptive(bool on) {
  Adaptive_CheckBT->setChecked(on);
  mode_changed();
}

// With Adaptive checked and Crack_Free off, this returns false, while Adaptive_Checked returns
// true.
bool DisplayControl::Adaptive() const { return Crack_Free() && Adaptive_CheckBT->isChecked(); }

bool DisplayControl::Adaptive_Checked() const { return Adaptive_CheckBT->isChecked(); }

void DisplayControl::Set_Pixel_Error(double pixels) { Pixel_Error_Box->setValue(pixels); }

double DisplayControl::Pixel_Error() const { return Pixel_Error_Box->value(); }

void DisplayControl::Set_Colour_Mode(agim::ColourMode mode) {
  // findData returns -1 for a mode that Build did not add, and the current selection then stays as
  // it is.
  const int index = Colour_Choice->findData(static_cast<int>(mode));
  if (index >= 0) Colour_Choice->setCurrentIndex(index);
}

agim::ColourMode DisplayControl::Colour_Mode() const {
  // Each item's data is the enum stored as an int in Build.
  return static_cast<agim::ColourMode>(Colour_Choice->currentData().toInt());
}

void DisplayControl::Apply(bool crack_free, bool adaptive, double pixel_error, const QString& colour) {
  // The adaptive box and the pixel error are set before Set_Crack_Free, so its single mode_changed
  // call sees the final state. setChecked here emits no clicked signal.
  Adaptive_CheckBT->setChecked(adaptive);
  Pixel_Error_Box->setValue(pixel_error);
  Set_Crack_Free(crack_free);
  // Any other string, including an empty one, falls back to colouring by patch.
  if (colour == "level")
    Set_Colour_Mode(agim::ColourMode::Level);
  else if (colour == "plain")
    Set_Colour_Mode(agim::ColourMode::Plain);
  else
    Set_Colour_Mode(agim::ColourMode::Patch);
}

// click() toggles the box and emits clicked, so the same path as a user click runs.
void DisplayControl::Toggle_Crack_Free() { Crack_Free_CheckBT->click(); }

void DisplayControl::Show_Levels(unsigned present) {
  // A swatch and the number of every level shown; rebuilt only when that set changes.
  if (present == legend_levels_ && !Level_Legend->text().isEmpty()) return;
  // A first call with no levels still builds the text, because the legend's text starts out empty.
  legend_levels_ = present;
  QString html = "Levels: ";
  for (int level = 1; level <= agim::kMaxStorageLevel; ++level) {
    // Bit 0 is never read, so level 0 never gets a swatch.
    if (!(present & (1u << level))) continue;
    unsigned char rgba[4];
    agim::Level_Colour(level, rgba);
    // Each channel becomes two zero-padded hex digits. For example, rgba {255, 8, 0} gives
    // #ff0800. The alpha byte is not used.
    html += QString("<span style=\"background-color:#%1%2%3\">&nbsp;&nbsp;&nbsp;</span>&nbsp;%4&nbsp; ")
                .arg(rgba[0], 2, 16, QChar('0'))
                .arg(rgba[1], 2, 16, QChar('0'))
                .arg(rgba[2], 2, 16, QChar('0'))
                .arg(level);
  }
  Level_Legend->setText(html);
}

}  // namespace Tessavine
