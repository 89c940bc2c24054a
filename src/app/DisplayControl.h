// DisplayControl: how the model is drawn, beside the render commands: the "Crack_Free" box
// (strips plus zipper triangles), "Adaptive" with its pixel error (levels chosen for the view
// every frame; crack-free only), and the colouring (by patch, by level with a legend of the
// levels shown, or plain).
#pragma once

#include <QObject>
#include <functional>
#include <vector>

#include "render/LiveSurface.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLayout;
class QWidget;

namespace Tessavine {

class DisplayControl : public QObject {
  Q_OBJECT

 public:
  explicit DisplayControl(QObject* parent = nullptr);

  // Builds the boxes (crack-free; adaptive and its pixel error; the colouring and the legend)
  // as children of `parent`, laid out in the returned layout.
  QLayout* Build(QWidget* parent);

  void Set_Crack_Free(bool on);
  bool Crack_Free() const;
  // Adaptive drawing applies with crack-free drawing only.
  void Set_Adaptive(bool on);
  bool Adaptive() const;  // the box is checked and the drawing is crack-free
  bool Adaptive_Checked() const;
  void Set_Pixel_Error(double pixels);
  double Pixel_Error() const;
  void Set_Colour_Mode(agim::ColourMode mode);
  agim::ColourMode Colour_Mode() const;
  // Sets the adaptive box, the pixel error, crack-free and the colouring ("patch", "level",
  // "plain") together, as the command line asks.
  void Apply(bool crack_free, bool adaptive, double pixel_error, const QString& colour);

  // The legend lists the levels shown (bit k for level k), rebuilt when they change.
  void Show_Levels(unsigned levels);

  void Toggle_Crack_Free();  // key C: clicks the box
  // The adaptive box applies with crack-free drawing only, the pixel error with adaptive.
  void Sync_Boxes();

  // Crack-free or adaptive drawing changed (the window syncs the sequencer's blend).
  std::function<void()> Mode_Changed;
  // Anything that changes the picture: the window repaints.
  std::function<void()> Repaint;

 private:
  void mode_changed();
  void colour_changed();

  QCheckBox* Crack_Free_CheckBT = nullptr;
  QCheckBox* Adaptive_CheckBT = nullptr;
  QDoubleSpinBox* Pixel_Error_Box = nullptr;
  QComboBox* Colour_Choice = nullptr;
  QLabel* Level_Legend = nullptr;
  unsigned legend_levels_ = 0;  // the levels the legend shows now, bit k for level k
};

}  // namespace Tessavine
