// Pictures from Python: frames of a model or a sequence from the headless context, drawn as
// agim-render draws them (the same scene, camera and steps).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "Arguments.h"
#include "LogLines.h"
#include "ModelArrays.h"
#include "Sequence.h"
#include "model/ModelCopy.h"
#include "model/PatchMetrics.h"
#include "morph/SequenceFrames.h"
#include "render/HeadlessContext.h"

namespace agim::python {

void Bind_Render(py::module_& m);

namespace {

using namespace pybind11::literals;

// The largest frame side agim-render draws.
constexpr int kMaxFrameSide = 8192;

// A camera as scripts see it: where the eye is, what it looks at, which way is up, and the
// vertical field of view in degrees.
struct Camera {
  // Zeros until set. Camera objects built from Python get their position and target from the
  // constructor.
  std::array<double, 3> position{};
  std::array<double, 3> target{};
  // Defaults to z up and 45 degrees, the same as the constructor's keyword defaults.
  std::array<double, 3> up{0.0, 0.0, 1.0};
  double fov = 45.0;
};

// Copies the three components of each vector from the library's camera into the arrays that
// scripts see, along with the fov.
Camera camera_of(const ViewerCamera& c) {
  Camera out;
  for (int a = 0; a < 3; ++a) {
    out.position[static_cast<std::size_t>(a)] = c.position[a];
    out.target[static_cast<std::size_t>(a)] = c.target[a];
    out.up[static_cast<std::size_t>(a)] = c.up[a];
  }
  out.fov = c.fov_deg;
  return out;
}

// `framed` (which knows the scene's sphere, for the clipping planes) looking as `camera` asks;
// ValueError when that is no camera.
ViewerCamera apply_camera(ViewerCamera framed, const Camera& camera) {
  // Only the eye, target, up and fov are replaced. Every other field of framed, such as what the
  // clipping planes come from, stays as Sequence_Camera framed it.
  framed.position = Vec3d(camera.position[0], camera.position[1], camera.position[2]);
  framed.target = Vec3d(camera.target[0], camera.target[1], camera.target[2]);
  framed.up = Vec3d(camera.up[0], camera.up[1], camera.up[2]);
  framed.fov_deg = camera.fov;
  if (!framed.Is_Valid())
    throw py::value_error(
        "camera: the eye must differ from the target, up must not lie along the view, and fov must lie "
        "strictly between 0 and 180 degrees");
  return framed;
}

// The sequencer a picture is taken of: the Sequence's own, or one made from a copy of a Model
// (as agim-render makes one from a file).
struct Source {
  // Set when the object is a Sequence. Otherwise own holds a sequencer made here.
  std::shared_ptr<SequenceState> sequence;
  std::unique_ptr<MorphSequencer> own;
};

// As_Sequence returns null for anything that is not a Sequence, and then only a Model is accepted.
Source source_argument(py::handle object) {
  Source source;
  source.sequence = As_Sequence(object);
  if (source.sequence) return source;
  if (!py::isinstance<ModelHandle>(object))
    throw py::type_error("source: expected an agim.Model or an agim.Sequence, got " + Type_Name(object));
  const std::shared_ptr<ModelHandle> handle = Model_Argument(object, "source");
  const AGIM& model = handle->Get("source");
  // A model with no patches is refused before any sequencer is built.
  if (model.element_count == 0) throw py::value_error("source: the model has no patches");
  source.own = std::make_unique<MorphSequencer>();
  // The interpreter stays released until the function returns, covering the copy, the measurement
  // and Append_Models.
  const py::gil_scoped_release unlocked;
  // Drawing works on a copy, with patch metrics measured on that copy, so the script's Model is
  // neither changed nor needed while frames are drawn.
  auto copy = std::make_unique<AGIM>(Copy_Model(model));
  copy->patch_metrics = Measure_Patches(*copy);
  std::vector<std::unique_ptr<AGIM>> models;
  models.push_back(std::move(copy));
  source.own->Append_Models(std::move(models), {handle->name});
  return source;
}

// One picture at a time: the headless contexts and the GL entry points are shared.
std::mutex& render_mutex() {
  // Allocated and never freed, so the mutex still exists for any thread rendering late in the
  // process.
  static std::mutex* m = new std::mutex;
  return *m;
}

py::object render(py::handle source_argument_object, py::handle size, py::handle camera, py::handle angle,
                  py::handle crack_free, py::handle adaptive, py::handle pixel_error, py::handle cpu_blend,
                  py::handle wireframe, py::handle turntable, py::handle zoom, py::handle colour,
                  py::handle frames) {
  // Every argument is checked before the source is resolved or a context is opened, so a bad
  // argument costs no copy and no GL work.
  FrameSettings settings;
  std::tie(settings.width, settings.height) = Pair_Argument(size, "size", 1, kMaxFrameSide);
  settings.angle = static_cast<float>(Real_Argument(angle, "angle", -1e6, 1e6));
  // Accepts only a real bool. 1, 0 or None raise TypeError naming the argument.
  auto flag = [](py::handle value, const char* name) {
    if (!py::isinstance<py::bool_>(value))
      throw py::type_error(std::string(name) + ": expected True or False, got " + Type_Name(value));
    return value.cast<bool>();
  };
  settings.crack_free = flag(crack_free, "crack_free");
  settings.adaptive = flag(adaptive, "adaptive");
  settings.pixel_error = Real_Argument(pixel_error, "pixel_error", 0.0, 1000.0);
  // The negated comparison refuses 0, which the range allows, and would also refuse NaN.
  if (!(settings.pixel_error > 0.0))
    throw py::value_error("pixel_error: expected a number of pixels above 0, got " +
                          py::repr(pixel_error).cast<std::string>());
  settings.cpu_blend = flag(cpu_blend, "cpu_blend");
  settings.wireframe = flag(wireframe, "wireframe");
  settings.turntable = flag(turntable, "turntable");
  settings.zoom = Real_Argument(zoom, "zoom", -1000.0, 1000.0);
  const std::string colour_name = Text_Argument(colour, "colour");
  if (!Colour_Mode_From_Name(colour_name, &settings.colour))
    throw py::value_error("colour: expected 'patch', 'level' or 'plain', got " +
                          py::repr(colour).cast<std::string>());
  // With frames=None one frame is drawn, and the final return hands back that frame alone as
  // (height, width, 4).
  const int count = frames.is_none() ? 1 : Int_Argument(frames, "frames", 1, 100000);
  std::optional<Camera> chosen;
  if (!camera.is_none()) {
    if (!py::isinstance<Camera>(camera))
      throw py::type_error("camera: expected an agim.Camera or None, got " + Type_Name(camera));
    chosen = camera.cast<Camera>();
  }
  // Resolved after the checks. For a Model this is where the copy and its sequencer are made.
  Source source = source_argument(source_argument_object);

  // Allocated while the interpreter is held. The loop later fills it through out without the
  // interpreter, which works because no other Python code can see the array yet.
  py::array_t<std::uint8_t> pictures({static_cast<py::ssize_t>(count),
                                      static_cast<py::ssize_t>(settings.height),
                                      static_cast<py::ssize_t>(settings.width), py::ssize_t{4}});
  std::uint8_t* out = pictures.mutable_data();
  // The RGBA bytes of one frame: 640 x 480 gives 1,228,800.
  const std::size_t frame_bytes = static_cast<std::size_t>(settings.width) * settings.height * 4;

  LogLines log;
  std::optional<SequenceLock> sequence_lock;
  // The sequence lock is held from here until render returns, covering both the framing and the
  // drawing.
  if (source.sequence) sequence_lock.emplace(*source.sequence);
  MorphSequencer& sequencer = source.sequence ? source.sequence->sequencer : *source.own;
  std::optional<ViewerCamera> view;
  // The framing comes from the sequencer for this size and zoom, and apply_camera then replaces
  // the view. Without a camera, SequenceFrames keeps its own view.
  if (chosen)
    view = apply_camera(Sequence_Camera(sequencer, settings.width, settings.height, settings.zoom), *chosen);

  std::string failure;
  {
    // The interpreter is released before render_mutex is taken, so a thread waiting its turn does
    // not stop other Python threads.
    const py::gil_scoped_release unlocked;
    const std::lock_guard<std::mutex> one_at_a_time(render_mutex());
    HeadlessContext context(settings.width, settings.height, 4);
    if (!context.ok()) {
      failure = context.error();
    } else {
      SequenceFrames pictures_of(sequencer, settings);
      if (view) pictures_of.Set_Camera(*view);
      for (int f = 0; f < count; ++f) {
        pictures_of.Draw();
        const std::vector<std::uint8_t> pixels = context.read_pixels();
        // A short or empty read ends the loop. The frames already drawn are discarded with the
        // array when the failure is raised.
        if (pixels.size() != frame_bytes) {
          failure = "the headless context gave no picture";
          break;
        }
        // Frame f goes at byte offset f * frame_bytes, in the array's (n, height, width, 4)
        // layout.
        std::memcpy(out + static_cast<std::size_t>(f) * frame_bytes, pixels.data(), frame_bytes);
        // Advancing only between frames leaves a sequence n-1 steps on after n frames.
        if (f + 1 < count) pictures_of.Advance();
      }
      // Released while the headless context is still current, before the context is destroyed at
      // the end of the block.
      pictures_of.Release();
    }
  }
  // Forwarded before the failure is raised, so the lines reported during drawing still reach the
  // logger.
  log.Forward();
  if (!failure.empty()) throw std::runtime_error("render: " + failure);
  // Indexing the first axis gives the single frame as a (height, width, 4) array.
  if (frames.is_none()) return pictures[py::int_(0)];
  return pictures;
}

Camera camera_for(py::handle source_object, py::handle size, py::handle zoom) {
  // Size and zoom use the same bounds as render, so both frame a source the same way.
  const auto [width, height] = Pair_Argument(size, "size", 1, kMaxFrameSide);
  const double steps = Real_Argument(zoom, "zoom", -1000.0, 1000.0);
  Source source = source_argument(source_object);
  std::optional<SequenceLock> lock;
  // The lock is held while Sequence_Camera reads the sequencer's models.
  if (source.sequence) lock.emplace(*source.sequence);
  const MorphSequencer& sequencer = source.sequence ? source.sequence->sequencer : *source.own;
  return camera_of(Sequence_Camera(sequencer, width, height, steps));
}

}  // namespace

void Bind_Render(py::module_& m) {
  py::class_<Camera>(m, "Camera",
                     "Camera(position, target, up=(0, 0, 1), fov=45.0)\n\n"
                     "A look-at camera: the eye's position, the point looked at, the up direction and\n"
                     "the vertical field of view in degrees. agim.camera_for gives the framed one\n"
                     "agim.render uses by default.")
      .def(py::init([](py::handle position, py::handle target, py::handle up, py::handle fov) {
             Camera c;
             c.position = Vector_Argument(position, "position");
             c.target = Vector_Argument(target, "target");
             c.up = Vector_Argument(up, "up");
             // Real_Argument applies these bounds. apply_camera's Is_Valid check at render time is
             // what refuses a fov, eye or up that cannot make a view.
             c.fov = Real_Argument(fov, "fov", 0.0, 180.0);
             return c;
           }),
           "position"_a, "target"_a, "up"_a = py::make_tuple(0.0, 0.0, 1.0), "fov"_a = 45.0)
      .def_readwrite("position", &Camera::position, "Eye position (x, y, z).")
      .def_readwrite("target", &Camera::target, "The point looked at.")
      .def_readwrite("up", &Camera::up, "Up direction.")
      .def_readwrite("fov", &Camera::fov, "Vertical field of view, degrees.")
      .def("__repr__", [](const Camera& c) {
        // The arrays are cast to Python lists for their repr, and the fov is printed by
        // std::to_string, so 45 reads as 45.000000.
        return "agim.Camera(position=" + py::repr(py::cast(c.position)).cast<std::string>() +
               ", target=" + py::repr(py::cast(c.target)).cast<std::string>() +
               ", up=" + py::repr(py::cast(c.up)).cast<std::string>() + ", fov=" + std::to_string(c.fov) +
               ")";
      });

  m.def("camera_for", &camera_for, "source"_a, "size"_a = py::make_tuple(640, 480), "zoom"_a = 0.0,
        "camera_for(source, size=(640, 480), zoom=0.0) -> Camera\n\n"
        "The camera agim.render and agim-render frame `source` (a Model or a Sequence) with: the\n"
        "front view (from -y, a little above, z up) framed on the model, or on every model of a\n"
        "sequence, for a view of `size`, then `zoom` wheel steps closer.");

  // Everything after size is keyword-only. frames=None marks the single-picture form that returns
  // a three-dimensional array.
  m.def("render", &render, "source"_a, "size"_a = py::make_tuple(640, 480), py::kw_only(),
        "camera"_a = py::none(), "angle"_a = 0.0, "crack_free"_a = true, "adaptive"_a = false,
        "pixel_error"_a = 1.0, "cpu_blend"_a = false, "wireframe"_a = false, "turntable"_a = false,
        "zoom"_a = 0.0, "colour"_a = "patch", "frames"_a = py::none(),
        "render(source, size=(640, 480), *, camera=None, angle=0.0, crack_free=True,\n"
        "       adaptive=False, pixel_error=1.0, cpu_blend=False, wireframe=False,\n"
        "       turntable=False, zoom=0.0, colour='patch', frames=None) -> numpy.ndarray\n\n"
        "Pictures of `source` (a Model, or a Sequence in its present state) from the headless\n"
        "OpenGL context, drawn as agim-render draws them: the same options give the same pixels.\n"
        "size: (width, height); camera: an agim.Camera, or None for agim.camera_for's framing\n"
        "moved `zoom` wheel steps closer; angle: the turntable angle in degrees (the model turns\n"
        "by -angle about z); crack_free: strips and zipper triangles instead of the quads;\n"
        "adaptive: every patch at the coarsest level whose error covers at most pixel_error\n"
        "pixels, the morph blended where it is drawn (cpu_blend: on the CPU); wireframe: the\n"
        "patch grid in black on top; colour: 'patch', 'level' or 'plain'.\n"
        "Returns a uint8 array (height, width, 4) of RGBA, top row first; with frames=n an array\n"
        "(n, height, width, 4): between frames a sequence steps on (it is left n-1 steps on) and,\n"
        "with turntable=True, the angle turns 3 degrees.");
}

}  // namespace agim::python
