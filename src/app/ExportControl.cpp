/*
 * Draws frames on request and drives morph exports. Render_Image either grabs the view or draws
 * into an offscreen framebuffer, and both Save_Image and the export job's render callback call it.
 * A .glb export is written in one call. Other exports hand a MorphExportJob a render callback and
 * a step callback. They save the play, loop, turntable and position state, pause the timers, and
 * restore that state in the job's Finished handler, which also removes the progress dialog.
 */
#include "app/ExportControl.h"

#include <QMessageBox>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFramebufferObjectFormat>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "app/StatusLine.h"
#include "app/UlBrelixControl.h"
#include "gltf/MorphGltf.h"
#include "model/SystemConstants.h"
#include "render/PngWriter.h"

namespace Tessavine {

ExportControl::ExportControl(MorphSequencer& sequencer, Brelix::UlBrelixControl* viewer, float& r_time,
                             QTimer* rotate_timer, StatusLine& status, QWidget* window)
    : QObject(window),
      sequencer_(sequencer),
      viewer_(viewer),
      r_time_(r_time),
      rotate_timer_(rotate_timer),
      status_(status),
      window_(window) {}

QSize ExportControl::view_frame_size() const {
  return QSize(viewer_->Frame_Width(), viewer_->Frame_Height());
}

bool ExportControl::Running() const { return job_ != nullptr && job_->Running(); }

QImage ExportControl::Render_Image(QSize size, bool offscreen) {
  const QSize view = view_frame_size();
  // An empty size means the view's own frame size.
  if (size.isEmpty()) size = view;
  // A still picture: the anti-aliased frame the view settles to.
  if (size == view && !offscreen) {
    viewer_->Settle_Next();
    return viewer_->grabFramebuffer();
  }
  // A framebuffer of the asked size in the viewer's context: the same paint (camera, lights,
  // turntable, mode) with the projection made for that size.
  if (viewer_->context() == nullptr) return {};
  // The framebuffer needs the viewer's context to be current. The inner block destroys the
  // framebuffer before doneCurrent releases the context.
  viewer_->makeCurrent();
  QOpenGLFramebufferObjectFormat format;
  format.setAttachment(QOpenGLFramebufferObject::Depth);
  // A format with no samples set reports a negative count, so the count is clamped at 0.
  format.setSamples(viewer_->Settles() ? Brelix::UlBrelixControl::kSettleSamples
                                       : std::max(0, viewer_->format().samples()));
  QImage image;
  {
    QOpenGLFramebufferObject target(size, format);
    // If the framebuffer cannot be made or bound, the image stays null, and Save_Image reports
    // that the frame could not be drawn.
    if (target.isValid() && target.bind()) {
      viewer_->Render_Frame(size.width(), size.height());
      image = target.toImage().convertToFormat(QImage::Format_RGB32);
      target.release();
    }
  }
  viewer_->doneCurrent();
  return image;
}

void ExportControl::Save_Image_Clicked() {
  ExportSettingsDialog dialog(ExportSettingsDialog::Kind::Image, view_frame_size(), window_);
  if (dialog.exec() != QDialog::Accepted) return;
  QString error;
  if (!Save_Image(dialog.Settings(), &error)) QMessageBox::warning(window_, "Save image", error);
}

bool ExportControl::Save_Image(const ExportSettings& settings, QString* error) {
  std::string problem;
  std::string name;
  // The file name is passed to the writer in the local 8-bit encoding. The message is decoded back
  // the same way further down.
  MarshalString(settings.target, name);
  QImage image;
  std::vector<std::uint8_t> rgba;
  try {
    image = Render_Image(settings.size);
    Image_To_Rgba(image, rgba);
  } catch (const std::bad_alloc&) {
    image = QImage();
    problem = name + ": not enough memory for a " + std::to_string(settings.size.width()) + " x " +
              std::to_string(settings.size.height()) + " picture";
  }
  if (problem.empty() && image.isNull()) problem = name + ": the frame could not be drawn";
  // write_png_rgb runs only when there is no problem so far. On failure it fills problem, which is
  // then shown and returned.
  if (problem.empty() && agim::write_png_rgb(name, image.width(), image.height(), rgba, &problem)) {
    status_.Show_Message(
        QString("Saved %1 (%2 x %3)").arg(settings.target).arg(image.width()).arg(image.height()));
    return true;
  }
  const QString message = QString::fromLocal8Bit(problem.c_str());
  status_.Show_Message(message);
  if (error) *error = message;
  return false;
}

void ExportControl::Export_Morph_Clicked() {
  ExportSettingsDialog dialog(ExportSettingsDialog::Kind::Morph, view_frame_size(), window_);
  if (dialog.exec() != QDialog::Accepted) return;
  QString error;
  if (!Export_Morph(dialog.Settings(), &error)) QMessageBox::warning(window_, "Export morph", error);
}

bool ExportControl::Export_Morph(const ExportSettings& settings, QString* error) {
  auto fail = [&](const QString& message) {
    status_.Show_Message(message);
    if (error) *error = message;
    return false;
  };
  // A second export is refused while one is still running, because the job and the saved resume
  // state are shared.
  if (job_ && job_->Running()) return fail("An export is already running");
  if (Is_Loading && Is_Loading()) return fail("Files are still loading; export the morph when they are in");
  // One cycle: a stage for every model the engine shows (a rejected file has no stage), back to
  // the state it started from.
  int stages = 0;
  for (std::size_t k = 0; k < sequencer_.AGIM_Model_Set.size(); ++k)
    stages += sequencer_.Has_Patches(static_cast<int>(k));
  if (stages == 0) return fail("Open a model sequence before exporting the morph");
  ExportSettings resolved = settings;
  if (resolved.size.isEmpty()) resolved.size = view_frame_size();
  // A .glb target is written at once. It does not pause the timers and does not use the job.
  if (resolved.target.endsWith(".glb", Qt::CaseInsensitive)) {
    // The morph as glTF: one cycle at the levels shown, in the colours, view and turntable shown.
    agim::MorphGltfSettings glb;
    glb.levels_from = sequencer_.Shown_Model();
    if (Colour) glb.colour = Colour();
    glb.turntable = rotate_timer_->isActive();
    glb.angle = r_time_;
    glb.camera = viewer_->Camera();
    // The height is clamped at 1, so a zero-height size cannot divide by zero.
    glb.aspect = static_cast<double>(resolved.size.width()) / std::max(1, resolved.size.height());
    QString message;
    const bool written = Write_Morph_Glb(sequencer_, glb, resolved.target, &message);
    status_.Show_Message(message);
    if (!written && error) *error = message;
    return written;
  }
  // For example, 2 cycles over 3 stages give 6 × kStageSteps frames.
  const int frames = resolved.cycles * agim::kStageSteps * stages;

  const bool turning = rotate_timer_->isActive();
  if (!job_) {
    // The job is created once, parented to this object, and reused by later exports. Its render
    // callback always draws offscreen at the export size.
    job_ = new MorphExportJob([this](QSize size) { return Render_Image(size, true); },
                              [this] {
                                // The morph advances only when there are at least two models.
                                // Changed is called only when Tick reports a change. The turntable
                                // advances only if it was turning when this export began.
                                if (sequencer_.AGIM_Model_Set.size() >= 2 && sequencer_.Tick() && Changed)
                                  Changed();
                                if (resume_rotate_) r_time_ = agim::Next_Turntable_Angle(r_time_);
                              },
                              this);
    job_->setObjectName("Export_Job");
  }
  // The timers pause so that only the export moves the morph and the turntable.
  // Whole cycles wrap from the last model to the first, whatever the loop box says.
  resume_play_ = sequencer_.Is_Playing();
  resume_rotate_ = turning;
  resume_loop_ = sequencer_.Loop();
  start_from_ = sequencer_.Stage_From();
  start_step_ = sequencer_.Stage_Step();
  start_angle_ = r_time_;
  sequencer_.Stop();
  rotate_timer_->stop();
  sequencer_.Set_Loop(true);
  QString problem;
  // If the job fails to start, nothing has been ticked yet, so only the loop, play and turntable
  // state need restoring.
  if (!job_->Start(resolved, frames, &problem)) {
    sequencer_.Set_Loop(resume_loop_);
    if (resume_play_) sequencer_.Play();
    if (resume_rotate_) rotate_timer_->start();
    return fail(problem);
  }

  progress_ = new QProgressDialog(QString("Exporting %1 frames to %2").arg(frames).arg(resolved.target),
                                  "Cancel", 0, frames, window_);
  progress_->setObjectName("Export_Progress");
  progress_->setWindowTitle("Export morph");
  progress_->setWindowModality(Qt::WindowModal);
  // A minimum duration of 0 shows the dialog at once. Without auto-close and auto-reset, reaching
  // the maximum does not close the dialog before Finished arrives.
  progress_->setMinimumDuration(0);
  progress_->setAutoClose(false);
  progress_->setAutoReset(false);
  progress_->setValue(0);
  // The lambdas capture this dialog, so they act on it even if a later export replaces progress_.
  QProgressDialog* progress = progress_;
  connect(progress, &QProgressDialog::canceled, job_, &MorphExportJob::Cancel);
  status_.Show_Progress("Exporting", 0, frames, false);
  connect(job_, &MorphExportJob::Progress, progress, [this, progress](int done, int total) {
    progress->setValue(done);
    status_.Show_Progress("Exporting", done, total, false);
  });
  connect(job_, &MorphExportJob::Finished, progress, [this, progress](bool ok, const QString& message) {
    // All of the job's connections to this dialog are cut, so later progress from the reused job
    // cannot reach a deleted dialog. deleteLater is used because the handler runs inside a signal.
    disconnect(job_, nullptr, progress, nullptr);
    progress->hide();
    progress->deleteLater();
    if (progress_ == progress) progress_ = nullptr;
    // Whole cycles come back to where they began; an export that stopped early is put back.
    if (!ok) {
      // A start_from_ of -1 means no stage position was recorded, so there is nothing to seek back
      // to.
      if (start_from_ >= 0) sequencer_.Seek(start_from_, start_step_);
      r_time_ = start_angle_;
    }
    sequencer_.Set_Loop(resume_loop_);
    if (resume_play_) sequencer_.Play();
    if (resume_rotate_) rotate_timer_->start();
    status_.Hide_Progress();
    status_.Show_Message(message);
    if (Changed) Changed();
    viewer_->update();
  });
  progress->show();
  return true;
}

}  // namespace Tessavine
