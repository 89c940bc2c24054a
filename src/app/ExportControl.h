// ExportControl: pictures and clips from the window. "Save image..." writes the frame shown (at
// the view's size or a chosen one) as a PNG; "Export morph..." writes whole cycles of the morph
// with the current mode, camera and turntable, one frame per event-loop turn behind a progress
// dialog that can cancel, while the morph and the turntable pause.
#pragma once

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>

#include "app/MorphExport.h"
#include "morph/MorphSequencer.h"
#include "render/LiveSurface.h"

class QProgressDialog;
class QTimer;
class QWidget;

namespace Brelix {
class UlBrelixControl;
}

namespace Tessavine {

class StatusLine;

class ExportControl : public QObject {
  Q_OBJECT

 public:
  // `r_time` is the window's turntable angle, `rotate_timer` its turntable timer; `window` is
  // the parent of the dialogs.
  ExportControl(MorphSequencer& sequencer, Brelix::UlBrelixControl* viewer, float& r_time,
                QTimer* rotate_timer, StatusLine& status, QWidget* window);

  // The current frame drawn at `size` (empty: the view's size): the view's own picture, or with
  // `offscreen` (and at any other size) a frame drawn into a framebuffer of that size.
  QImage Render_Image(QSize size, bool offscreen = false);

  void Save_Image_Clicked();  // asks for a PNG file and a size, saves the current frame
  // Saves the frame shown (at the view's size, or at `settings.size` drawn offscreen with the
  // same camera and mode) as a PNG; false with a message naming the file in `error`.
  bool Save_Image(const ExportSettings& settings, QString* error);
  void Export_Morph_Clicked();  // asks for the export settings and runs the export
  // Starts writing `settings.cycles` whole cycles of the morph from the current state; false
  // with a message naming the target in `error` when it cannot start.
  bool Export_Morph(const ExportSettings& settings, QString* error);
  MorphExportJob* Job() const { return job_; }  // the running or last export
  bool Running() const;                         // an export is under way

  // Whether files are still loading (an export waits for them).
  std::function<bool()> Is_Loading;
  std::function<agim::ColourMode()> Colour;  // the colouring shown (a .glb export keeps it)
  // The export moved the morph (the timeline and status follow).
  std::function<void()> Changed;

 private:
  QSize view_frame_size() const;

  MorphSequencer& sequencer_;
  Brelix::UlBrelixControl* viewer_;
  float& r_time_;
  QTimer* rotate_timer_;
  StatusLine& status_;
  QWidget* window_;

  MorphExportJob* job_ = nullptr;
  QProgressDialog* progress_ = nullptr;
  bool resume_play_ = false;    // the morph played when the export began
  bool resume_rotate_ = false;  // the turntable turned when the export began
  bool resume_loop_ = true;     // the sequence looped when the export began
  // Where the morph and the turntable stood when the export began: an export that ends early
  // (cancelled or failed) puts the view back there.
  int start_from_ = -1, start_step_ = 0;
  float start_angle_ = 0.0f;
};

}  // namespace Tessavine
