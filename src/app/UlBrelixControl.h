// UlBrelixControl: the embedded OpenGL viewer. A compatibility-profile QOpenGLWidget with a white
// background, depth test, lighting, a mouse-driven camera and camera (viewport) files.
#pragma once

#include <QOpenGLWidget>
#include <QPoint>
#include <QString>
#include <QSurfaceFormat>
#include <functional>
#include <memory>
#include <optional>

#include "render/Scene.h"
#include "render/ViewerCamera.h"

class QOpenGLContext;
class QOpenGLFramebufferObject;
class QTimer;

namespace Brelix {

using ViewerCamera = agim::ViewerCamera;  // the scene's camera, navigated by this control
using Vec3d = agim::Vec3d;

// The viewer control. On every paint it makes its context current, begins a frame of its
// scene (white background, projection, lights and camera; current matrix: model-view) and
// emits Paint; whatever the handlers draw is shown when they return. It installs its context
// as a source of the library's GL table, so uploads made while it is current find their
// entry points.
//
// Navigation: left drag orbits about the target; middle drag slides; Ctrl + middle drag tracks
// along the view axis; the wheel zooms. The camera never strays far from the framed scene.
//
// Viewport file: a JSON object
//   { "format": "agim-viewport", "version": 2,
//     "position": [x, y, z], "target": [x, y, z], "up": [x, y, z], "fov": degrees,
//     "turntable": degrees, "orthographic": false }
// Read_Viewport accepts versions 1 (no turntable angle) and 2, needs every field but
// "orthographic" (a file without it keeps the projection), finite
// numbers, an eye apart from the target, an up not along the view and 0 < fov < 180. It
// reads regular files only (a pipe or device is refused before anything is read) of at most
// kMaxViewportBytes.
class UlBrelixControl : public QOpenGLWidget {
  Q_OBJECT

 public:
  explicit UlBrelixControl(QWidget* parent = nullptr);
  ~UlBrelixControl() override;

  // The surface format the control needs: compatibility profile (immediate mode), depth 24.
  static QSurfaceFormat Surface_Format();
  // The default format of the application's windows: the control's, single-sampled. A window
  // only composes the control's finished image (already multisampled where the driver offers
  // it); samples there would multiply the cost of every frame's composition, several times the
  // drawing itself on a software rasterizer.
  static QSurfaceFormat Window_Format();

  static constexpr long long kMaxViewportBytes = 1 << 16;

  // Writes the camera and Turntable_Angle to `path`; false (with Last_Error set) when the file
  // cannot be written or `path` names something other than a regular file.
  bool Save_Viewport(const char* path);
  // Reads a camera written by Save_Viewport and applies it; on any fault returns false, sets
  // Last_Error and leaves the camera as it was. A version-2 file also sets Read_Angle.
  bool Read_Viewport(const char* path);
  // The turntable angle Save_Viewport writes; the window keeps it equal to its r_time.
  float Turntable_Angle = 0.0f;
  // The turntable angle the last successful Read_Viewport found (none for a version-1 file).
  std::optional<float> Read_Angle() const { return read_angle_; }
  // Why the last Save_Viewport or Read_Viewport failed (names the file); empty after success.
  const QString& Last_Error() const { return last_error_; }

  ViewerCamera& Camera() { return camera_; }  // the camera; repaint after changing it
  const ViewerCamera& Camera() const { return camera_; }
  agim::Scene& Scene() { return scene_; }  // what paints draw through
  // Frame size in device pixels.
  int Frame_Width() const;
  int Frame_Height() const;

  // What a paint does, into whatever context and framebuffer are current: begins a
  // width x height frame of the scene and emits Paint.
  void Render_Frame(int width, int height);

  // A picture that settles: where the view draws single-sampled (a software rasterizer), a
  // view that stays still for kSettleDelayMs (no paint, no drag, `Is_Moving` false) is drawn
  // once more with kSettleSamples-fold multisampling; the next change draws fast again.
  static constexpr int kSettleDelayMs = 250;
  static constexpr int kSettleSamples = 4;
  std::function<bool()> Is_Moving;                           // the morph or the turntable runs
  bool Last_Frame_Settled() const { return last_settled_; }  // the frame shown is anti-aliased
  bool Settles() const;  // still pictures are redrawn anti-aliased (the view itself is not)
  void Settle_Next() { settle_next_ = true; }  // the next paint draws the anti-aliased frame

 signals:
  void Paint();   // drawing time: context current, buffers cleared, camera set
  void Load();    // the context was created
  void Resize();  // the control changed size

 protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  ViewerCamera camera_;
  agim::Scene scene_;
  std::optional<float> read_angle_;
  QPoint last_mouse_;  // pointer position at the previous move of a drag
  QString last_error_;
  void settle();                         // the still frame, drawn multisampled and copied to the view
  void release_gl(QOpenGLContext* ctx);  // frees what lives in the context, made current
  QTimer* settle_timer_ = nullptr;
  bool settle_next_ = false;
  bool last_settled_ = false;
  std::unique_ptr<QOpenGLFramebufferObject> settle_buffer_;
};

}  // namespace Brelix
