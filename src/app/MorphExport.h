// Pictures and clips of the morph from the window: the settings dialog shared by "Save image..."
// and "Export morph...", and the export job that renders one frame per turn of the event loop
// and writes it to a clip or to PNG frames, so that the window stays responsive and can cancel.
#pragma once

#include <QDialog>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "render/FrameExport.h"
#include "render/VideoWriter.h"

class MorphSequencer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTimer;

namespace agim {
struct MorphGltfSettings;
}

namespace Tessavine {

// What to write and how.
struct ExportSettings {
  QString target;                         // .png for an image; .mp4, .gif, .glb or a folder for a morph
  QSize size;                             // frame size; empty: the view's size
  int cycles = 1;                         // whole passes through the sequence
  int fps = agim::kVideoFramesPerSecond;  // frames a second of a clip
};

// Writes the morph of `sequencer` as glTF (one .glb, one whole cycle) to `target`, whole or
// not at all; `message` says what was written, or why nothing was, naming the file.
bool Write_Morph_Glb(const MorphSequencer& sequencer, const agim::MorphGltfSettings& settings,
                     const QString& target, QString* message);

// Copies `image` into `rgba` as tightly packed RGBA8, top row first (the writers' layout).
void Image_To_Rgba(const QImage& image, std::vector<std::uint8_t>& rgba);

// Asks for a target and a size (and for a morph the cycles and the frame rate). The size is the
// view's unless "View size" is unchecked. OK with no file name says so in the dialog; a picture's
// name without an extension gets ".png".
class ExportSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  enum class Kind { Image, Morph };
  ExportSettingsDialog(Kind kind, QSize view_size, QWidget* parent = nullptr);
  ExportSettings Settings() const;

 private:
  void Browse();
  void Confirm();  // OK: accepts a named target

  Kind kind_;
  QLineEdit* target_ = nullptr;
  QLabel* problem_ = nullptr;  // why OK did not close the dialog
  QCheckBox* view_size_ = nullptr;
  QSpinBox* width_ = nullptr;
  QSpinBox* height_ = nullptr;
  QSpinBox* cycles_ = nullptr;
  QSpinBox* fps_ = nullptr;
};

// Writes a number of frames of the morph, one per event-loop turn: render the current state,
// write it, advance the morph. Cancel (or destroying the job) removes what was written.
class MorphExportJob : public QObject {
  Q_OBJECT

 public:
  // The current frame at `size`; a null image when it cannot be drawn.
  using Render = std::function<QImage(QSize size)>;
  // One step on: the morph (and the turntable when it turns).
  using Advance = std::function<void()>;

  MorphExportJob(Render render, Advance advance, QObject* parent = nullptr);
  ~MorphExportJob() override;

  // Opens the target for `frames` frames of `settings.size` (which must be set) and starts the
  // slices; false with a message naming the target in `error` when it cannot be written.
  bool Start(const ExportSettings& settings, int frames, QString* error);
  // Stops and removes what was written; Finished reports the cancel.
  void Cancel();
  bool Running() const { return running_; }
  int Frames_Done() const { return done_; }
  int Frames_Total() const { return total_; }

 signals:
  void Progress(int done, int total);
  // The export ended: written (`ok`), failed or cancelled; `message` says which, naming the target.
  void Finished(bool ok, const QString& message);

 private:
  void Slice();
  void Export_Next_Frame();  // one frame of Slice, which turns running out of memory into a failed end
  void End(bool ok, const QString& message);

  Render render_;
  Advance advance_;
  agim::FrameExport export_;
  QTimer* timer_ = nullptr;
  QString target_;
  QSize size_;
  QSize stored_;  // the size the frames are stored at (a clip's encoder may pad odd sides)
  bool running_ = false;
  int done_ = 0;
  int total_ = 0;
  int fps_ = agim::kVideoFramesPerSecond;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace Tessavine
