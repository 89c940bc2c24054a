/*
 * Reads landmark files, pairs named landmarks across several meshes, and warps a spherical map
 * until each landmark reaches its target direction. read_landmark_file loads the text and
 * parse_landmarks turns it into LandmarkEntry records. resolve_landmarks then places each mesh
 * through placed_mesh_frame, finds the mesh each entry names, and snaps the entry to a vertex or
 * surface point. Every name found on two or more meshes gets one target: the normalised mean of
 * its directions from each placed mesh's centroid. warp_sphere_map then moves the sphere's
 * vertices in small kernel-interpolated steps, undoing and shrinking any step that folds a
 * triangle.
 */
#include "shapes/MeshLandmarks.h"

#include <Eigen/Dense>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <numbers>
#include <sstream>

#include "shapes/SphericalMap.h"

namespace agim {

namespace {

// Multiplies radians into degrees; its inverse turns a degree into radians.
constexpr double kDegrees = 180.0 / std::numbers::pi;

std::string where(const std::string& path, int line) { return path + ":" + std::to_string(line) + ": "; }

// Splits on spaces, tabs and carriage returns, so CRLF line endings and runs of blanks yield no
// empty fields.
std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    out.push_back(line.substr(start, i - start));
  }
  return out;
}

// from_chars must consume the whole field, so "12x" fails, and a leading '+' is refused because
// from_chars does not accept one.
bool whole_number(const std::string& text, long long* value) {
  const char* end = text.data() + text.size();
  const auto res = std::from_chars(text.data(), end, *value);
  return res.ec == std::errc() && res.ptr == end;
}

// Also refuses "inf" and "nan", which from_chars parses.
bool real_number(const std::string& text, double* value) {
  const char* end = text.data() + text.size();
  const auto res = std::from_chars(text.data(), end, *value);
  return res.ec == std::errc() && res.ptr == end && std::isfinite(*value);
}

// The point of triangle (a, b, c) nearest to p, as barycentric weights (by regions of the
// triangle's plane: a corner, an edge or the inside).
std::array<double, 3> nearest_in_triangle(const V3& p, const V3& a, const V3& b, const V3& c) {
  const V3 ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
  const double d1 = dot(ab, ap), d2 = dot(ac, ap);
  // p projects before corner a along both edges, so a is nearest.
  if (d1 <= 0.0 && d2 <= 0.0) return {1.0, 0.0, 0.0};
  const V3 bp = sub(p, b);
  const double d3 = dot(ab, bp), d4 = dot(ac, bp);
  // Corner b region; the cases below test the edge regions with signed areas vc, vb and va.
  if (d3 >= 0.0 && d4 <= d3) return {0.0, 1.0, 0.0};
  const double vc = d1 * d4 - d3 * d2;
  // Edge ab region, v being the fraction of the way from a to b.
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
    const double v = d1 / (d1 - d3);
    return {1.0 - v, v, 0.0};
  }
  const V3 cp = sub(p, c);
  const double d5 = dot(ab, cp), d6 = dot(ac, cp);
  // Corner c region.
  if (d6 >= 0.0 && d5 <= d6) return {0.0, 0.0, 1.0};
  const double vb = d5 * d2 - d1 * d6;
  // Edge ac region, w being the fraction from a to c.
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
    const double w = d2 / (d2 - d6);
    return {1.0 - w, 0.0, w};
  }
  const double va = d3 * d6 - d5 * d4;
  // Edge bc region, w being the fraction from b to c.
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
    return {0.0, 1.0 - w, w};
  }
  // Inside: the weights are the ratios of the sub-triangle areas va, vb and vc to their sum.
  const double sum = va + vb + vc;
  if (!(sum > 0.0)) return {1.0, 0.0, 0.0};  // a degenerate triangle: its first corner
  const double v = vb / sum, w = vc / sum;
  return {1.0 - v - w, v, w};
}

V3 at_weights(const std::vector<V3>& positions, const std::array<int, 3>& t, const std::array<double, 3>& w) {
  V3 out{0.0, 0.0, 0.0};
  for (std::size_t k = 0; k < 3; ++k) out = add(out, scale(positions[static_cast<std::size_t>(t[k])], w[k]));
  return out;
}

// atan2 of the cross product's length and the dot product gives the angle accurately near 0 and
// pi, where acos of a cosine loses precision.
double angle_of(const V3& a, const V3& b) { return std::atan2(length(cross(a, b)), dot(a, b)); }

// The tangent vector at unit p pointing along the great circle to unit t, as long as the
// angle between them.
V3 log_map(const V3& p, const V3& t) {
  // Removes p's component from t, leaving the tangent direction; it is zero when t equals p or its
  // antipode, and then no move is returned.
  const V3 along = sub(t, scale(p, dot(p, t)));
  const double l = length(along);
  if (!(l > 0.0)) return {0.0, 0.0, 0.0};
  return scale(along, angle_of(p, t) / l);
}

// Unit p moved by tangent vector u along its great circle.
V3 exp_map(const V3& p, const V3& u) {
  const double a = length(u);
  if (!(a > 0.0)) return p;
  // Moves along the great circle by angle |u|; the normalisation removes rounding drift off the
  // unit sphere.
  return normalised(add(scale(p, std::cos(a)), scale(u, std::sin(a) / a)));
}

}  // namespace

// Each triangle contributes its centroid weighted by its area, and vertex_area, when given,
// receives a third of each triangle's area at each corner: one triangle of area 2 gives each
// corner 2/3.
V3 area_centroid(const std::vector<V3>& positions, const std::vector<std::array<int, 3>>& triangles,
                 std::vector<double>* vertex_area) {
  if (vertex_area) vertex_area->assign(positions.size(), 0.0);
  V3 sum{0.0, 0.0, 0.0};
  double total = 0.0;
  for (const auto& t : triangles) {
    const V3& a = positions[static_cast<std::size_t>(t[0])];
    const V3& b = positions[static_cast<std::size_t>(t[1])];
    const V3& c = positions[static_cast<std::size_t>(t[2])];
    const double area = 0.5 * length(cross(sub(b, a), sub(c, a)));
    if (vertex_area)
      for (int v : t) (*vertex_area)[static_cast<std::size_t>(v)] += area / 3.0;
    sum = add(sum, scale(add(add(a, b), c), area / 3.0));
    total += area;
  }
  // With zero total area every term added was zero, so the origin is returned.
  return total > 0.0 ? scale(sum, 1.0 / total) : sum;
}

// Tests every triangle in turn; with no triangles the distance is infinity and triangle and weight
// keep SurfacePoint's defaults.
SurfacePoint nearest_surface_point(const std::vector<V3>& positions,
                                   const std::vector<std::array<int, 3>>& triangles, const V3& p) {
  SurfacePoint best;
  double best2 = std::numeric_limits<double>::infinity();
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    const auto& tri = triangles[t];
    const std::array<double, 3> w = nearest_in_triangle(p, positions[static_cast<std::size_t>(tri[0])],
                                                        positions[static_cast<std::size_t>(tri[1])],
                                                        positions[static_cast<std::size_t>(tri[2])]);
    const V3 d = sub(at_weights(positions, tri, w), p);
    const double d2 = dot(d, d);
    // The strict comparison keeps the earliest triangle when distances tie.
    if (d2 < best2) {
      best2 = d2;
      best.triangle = static_cast<int>(t);
      best.weight = w;
    }
  }
  best.distance = std::sqrt(best2);
  return best;
}

// Lines count from 1, blank and comment lines included, so messages match an editor's numbering; a
// '#' starts a comment to the end of the line. The first bad line ends parsing with entries
// holding the lines before it.
bool parse_landmarks(const std::string& text, const std::string& path, std::vector<LandmarkEntry>* entries,
                     std::string* error) {
  entries->clear();
  std::size_t start = 0;
  int line_number = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Stepping past the newline means a final line without one is still read, and a trailing
    // newline adds no extra line.
    start = end + 1;
    ++line_number;
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    const std::vector<std::string> f = split_fields(line);
    if (f.empty()) continue;
    if (f.size() != 3 && f.size() != 5) {
      *error = where(path, line_number) + "expected 'MESH NAME INDEX' or 'MESH NAME X Y Z', got " +
               std::to_string(f.size()) + (f.size() == 1 ? " field" : " fields");
      return false;
    }
    LandmarkEntry e;
    e.line = line_number;
    e.mesh = f[0];
    e.name = f[1];
    if (f.size() == 3) {
      e.by_vertex = true;
      // A negative index such as "-1" parses but is refused here.
      if (!whole_number(f[2], &e.vertex) || e.vertex < 0) {
        *error =
            where(path, line_number) + "expected a vertex index (a whole number from 0), got '" + f[2] + "'";
        return false;
      }
    } else {
      for (std::size_t k = 0; k < 3; ++k)
        if (!real_number(f[2 + k], &e.point[k])) {
          *error = where(path, line_number) + "expected " + "XYZ"[k] + " as a finite number, got '" +
                   f[2 + k] + "'";
          return false;
        }
    }
    entries->push_back(std::move(e));
  }
  // A file of only comments and blank lines is refused.
  if (entries->empty()) {
    *error = path + ": no landmarks (expected lines 'MESH NAME INDEX' or 'MESH NAME X Y Z')";
    return false;
  }
  return true;
}

bool read_landmark_file(const std::string& path, std::vector<LandmarkEntry>* entries, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = path + ": cannot open the landmark file";
    return false;
  }
  // Reads one byte more than the limit, so a larger file is detected without reading it all.
  std::string text(static_cast<std::size_t>(kMaxLandmarkFileBytes) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Only bad counts: a file shorter than the buffer ends in eof and failbit, which is expected.
  if (in.bad()) {
    *error = path + ": cannot read the landmark file";
    return false;
  }
  // gcount is the number of bytes actually read.
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (static_cast<long long>(text.size()) > kMaxLandmarkFileBytes) {
    *error = path + ": larger than " + std::to_string(kMaxLandmarkFileBytes) +
             " bytes; a landmark file holds a few lines";
    return false;
  }
  return parse_landmarks(text, path, entries, error);
}

bool resolve_landmarks(const std::string& path, const std::vector<LandmarkEntry>& entries,
                       const std::vector<LandmarkMesh>& meshes,
                       std::vector<std::vector<MeshLandmark>>* per_mesh, std::string* error) {
  // per_mesh holds one empty list per mesh, even when resolving fails.
  per_mesh->assign(meshes.size(), {});
  if (meshes.size() < 2) {
    *error = path + ": landmarks pair points across meshes; convert two or more meshes with them";
    return false;
  }
  // Each mesh placed as the converter places it, with its triangles, centroid and frame.
  struct Placed {
    TriangleSoup mirrored;
    std::vector<std::array<int, 3>> triangles;
    MeshFrame frame;
    V3 centroid{};
  };
  std::vector<Placed> placed(meshes.size());
  // Mirrored meshes use their mirrored copy, so vertices and triangles match what
  // placed_mesh_frame was given.
  auto soup_of = [&](std::size_t i) -> const TriangleSoup& {
    return meshes[i].turn.mirror ? placed[i].mirrored : *meshes[i].soup;
  };
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    if (meshes[i].turn.mirror) placed[i].mirrored = mirrored_mesh(*meshes[i].soup, meshes[i].up);
    std::string problem;
    if (!placed_mesh_frame(soup_of(i), meshes[i].up, meshes[i].turn.degrees, &placed[i].frame,
                           &placed[i].triangles, &problem)) {
      *error = meshes[i].path + ": " + problem;
      return false;
    }
    // The centroid is measured on the vertices as frame.unit maps them, the same space the targets
    // are built in.
    std::vector<V3> unit(soup_of(i).vertices.size());
    for (std::size_t v = 0; v < unit.size(); ++v) unit[v] = placed[i].frame.unit(soup_of(i).vertices[v]);
    placed[i].centroid = area_centroid(unit, placed[i].triangles);
  }
  // One landmark resolved: its mesh, point (in the placed soup's units) and line.
  struct Resolved {
    std::size_t mesh = 0;
    V3 point{};
    long long vertex = -1;
    int line = 0;
  };
  std::map<std::string, std::vector<Resolved>> by_name;
  std::vector<std::string> order;  // names in the order the file gives them
  for (const LandmarkEntry& e : entries) {
    std::vector<std::size_t> found;
    // A non-negative mesh_index selects the mesh directly and disables name matching; out of range
    // it finds nothing and is reported as an unknown mesh.
    if (e.mesh_index >= 0 && static_cast<std::size_t>(e.mesh_index) < meshes.size())
      found.push_back(static_cast<std::size_t>(e.mesh_index));
    for (std::size_t i = 0; e.mesh_index < 0 && i < meshes.size(); ++i) {
      const std::filesystem::path p(meshes[i].path);
      // A name matches the path as given, its file name or its stem, so two meshes in different
      // folders with one file name are ambiguous.
      if (e.mesh == meshes[i].path || e.mesh == p.filename().string() || e.mesh == p.stem().string())
        found.push_back(i);
    }
    if (found.empty()) {
      std::string known;
      for (const LandmarkMesh& m : meshes) known += (known.empty() ? "" : ", ") + m.path;
      *error = where(path, e.line) + "unknown mesh '" + e.mesh + "'; expected one of the meshes converted (" +
               known + "), as given or by its file name";
      return false;
    }
    if (found.size() > 1) {
      *error = where(path, e.line) + "'" + e.mesh + "' names " + std::to_string(found.size()) +
               " of the meshes converted; give the mesh's path as given to the converter";
      return false;
    }
    const std::size_t m = found.front();
    const TriangleSoup& soup = soup_of(m);
    Resolved r;
    r.mesh = m;
    r.line = e.line;
    if (e.by_vertex) {
      const long long count = static_cast<long long>(soup.vertices.size());
      // The parser has already refused negative indices, so only the upper bound is checked.
      if (e.vertex >= count) {
        *error = where(path, e.line) + "vertex " + std::to_string(e.vertex) +
                 " is out of range: " + meshes[m].path + " has " + std::to_string(count) +
                 " vertices, 0 to " + std::to_string(count - 1);
        return false;
      }
      bool used = false;
      // A vertex in the soup but on no triangle of the placed surface would not move with the map.
      for (const auto& t : placed[m].triangles)
        used = used || t[0] == e.vertex || t[1] == e.vertex || t[2] == e.vertex;
      if (!used) {
        *error = where(path, e.line) + "vertex " + std::to_string(e.vertex) + " of " + meshes[m].path +
                 " is on no triangle of its surface; expected a vertex of the surface";
        return false;
      }
      r.vertex = e.vertex;
      // Stored in the placed, possibly mirrored, soup's coordinates, as is every resolved point.
      r.point = soup.vertices[static_cast<std::size_t>(e.vertex)];
    } else {
      // A mirrored mesh is mirrored with its landmarks.
      const V3 given = meshes[m].turn.mirror ? mirrored_point(e.point, meshes[m].up) : e.point;
      const SurfacePoint s = nearest_surface_point(soup.vertices, placed[m].triangles, given);
      const double limit = kLandmarkMaxOffSurface * placed[m].frame.diagonal;
      // The negated comparison also refuses a NaN distance.
      if (!(s.distance <= limit)) {
        std::ostringstream msg;
        msg << where(path, e.line) << "point (" << e.point[0] << " " << e.point[1] << " " << e.point[2]
            << ") lies " << s.distance << " from the surface of " << meshes[m].path << ", more than "
            << 100.0 * kLandmarkMaxOffSurface << " % of its box diagonal (" << limit
            << "); expected a point on or near the surface";
        *error = msg.str();
        return false;
      }
      // The point is replaced by its nearest point on the surface.
      r.point =
          at_weights(soup.vertices, placed[m].triangles[static_cast<std::size_t>(s.triangle)], s.weight);
    }
    // Looking the name up creates its list; order records the first line that gives each name.
    std::vector<Resolved>& same = by_name[e.name];
    if (same.empty()) order.push_back(e.name);
    for (const Resolved& o : same)
      if (o.mesh == m) {
        *error = where(path, e.line) + "landmark '" + e.name + "' is given twice for " + meshes[m].path +
                 " (line " + std::to_string(o.line) + " too); expected one point a mesh";
        return false;
      }
    // Two names on one point of a mesh.
    const double tiny = 1e-9 * placed[m].frame.diagonal;
    for (const std::string& other : order) {
      if (other == e.name) continue;
      for (const Resolved& o : by_name[other])
        if (o.mesh == m &&
            ((r.vertex >= 0 && o.vertex == r.vertex) || length(sub(o.point, r.point)) <= tiny)) {
          *error = where(path, e.line) + "landmarks '" + other + "' (line " + std::to_string(o.line) +
                   ") and '" + e.name + "' are on one " +
                   (r.vertex >= 0 && o.vertex == r.vertex ? "vertex" : "point") + " of " + meshes[m].path +
                   "; expected a point of its own for each landmark";
          return false;
        }
    }
    same.push_back(r);
  }
  // Runs after every entry is resolved, so a name is checked against all meshes that give it.
  for (const std::string& name : order) {
    const std::vector<Resolved>& same = by_name[name];
    // The list cannot be empty: a name enters order only together with the entry pushed for it.
    if (same.size() < 2) {
      *error = where(path, same.front().line) + "landmark '" + name + "' is given for " +
               meshes[same.front().mesh].path +
               " only; expected it on two or more meshes (a landmark pairs points across meshes)";
      return false;
    }
    // The target: the mean of the landmark's directions from each placed mesh's centroid.
    V3 sum{0.0, 0.0, 0.0};
    for (const Resolved& r : same)
      sum = add(sum, normalised(sub(placed[r.mesh].frame.unit(r.point), placed[r.mesh].centroid)));
    // Directions that cancel, such as two meshes pointing exactly opposite ways, leave no mean
    // direction.
    if (!(length(sum) > 1e-3)) {
      *error = where(path, same.front().line) + "landmark '" + name +
               "' points opposite ways from the middles of the meshes; expected like features";
      return false;
    }
    const V3 target = normalised(sum);
    for (const Resolved& r : same) {
      // The converter mirrors the mesh again, and its landmarks with it.
      const V3 file_point = meshes[r.mesh].turn.mirror ? mirrored_point(r.point, meshes[r.mesh].up) : r.point;
      (*per_mesh)[r.mesh].push_back({name, file_point, target});
    }
  }
  return true;
}

// stats is always filled, through a local when null. No landmarks succeeds with the map unchanged,
// and a map that already folds is refused before anything moves. On failure after steps began, the
// map keeps its last unfolded state.
bool warp_sphere_map(std::vector<V3>* sphere, const std::vector<std::array<int, 3>>& triangles,
                     const std::vector<SphereLandmark>& landmarks, std::string* error,
                     LandmarkWarpStats* stats) {
  LandmarkWarpStats local;
  if (!stats) stats = &local;
  *stats = LandmarkWarpStats{};
  stats->landmarks = static_cast<int>(landmarks.size());
  if (landmarks.empty()) return true;
  if (count_folded_triangles(*sphere, triangles) != 0) {
    *error = "the spherical map folds before its landmarks move";
    return false;
  }
  const std::size_t count = landmarks.size();
  std::vector<char> used(sphere->size(), 0);
  for (const auto& t : triangles)
    for (int v : t) used[static_cast<std::size_t>(v)] = 1;
  // A landmark's point on the sphere is its triangle's corners blended by its weights and
  // projected back onto the unit sphere.
  auto place = [&](const SphereLandmark& l) {
    V3 p{0.0, 0.0, 0.0};
    for (std::size_t k = 0; k < 3; ++k)
      p = add(p, scale((*sphere)[static_cast<std::size_t>(l.corners[k])], l.weight[k]));
    return normalised(p);
  };
  std::vector<V3> at(count);
  for (std::size_t i = 0; i < count; ++i) {
    at[i] = place(landmarks[i]);
    stats->largest_move = std::max(stats->largest_move, angle_of(at[i], landmarks[i].target) * kDegrees);
  }
  // Two landmarks at one point with different targets would give phi two equal rows, so no smooth
  // field can send them different ways.
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = i + 1; j < count; ++j)
      if (angle_of(at[i], at[j]) < 1e-9 && angle_of(landmarks[i].target, landmarks[j].target) > 1e-9) {
        *error = "landmarks '" + landmarks[i].name + "' and '" + landmarks[j].name +
                 "' sit at one point of the map and cannot be moved apart";
        return false;
      }
  // Steps of about a degree; the last of them takes each landmark the rest of its way.
  constexpr double kStep = 1.0 / kDegrees;
  constexpr double kDone = 1e-9;  // radians
  constexpr int kMaxSteps = 20000;
  constexpr int kMaxLastSteps = 50;  // steps that take the rest of the way, for landmarks inside triangles
  int last_steps = 0;
  // Steps still to take: each step covers 1/remaining of every landmark's remaining way, so a
  // 30-degree largest move starts with 30 steps of about a degree.
  int remaining = std::max(1, static_cast<int>(std::ceil(stats->largest_move / kDegrees / kStep)));
  std::vector<V3> before;
  Eigen::MatrixXd phi(count, count);
  Eigen::MatrixXd wanted(count, 3);
  // The step limit counts undone steps as well as kept ones.
  while (stats->steps + stats->retries < kMaxSteps) {
    double worst = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
      at[i] = place(landmarks[i]);
      worst = std::max(worst, angle_of(at[i], landmarks[i].target));
    }
    stats->residual = worst * kDegrees;
    if (worst <= kDone) return true;
    // The kernel's width: wide where the landmarks lie far apart, so the flow bends the map
    // gently; narrower between close landmarks, so each moves on its own.
    double closest = std::numbers::pi;
    for (std::size_t i = 0; i < count; ++i)
      for (std::size_t j = i + 1; j < count; ++j) closest = std::min(closest, angle_of(at[i], at[j]));
    // Half the closest landmark spacing, clamped to 0.05 to 1 radian: landmarks 0.4 apart give
    // width 0.2 and k = 25.
    const double width = std::clamp(0.5 * closest, 0.05, 1.0);
    const double k = 1.0 / (width * width);
    // Equals 1 at the landmark and falls off with 1 - cos, which is about half the squared angle.
    auto kernel = [k](double cosine) { return std::exp(-k * (1.0 - cosine)); };
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t j = 0; j < count; ++j)
        phi(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = kernel(dot(at[i], at[j]));
      // The tiny diagonal term keeps phi solvable when landmarks lie close together.
      phi(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i)) += 1e-12;
      const V3 step = scale(log_map(at[i], landmarks[i].target), 1.0 / remaining);
      for (int a = 0; a < 3; ++a) wanted(static_cast<Eigen::Index>(i), a) = step[static_cast<std::size_t>(a)];
    }
    // The coefficients make the interpolated field equal each landmark's wanted step at that
    // landmark.
    const Eigen::MatrixXd coef = phi.fullPivLu().solve(wanted);
    // A singular or ill-conditioned solve ends the loop as a failure.
    if (!coef.allFinite()) break;
    before = *sphere;
    for (std::size_t v = 0; v < sphere->size(); ++v) {
      if (!used[v]) continue;
      V3& x = (*sphere)[v];
      V3 u{0.0, 0.0, 0.0};
      for (std::size_t j = 0; j < count; ++j) {
        const double w = kernel(dot(x, at[j]));
        for (int a = 0; a < 3; ++a)
          u[static_cast<std::size_t>(a)] += w * coef(static_cast<Eigen::Index>(j), a);
      }
      // Removes the radial part so the field is tangent at x before the move.
      u = sub(u, scale(x, dot(u, x)));
      x = exp_map(x, u);
    }
    // A fold undoes the step and doubles remaining, halving the step; past 2^20 steps left the
    // warp gives up.
    if (count_folded_triangles(*sphere, triangles) != 0) {
      *sphere = std::move(before);
      ++stats->retries;
      if (remaining > (1 << 20)) break;
      remaining *= 2;
      continue;
    }
    ++stats->steps;
    // Landmarks move with their triangles' corners rather than exactly by the field, so a
    // full-rest step can land short; such steps are capped.
    if (remaining == 1 && ++last_steps > kMaxLastSteps) break;
    remaining = std::max(1, remaining - 1);
  }
  // The failure message lists every landmark and the last residual in degrees.
  std::string names;
  for (const SphereLandmark& l : landmarks) names += (names.empty() ? "'" : ", '") + l.name + "'";
  *error = "the landmarks " + names +
           " could not be moved to their places on the sphere without folding the map (" +
           std::to_string(stats->residual) + " degrees short)";
  return false;
}

}  // namespace agim
