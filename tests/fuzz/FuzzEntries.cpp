// The fuzzing entry points: pipeline runs, structured models and the file/memory comparison.
#include "FuzzEntries.h"

#include <unistd.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <streambuf>
#include <string>
#include <string_view>

#include "model/AGIM.h"
#include "model/AGIM_Writer.h"
#include "model/Level.h"
#include "model/Log.h"
#include "model/ModelCopy.h"
#include "morph/Morph.h"
#include "render/DrawSink.h"
#include "render/LiveSurface.h"

namespace agim::fuzz {
namespace {

// Stops the run with a message when a consistency check fails.
void check(bool ok, const char* what, const std::string& detail = std::string()) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s %s\n", what, detail.c_str());
  std::abort();
}

// A draw sink that only counts calls, so every pass runs without a GL context.
class CountingSink final : public DrawSink {
 public:
  void Begin(unsigned) override { ++calls; }
  void End() override { ++calls; }
  void Flush() override { ++calls; }
  void Finish() override { ++calls; }
  void Normal3f(float, float, float) override { ++calls; }
  void Vertex3f(float, float, float) override { ++calls; }
  void Vertex4f(float, float, float, float) override { ++calls; }
  void Color4ubv(const unsigned char*) override { ++calls; }
  void Color3f(float, float, float) override { ++calls; }
  void PushAttrib(unsigned) override { ++calls; }
  void PopAttrib() override { ++calls; }
  void Enable(unsigned) override { ++calls; }
  void PolygonOffset(float, float) override { ++calls; }
  void PolygonMode(unsigned, unsigned) override { ++calls; }
  void PointSize(float) override { ++calls; }
  void EnableClientState(unsigned) override { ++calls; }
  void DisableClientState(unsigned) override { ++calls; }
  void BindBuffer(unsigned, unsigned) override { ++calls; }
  void VertexPointer(int, unsigned, int, const void*) override { ++calls; }
  void NormalPointer(unsigned, int, const void*) override { ++calls; }
  void DrawArrays(unsigned, int, int) override { ++calls; }
  void DrawElements(unsigned, int, unsigned, const void*) override { ++calls; }
  unsigned long long calls = 0;
};

// A stream buffer that drops everything (the zipper pass prints its triangle total).
class NullBuffer final : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// Silences the library's log and standard output, and draws into a counting sink, while alive.
class Quiet {
 public:
  Quiet() : log_([](LogLevel, std::string_view) {}), draw_(sink_), previous_(std::cout.rdbuf(&null_)) {}
  ~Quiet() { std::cout.rdbuf(previous_); }
  Quiet(const Quiet&) = delete;
  Quiet& operator=(const Quiet&) = delete;

 private:
  ScopedLogSink log_;
  CountingSink sink_;
  ScopedDrawSink draw_;
  NullBuffer null_;
  std::streambuf* previous_;
};

// Same ids, levels, neighbours, direction codes and stored samples, bit for bit.
bool same_model(const AGIM& a, const AGIM& b) {
  if (a.element_count != b.element_count || a.elements.size() != b.elements.size()) return false;
  for (std::size_t i = 0; i < a.elements.size(); ++i) {
    const AGIM_element& x = a.elements[i];
    const AGIM_element& y = b.elements[i];
    if (x.element_id != y.element_id || x.level != y.level || x.max_level != y.max_level ||
        x.base_level != y.base_level || x.grid_size != y.grid_size)
      return false;
    for (int k = 0; k < 4; ++k)
      if (x.neighbour[k] != y.neighbour[k] || x.side_orientation[k] != y.side_orientation[k]) return false;
    if (x.position_grid.size() != y.position_grid.size() || x.normal_grid.size() != y.normal_grid.size())
      return false;
    for (std::size_t s = 0; s < x.position_grid.sample_count(); ++s) {
      const Point* grids[2][2] = {{x.position_grid.data(), y.position_grid.data()},
                                  {x.normal_grid.data(), y.normal_grid.data()}};
      for (const auto& g : grids) {
        if (std::bit_cast<std::uint32_t>(g[0][s].x) != std::bit_cast<std::uint32_t>(g[1][s].x) ||
            std::bit_cast<std::uint32_t>(g[0][s].y) != std::bit_cast<std::uint32_t>(g[1][s].y) ||
            std::bit_cast<std::uint32_t>(g[0][s].z) != std::bit_cast<std::uint32_t>(g[1][s].z))
          return false;
      }
    }
  }
  return true;
}

// Stored samples of a model: the pipeline is skipped beyond this, to keep one run short.
std::size_t stored_samples(const AGIM& model) {
  std::size_t total = 0;
  for (const AGIM_element& e : model.elements) total += e.position_grid.sample_count();
  return total;
}
constexpr std::size_t kMaxPipelineSamples = std::size_t{1} << 16;

// Everything after reading, on a model the reader (or the writer's round trip) produced.
// `lod` picks the distance values of the level changes.
void run_pipeline(AGIM& model, std::uint8_t lod) {
  if (stored_samples(model) > kMaxPipelineSamples) return;
  model.Prepare_Zipper_Data();
  model.Build_Strip_Buffers();
  model.Render_AGIM();
  model.Render_AGIM_Wireframe();
  model.Render_AGIMwithVBO();
  model.Render_ZipperAGIM();

  // Crack-free: the live surface prepares a copy (corner blocks flagged), refreshes it from
  // the samples and draws it from client arrays.
  {
    agim::LiveSurface surface;
    surface.Build(model, false);
    surface.Refresh(model);
    surface.Draw_Crack_Free(agim::ColourMode::Level);
    surface.Draw_Quads(agim::ColourMode::Patch, true);
  }

  // Level changes: coarser, then back finer, drawing after each.
  const double values[] = {static_cast<double>(lod % 16) - 2.0, -2.0, static_cast<double>(lod >> 4)};
  for (double value : values) {
    model.LOD_Change(value);
    model.Render_AGIM();
    model.Render_ZipperAGIM();
  }

  // A morph from the model toward a second one: the same layout at other levels.
  Morph morph;
  morph.Load_Current_AGIM(model);
  AGIM second = agim::Copy_Model(model);
  second.LOD_Change(static_cast<double>(lod & 7));
  morph.Load_Next_AGIM(second);
  for (int step = 0; step < 18; ++step) morph.calculate_pos();
  morph.Get_Current_AGIM().Render_AGIM();
  morph.Get_Current_AGIM().Render_AGIM_Wireframe();
  morph.Load_Next_AGIM(morph.Get_Current_AGIM());
  morph.Load_Current_AGIM(model);
  morph.calculate_pos();
}

// Reads the bytes of a structured model one at a time; zeros once they run out.
class ByteReader {
 public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t word() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
    return v;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A sample value: mostly small, sometimes extreme (largest, smallest, subnormal, signed zero,
// any finite bit pattern).
float sample_value(ByteReader& in) {
  const std::uint8_t kind = in.byte();
  switch (kind % 8) {
    case 0:
      return std::numeric_limits<float>::max() * ((kind & 8) ? -1.0f : 1.0f);
    case 1:
      return std::numeric_limits<float>::denorm_min() * ((kind & 8) ? -1.0f : 1.0f);
    case 2:
      return (kind & 8) ? -0.0f : 0.0f;
    case 3: {
      const float f = std::bit_cast<float>(in.word());
      return std::isfinite(f) ? f : 1.0f;
    }
    default:
      return static_cast<float>(static_cast<std::int8_t>(in.byte())) / 16.0f;
  }
}

// A direction code: the two the format uses, or any int.
int direction_code(ByteReader& in) {
  const std::uint8_t b = in.byte();
  switch (b % 6) {
    case 0:
      return std::numeric_limits<int>::min();
    case 1:
      return std::numeric_limits<int>::max();
    case 2:
      return static_cast<int>(in.word());
    default:
      return b & 1;
  }
}

}  // namespace

void Run_Text_Pipeline(const std::uint8_t* data, std::size_t size) {
  Quiet quiet;
  AGIM model;
  if (!model.Read_AGIM_Text(reinterpret_cast<const char*>(data), size, "fuzz.agim")) {
    check(model.element_count == 0 && model.elements.empty(), "rejected text left patches");
    check(!model.load_error.empty() && model.load_error.find('\n') == std::string::npos,
          "rejection without one error line");
    return;
  }
  check(model.load_error.empty(), "accepted text with an error");
  run_pipeline(model, size > 0 ? data[size - 1] : 0);
}

void Run_Structured_Model(const std::uint8_t* data, std::size_t size) {
  Quiet quiet;
  ByteReader in(data, size);
  AGIM model;
  const int count = 1 + in.byte() % 8;
  model.element_count = count;
  model.elements.resize(static_cast<std::size_t>(count));
  for (int id = 0; id < count; ++id) {
    AGIM_element& e = model.elements[static_cast<std::size_t>(id)];
    e.element_id = id;
    e.max_level = 1 + in.byte() % 4;
    e.level = 1 + in.byte() % e.max_level;
    e.base_level = e.level;
    e.grid_size = grid_size_for_level(e.level);
    for (int k = 0; k < 4; ++k) e.neighbour[k] = in.byte() % count;
    for (int k = 0; k < 4; ++k) e.side_orientation[k] = direction_code(in);
    const int n = grid_size_for_level(e.max_level);
    e.position_grid.resize(n);
    e.normal_grid.resize(n);
    for (std::size_t s = 0; s < e.position_grid.sample_count(); ++s) {
      for (Point* p : {&e.position_grid.data()[s], &e.normal_grid.data()[s]}) {
        p->x = sample_value(in);
        p->y = sample_value(in);
        p->z = sample_value(in);
      }
    }
  }
  model.Write_Load_Constants();

  // The writer's text must read back as the same model.
  std::string text;
  std::string error;
  check(Format_AGIM_Text(model, &text, &error), "writer refused a valid model:", error);
  AGIM back;
  check(back.Read_AGIM_Text(text.data(), text.size(), "structured.agim"),
        "reader refused the writer's text:", back.load_error);
  check(same_model(model, back), "round trip changed the model");
  run_pipeline(model, in.byte());
}

void Run_File_Against_Memory(const std::uint8_t* data, std::size_t size) {
  Quiet quiet;
  static const std::string path = "/tmp/agim_fuzz_file_" + std::to_string(getpid()) + ".agim";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  check(out != nullptr, "cannot write the temporary file", path);
  check(size == 0 || std::fwrite(data, 1, size, out) == size, "cannot write the temporary file", path);
  std::fclose(out);
  AGIM from_file;
  AGIM from_text;
  const bool file_ok = from_file.Read_AGIM_File(path.c_str());
  const bool text_ok = from_text.Read_AGIM_Text(reinterpret_cast<const char*>(data), size, path.c_str());
  std::remove(path.c_str());
  check(file_ok == text_ok,
        "file and memory disagree on acceptance:", from_file.load_error + " | " + from_text.load_error);
  check(from_file.load_error == from_text.load_error,
        "file and memory give different messages:", from_file.load_error + " | " + from_text.load_error);
  check(same_model(from_file, from_text), "file and memory give different models");
}

}  // namespace agim::fuzz
