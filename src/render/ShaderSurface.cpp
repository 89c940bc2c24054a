/*
 * Draws the crack-free surface of a blend of up to three models on the GPU. Each model's samples
 * are copied into a buffer texture held in one of a few slots, chosen by model serial and sample
 * count; the slot drawn longest ago is reused for a new model. Strip index patterns are appended
 * once to a shared element buffer. A counter buffer supplies each index as its own vertex
 * attribute, and zipper vertices are re-streamed only when the layout's revision changes. Ready
 * must compile the program in the current context before Prefetch or Draw do any work, and every
 * GL step first checks through context_ok that this context is still the one Ready recorded.
 */
#include "render/ShaderSurface.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>

#include "render/GLFunctions.h"

namespace agim {
namespace {

// Sample id i holds texels 2i (position) and 2i+1 (normal). Strips fetch their current-level
// index as attribute 0 (from the counter buffer, so the attribute is the index itself) and turn
// it into a sample id with the patch's grid (base, stored size, stride, samples a side); zipper
// vertices carry their position and normal ids (grid.x < 0). The lighting is the scene's: the
// model ambient and two directional lights fixed to the eye, the colour as ambient and diffuse
// material, no specular.
constexpr const char* kVertexShader = R"(#version 330 compatibility
layout(location = 0) in uvec2 ids;
uniform samplerBuffer samples0;
uniform samplerBuffer samples1;
uniform samplerBuffer samples2;
uniform vec4 weights;
uniform ivec4 grid;
uniform int lit;
void main() {
  int p_id;
  int n_id;
  if (grid.x < 0) {
    p_id = int(ids.x);
    n_id = int(ids.y);
  } else {
    int local = int(ids.x);
    int i = local / grid.w;
    int j = local - i * grid.w;
    p_id = grid.x + i * grid.z * grid.y + j * grid.z;
    n_id = p_id;
  }
  vec3 p = weights.x * texelFetch(samples0, 2 * p_id).xyz;
  vec3 n = weights.x * texelFetch(samples0, 2 * n_id + 1).xyz;
  if (weights.y != 0.0) {
    p += weights.y * texelFetch(samples1, 2 * p_id).xyz;
    n += weights.y * texelFetch(samples1, 2 * n_id + 1).xyz;
  }
  if (weights.z != 0.0) {
    p += weights.z * texelFetch(samples2, 2 * p_id).xyz;
    n += weights.z * texelFetch(samples2, 2 * n_id + 1).xyz;
  }
  gl_Position = gl_ModelViewProjectionMatrix * vec4(p, 1.0);
  vec4 c = gl_Color;
  if (lit == 0) {
    gl_FrontColor = c;
    gl_BackColor = c;
    return;
  }
  vec3 nn = gl_NormalMatrix * n;
  float len = length(nn);
  vec3 N = len > 0.0 ? nn / len : nn;
  vec3 light = gl_LightModel.ambient.rgb;
  for (int k = 0; k < 2; ++k) {
    vec3 L = normalize(gl_LightSource[k].position.xyz);
    light += gl_LightSource[k].ambient.rgb + max(dot(N, L), 0.0) * gl_LightSource[k].diffuse.rgb;
  }
  vec4 colour = vec4(clamp(c.rgb * light, 0.0, 1.0), c.a);
  gl_FrontColor = colour;
  gl_BackColor = colour;
}
)";

// Triangles issued between two waits for the driver (as the other passes wait): a software
// rasteriser then holds one batch's binned geometry at a time.
constexpr long long kBatchTriangles = 1 << 15;

}  // namespace

// GL names can only be deleted in their own context, so with another context current, or none, no
// GL call is made at all.
ShaderSurface::~ShaderSurface() {
  if (context_ != nullptr && Current_GL_Context() == context_) Release();
}

// *gl is set even when the result is false; true needs the blend-shader entry points and the very
// context Ready recorded.
bool ShaderSurface::context_ok(const GLFunctions** gl) const {
  *gl = Current_GL();
  return *gl != nullptr && (*gl)->has_blend_shader && context_ != nullptr && Current_GL_Context() == context_;
}

void ShaderSurface::Release() {
  const GLFunctions* gl = nullptr;
  // GL objects are deleted only in their own context, but the bookkeeping below is reset either
  // way, and tried_ = false makes the next Ready compile afresh.
  if (context_ok(&gl)) {
    for (Slot& s : slots_) {
      if (s.texture) glDeleteTextures(1, &s.texture);
      if (s.buffer) gl->DeleteBuffers(1, &s.buffer);
    }
    for (unsigned* b : {&pattern_buffer_, &counter_buffer_, &zipper_buffer_})
      if (*b) gl->DeleteBuffers(1, b);
    if (program_) gl->DeleteProgram(program_);
  }
  for (Slot& s : slots_) s = Slot{};
  pattern_buffer_ = counter_buffer_ = zipper_buffer_ = 0;
  pattern_capacity_ = pattern_entries_ = counter_entries_ = 0;
  patterns_.clear();
  // Swapping with an empty vector also drops the capacity, which Buffer_Bytes counts.
  std::vector<ZipperVertex>().swap(zipper_);
  zipper_layout_ = nullptr;
  zipper_revision_ = 0;
  program_ = 0;
  context_ = nullptr;
  tried_ = false;
  failure_.clear();
}

bool ShaderSurface::Ready() {
  void* current = Current_GL_Context();
  if (current == nullptr) {
    failure_ = "no OpenGL context is current";
    return false;
  }
  // The same context answers from the earlier attempt: a failed compile is not retried, and
  // failure_ keeps its reason.
  if (tried_ && current == context_) return program_ != 0;
  // Names are zeroed without deleting them, and zipper_layout_ = nullptr forces upload_zipper to
  // rebuild its buffer in the new context.
  if (tried_) {
    // Another context: what the old one held went with it.
    for (Slot& s : slots_) s = Slot{};
    pattern_buffer_ = counter_buffer_ = zipper_buffer_ = 0;
    pattern_capacity_ = pattern_entries_ = counter_entries_ = 0;
    patterns_.clear();
    zipper_layout_ = nullptr;
    program_ = 0;
  }
  tried_ = true;
  context_ = current;
  failure_.clear();
  const GLFunctions* gl = Current_GL();
  if (gl == nullptr || !gl->has_blend_shader) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    failure_ = std::string("the context (OpenGL ") + (version ? version : "unknown") +
               ") has no GLSL 3.30 vertex shaders with texture buffers";
    return false;
  }
  const unsigned shader = gl->CreateShader(GL_VERTEX_SHADER);
  const char* source = kVertexShader;
  gl->ShaderSource(shader, 1, &source, nullptr);
  gl->CompileShader(shader);
  GLint ok = GL_FALSE;
  gl->GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  // On a failed compile program_ stays 0, so every later Ready in this context returns false.
  if (ok != GL_TRUE) {
    char log[1024] = {};
    gl->GetShaderInfoLog(shader, sizeof log, nullptr, log);
    gl->DeleteShader(shader);
    failure_ = std::string("the blend shader did not compile: ") + log;
    return false;
  }
  program_ = gl->CreateProgram();
  gl->AttachShader(program_, shader);
  // Binding before linking fixes "ids" at attribute 0, the index Draw's VertexAttribIPointer calls
  // feed.
  gl->BindAttribLocation(program_, 0, "ids");
  gl->LinkProgram(program_);
  // An attached shader deleted here is only flagged and is freed together with the program.
  gl->DeleteShader(shader);
  gl->GetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[1024] = {};
    gl->GetProgramInfoLog(program_, sizeof log, nullptr, log);
    gl->DeleteProgram(program_);
    program_ = 0;
    failure_ = std::string("the blend shader did not link: ") + log;
    return false;
  }
  // The three sampler uniforms are pointed at texture units 0, 1 and 2 on every Draw.
  const char* names[3] = {"samples0", "samples1", "samples2"};
  for (int i = 0; i < 3; ++i) loc_samples_[i] = gl->GetUniformLocation(program_, names[i]);
  loc_weights_ = gl->GetUniformLocation(program_, "weights");
  loc_grid_ = gl->GetUniformLocation(program_, "grid");
  loc_lit_ = gl->GetUniformLocation(program_, "lit");
  return true;
}

// Six floats, 24 bytes, per sample the slot is sized for, whether uploaded or not, plus 4-byte
// pattern and counter entries; a slot of 1000 samples counts 24000 bytes. The zipper counts its
// vector's capacity.
std::size_t ShaderSurface::Buffer_Bytes() const {
  std::size_t bytes = 0;
  for (const Slot& s : slots_) bytes += s.samples * 6 * sizeof(float);
  return bytes + pattern_capacity_ * 4 + counter_entries_ * 4 + zipper_.capacity() * sizeof(ZipperVertex);
}

// Writes the next `samples` samples after slot.uploaded, clipped to slot.samples. With samples =
// 10000, uploaded = 4000 and a request of 3000, it maps bytes 96000 to 168000 and leaves uploaded
// at 7000.
void ShaderSurface::upload(const GLFunctions& gl, Slot& slot, const AGIM& model, std::size_t samples) {
  // Patches in slot order, each sample its position then its normal: sample ids in order.
  const std::size_t first = slot.uploaded;
  const std::size_t last = std::min(slot.samples, first + samples);
  if (last <= first) return;
  gl.BindBuffer(GL_ARRAY_BUFFER, slot.buffer);
  // INVALIDATE_RANGE lets the driver discard only the mapped range, leaving the samples uploaded
  // earlier intact.
  auto* mapped = static_cast<float*>(gl.MapBufferRange(GL_ARRAY_BUFFER, static_cast<GLintptr>(first * 24),
                                                       static_cast<GLsizeiptr>((last - first) * 24),
                                                       GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT));
  // A failed map leaves slot.uploaded unchanged, so the next call retries the same range.
  if (mapped == nullptr) {
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    return;
  }
  if (!pool_) pool_ = std::make_unique<WorkerPool>();
  // Patch by patch over the cores: the part of each patch inside [first, last).
  const std::size_t patches = model.elements.size();
  // Prefix sums of sample counts: patch k owns sample ids bases_[k] to bases_[k+1], and its
  // normals are read at the same indices as its positions.
  bases_.resize(patches + 1);
  bases_[0] = 0;
  for (std::size_t k = 0; k < patches; ++k)
    bases_[k + 1] = bases_[k] + model.elements[k].position_grid.sample_count();
  auto work = [&](std::size_t k) {
    const AGIM_element& e = model.elements[k];
    const std::size_t base = bases_[k];
    const std::size_t count = e.position_grid.sample_count();
    // Only the part of patch k inside [first, last) is written. With base 500, count 200, first
    // 600 and last 650, ids 600 to 649 go out; patches wholly outside write nothing.
    const std::size_t from = std::max(base, first), to = std::min(base + count, last);
    const Point* p = e.position_grid.data();
    const Point* q = e.normal_grid.data();
    for (std::size_t i = from; i < to; ++i) {
      float* out = mapped + (i - first) * 6;
      const Point& a = p[i - base];
      const Point& b = q[i - base];
      out[0] = a.x, out[1] = a.y, out[2] = a.z, out[3] = b.x, out[4] = b.y, out[5] = b.z;
    }
  };
  // Patch ranges do not overlap, so the workers write disjoint parts of the mapped memory.
  pool_->For_Each(patches, work);
  gl.UnmapBuffer(GL_ARRAY_BUFFER);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  // uploaded advances only after the unmap, keeping sample ids written in order.
  slot.uploaded = last;
}

// Looks a model up by serial and total sample count. A slot that is filled without drawing gets
// used = 0, so it ranks as the oldest until it is drawn.
ShaderSurface::Slot* ShaderSurface::slot_for(const AGIM& model, bool for_drawing) {
  const GLFunctions* gl = nullptr;
  if (!context_ok(&gl)) return nullptr;
  std::size_t samples = 0;
  for (const AGIM_element& e : model.elements) samples += e.position_grid.sample_count();
  Slot* found = nullptr;
  for (Slot& s : slots_)
    if (s.serial == model.serial.Value() && s.samples == samples) found = &s;
  if (found == nullptr) {
    // The slot drawn longest ago (never one drawn this frame).
    for (Slot& s : slots_)
      if (s.used != frame_ && (found == nullptr || s.used < found->used)) found = &s;
    // Every slot was drawn with in this frame, so none can be given up.
    if (found == nullptr) return nullptr;
    // Models of one layout have the same size: their slot keeps its storage, which the upload
    // overwrites. New storage would be zeroed by the driver and fault in page by page, a stall
    // on the window thread at the start of every stage.
    const bool same_size = found->buffer != 0 && found->samples == samples;
    if (found->buffer == 0) gl->GenBuffers(1, &found->buffer);
    if (found->texture == 0) glGenTextures(1, &found->texture);
    if (!same_size) {
      gl->BindBuffer(GL_ARRAY_BUFFER, found->buffer);
      gl->BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(samples * 24), nullptr, GL_STATIC_DRAW);
      gl->BindBuffer(GL_ARRAY_BUFFER, 0);
    }
    glBindTexture(GL_TEXTURE_BUFFER, found->texture);
    // As RGB32F each texel is three floats, so the six floats of sample i are texels 2i (position)
    // and 2i+1 (normal), as the shader reads them.
    gl->TexBuffer(GL_TEXTURE_BUFFER, GL_RGB32F, found->buffer);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    found->serial = model.serial.Value();
    found->samples = samples;
    found->uploaded = 0;
    found->used = for_drawing ? frame_ : 0;
  }
  if (for_drawing) {
    // Drawing needs the whole model, so the rest of the samples goes up at once.
    if (found->uploaded < found->samples) upload(*gl, *found, model, found->samples - found->uploaded);
    found->used = frame_;
  }
  return found;
}

// Uploads the largest of 1 sample, `bytes` / 24 samples, and the rounded-up share of what is left.
// With 9000 samples left, steps_left 4 and bytes 24000, that is max(1, 1000, 2250) = 2250. A
// steps_left of 0 or less counts as 1 and uploads everything left.
void ShaderSurface::Prefetch(const AGIM& model, std::size_t bytes, int steps_left) {
  if (!Ready()) return;
  Slot* slot = slot_for(model, false);
  const GLFunctions* gl = nullptr;
  if (slot == nullptr || !context_ok(&gl) || slot->uploaded >= slot->samples) return;
  const std::size_t left = slot->samples - slot->uploaded;
  const std::size_t share = (left + static_cast<std::size_t>(std::max(1, steps_left)) - 1) /
                            static_cast<std::size_t>(std::max(1, steps_left));
  upload(*gl, *slot, model, std::max({std::size_t{1}, bytes / 24, share}));
}

// The buffer only grows; entry i holds i. If the map fails, counter_entries_ stays as it was and
// the next call rebuilds the buffer.
void ShaderSurface::ensure_counter(const GLFunctions& gl, std::size_t entries) {
  if (entries <= counter_entries_ && counter_buffer_ != 0) return;
  if (counter_buffer_ == 0) gl.GenBuffers(1, &counter_buffer_);
  gl.BindBuffer(GL_ARRAY_BUFFER, counter_buffer_);
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(entries * 4), nullptr, GL_STATIC_DRAW);
  auto* out =
      static_cast<std::uint32_t*>(gl.MapBufferRange(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(entries * 4),
                                                    GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
  if (out != nullptr) {
    for (std::size_t i = 0; i < entries; ++i) out[i] = static_cast<std::uint32_t>(i);
    gl.UnmapBuffer(GL_ARRAY_BUFFER);
    counter_entries_ = entries;
  }
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

// Patterns are known by the address of their vector, not its contents, and offsets are in 4-byte
// entries.
std::size_t ShaderSurface::pattern_offset(const GLFunctions& gl, const std::vector<std::uint32_t>* entries) {
  for (const Pattern& p : patterns_)
    if (p.entries == entries) return p.offset;
  // A pattern seen for the first time goes after the others; the buffer grows by doubling,
  // keeping every pattern where it was.
  const std::size_t need = pattern_entries_ + entries->size();
  if (need > pattern_capacity_ || pattern_buffer_ == 0) {
    // BufferData discards the old contents, so every earlier pattern is written back at its old
    // offset. With capacity 1000, 900 used and 300 more needed, need is 1200 and the capacity
    // becomes max(1200, 2000) = 2000.
    const std::size_t capacity = std::max<std::size_t>(need, pattern_capacity_ * 2);
    if (pattern_buffer_ == 0) gl.GenBuffers(1, &pattern_buffer_);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, pattern_buffer_);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity * 4), nullptr, GL_STATIC_DRAW);
    for (const Pattern& p : patterns_)
      gl.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(p.offset * 4),
                       static_cast<GLsizeiptr>(p.entries->size() * 4), p.entries->data());
    pattern_capacity_ = capacity;
  }
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, pattern_buffer_);
  gl.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(pattern_entries_ * 4),
                   static_cast<GLsizeiptr>(entries->size() * 4), entries->data());
  patterns_.push_back(Pattern{entries, pattern_entries_});
  pattern_entries_ = need;
  return patterns_.back().offset;
}

// Flattens every patch's zipper vertices; zipper_first_ gets Patch_Count + 1 entries, so patch k's
// vertices are [first[k], first[k+1]).
void ShaderSurface::upload_zipper(const GLFunctions& gl, const SurfaceLayout& layout) {
  if (zipper_layout_ == &layout && zipper_revision_ == layout.Revision()) return;
  zipper_layout_ = &layout;
  zipper_revision_ = layout.Revision();
  zipper_.clear();
  zipper_first_.resize(static_cast<std::size_t>(layout.Patch_Count()) + 1);
  for (int k = 0; k < layout.Patch_Count(); ++k) {
    zipper_first_[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(zipper_.size());
    const std::vector<ZipperVertex>& z = layout.patch(k).zipper;
    zipper_.insert(zipper_.end(), z.begin(), z.end());
  }
  zipper_first_.back() = static_cast<std::uint32_t>(zipper_.size());
  if (zipper_buffer_ == 0) gl.GenBuffers(1, &zipper_buffer_);
  gl.BindBuffer(GL_ARRAY_BUFFER, zipper_buffer_);
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(zipper_.size() * sizeof(ZipperVertex)),
                zipper_.data(), GL_STREAM_DRAW);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

bool ShaderSurface::Draw(const SurfaceLayout& layout, const BlendSource& source, ColourMode mode,
                         bool wireframe) {
  if (!Ready()) return false;
  const GLFunctions* gl = nullptr;
  if (!context_ok(&gl) || source.count < 1) return false;
  // The frame advances before the slots are looked up, so the models of one draw cannot take each
  // other's slots.
  ++frame_;
  // Models past the third are ignored.
  const int models = std::min(source.count, 3);
  Slot* slot[3] = {nullptr, nullptr, nullptr};
  for (int i = 0; i < models; ++i) {
    slot[i] = slot_for(*source.model[i], true);
    // A slot whose map failed stays partly uploaded, and the draw gives up before any GL state is
    // changed.
    if (slot[i] == nullptr || slot[i]->uploaded < slot[i]->samples) return false;
  }
  // Patterns and the counter for every strip drawn.
  std::size_t largest = 0;
  // Every pattern is added before drawing, so the pattern buffer cannot be reallocated between
  // draw calls. The lookups in the pass loop only find offsets.
  for (int k = 0; k < layout.Patch_Count(); ++k) {
    const SurfaceLayout::Patch& p = layout.patch(k);
    if (p.strip == nullptr) continue;
    pattern_offset(*gl, p.strip);
    // A strip index is a local index i·n + j into the patch's n×n grid, so the counter must hold
    // n² entries; n = 33 needs 1089.
    largest = std::max(largest, static_cast<std::size_t>(p.n) * static_cast<std::size_t>(p.n));
  }
  // At least one entry, so the counter buffer always exists.
  ensure_counter(*gl, std::max<std::size_t>(largest, 1));
  upload_zipper(*gl, layout);

  // Restores the enables, polygon modes and offset, cull face and current colour that the passes
  // change.
  glPushAttrib(GL_ENABLE_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
  gl->UseProgram(program_);
  // With fewer models the last model's texture fills the spare units, so every sampler has a
  // buffer; the zero weights keep the shader from reading them. With one model all three units
  // hold slot[0].
  for (int i = 0; i < 3; ++i) {
    gl->ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    glBindTexture(GL_TEXTURE_BUFFER, slot[std::min(i, models - 1)]->texture);
    gl->Uniform1i(loc_samples_[i], i);
  }
  gl->ActiveTexture(GL_TEXTURE0);
  gl->Uniform4f(loc_weights_, static_cast<float>(source.weight[0]),
                models > 1 ? static_cast<float>(source.weight[1]) : 0.0f,
                models > 2 ? static_cast<float>(source.weight[2]) : 0.0f, 0.0f);
  glEnable(GL_DEPTH_TEST);
  // The fill offset pushes filled faces back in depth, so the outlines drawn as lines in the
  // second pass stay on top.
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.0f, 1.0f);
  glPolygonMode(GL_BACK, GL_POINT);
  // The surface is closed and wound outward: culling the far side lets a crack show the
  // background instead of the far side.
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  gl->EnableVertexAttribArray(0);

  // issued counts triangles since the last glFinish, which comes after every 32768.
  long long issued = 0;
  auto wait_now_and_then = [&](long long triangles) {
    issued += triangles;
    if (issued >= kBatchTriangles) {
      glFinish();
      issued = 0;
    }
  };
  unsigned char rgba[4];
  // Pass 0 draws lit, filled faces; with `wireframe`, pass 1 draws unlit black lines.
  for (int pass = 0; pass < (wireframe ? 2 : 1); ++pass) {
    const bool outline = pass == 1;
    glPolygonMode(GL_FRONT, outline ? GL_LINE : GL_FILL);
    gl->Uniform1i(loc_lit_, outline ? 0 : 1);
    if (outline) glColor3f(0.0f, 0.0f, 0.0f);
    // Strips: the shared patterns, the counter as the attribute.
    gl->BindBuffer(GL_ARRAY_BUFFER, counter_buffer_);
    // An integer attribute of one component: counter entry i arrives as ids.x = i, so the element
    // indices reach the shader unchanged.
    gl->VertexAttribIPointer(0, 1, GL_UNSIGNED_INT, 0, nullptr);
    gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, pattern_buffer_);
    for (int k = 0; k < layout.Patch_Count(); ++k) {
      const SurfaceLayout::Patch& p = layout.patch(k);
      // Fewer than three indices make no triangle.
      if (p.strip == nullptr || p.strip->size() < 3) continue;
      if (!outline) {
        Patch_Colour(mode, k, p.level, rgba);
        glColor4ubv(rgba);
      }
      // The shader turns local index i·n + j into base + i·stride·stored + j·stride. With base
      // 100, stored 65, stride 2 and n 33, local 70 gives i 2 and j 4, hence sample 100 + 260 + 8
      // = 368.
      gl->Uniform4i(loc_grid_, static_cast<int>(p.base), p.stored, p.stride, p.n);
      const std::size_t offset = pattern_offset(*gl, p.strip);
      glDrawElements(GL_TRIANGLE_STRIP, static_cast<GLsizei>(p.strip->size()), GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(offset * 4));
      // A strip of m indices makes m − 2 triangles.
      wait_now_and_then(static_cast<long long>(p.strip->size()) - 2);
    }
    // Zipper triangles, in the colour of the patch that owns them.
    if (!zipper_.empty()) {
      gl->BindBuffer(GL_ARRAY_BUFFER, zipper_buffer_);
      // Two unsigned ints per zipper vertex, a position id and a normal id; grid.x = −1 makes the
      // shader use them as they are.
      gl->VertexAttribIPointer(0, 2, GL_UNSIGNED_INT, 0, nullptr);
      gl->Uniform4i(loc_grid_, -1, 0, 0, 0);
      for (int k = 0; k < layout.Patch_Count(); ++k) {
        const std::uint32_t first = zipper_first_[static_cast<std::size_t>(k)];
        const std::uint32_t count = zipper_first_[static_cast<std::size_t>(k) + 1] - first;
        if (count == 0) continue;
        if (!outline) {
          Patch_Colour(mode, k, layout.patch(k).level, rgba);
          glColor4ubv(rgba);
        }
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(first), static_cast<GLsizei>(count));
        // Three vertices per triangle.
        wait_now_and_then(count / 3);
      }
    }
  }

  gl->DisableVertexAttribArray(0);
  gl->BindBuffer(GL_ARRAY_BUFFER, 0);
  gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  // Unbinding in reverse order leaves unit 0 active at the end.
  for (int i = 2; i >= 0; --i) {
    gl->ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    glBindTexture(GL_TEXTURE_BUFFER, 0);
  }
  gl->UseProgram(0);
  glPopAttrib();
  return true;
}

}  // namespace agim
