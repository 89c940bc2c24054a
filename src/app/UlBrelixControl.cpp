#include "app/UlBrelixControl.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFramebufferObjectFormat>
#include <QSaveFile>
#include <QTimer>
#include <QWheelEvent>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "render/GLFunctions.h"

namespace Brelix {
namespace {

constexpr int kViewportVersion = 2;
constexpr const char* kViewportFormat = "agim-viewport";

// The Qt context current on this thread, as the library's GL table knows contexts.
void* Qt_Current_Context() { return QOpenGLContext::currentContext(); }

// The library's procedure lookup: asks the context current on this thread.
void* Qt_Proc_Lookup(const char* name) {
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (context == nullptr) return nullptr;
  return reinterpret_cast<void*>(context->getProcAddress(name));
}

QJsonArray to_json(const Vec3d& v) { return QJsonArray{v[0], v[1], v[2]}; }

// Reads a three-number array; false when missing or not three finite numbers.
bool from_json(const QJsonValue& value, Vec3d& out) {
  if (!value.isArray()) return false;
  const QJsonArray a = value.toArray();
  if (a.size() != 3) return false;
  for (int k = 0; k < 3; ++k) {
    if (!a[k].isDouble() || !std::isfinite(a[k].toDouble())) return false;
    out[k] = a[k].toDouble();
  }
  return true;
}

// Reads a whole regular file of at most `cap` bytes without ever blocking: a pipe, device or
// folder is refused before any read. Returns false with `error` set.
bool read_regular_file(const QString& name, long long cap, QByteArray* bytes, QString* error) {
  const QByteArray path = QFile::encodeName(name);
  const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = QString("cannot open (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  if (!ok) {
    *error = QString("cannot read its type (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
  } else if (!S_ISREG(info.st_mode)) {
    *error = "not a regular file; expected a viewport file";
    ok = false;
  } else if (info.st_size > cap) {
    *error = QString("%1 bytes; a viewport file has at most %2").arg(info.st_size).arg(cap);
    ok = false;
  }
  if (ok) {
    bytes->resize(static_cast<qsizetype>(info.st_size));
    qsizetype got = 0;
    while (got < bytes->size()) {
      const ssize_t n = ::read(fd, bytes->data() + got, static_cast<std::size_t>(bytes->size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += n;
    }
    bytes->resize(got);
  }
  ::close(fd);
  return ok;
}

// True when the OpenGL the window gets rasterizes in software (Mesa's llvmpipe, softpipe,
// swrast): there 4x multisampling costs more than half the frame rate. Asked once, through a
// throw-away context, before the viewer's own context exists.
bool software_renderer() {
  static const bool software = [] {
    if (QGuiApplication::instance() == nullptr) return true;
    QOpenGLContext probe;
    probe.setFormat(UlBrelixControl::Surface_Format());
    QOffscreenSurface surface;
    surface.setFormat(probe.format());
    surface.create();
    if (!probe.create() || !probe.makeCurrent(&surface)) return true;
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const QByteArray name = renderer ? QByteArray(renderer).toLower() : QByteArray();
    probe.doneCurrent();
    return name.isEmpty() || name.contains("llvmpipe") || name.contains("softpipe") ||
           name.contains("swrast") || name.contains("software");
  }();
  return software;
}

}  // namespace

UlBrelixControl::UlBrelixControl(QWidget* parent) : QOpenGLWidget(parent) {
  // Multisampling where the driver offers it in hardware; a software rasterizer draws
  // single-sampled, which keeps the morph fluid.
  QSurfaceFormat format = Surface_Format();
  if (software_renderer()) format.setSamples(0);
  setFormat(format);
  setFocusPolicy(Qt::StrongFocus);
  settle_timer_ = new QTimer(this);
  settle_timer_->setObjectName("Settle_timer");
  settle_timer_->setSingleShot(true);
  settle_timer_->setInterval(kSettleDelayMs);
  connect(settle_timer_, &QTimer::timeout, this, [this] {
    // Still moving or held: wait again (a paint restarts the wait as well).
    if (QGuiApplication::mouseButtons() != Qt::NoButton || (Is_Moving && Is_Moving())) {
      settle_timer_->start();
      return;
    }
    settle_next_ = true;
    update();
  });
}

bool UlBrelixControl::Settles() const { return format().samples() <= 1; }

UlBrelixControl::~UlBrelixControl() {
  // The base class destroys the context after this body, when the members are gone: release
  // what lives in it now.
  if (QOpenGLContext* ctx = context()) {
    disconnect(ctx, &QOpenGLContext::aboutToBeDestroyed, this, nullptr);
    release_gl(ctx);
  }
}

void UlBrelixControl::release_gl(QOpenGLContext* ctx) {
  makeCurrent();
  settle_buffer_.reset();
  scene_.Release();
  agim::Forget_GL_Context(ctx);
  doneCurrent();
}

QSurfaceFormat UlBrelixControl::Surface_Format() {
  QSurfaceFormat format;
  format.setRenderableType(QSurfaceFormat::OpenGL);
  format.setProfile(QSurfaceFormat::CompatibilityProfile);
  format.setDepthBufferSize(24);
  format.setStencilBufferSize(0);
  format.setAlphaBufferSize(0);
  format.setSamples(4);  // multisampling where the driver offers it (not on software GL)
  return format;
}

QSurfaceFormat UlBrelixControl::Window_Format() {
  QSurfaceFormat format = Surface_Format();
  format.setSamples(0);
  return format;
}

bool UlBrelixControl::Save_Viewport(const char* path) {
  const QString name = QString::fromLocal8Bit(path);
  QJsonObject root;
  root["format"] = kViewportFormat;
  root["version"] = kViewportVersion;
  root["position"] = to_json(camera_.position);
  root["target"] = to_json(camera_.target);
  root["up"] = to_json(camera_.up);
  root["fov"] = camera_.fov_deg;
  root["turntable"] = static_cast<double>(Turntable_Angle);
  root["orthographic"] = camera_.orthographic;
  struct stat info {};
  if (::stat(QFile::encodeName(name).constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
    last_error_ = QString("%1: not a regular file; a viewport file is written as a regular file").arg(name);
    return false;
  }
  QSaveFile file(name);
  if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit()) {
    last_error_ = QString("%1: cannot write the viewport file (%2)").arg(name, file.errorString());
    return false;
  }
  last_error_.clear();
  return true;
}

bool UlBrelixControl::Read_Viewport(const char* path) {
  const QString name = QString::fromLocal8Bit(path);
  auto fail = [&](const QString& what) {
    last_error_ = QString("%1: %2").arg(name, what);
    return false;
  };
  // Viewport files are a few hundred bytes; anything far larger, or not a regular file, is not
  // one (a pipe would block the window, a device would never end).
  QByteArray bytes;
  QString problem;
  if (!read_regular_file(name, kMaxViewportBytes, &bytes, &problem)) return fail(problem);
  QJsonParseError parse{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
  if (parse.error != QJsonParseError::NoError)
    return fail(QString("at byte %1: %2; expected a JSON viewport object")
                    .arg(parse.offset)
                    .arg(parse.errorString()));
  if (!doc.isObject()) return fail("expected a JSON object");
  const QJsonObject root = doc.object();
  if (root["format"].toString() != kViewportFormat)
    return fail(QString("field \"format\": expected \"%1\"").arg(kViewportFormat));
  const double version = root["version"].isDouble() ? root["version"].toDouble() : 0.0;
  if (version != 1.0 && version != 2.0) return fail("field \"version\": expected 1 or 2");
  ViewerCamera read = camera_;
  for (auto [key, field] :
       {std::pair{"position", &read.position}, std::pair{"target", &read.target}, std::pair{"up", &read.up}})
    if (!from_json(root[key], *field))
      return fail(QString("field \"%1\": expected an array of three finite numbers").arg(key));
  if (!root["fov"].isDouble()) return fail("field \"fov\": expected a number of degrees");
  read.fov_deg = root["fov"].toDouble();
  if (!read.Is_Valid())
    return fail("expected an eye apart from the target, an up not along the view and 0 < fov < 180");
  std::optional<float> angle;
  if (version == 2.0) {
    const QJsonValue t = root["turntable"];
    if (!t.isDouble() || !std::isfinite(t.toDouble()) || t.toDouble() < 0.0 || t.toDouble() >= 360.0)
      return fail("field \"turntable\": expected an angle in degrees, 0 <= angle < 360");
    angle = static_cast<float>(t.toDouble());
  }
  // Files written before the projection was kept have none: the perspective stays.
  bool orthographic = camera_.orthographic;
  if (root.contains("orthographic")) {
    if (!root["orthographic"].isBool()) return fail("field \"orthographic\": expected true or false");
    orthographic = root["orthographic"].toBool();
  }
  read_angle_ = angle;
  camera_.orthographic = orthographic;
  camera_.position = read.position;
  camera_.target = read.target;
  camera_.up = read.up;
  camera_.fov_deg = read.fov_deg;
  last_error_.clear();
  return true;
}

void UlBrelixControl::initializeGL() {
  agim::Set_GL_Context_Source({&Qt_Current_Context, &Qt_Proc_Lookup});
  // The scene's buffers go with the context: release them while it is still current.
  QOpenGLContext* ctx = context();
  connect(ctx, &QOpenGLContext::aboutToBeDestroyed, this, [this, ctx] { release_gl(ctx); });
  emit Load();
}

int UlBrelixControl::Frame_Width() const { return static_cast<int>(width() * devicePixelRatioF()); }

int UlBrelixControl::Frame_Height() const { return static_cast<int>(height() * devicePixelRatioF()); }

void UlBrelixControl::Render_Frame(int width, int height) {
  agim::Scene::Begin_Frame(camera_, width, height);
  emit Paint();
}

void UlBrelixControl::resizeGL(int, int) {
  camera_.aspect = static_cast<double>(std::max(1, width())) / std::max(1, height());
  emit Resize();
}

void UlBrelixControl::paintGL() {
  if (settle_next_ && Settles()) {
    settle_next_ = false;
    settle();
    if (last_settled_) return;
  }
  settle_next_ = false;
  last_settled_ = false;
  Render_Frame(Frame_Width(), Frame_Height());
  if (Settles()) settle_timer_->start();
}

void UlBrelixControl::settle() {
  last_settled_ = false;
  const QSize size(Frame_Width(), Frame_Height());
  QOpenGLContext* ctx = context();
  if (ctx == nullptr || size.isEmpty() || !ctx->hasExtension("GL_ARB_framebuffer_object")) return;
  if (!settle_buffer_ || settle_buffer_->size() != size) {
    settle_buffer_.reset();
    QOpenGLFramebufferObjectFormat format;
    format.setAttachment(QOpenGLFramebufferObject::Depth);
    format.setSamples(kSettleSamples);
    auto buffer = std::make_unique<QOpenGLFramebufferObject>(size, format);
    if (!buffer->isValid()) return;
    settle_buffer_ = std::move(buffer);
  }
  settle_buffer_->bind();
  Render_Frame(size.width(), size.height());
  // Resolved into the view's own framebuffer.
  QOpenGLExtraFunctions* f = ctx->extraFunctions();
  f->glBindFramebuffer(GL_READ_FRAMEBUFFER, settle_buffer_->handle());
  f->glBindFramebuffer(GL_DRAW_FRAMEBUFFER, defaultFramebufferObject());
  f->glBlitFramebuffer(0, 0, size.width(), size.height(), 0, 0, size.width(), size.height(),
                       GL_COLOR_BUFFER_BIT, GL_NEAREST);
  f->glBindFramebuffer(GL_FRAMEBUFFER, defaultFramebufferObject());
  last_settled_ = true;
}

void UlBrelixControl::mousePressEvent(QMouseEvent* event) {
  last_mouse_ = event->position().toPoint();
  event->accept();
}

void UlBrelixControl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint now = event->position().toPoint();
  const QPoint d = now - last_mouse_;
  last_mouse_ = now;
  const double h = std::max(1, height());
  if (event->buttons() & Qt::LeftButton) {
    camera_.Orbit(d.x(), d.y(), h);
  } else if (event->buttons() & Qt::MiddleButton) {
    if (event->modifiers() & Qt::ControlModifier)
      camera_.Track(d.y(), h);
    else
      camera_.Slide(d.x(), d.y(), h);
  } else {
    return;
  }
  update();
}

void UlBrelixControl::mouseReleaseEvent(QMouseEvent* event) {
  // A drag held still settled nothing: the picture settles once the buttons are up.
  if (Settles() && !last_settled_) settle_timer_->start();
  event->accept();
}

void UlBrelixControl::wheelEvent(QWheelEvent* event) {
  camera_.Zoom(event->angleDelta().y() / 120.0);
  update();
  event->accept();
}

}  // namespace Brelix
