/*
 * Turns the sequencer's morph into files. Write_Morph_Glb builds a glTF binary in one call and
 * commits it through a temporary output file, while MorphExportJob writes rendered frames, one per
 * single-shot timer turn. ExportSettingsDialog gathers the target, size, cycles and frame rate,
 * which the caller reads back with Settings once the dialog is accepted. A started job renders the
 * current state through the render callback each turn, converts it with Image_To_Rgba, hands it to
 * the frame exporter and calls the advance callback before re-arming the timer. Every ending
 * (written, failed, out of memory or cancelled) goes through End, which clears running_ and emits
 * Finished.
 */
#include "app/MorphExport.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "gltf/MorphGltf.h"
#include "model/OutputFile.h"
#include "morph/MorphSequencer.h"

namespace Tessavine {

// Each step runs only if the ones before it succeeded, so problem holds the first failure's text.
// A failed build gets the path prefixed here; problems from Open and Commit are used as those
// calls give them.
bool Write_Morph_Glb(const MorphSequencer& sequencer, const agim::MorphGltfSettings& settings,
                     const QString& target, QString* message) {
  agim::MorphGltf gltf;
  std::string problem;
  const std::string path = target.toLocal8Bit().toStdString();
  bool ok = agim::Make_Morph_Gltf(sequencer, settings, &gltf, &problem);
  if (!ok) problem = path + ": cannot export the morph: " + problem;
  // Under a temporary name until whole (removed if the viewer is interrupted meanwhile); short
  // writes show as the stream's error, which the commit reports.
  agim::OutputFile file;
  ok = ok && file.Open(path, &problem);
  if (ok) std::fwrite(gltf.glb.data(), 1, gltf.glb.size(), file.Stream());
  ok = ok && file.Commit(&problem);
  // Triangles are the index count over three and steps are the weight count less one, e.g. 5
  // weights report 4 steps.
  if (message) {
    *message = ok ? QString("Exported the morph to %1 (%2 models as morph targets, %3 triangles, %4 steps)")
                        .arg(target)
                        .arg(gltf.targets.size())
                        .arg(gltf.indices.size() / 3)
                        .arg(gltf.weights.size() - 1)
                  : QString::fromLocal8Bit(problem.c_str());
  }
  return ok;
}

// Rows are copied one at a time because a QImage's scanlines may be longer than width * 4 bytes;
// e.g. a 3-pixel-wide image always gives 12-byte rows in rgba, whatever the image's own row
// stride.
void Image_To_Rgba(const QImage& image, std::vector<std::uint8_t>& rgba) {
  const QImage converted = image.convertToFormat(QImage::Format_RGBA8888);
  const int w = converted.width(), h = converted.height();
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  rgba.resize(row * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y)
    std::memcpy(rgba.data() + row * static_cast<std::size_t>(y), converted.constScanLine(y), row);
}

// One form serves both kinds. cycles_ and fps_ are created only for Kind::Morph and stay null for
// an image, and Settings relies on that to keep the ExportSettings defaults.
ExportSettingsDialog::ExportSettingsDialog(Kind kind, QSize view_size, QWidget* parent)
    : QDialog(parent), kind_(kind) {
  setObjectName(kind == Kind::Image ? "SaveImage_Dialog" : "ExportMorph_Dialog");
  setWindowTitle(kind == Kind::Image ? "Save image" : "Export morph");
  auto* form = new QFormLayout(this);

  auto* target_row = new QHBoxLayout;
  target_ = new QLineEdit(this);
  target_->setObjectName("target");
  target_->setMinimumWidth(320);
  auto* browse = new QPushButton("Browse...", this);
  target_row->addWidget(target_, 1);
  target_row->addWidget(browse);
  form->addRow(kind == Kind::Image ? "PNG file:" : "Video file or folder:", target_row);
  if (kind == Kind::Morph)
    form->addRow(
        new QLabel("A .mp4 or .gif name writes a video; a .glb name the morph as glTF (one cycle, the "
                   "current colours, view and turntable, for browsers and 3D tools); any other name "
                   "is a folder for PNG frames.",
                   this));

  // Checked by default, so the width and height boxes start disabled and Settings returns an empty
  // size, which stands for the view's size.
  view_size_ =
      new QCheckBox(QString("View size (%1 x %2)").arg(view_size.width()).arg(view_size.height()), this);
  view_size_->setObjectName("view_size");
  view_size_->setChecked(true);
  form->addRow("Size:", view_size_);
  auto* size_row = new QHBoxLayout;
  width_ = new QSpinBox(this);
  height_ = new QSpinBox(this);
  width_->setObjectName("width");
  height_->setObjectName("height");
  for (QSpinBox* box : {width_, height_}) {
    box->setRange(2, 8192);
    box->setEnabled(false);
  }
  // Seeded from the view but kept at 2 or more, the boxes' lower bound; e.g. a 0 x 0 view shows 2
  // x 2.
  width_->setValue(std::max(2, view_size.width()));
  height_->setValue(std::max(2, view_size.height()));
  size_row->addWidget(width_);
  size_row->addWidget(new QLabel("x", this));
  size_row->addWidget(height_);
  size_row->addStretch(1);
  form->addRow("", size_row);
  connect(view_size_, &QCheckBox::toggled, this, [this](bool view) {
    width_->setEnabled(!view);
    height_->setEnabled(!view);
  });

  if (kind == Kind::Morph) {
    cycles_ = new QSpinBox(this);
    cycles_->setObjectName("cycles");
    cycles_->setRange(1, 100);
    cycles_->setValue(1);
    form->addRow("Cycles through the sequence:", cycles_);
    fps_ = new QSpinBox(this);
    fps_->setObjectName("fps");
    fps_->setRange(1, 50);
    fps_->setValue(agim::kVideoFramesPerSecond);
    form->addRow("Frames a second:", fps_);
  }

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  form->addRow(buttons);
  problem_ = new QLabel(this);
  problem_->setObjectName("problem");
  problem_->setStyleSheet("color: #b00000");
  problem_->hide();
  form->addRow(problem_);
  // OK goes through Confirm rather than straight to accept, so an empty name keeps the dialog
  // open; editing the name hides the earlier complaint.
  connect(buttons, &QDialogButtonBox::accepted, this, [this] { Confirm(); });
  connect(target_, &QLineEdit::textEdited, problem_, &QWidget::hide);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });
}

// Adds the chosen filter's extension when the name lacks it. The PNG-frames filter adds nothing,
// since that name is a folder.
void ExportSettingsDialog::Browse() {
  QString name;
  if (kind_ == Kind::Image) {
    name = QFileDialog::getSaveFileName(this, "Save image", target_->text(), "PNG image (*.png)");
    if (!name.isEmpty() && !name.endsWith(".png", Qt::CaseInsensitive)) name += ".png";
  } else {
    QString filter;
    name = QFileDialog::getSaveFileName(
        this, "Export morph", target_->text(),
        "MP4 video (*.mp4);;GIF animation (*.gif);;glTF morph (*.glb);;PNG frames "
        "(a folder) (*)",
        &filter);
    if (!name.isEmpty() && filter.startsWith("MP4") && !name.endsWith(".mp4", Qt::CaseInsensitive))
      name += ".mp4";
    if (!name.isEmpty() && filter.startsWith("GIF") && !name.endsWith(".gif", Qt::CaseInsensitive))
      name += ".gif";
    if (!name.isEmpty() && filter.startsWith("glTF") && !name.endsWith(".glb", Qt::CaseInsensitive))
      name += ".glb";
  }
  if (!name.isEmpty()) target_->setText(name);
}

void ExportSettingsDialog::Confirm() {
  // Trimmed here as in Settings, so a name made only of spaces counts as empty.
  const QString name = target_->text().trimmed();
  if (name.isEmpty()) {
    problem_->setText(kind_ == Kind::Image ? "Give the picture a file name (Browse... to choose a folder)"
                                           : "Give a video file (.mp4, .gif) or a folder for the frames");
    problem_->show();
    target_->setFocus();
    return;
  }
  // A picture is a PNG file: a name without an extension gets one.
  if (kind_ == Kind::Image && QFileInfo(name).suffix().isEmpty()) target_->setText(name + ".png");
  accept();
}

// Read after the dialog closes. The size stays empty while View size is checked, and cycles and
// fps keep their defaults for an image.
ExportSettings ExportSettingsDialog::Settings() const {
  ExportSettings s;
  s.target = target_->text().trimmed();
  if (!view_size_->isChecked()) s.size = QSize(width_->value(), height_->value());
  if (cycles_) s.cycles = cycles_->value();
  if (fps_) s.fps = fps_->value();
  return s;
}

// A zero-interval single-shot timer runs one Slice per event-loop turn, and it is re-armed after
// each frame that is not the last.
MorphExportJob::MorphExportJob(Render render, Advance advance, QObject* parent)
    : QObject(parent), render_(std::move(render)), advance_(std::move(advance)), timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  timer_->setInterval(0);
  connect(timer_, &QTimer::timeout, this, [this] { Slice(); });
}

MorphExportJob::~MorphExportJob() = default;  // an unfinished export removes itself

// Refuses a second start while running, and refuses an empty frame count or size, before the
// target is touched. The job's fields are reset only after export_ opens, so a failed start leaves
// the previous counts readable.
bool MorphExportJob::Start(const ExportSettings& settings, int frames, QString* error) {
  if (running_) {
    if (error) *error = "an export is already running";
    return false;
  }
  if (frames < 1 || settings.size.isEmpty()) {
    if (error) *error = settings.target + ": nothing to export";
    return false;
  }
  std::string problem;
  if (!export_.open(settings.target.toLocal8Bit().toStdString(), settings.size.width(),
                    settings.size.height(), settings.fps, &problem)) {
    if (error) *error = QString::fromLocal8Bit(problem.c_str());
    return false;
  }
  target_ = settings.target;
  size_ = settings.size;
  // The stored size can differ from the requested one; the final message compares the two.
  stored_ = QSize(export_.stored_width(), export_.stored_height());
  fps_ = settings.fps;
  done_ = 0;
  total_ = frames;
  running_ = true;
  timer_->start();
  return true;
}

// Once the job has ended, Cancel does nothing, so a late or repeated cancel emits no second
// Finished.
void MorphExportJob::Cancel() {
  if (!running_) return;
  export_.cancel();
  End(false, QString("Export to %1 cancelled after %2 of %3 frames; what it wrote was removed")
                 .arg(target_)
                 .arg(done_)
                 .arg(total_));
}

void MorphExportJob::Slice() {
  try {
    Export_Next_Frame();
  } catch (const std::bad_alloc&) {
    // Ran out while drawing or writing a frame: the export stops as one that failed.
    export_.cancel();
    End(false, QString("%1: not enough memory for frame %2 (%3 x %4); what was written was removed")
                   .arg(target_)
                   .arg(done_)
                   .arg(size_.width())
                   .arg(size_.height()));
  }
}

void MorphExportJob::Export_Next_Frame() {
  if (!running_) return;
  // Messages number frames by done_, the count written before the failing frame, so frame 0 is the
  // first.
  const QImage frame = render_(size_);
  if (frame.isNull()) {
    export_.cancel();
    End(false,
        QString("%1: frame %2 could not be drawn; what was written was removed").arg(target_).arg(done_));
    return;
  }
  // A view that changed size meanwhile still gives frames of the clip's size.
  Image_To_Rgba(frame.size() == size_ ? frame : frame.scaled(size_), rgba_);
  std::string problem;
  if (!export_.add_frame(rgba_, &problem)) {
    End(false, QString::fromLocal8Bit(problem.c_str()));
    return;
  }
  // Progress is emitted before the morph advances, so a handler that calls Cancel stops the job
  // before it moves on; the check below catches that.
  ++done_;
  emit Progress(done_, total_);
  if (!running_) return;  // cancelled from a progress handler
  // Worked case: total_ 3 renders frames 0, 1 and 2 and advances three times, the last time after
  // frame 2 below.
  if (done_ < total_) {
    advance_();
    timer_->start();
    return;
  }
  // The state after the last frame is where the next one would start: after whole cycles,
  // where the export began.
  advance_();
  if (!export_.finish(&problem)) {
    End(false, QString::fromLocal8Bit(problem.c_str()));
    return;
  }
  // When stored_ equals size_, only that size is shown; e.g. a requested 641 x 361 stored at 642 x
  // 362 gets the padding explanation instead.
  QString size = QString("%1 x %2").arg(size_.width()).arg(size_.height());
  if (stored_ != size_)
    size = QString(
               "%1 x %2: H.264 needs even sides, so the %3 frames were padded with a copy of their last "
               "column and row")
               .arg(stored_.width())
               .arg(stored_.height())
               .arg(size);
  End(true, QString("Exported %1 frames (%2) to %3").arg(total_).arg(size, target_));
}

// Stops the timer so that no queued Slice runs after the end. running_ is cleared before Finished,
// so a handler may call Start again.
void MorphExportJob::End(bool ok, const QString& message) {
  running_ = false;
  timer_->stop();
  emit Finished(ok, message);
}

}  // namespace Tessavine
