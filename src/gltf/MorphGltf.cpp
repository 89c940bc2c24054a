/*
 * Turns a MorphSequencer into the bytes of a .glb. It keeps the models that have patches, checks
 * that they share the first one's patch layout and fixes each patch's level. It then walks each
 * patch's strip and zipper to build a deduplicated vertex list and triangle indices. The first
 * model gives the base attributes, each kept model a morph target of deltas, and the cycle's blend
 * terms become weight keyframes. A fixed four-node tree, a camera, an optional turntable animation
 * and scene extras follow, and Writer packs every array into the single buffer it creates.
 */
#include "gltf/MorphGltf.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "model/SystemConstants.h"
#include "surface/SurfaceLayout.h"

namespace agim {
namespace {

using tinygltf::Value;

// Buffer view targets for vertex attributes and for indices; views of animation keys and values
// pass target 0 instead.
constexpr int kArrayBuffer = TINYGLTF_TARGET_ARRAY_BUFFER;
constexpr int kElementArrayBuffer = TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER;

// The turntable turns a full circle in this many rotation ticks.
constexpr int kTurnKeys = static_cast<int>(360.0f / kTurntableStepDegrees);

// A colour byte as glTF's vertex colours hold it: linear, where the byte is what the screen shows.
float linear_from_srgb(unsigned char byte) {
  // Standard sRGB decoding: byte 10 gives c = 0.0392, under 0.04045, so 0.0392 / 12.92 = 0.00304;
  // byte 128 gives c = 0.502 and ((0.502 + 0.055) / 1.055)^2.4 = 0.216.
  const double c = byte / 255.0;
  return static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

// Rotation by `degrees` about z as a unit quaternion (x, y, z, w).
std::vector<double> turn_about_z(double degrees) {
  // Half the angle in radians, degrees * pi / 180 / 2; 90 degrees gives pi / 4 and so (0, 0,
  // 0.7071, 0.7071). Rounding sin and cos through float makes the node's starting rotation equal
  // to the float turntable key of the same angle.
  const double half = degrees * std::numbers::pi / 360.0;
  return {0.0, 0.0, static_cast<double>(static_cast<float>(std::sin(half))),
          static_cast<double>(static_cast<float>(std::cos(half)))};
}

// The unit quaternion (x, y, z, w) of the rotation whose matrix has columns a, b, c.
std::vector<double> quaternion_from_columns(const Vec3d& a, const Vec3d& b, const Vec3d& c) {
  // Matrix entries named m<row><column>, so each argument vector is one column.
  const double m00 = a[0], m10 = a[1], m20 = a[2];
  const double m01 = b[0], m11 = b[1], m21 = b[2];
  const double m02 = c[0], m12 = c[1], m22 = c[2];
  double q[4];  // x, y, z, w
  // The branch uses the largest of the trace and the three diagonal entries, which keeps s away
  // from zero. For the identity, trace 3 gives s = 0.5 / 2 = 0.25, w = 1 and x = y = z = 0.
  const double trace = m00 + m11 + m22;
  if (trace > 0.0) {
    const double s = 0.5 / std::sqrt(trace + 1.0);
    q[3] = 0.25 / s, q[0] = (m21 - m12) * s, q[1] = (m02 - m20) * s, q[2] = (m10 - m01) * s;
  } else if (m00 > m11 && m00 > m22) {
    const double s = 2.0 * std::sqrt(1.0 + m00 - m11 - m22);
    q[3] = (m21 - m12) / s, q[0] = 0.25 * s, q[1] = (m01 + m10) / s, q[2] = (m02 + m20) / s;
  } else if (m11 > m22) {
    const double s = 2.0 * std::sqrt(1.0 + m11 - m00 - m22);
    q[3] = (m02 - m20) / s, q[0] = (m01 + m10) / s, q[1] = 0.25 * s, q[2] = (m12 + m21) / s;
  } else {
    const double s = 2.0 * std::sqrt(1.0 + m22 - m00 - m11);
    q[3] = (m10 - m01) / s, q[0] = (m02 + m20) / s, q[1] = (m12 + m21) / s, q[2] = 0.25 * s;
  }
  // Dividing by the length removes the rounding left by the branch formulas.
  const double norm = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  return {q[0] / norm, q[1] / norm, q[2] / norm, q[3] / norm};
}

// A unit normal from a stored one; a stored normal of no length or not finite points up.
void unit_normal(const Point& n, float out[3]) {
  const double x = n.x, y = n.y, z = n.z;
  const double length = std::sqrt(x * x + y * y + z * z);
  // The negated comparison catches a zero length and a NaN; isfinite catches an infinite one.
  // Either case yields (0, 0, 1).
  if (!(length > 0.0) || !std::isfinite(length)) {
    out[0] = 0.0f, out[1] = 0.0f, out[2] = 1.0f;
    return;
  }
  out[0] = static_cast<float>(x / length), out[1] = static_cast<float>(y / length),
  out[2] = static_cast<float>(z / length);
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

// Where a sample id lies: its patch slot and its index in that patch's stored grids.
struct SampleIndex {
  // The lookup below needs at least one base, and an id at or above the first base.
  std::vector<std::uint32_t> bases;  // first sample id of every patch, rising
  std::pair<std::size_t, std::size_t> operator()(std::uint32_t id) const {
    // upper_bound finds the first base above id, and the slot before it is the id's patch. With
    // bases {0, 100, 250}, id 120 stops at 250 (slot 2), so the patch is 1 and the index is 20.
    const auto next = std::upper_bound(bases.begin(), bases.end(), id);
    const std::size_t patch = static_cast<std::size_t>(next - bases.begin()) - 1;
    return {patch, static_cast<std::size_t>(id - bases[patch])};
  }
};

// Builds the file's buffer and its views and accessors.
class Writer {
 public:
  // Buffer 0 is created here, and every view made by this writer points into it.
  explicit Writer(tinygltf::Model& model) : m_(model) { m_.buffers.emplace_back(); }

  int view(const void* data, std::size_t bytes, int target) {
    std::vector<unsigned char>& buffer = m_.buffers[0].data;
    // Zero padding brings the buffer's size to a multiple of 4, so each view starts aligned for
    // its floats or 32-bit integers; size 10 becomes 12.
    buffer.resize((buffer.size() + 3) & ~std::size_t{3}, 0);
    tinygltf::BufferView v;
    v.buffer = 0;
    v.byteOffset = buffer.size();
    v.byteLength = bytes;
    v.target = target;
    const auto* begin = static_cast<const unsigned char*>(data);
    buffer.insert(buffer.end(), begin, begin + bytes);
    m_.bufferViews.push_back(std::move(v));
    // Views and accessors are numbered in the order they are made, and the returned number is what
    // primitives and animations store.
    return static_cast<int>(m_.bufferViews.size()) - 1;
  }

  // Floats, `width` a vertex (1, 3 or 4), in a view of their own; with bounds when asked.
  int floats(const std::vector<float>& values, int width, int target, bool bounds) {
    tinygltf::Accessor a;
    // Empty values get no view (-1) and a count of 0.
    a.bufferView = values.empty() ? -1 : view(values.data(), values.size() * sizeof(float), target);
    a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    // A count of vertices, not floats: 12 floats of width 3 give 4.
    a.count = values.size() / static_cast<std::size_t>(width);
    a.type = width == 1 ? TINYGLTF_TYPE_SCALAR : width == 3 ? TINYGLTF_TYPE_VEC3 : TINYGLTF_TYPE_VEC4;
    // glTF requires min and max on POSITION accessors and on animation key times, and callers ask
    // for bounds on just those.
    if (bounds) bound(a, values, width);
    return add(std::move(a));
  }

  // `count` vec3 of zeros without data: glTF fills an accessor without a view with zeros.
  int zeros(std::size_t count, bool bounds) {
    tinygltf::Accessor a;
    a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    a.count = count;
    a.type = TINYGLTF_TYPE_VEC3;
    // All values are zero, so both bounds are zero for each component.
    if (bounds) a.minValues = a.maxValues = {0.0, 0.0, 0.0};
    return add(std::move(a));
  }

  int indices(const std::vector<std::uint32_t>& values, std::size_t vertex_count) {
    tinygltf::Accessor a;
    a.count = values.size();
    a.type = TINYGLTF_TYPE_SCALAR;
    // Under 65535 vertices every index fits 16 bits and stays below 65535, which glTF reserves for
    // unsigned short indices, so each index takes 2 bytes instead of 4.
    if (vertex_count < 65535) {
      std::vector<std::uint16_t> narrow(values.begin(), values.end());
      // The local narrow copy may go out of scope, because view has already copied its bytes into
      // the buffer.
      a.bufferView = view(narrow.data(), narrow.size() * sizeof(std::uint16_t), kElementArrayBuffer);
      a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    } else {
      a.bufferView = view(values.data(), values.size() * sizeof(std::uint32_t), kElementArrayBuffer);
      a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    }
    return add(std::move(a));
  }

 private:
  // Bounds per component: value i belongs to component i % width, so with width 3 value 4 updates
  // component 1. They start at plus and minus infinity, so the first value of each component sets
  // both.
  static void bound(tinygltf::Accessor& a, const std::vector<float>& values, int width) {
    a.minValues.assign(static_cast<std::size_t>(width), std::numeric_limits<double>::infinity());
    a.maxValues.assign(static_cast<std::size_t>(width), -std::numeric_limits<double>::infinity());
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::size_t c = i % static_cast<std::size_t>(width);
      a.minValues[c] = std::min(a.minValues[c], static_cast<double>(values[i]));
      a.maxValues[c] = std::max(a.maxValues[c], static_cast<double>(values[i]));
    }
  }
  int add(tinygltf::Accessor a) {
    m_.accessors.push_back(std::move(a));
    return static_cast<int>(m_.accessors.size()) - 1;
  }

  // A reference to the model being built; the writer must not outlive it.
  tinygltf::Model& m_;
};

const char* colour_name(ColourMode mode) {
  switch (mode) {
    case ColourMode::Patch:
      return "patch";
    case ColourMode::Level:
      return "level";
    case ColourMode::Plain:
      return "plain";
  }
  // Reached only by a value outside the three enumerators, which is then named like Patch.
  return "patch";
}

// An animation of one channel: `node`'s `path` keyed by the accessors `times` and `values`,
// interpolated linearly.
tinygltf::Animation one_channel_animation(const char* name, int times, int values, int node,
                                          const char* path) {
  tinygltf::Animation animation;
  animation.name = name;
  // The animation has this one sampler, so the channel below refers to it as sampler 0.
  tinygltf::AnimationSampler sampler;
  sampler.input = times;
  sampler.output = values;
  sampler.interpolation = "LINEAR";
  animation.samplers.push_back(std::move(sampler));
  tinygltf::AnimationChannel channel;
  channel.sampler = 0;
  channel.target_node = node;
  channel.target_path = path;
  animation.channels.push_back(std::move(channel));
  return animation;
}

// A point of model space (z up) in the file's space (y up): the root node's turn.
Value y_up(const Vec3d& p) { return Value(Value::Array{Value(p[0]), Value(p[2]), Value(-p[1])}); }

}  // namespace

double Gltf_Step_Seconds() { return kMorphIntervalMs / 1000.0; }
double Gltf_Turn_Seconds() { return kRotateIntervalMs / 1000.0; }

bool Make_Morph_Gltf(const MorphSequencer& sequencer, const MorphGltfSettings& settings, MorphGltf* out,
                     std::string* error) {
  // Stores the message when error is non-null and yields false, so each failure is one return
  // statement.
  auto fail = [&](const std::string& message) {
    if (error) *error = message;
    return false;
  };
  *out = MorphGltf{};
  const auto& set = sequencer.AGIM_Model_Set;
  std::vector<int> targets;
  // Positions in the set of the models that have patches, in set order; each becomes one morph
  // target, in this order.
  for (std::size_t k = 0; k < set.size(); ++k)
    if (sequencer.Has_Patches(static_cast<int>(k))) targets.push_back(static_cast<int>(k));
  if (targets.empty())
    return fail(set.empty() ? "no model to export: the sequence is empty"
                            : "no model to export: no model of the sequence has patches");
  const AGIM& base = *set[static_cast<std::size_t>(targets.front())];
  const std::string& base_file = sequencer.Model_Name(static_cast<std::size_t>(targets.front()));

  // The surface of the sequence's layout at the chosen levels.
  SurfaceLayout layout;
  // The first model with patches sets the layout, and every other target must match it sample for
  // sample, because each target moves the same vertices.
  layout.Reset(base);
  for (const int position : targets) {
    const AGIM& m = *set[static_cast<std::size_t>(position)];
    if (layout.Same_Layout(m)) continue;
    const std::string& file = sequencer.Model_Name(static_cast<std::size_t>(position));
    // A differing patch count is reported with both counts; any other difference gets the general
    // message.
    std::string how = m.element_count != base.element_count
                          ? "has " + std::to_string(m.element_count) + " patches, " +
                                std::to_string(base.element_count) + " in " + quoted(base_file)
                          : "differs in patch layout (storage levels, neighbours or side directions) from " +
                                quoted(base_file);
    return fail(quoted(file) + " " + how +
                ": the models of a glTF morph share one patch layout (the morph targets move the same "
                "vertices); export models of one layout");
  }
  std::vector<int> levels(static_cast<std::size_t>(layout.Patch_Count()));
  const AGIM* level_model = settings.levels_from != nullptr ? settings.levels_from : &base;
  for (int k = 0; k < layout.Patch_Count(); ++k) {
    const std::size_t slot = static_cast<std::size_t>(k);
    // Storage, or a patch slot beyond the level model's elements, takes the patch's max_level;
    // otherwise the level model's current level for that patch is used.
    levels[slot] = settings.levels == GltfLevels::Storage || slot >= level_model->elements.size()
                       ? layout.patch(k).max_level
                       : level_model->elements[slot].level;
  }
  // Passed by pointer, so levels must stay alive while the layout is used; it lives until the
  // function returns.
  layout.Set_Levels(levels.data());

  // Vertices: every (position, normal) pair the surface references, in the order first met;
  // triangles as drawn (strips turned into triangles by GL's strip rule), empty ones left out.
  SampleIndex where;
  // Bases are pushed in patch order, and SampleIndex's search relies on them rising with k.
  for (int k = 0; k < layout.Patch_Count(); ++k) where.bases.push_back(layout.patch(k).base);
  // Vertices whose position and normal come from the same sample are found by sample id in this
  // flat table, where -1 means none yet; pairs from two samples go through the map below.
  std::vector<std::int32_t> vertex_of_sample(layout.Sample_Count(), -1);
  // The key packs both ids: position 5 with normal 7 gives (5 << 32) | 7.
  std::unordered_map<std::uint64_t, std::uint32_t> split_vertices;  // position id << 32 | normal id
  std::vector<int> vertex_patch;
  // Returns the vertex of a (position, normal) pair and creates it on first use. The patch that
  // first reaches a shared sample keeps it in vertex_patch, so that patch sets the vertex's
  // colour.
  auto vertex = [&](std::uint32_t position, std::uint32_t normal, int patch) {
    if (position == normal) {
      std::int32_t& v = vertex_of_sample[position];
      if (v < 0) {
        v = static_cast<std::int32_t>(out->position_ids.size());
        out->position_ids.push_back(position), out->normal_ids.push_back(normal),
            vertex_patch.push_back(patch);
      }
      return static_cast<std::uint32_t>(v);
    }
    const std::uint64_t key = (static_cast<std::uint64_t>(position) << 32) | normal;
    // emplace keeps an existing entry, so a repeated pair returns its first vertex and appends
    // nothing.
    const auto [it, added] =
        split_vertices.emplace(key, static_cast<std::uint32_t>(out->position_ids.size()));
    if (added)
      out->position_ids.push_back(position), out->normal_ids.push_back(normal), vertex_patch.push_back(patch);
    return it->second;
  };
  auto triangle = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    // A triangle that repeats a vertex covers no area and is dropped; the returned bool is added
    // straight onto the triangle counters.
    if (a == b || b == c || a == c) return false;
    out->indices.insert(out->indices.end(), {a, b, c});
    return true;
  };
  for (int k = 0; k < layout.Patch_Count(); ++k) {
    const SurfaceLayout::Patch& p = layout.patch(k);
    // Strip entries are indices r * n + c into an n-wide grid, mapped to stored sample ids. With n
    // = 3, entry 7 is r = 2, c = 1; with stride 2 and stored 5 its id is base + 2 * 2 * 5 + 1 * 2
    // = base + 22.
    if (p.strip != nullptr && p.n > 0) {
      const std::vector<std::uint32_t>& strip = *p.strip;
      std::vector<std::uint32_t> v(strip.size());
      const std::uint32_t n = static_cast<std::uint32_t>(p.n);
      const std::uint32_t stored = static_cast<std::uint32_t>(p.stored);
      const std::uint32_t stride = static_cast<std::uint32_t>(p.stride);
      for (std::size_t i = 0; i < strip.size(); ++i) {
        const std::uint32_t r = strip[i] / n, c = strip[i] % n;
        const std::uint32_t id = p.base + r * stride * stored + c * stride;
        v[i] = vertex(id, id, k);
      }
      // A strip turns from one column strip into the next through two triangles that cover
      // no cell: one with a repeated entry, and one of three samples along the grid row where
      // the turn is made (a sliver on the patch's border). Neither is part of the surface.
      for (std::size_t i = 0; i + 2 < v.size(); ++i) {
        const std::uint32_t a = strip[i], b = strip[i + 1], c = strip[i + 2];
        // Three entries in one grid row or one grid column are the turn triangles described above
        // and are skipped, but i still advances, so the odd/even rule stays aligned with the
        // strip.
        if ((a / n == b / n && b / n == c / n) || (a % n == b % n && b % n == c % n)) continue;
        // GL's strip rule: odd triangles swap their first two vertices to keep one winding, so i =
        // 1 yields (v2, v1, v3).
        const bool odd = (i & 1u) != 0;
        out->strip_triangles += triangle(odd ? v[i + 1] : v[i], odd ? v[i] : v[i + 1], v[i + 2]);
      }
    }
    // Zipper samples come in threes, each with its own position and normal ids; one or two
    // trailing samples make no triangle.
    for (std::size_t i = 0; i + 2 < p.zipper.size(); i += 3) {
      const std::uint32_t a = vertex(p.zipper[i].position, p.zipper[i].normal, k);
      const std::uint32_t b = vertex(p.zipper[i + 1].position, p.zipper[i + 1].normal, k);
      const std::uint32_t c = vertex(p.zipper[i + 2].position, p.zipper[i + 2].normal, k);
      out->zipper_triangles += triangle(a, b, c);
    }
  }
  const std::size_t vertex_count = out->position_ids.size();
  if (vertex_count == 0 || out->indices.empty())
    return fail(quoted(base_file) + ": no patch can be drawn at the chosen levels: nothing to export");

  // Base attributes from the first model, a target per model.
  std::vector<float> positions(3 * vertex_count), normals(3 * vertex_count), colours(3 * vertex_count);
  for (std::size_t v = 0; v < vertex_count; ++v) {
    // A vertex's position and normal may come from samples of different patches, so each id is
    // located separately.
    const auto [patch, index] = where(out->position_ids[v]);
    const auto [npatch, nindex] = where(out->normal_ids[v]);
    const Point& p = base.elements[patch].position_grid.data()[index];
    positions[3 * v] = p.x, positions[3 * v + 1] = p.y, positions[3 * v + 2] = p.z;
    unit_normal(base.elements[npatch].normal_grid.data()[nindex], &normals[3 * v]);
    unsigned char rgba[4];
    const int k = vertex_patch[v];
    // Colour is chosen by the patch that created the vertex and its level; alpha is dropped and
    // each channel is made linear.
    Patch_Colour(settings.colour, k, layout.patch(k).level, rgba);
    for (int c = 0; c < 3; ++c) colours[3 * v + static_cast<std::size_t>(c)] = linear_from_srgb(rgba[c]);
  }

  tinygltf::Model m;
  m.asset.version = "2.0";
  m.asset.generator = settings.generator;
  Writer w(m);
  tinygltf::Primitive primitive;
  primitive.mode = TINYGLTF_MODE_TRIANGLES;
  primitive.material = 0;
  // Accessor numbers follow call order: indices, then POSITION, NORMAL and COLOR_0, then each
  // target's pair.
  primitive.indices = w.indices(out->indices, vertex_count);
  primitive.attributes["POSITION"] = w.floats(positions, 3, kArrayBuffer, true);
  primitive.attributes["NORMAL"] = w.floats(normals, 3, kArrayBuffer, false);
  primitive.attributes["COLOR_0"] = w.floats(colours, 3, kArrayBuffer, false);
  Value::Array target_names;
  std::vector<float> delta_p(3 * vertex_count), delta_n(3 * vertex_count);
  for (const int position : targets) {
    const AGIM& model = *set[static_cast<std::size_t>(position)];
    const std::string name = sequencer.Model_File_Name(static_cast<std::size_t>(position));
    target_names.push_back(Value(name));
    std::map<std::string, int> target;
    // The base model's own target is all zeros with no data, so target i still lines up with
    // weight i and with targets[i].
    if (&model == &base) {
      target["POSITION"] = w.zeros(vertex_count, true);
      target["NORMAL"] = w.zeros(vertex_count, false);
      primitive.targets.push_back(std::move(target));
      continue;
    }
    for (std::size_t v = 0; v < vertex_count; ++v) {
      const auto [patch, index] = where(out->position_ids[v]);
      const auto [npatch, nindex] = where(out->normal_ids[v]);
      // Same_Layout was checked above, so a sample's patch and index address the same point in
      // every model.
      const Point& p = model.elements[patch].position_grid.data()[index];
      const Point& q = base.elements[patch].position_grid.data()[index];
      // The difference is taken in double and checked before being narrowed to float.
      const double d[3] = {static_cast<double>(p.x) - q.x, static_cast<double>(p.y) - q.y,
                           static_cast<double>(p.z) - q.z};
      if (!std::isfinite(d[0]) || !std::isfinite(d[1]) || !std::isfinite(d[2]))
        return fail(quoted(sequencer.Model_Name(static_cast<std::size_t>(position))) + ": patch " +
                    std::to_string(patch) + " has a sample that is not a finite point (stored sample " +
                    std::to_string(index) + ")");
      float n[3];
      unit_normal(model.elements[npatch].normal_grid.data()[nindex], n);
      for (int c = 0; c < 3; ++c) {
        delta_p[3 * v + static_cast<std::size_t>(c)] = static_cast<float>(d[c]);
        // The normal target is the difference of the two unit normals, so a full weight gives
        // exactly the model's unit normal.
        delta_n[3 * v + static_cast<std::size_t>(c)] = n[c] - normals[3 * v + static_cast<std::size_t>(c)];
      }
    }
    target["POSITION"] = w.floats(delta_p, 3, kArrayBuffer, true);
    target["NORMAL"] = w.floats(delta_n, 3, kArrayBuffer, false);
    primitive.targets.push_back(std::move(target));
  }
  // The base positions are checked only after the targets; v / 3 is the vertex, so float 7 is
  // vertex 2 and names that vertex's patch.
  for (std::size_t v = 0; v < 3 * vertex_count; ++v)
    if (!std::isfinite(positions[v]))
      return fail(quoted(base_file) + ": patch " + std::to_string(vertex_patch[v / 3]) +
                  " has a sample that is not a finite point");
  out->targets = targets;

  // Keyframe weights: the terms after each step of one cycle, per target.
  const std::vector<std::vector<BlendTerm>> cycle = sequencer.Cycle_Blend_Terms();
  std::vector<float> times, weights;
  times.reserve(cycle.size());
  weights.reserve(cycle.size() * targets.size());
  for (std::size_t k = 0; k < cycle.size(); ++k) {
    std::vector<double> row(targets.size(), 0.0);
    for (const BlendTerm& term : cycle[k]) {
      const auto at = std::find(targets.begin(), targets.end(), term.position);
      if (at != targets.end()) row[static_cast<std::size_t>(at - targets.begin())] += term.weight;
    }
    // Keyframe k falls at k morph intervals, in seconds.
    times.push_back(static_cast<float>(static_cast<double>(k) * kMorphIntervalMs / 1000.0));
    for (const double x : row) weights.push_back(static_cast<float>(x));
    out->weights.push_back(std::move(row));
  }

  tinygltf::Mesh mesh;
  mesh.name = "Morph";
  mesh.primitives.push_back(std::move(primitive));
  // The mesh's default weights are the first keyframe, so a viewer that does not play the
  // animation shows the cycle's start.
  mesh.weights.assign(out->weights.front().begin(), out->weights.front().end());
  // The target names go under extras as targetNames, a list some glTF tools read to label morph
  // targets.
  mesh.extras = Value(Value::Object{{"targetNames", Value(std::move(target_names))}});
  m.meshes.push_back(std::move(mesh));

  tinygltf::Material material;
  material.name = "Surface";
  // A white base colour leaves COLOR_0 unchanged; metallic 0 and roughness 1 give a matte surface.
  material.pbrMetallicRoughness.baseColorFactor = {1.0, 1.0, 1.0, 1.0};
  material.pbrMetallicRoughness.metallicFactor = 0.0;
  material.pbrMetallicRoughness.roughnessFactor = 1.0;
  m.materials.push_back(std::move(material));

  // Nodes: the root turns the model's z up into glTF's y up; under it the turntable turns about
  // the axis through the fixed centre parallel to z, and the camera looks as the view did.
  const Vec3d centre(kTurntableCentre[0], kTurntableCentre[1], kTurntableCentre[2]);
  // The node indices are fixed by the order of m.nodes below: 0 root, 1 turntable, 2 camera, 3
  // morph. The children lists and both animation channels use these numbers.
  tinygltf::Node root, turntable, morph, camera_node;
  root.name = "AGIM";
  // -90 degrees about x maps (x, y, z) to (x, z, -y), the same map y_up applies to the view target
  // in the extras.
  root.rotation = {-std::sqrt(0.5), 0.0, 0.0, std::sqrt(0.5)};
  root.children = {1, 2};
  turntable.name = "Turntable";
  // The turntable sits at the centre and the morph node is moved back by -centre below, so the
  // turn happens about the vertical axis through the centre.
  turntable.translation = {centre[0], centre[1], centre[2]};
  // The angle is negated, and the turntable keys below are negated the same way.
  turntable.rotation = turn_about_z(-static_cast<double>(settings.angle));
  turntable.children = {3};
  camera_node.name = "View";
  camera_node.camera = 0;
  const ViewerCamera& view = settings.camera;
  Vec3d forward = view.target - view.position;
  // % is OpenMesh's cross product: right = forward x up.
  Vec3d right = forward % view.up;
  // Checked before normalising, so neither normalize divides by a zero length.
  if (!view.Is_Valid() || forward.norm() <= 0.0 || right.norm() <= 0.0)
    return fail("the view to store is not a valid camera");
  forward.normalize();
  right.normalize();
  // Recomputed from right and forward, so the three axes are orthogonal even when the stored up is
  // not.
  const Vec3d up = right % forward;
  // The camera is a child of the root, so its position stays in model space (z up) and the root
  // turns it with the model.
  camera_node.translation = {view.position[0], view.position[1], view.position[2]};
  // A glTF camera looks down its local -z with +y up, so the columns are right, up and -forward.
  camera_node.rotation = quaternion_from_columns(right, up, -forward);
  morph.name = "Morph";
  morph.mesh = 0;
  morph.translation = {-centre[0], -centre[1], -centre[2]};
  m.nodes = {root, turntable, camera_node, morph};

  tinygltf::Camera camera;
  camera.type = "perspective";
  camera.name = "View";
  camera.perspective.yfov = view.fov_deg * std::numbers::pi / 180.0;
  camera.perspective.znear = view.Near_Plane();
  camera.perspective.zfar = view.Far_Plane();
  // A zero aspect is stored when the setting is not a positive finite number.
  camera.perspective.aspectRatio =
      settings.aspect > 0.0 && std::isfinite(settings.aspect) ? settings.aspect : 0.0;
  m.cameras.push_back(std::move(camera));

  // The morph: one weight channel, a key for every step of the cycle.
  // Accessors are numbered as they are made: the keys first, then the values.
  const int morph_times = w.floats(times, 1, 0, true);
  const int morph_weights = w.floats(weights, 1, 0, false);
  // Node 3 is the morph node, whose weights the channel drives.
  m.animations.push_back(one_channel_animation("Morph", morph_times, morph_weights, 3, "weights"));

  // The turntable: a key every rotation tick, one full turn.
  if (settings.turntable) {
    std::vector<float> turn_times, turns;
    // Keys run from 0 to kTurnKeys inclusive, so the last key is one full turn past the first; a
    // 2-degree step would give 180 steps and 181 keys.
    for (int j = 0; j <= kTurnKeys; ++j) {
      turn_times.push_back(static_cast<float>(static_cast<double>(j) * kRotateIntervalMs / 1000.0));
      const std::vector<double> q =
          turn_about_z(-(settings.angle + static_cast<double>(j) * kTurntableStepDegrees));
      for (const double x : q) turns.push_back(static_cast<float>(x));
    }
    const int turn_keys = w.floats(turn_times, 1, 0, true);
    // Width 4: each key is an (x, y, z, w) quaternion.
    const int turn_values = w.floats(turns, 4, 0, false);
    // Node 1 is the turntable.
    m.animations.push_back(one_channel_animation("Turntable", turn_keys, turn_values, 1, "rotation"));
  }

  // What a player needs beyond glTF: the schedule, the models' names, the colouring and the
  // point the view looks at.
  Value::Array names, level_colours;
  for (const int position : targets)
    names.push_back(Value(sequencer.Model_File_Name(static_cast<std::size_t>(position))));
  // Only Level colouring lists its colours: one entry of level, red, green and blue for each
  // distinct level of a drawn patch (n > 0), in rising order.
  if (settings.colour == ColourMode::Level) {
    std::vector<int> used;
    for (int k = 0; k < layout.Patch_Count(); ++k)
      if (layout.patch(k).n > 0) used.push_back(layout.patch(k).level);
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    for (const int level : used) {
      unsigned char rgba[4];
      Level_Colour(level, rgba);
      level_colours.push_back(
          Value(Value::Array{Value(level), Value(int{rgba[0]}), Value(int{rgba[1]}), Value(int{rgba[2]})}));
    }
  }
  tinygltf::Scene scene;
  scene.name = "Morph";
  scene.nodes = {0};
  // steps counts the cycle's keyframes minus the closing one.
  scene.extras = Value(Value::Object{
      {"agim",
       Value(Value::Object{
           {"models", Value(std::move(names))},
           {"steps", Value(static_cast<int>(cycle.size()) - 1)},
           {"stageSteps", Value(kStageSteps)},
           {"stepSeconds", Value(Gltf_Step_Seconds())},
           {"turnSeconds", Value(Gltf_Turn_Seconds())},
           {"turnDegrees", Value(static_cast<double>(kTurntableStepDegrees))},
           {"turntable", Value(settings.turntable)},
           {"colour", Value(std::string(colour_name(settings.colour)))},
           {"levelColours", Value(std::move(level_colours))},
           {"levels", Value(std::string(settings.levels == GltfLevels::Storage ? "storage" : "file"))},
           {"viewTarget", y_up(view.target)},
       })}});
  m.scenes.push_back(std::move(scene));
  m.defaultScene = 0;

  std::ostringstream bytes;
  tinygltf::TinyGLTF gltf;
  // tinygltf's arguments are no pretty printing and binary output, so the stream receives a .glb
  // rather than JSON text.
  if (!gltf.WriteGltfSceneToStream(&m, bytes, false, true) || !bytes)
    return fail("the glTF container could not be written");
  // The string's bytes are copied into glb as the file's contents.
  const std::string text = std::move(bytes).str();
  out->glb.assign(text.begin(), text.end());
  return true;
}

}  // namespace agim
