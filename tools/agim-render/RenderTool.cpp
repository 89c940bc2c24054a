#include "agim-render/RenderTool.h"

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>

#include "gltf/MorphGltf.h"
#include "gltf/MorphPage.h"
#include "model/AGIM.h"
#include "model/Log.h"
#include "model/OutputFile.h"
#include "model/PrintableText.h"
#include "model/SystemConstants.h"
#include "morph/MorphSequencer.h"
#include "morph/SequenceFrames.h"
#include "render/HeadlessContext.h"
#include "render/PngWriter.h"
#include "render/VideoWriter.h"

namespace agim {
namespace {

// Parsed command line.
struct ToolOptions {
  std::string out_dir;
  std::string video;  // clip file (.mp4 or .gif), empty for PNG frames only
  std::string gltf;   // the morph as glTF (.glb), empty for none
  std::string html;   // the page that plays it (.html), empty for none
  GltfLevels levels = GltfLevels::File;
  bool levels_given = false;
  bool frames_only_given = false;  // an option that applies to rendered frames only
  std::string frames_only;         // the first such option
  int width = 640;
  int height = 480;
  int frames = 0;  // 0: not given (one frame for PNG, one cycle for a clip)
  int cycles = 0;  // whole passes through the sequence, 0: not given
  int fps = kVideoFramesPerSecond;
  bool fps_given = false;
  float angle = 0.0f;
  bool turntable = false;
  bool wireframe = false;
  bool crack_free = false;
  bool adaptive = false;
  double pixel_error = 1.0;
  bool cpu_blend = false;
  double zoom = 0.0;  // wheel steps toward the model after framing it
  ColourMode colour = ColourMode::Patch;
  bool help = false;
  std::vector<std::string> files;
};

// True when `path` ends in `suffix`, letter case aside.
bool ends_with(const std::string& path, const std::string& suffix) {
  if (path.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(path[path.size() - suffix.size() + i])) != suffix[i])
      return false;
  return true;
}

// Whole-string integer in [lo, hi].
bool parse_int(const std::string& text, int lo, int hi, int* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *value = static_cast<int>(v);
  return true;
}

// Returns an empty string when the command line is valid, otherwise what is wrong with it.
std::string parse(const std::vector<std::string>& args, ToolOptions* o) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) return false;
      *v = args[++i];
      return true;
    };
    std::string v;
    if ((a == "--frames" || a == "--cycles" || a == "--fps" || a == "--wireframe" || a == "--adaptive" ||
         a == "--pixel-error" || a == "--cpu-blend") &&
        !o->frames_only_given) {
      o->frames_only_given = true;
      o->frames_only = a;
    }
    if (a == "--help" || a == "-h") {
      o->help = true;
    } else if (a == "--out") {
      if (!value(&o->out_dir) || o->out_dir.empty()) return "--out needs a folder";
    } else if (a == "--video") {
      VideoFormat format;
      if (!value(&o->video) || o->video.empty()) return "--video needs a file name (.mp4 or .gif)";
      if (!video_format_for_path(o->video, &format))
        return "--video expects a file name ending in .mp4 or .gif, got '" + o->video + "'";
    } else if (a == "--gltf") {
      if (!value(&o->gltf) || o->gltf.empty()) return "--gltf needs a file name (.glb)";
      if (!ends_with(o->gltf, ".glb"))
        return "--gltf expects a file name ending in .glb, got '" + o->gltf + "'";
    } else if (a == "--html") {
      if (!value(&o->html) || o->html.empty()) return "--html needs a file name (.html)";
      if (!ends_with(o->html, ".html") && !ends_with(o->html, ".htm"))
        return "--html expects a file name ending in .html, got '" + o->html + "'";
    } else if (a == "--levels") {
      if (!value(&v)) return "--levels needs file or storage";
      if (v == "file")
        o->levels = GltfLevels::File;
      else if (v == "storage")
        o->levels = GltfLevels::Storage;
      else
        return "--levels expects file or storage, got '" + v + "'";
      o->levels_given = true;
    } else if (a == "--cycles") {
      if (!value(&v) || !parse_int(v, 1, 1000, &o->cycles))
        return "--cycles expects a whole number in 1..1000" +
               (v.empty() ? std::string() : ", got '" + v + "'");
    } else if (a == "--fps") {
      if (!value(&v) || !parse_int(v, 1, 240, &o->fps))
        return "--fps expects a whole number in 1..240" + (v.empty() ? std::string() : ", got '" + v + "'");
      o->fps_given = true;
    } else if (a == "--size") {
      if (!value(&v)) return "--size needs WxH";
      const std::size_t x = v.find('x');
      if (x == std::string::npos || !parse_int(v.substr(0, x), 1, 8192, &o->width) ||
          !parse_int(v.substr(x + 1), 1, 8192, &o->height))
        return "--size expects WxH with both in 1..8192, got '" + v + "'";
    } else if (a == "--frames") {
      if (!value(&v) || !parse_int(v, 1, 100000, &o->frames))
        return "--frames expects a whole number in 1..100000" +
               (v.empty() ? std::string() : ", got '" + v + "'");
    } else if (a == "--angle") {
      if (!value(&v)) return "--angle needs degrees";
      char* end = nullptr;
      const double d = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || !std::isfinite(d) || std::fabs(d) > 1e6)
        return "--angle expects a number of degrees, got '" + v + "'";
      o->angle = static_cast<float>(d);
    } else if (a == "--turntable") {
      o->turntable = true;
    } else if (a == "--wireframe") {
      o->wireframe = true;
    } else if (a == "--crack-free") {
      o->crack_free = true;
    } else if (a == "--adaptive") {
      o->adaptive = true;
    } else if (a == "--pixel-error") {
      if (!value(&v)) return "--pixel-error needs a number of pixels";
      char* end = nullptr;
      const double e = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || !std::isfinite(e) || e <= 0.0 || e > 1000.0)
        return "--pixel-error expects a number of pixels above 0 and at most 1000, got '" + v + "'";
      o->pixel_error = e;
      o->adaptive = true;
    } else if (a == "--cpu-blend") {
      o->cpu_blend = true;
    } else if (a == "--zoom") {
      if (!value(&v)) return "--zoom needs a number of wheel steps";
      char* end = nullptr;
      const double z = std::strtod(v.c_str(), &end);
      if (v.empty() || *end != '\0' || !std::isfinite(z) || std::fabs(z) > 1000.0)
        return "--zoom expects a number of wheel steps within -1000..1000, got '" + v + "'";
      o->zoom = z;
    } else if (a == "--colour") {
      if (!value(&v)) return "--colour needs patch, level or plain";
      if (!Colour_Mode_From_Name(v, &o->colour))
        return "--colour expects patch, level or plain, got '" + v + "'";
    } else if (a.size() > 1 && a[0] == '-') {
      return "unknown option '" + a + "'";
    } else {
      o->files.push_back(a);
    }
  }
  if (o->help) return "";
  const bool web = !o->gltf.empty() || !o->html.empty();
  if (o->out_dir.empty() && o->video.empty() && !web)
    return "--out DIR is required, or --video FILE (or --gltf FILE.glb / --html FILE.html)";
  if (web && (!o->out_dir.empty() || !o->video.empty()))
    return "--gltf and --html write the morph for the web; --out and --video render frames: give one or the "
           "other";
  if (web && o->frames_only_given)
    return o->frames_only + " applies to rendered frames (--out, --video) only";
  if (!web && o->levels_given) return "--levels applies to --gltf and --html only";
  if (o->frames > 0 && o->cycles > 0) return "--frames and --cycles cannot be combined";
  if (o->fps_given && o->video.empty()) return "--fps applies to --video only";
  if (o->files.empty()) return "no model file given";
  if (o->cpu_blend && !o->adaptive) return "--cpu-blend applies to --adaptive only";
  return "";
}

// The page's player script: $AGIM_WEB_PLAYER, or the one the build made.
std::string web_player_path() {
  if (const char* path = std::getenv("AGIM_WEB_PLAYER"); path != nullptr && *path != '\0') return path;
#ifdef AGIM_WEB_PLAYER
  return AGIM_WEB_PLAYER;
#else
  return "";
#endif
}

// --gltf / --html: the morph of the files as a .glb and the page that plays it. Needs no GL:
// the models are read (not prepared for drawing) and the export takes their samples.
int export_for_web(const ToolOptions& o, std::ostream& out, std::ostream& err) {
  std::string player;
  if (!o.html.empty()) {
    const std::string path = web_player_path();
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) {
      err << "agim-render: --html needs the page's player (three.js and the page's script, bundled by "
             "scripts/setup.sh into build/web/agim-player.js; or name it in AGIM_WEB_PLAYER): cannot read '"
          << path << "'\n";
      return 1;
    }
    player.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Both files are written under temporary names from the start (an unwritable name is told
  // before the models are read; Ctrl+C removes them) and take their names together, once both
  // are complete: an older .glb is never replaced unless its page is written too.
  OutputFile glb_file, page_file;
  std::string problem;
  if ((!o.gltf.empty() && !glb_file.Open(o.gltf, &problem)) ||
      (!o.html.empty() && !page_file.Open(o.html, &problem))) {
    err << "agim-render: " << Printable_Text(problem) << "\n";
    return 1;
  }
  const ScopedLogSink log([&err](LogLevel level, std::string_view line) {
    if (level == LogLevel::Error) err << "agim-render: " << Printable_Text(line) << "\n";
  });
  MorphSequencer sequencer;
  sequencer.Set_Deferred_Blend(true);  // no working copies: the export reads the loaded models
  std::vector<std::unique_ptr<AGIM>> models;
  bool rejected = false;
  for (const std::string& file : o.files) {
    auto model = std::make_unique<AGIM>();
    rejected = !model->Read_AGIM_File(file.c_str()) || rejected;  // each refusal is logged
    models.push_back(std::move(model));
  }
  if (rejected) return 1;
  sequencer.Append_Models(std::move(models), o.files);

  MorphGltfSettings settings;
  settings.levels = o.levels;
  settings.colour = o.colour;
  settings.turntable = o.turntable;
  settings.angle = o.angle;
  settings.camera = Sequence_Camera(sequencer, o.width, o.height, o.zoom);  // as the frames are framed
  settings.aspect = static_cast<double>(o.width) / static_cast<double>(o.height);
  settings.generator = "agim-render (AGIM viewer)";
  MorphGltf gltf;
  if (!Make_Morph_Gltf(sequencer, settings, &gltf, &problem)) {
    err << "agim-render: cannot export the morph: " << Printable_Text(problem) << "\n";
    return 1;
  }
  const std::string glb_name = !o.gltf.empty() ? std::filesystem::path(o.gltf).filename().string()
                                               : std::filesystem::path(o.html).stem().string() + ".glb";
  // Short writes show as the stream's error, which the commit reports.
  if (glb_file.Is_Open()) std::fwrite(gltf.glb.data(), 1, gltf.glb.size(), glb_file.Stream());
  if (page_file.Is_Open()) {
    const std::string title = std::filesystem::path(glb_name).stem().string() + " - AGIM morph";
    const std::string page = Morph_Page_Html(title, glb_name, gltf.glb, player);
    std::fwrite(page.data(), 1, page.size(), page_file.Stream());
  }
  if (!Commit_Together({&glb_file, &page_file}, &problem)) {
    err << "agim-render: " << Printable_Text(problem) << "\n";
    return 1;
  }
  if (!o.gltf.empty())
    out << "wrote " << o.gltf << " (" << gltf.targets.size() << " models as morph targets, "
        << gltf.position_ids.size() << " vertices, " << gltf.indices.size() / 3 << " triangles, "
        << gltf.weights.size() << " keyframes, " << gltf.glb.size() << " bytes)\n";
  if (!o.html.empty()) out << "wrote " << o.html << " (plays " << glb_name << " in a browser)\n";
  return 0;
}

// Frame file name: DIR/frame_0000.png.
std::string frame_path(const std::string& dir, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%04d.png", index);
  return (std::filesystem::path(dir) / name).string();
}

}  // namespace

std::string render_tool_usage() {
  return "usage: agim-render --out DIR [--size WxH] [--frames N | --cycles K] [--angle DEG] [--turntable]\n"
         "                   [--wireframe] [--crack-free] [--adaptive [--pixel-error E] [--cpu-blend]]\n"
         "                   [--zoom STEPS] [--colour patch|level|plain] FILE...\n"
         "       agim-render --video FILE.mp4|FILE.gif [--fps F] [options as above] FILE...\n"
         "       agim-render --gltf FILE.glb [--html FILE.html] [--levels file|storage] [--size WxH]\n"
         "                   [--angle DEG] [--turntable] [--zoom STEPS] [--colour patch|level|plain] "
         "FILE...\n"
         "Renders a model (one FILE) or a morph through the model files in order (several\n"
         "FILEs, " +
         std::to_string(kStageSteps) +
         " frames a stage, wrapping round) to DIR/frame_0000.png, ... and/or to a video\n"
         "clip, without a display.\n"
         "  --out DIR      folder for the PNG frames (created when missing)\n"
         "  --video FILE   write the frames as H.264 in MP4 (.mp4) or as an animated GIF (.gif)\n"
         "  --fps F        frames a second of the clip (default 20, the morph timer's rate)\n"
         "  --size WxH     frame size in pixels (default 640x480)\n"
         "  --frames N     number of frames; each frame is one morph step (default 1, or one\n"
         "                 cycle with --video)\n"
         "  --cycles K     K whole passes through the sequence: " +
         std::to_string(kStageSteps) +
         " frames for every model\n"
         "  --angle DEG    turntable angle of the first frame (the model turns by -DEG about z)\n"
         "  --turntable    advance the angle by " +
         std::to_string(static_cast<int>(kTurntableStepDegrees)) +
         " degrees every frame\n"
         "  --wireframe    draw the black patch grid over the surface\n"
         "  --crack-free   draw the strips and the zipper geometry instead of the quads\n"
         "  --adaptive     crack-free, each patch at the coarsest level whose error covers at most\n"
         "                 --pixel-error pixels in this view, the morph blended where it is drawn\n"
         "  --pixel-error E  the largest projected error of --adaptive, pixels (default 1)\n"
         "  --cpu-blend    with --adaptive, blend on the CPU even where the context runs GLSL\n"
         "  --zoom STEPS   move the camera toward the model by STEPS wheel steps after framing it\n"
         "  --colour MODE  colour by patch (the palette, default), by current level, or plain\n"
         "  --gltf FILE    write the morph as glTF 2.0 (.glb): the crack-free surface, one morph target\n"
         "                 per model and the engine's weights for every step of one cycle\n"
         "  --html FILE    write a page that plays it in a browser with three.js (works offline)\n"
         "  --levels L     the surface of --gltf at the files' current levels (file, default) or at\n"
         "                 the storage levels (storage)\n"
         "  --help         show this text\n";
}

namespace {

int render(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  ToolOptions o;
  const std::string problem = parse(args, &o);
  if (o.help && problem.empty()) {
    out << render_tool_usage();
    return 0;
  }
  if (!problem.empty()) {
    err << "agim-render: " << Printable_Text(problem) << "\n" << render_tool_usage();
    return 1;
  }
  if (!o.gltf.empty() || !o.html.empty()) return export_for_web(o, out, err);
  std::error_code ec;
  if (!o.out_dir.empty()) std::filesystem::create_directories(o.out_dir, ec);
  if (!o.out_dir.empty() && (ec || !std::filesystem::is_directory(o.out_dir))) {
    err << "agim-render: " << Printable_Text(o.out_dir) << ": cannot create the output folder"
        << (ec ? ": " + ec.message() : std::string()) << "\n";
    return 1;
  }

  HeadlessContext context(o.width, o.height, 4);
  if (!context.ok()) {
    err << "agim-render: " << context.error() << "\n";
    return 1;
  }

  // The library's error lines (a rejected file, a morph load that ran out of memory) reach
  // the error stream once, with the tool's name; its information lines ("VBO Support", the
  // totals) go to the output stream with the tool's own lines.
  const ScopedLogSink log([&out, &err](LogLevel level, std::string_view line) {
    if (level == LogLevel::Error)
      err << "agim-render: " << Printable_Text(line) << "\n";
    else
      out << line << "\n";
  });

  // Loading runs with the context current, as the viewer loads inside its own context; the
  // files are read and brought to the first one's layout on worker threads, as in the viewer.
  MorphSequencer sequencer;
  // Adaptive frames blend the loaded models themselves, and a single model does not morph: it
  // is drawn as loaded. Neither needs the engine's two working copies of the model.
  const bool single = o.files.size() == 1;
  sequencer.Set_Deferred_Blend(o.adaptive || single);
  const std::vector<std::string> errors = sequencer.Open_Files(o.files);
  if (!errors.empty()) return 1;  // each was reported through the log
  // The scene draws from its own surface data: the strips the loading built, and their buffer
  // objects, would only hold memory.
  for (const auto& model : sequencer.AGIM_Model_Set) model->Release_Strip_Buffers();
  const std::string layout = sequencer.Layout_Difference();
  if (!layout.empty()) err << "agim-render: note: " << layout << "\n";

  // The window's "Reset view" on the model drawn, or on every model of a morph.
  FrameSettings look;
  look.width = o.width;
  look.height = o.height;
  look.angle = o.angle;
  look.turntable = o.turntable;
  look.wireframe = o.wireframe;
  look.crack_free = o.crack_free;
  look.adaptive = o.adaptive;
  look.pixel_error = o.pixel_error;
  look.cpu_blend = o.cpu_blend;
  look.zoom = o.zoom;
  look.colour = o.colour;
  SequenceFrames frames(sequencer, look);

  // One cycle is a stage for every model, back to the first model's state.
  const int cycle = kStageSteps * std::max<int>(1, static_cast<int>(sequencer.AGIM_Model_Set.size()));
  const int frame_count = o.frames > 0      ? o.frames
                          : o.cycles > 0    ? o.cycles * cycle
                          : o.video.empty() ? 1
                                            : cycle;
  VideoWriter video;
  if (!o.video.empty()) {
    VideoSettings settings;
    settings.width = o.width;
    settings.height = o.height;
    settings.fps = o.fps;
    std::string video_error;
    if (!video.open(o.video, settings, &video_error)) {
      err << "agim-render: " << Printable_Text(video_error) << "\n";
      return 1;
    }
  }

  for (int f = 0; f < frame_count; ++f) {
    frames.Draw();
    const GLenum gl_error = glGetError();
    if (gl_error != GL_NO_ERROR)
      err << "agim-render: warning: OpenGL error 0x" << std::hex << gl_error << std::dec << "\n";
    const std::vector<std::uint8_t> pixels = context.read_pixels();
    std::string write_error;
    if (!o.out_dir.empty()) {
      const std::string path = frame_path(o.out_dir, f);
      if (!write_png_rgb(path, o.width, o.height, pixels, &write_error)) {
        err << "agim-render: " << Printable_Text(write_error) << "\n";
        return 1;
      }
      out << "wrote " << path << "\n";
    }
    if (video.is_open() && !video.add_frame(pixels.data(), pixels.size(), &write_error)) {
      err << "agim-render: " << Printable_Text(write_error) << "\n";
      return 1;
    }

    // Three degrees a frame, as the viewer's rotation timer, and one morph step.
    frames.Advance();
  }
  if (o.adaptive) {
    const AdaptiveSurface::Stats& last = frames.Frame_Scene().Adaptive().Last();
    out << "adaptive: " << (last.strip_triangles + last.zipper_triangles)
        << " triangles in the last frame, largest error " << last.worst_error_pixels << " px, blended "
        << (last.shader ? "by the vertex stage" : "on the CPU") << "\n";
  }
  frames.Release();
  if (video.is_open()) {
    const int written = video.frames_written();
    std::string video_error;
    if (!video.finish(&video_error)) {
      err << "agim-render: " << Printable_Text(video_error) << "\n";
      return 1;
    }
    out << "wrote " << o.video << " (" << written << " frames, " << video.encoded_width() << "x"
        << video.encoded_height() << ", " << o.fps << " frames a second)\n";
  }
  return 0;
}

}  // namespace

int run_render_tool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    return render(args, out, err);
  } catch (const std::bad_alloc&) {
    // Whatever ran out (a model, the scene's copies, a frame), the frames and clip written so
    // far are whole and an unfinished one was removed as its writer unwound.
    err << "agim-render: not enough memory to render; stopped\n";
    return 1;
  }
}

}  // namespace agim
