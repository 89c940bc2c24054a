#include "shapes/MeshTips.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <map>
#include <queue>
#include <utility>

#include "model/CubeSphereLayout.h"
#include "model/Level.h"
#include "shapes/MeshAlign.h"

namespace agim {
namespace {

// Average geodesic distance is taken to this many sources.
constexpr int kTipSources = 32;

// The surface's vertex graph: each used vertex's neighbours and edge lengths (compressed rows).
struct VertexGraph {
  // Vertex v's neighbours occupy next[start[v]] to next[start[v+1]-1], with their lengths in
  // `length`; a vertex in no triangle gets an empty range.
  std::vector<int> start;  // size vertices + 1
  std::vector<int> next;
  std::vector<double> length;
};

// Each triangle adds both directions of its three edges, and sort plus unique removes edges that
// two triangles share. For example, triangles (0,1,2) and (1,0,3) give 12 directed edges, and 10
// remain after unique. The sort also orders edges by source vertex, which the fill below relies
// on.
VertexGraph vertex_graph(const std::vector<V3>& positions, const std::vector<std::array<int, 3>>& triangles) {
  std::vector<std::pair<int, int>> edges;
  edges.reserve(triangles.size() * 6);
  for (const auto& t : triangles)
    for (int k = 0; k < 3; ++k) {
      const int a = t[static_cast<std::size_t>(k)], b = t[static_cast<std::size_t>((k + 1) % 3)];
      edges.emplace_back(a, b);
      edges.emplace_back(b, a);
    }
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  VertexGraph g;
  g.start.assign(positions.size() + 1, 0);
  // Counts each vertex's out-degree into the slot after it; the prefix sum on the next line turns
  // counts into offsets, so degrees 2 and 3 give start 0, 2, 5.
  for (const auto& e : edges) ++g.start[static_cast<std::size_t>(e.first) + 1];
  for (std::size_t v = 0; v < positions.size(); ++v) g.start[v + 1] += g.start[v];
  g.next.reserve(edges.size());
  g.length.reserve(edges.size());
  // The edges are sorted by source, so pushing them in order lands each vertex's neighbours
  // exactly at its offsets, with no per-vertex cursor.
  for (const auto& e : edges) {
    g.next.push_back(e.second);
    g.length.push_back(agim::length(
        sub(positions[static_cast<std::size_t>(e.first)], positions[static_cast<std::size_t>(e.second)])));
  }
  return g;
}

// Distances along the graph from `source` to every vertex, up to `limit` (farther: infinity).
void dijkstra(const VertexGraph& g, int source, double limit, std::vector<double>* distance) {
  const double inf = std::numeric_limits<double>::infinity();
  distance->assign(g.start.size() - 1, inf);
  using Entry = std::pair<double, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> queue;
  (*distance)[static_cast<std::size_t>(source)] = 0.0;
  queue.emplace(0.0, source);
  while (!queue.empty()) {
    const auto [d, v] = queue.top();
    queue.pop();
    // Lazy deletion: a queue entry made stale by a later, shorter path is skipped instead of being
    // removed from the heap.
    if (d > (*distance)[static_cast<std::size_t>(v)]) continue;
    for (int e = g.start[static_cast<std::size_t>(v)]; e < g.start[static_cast<std::size_t>(v) + 1]; ++e) {
      const double nd = d + g.length[static_cast<std::size_t>(e)];
      const int u = g.next[static_cast<std::size_t>(e)];
      // Pruning by `limit` keeps a radius search local: vertices past it are never queued, so
      // their neighbourhoods are never scanned.
      if (nd < (*distance)[static_cast<std::size_t>(u)] && nd <= limit) {
        (*distance)[static_cast<std::size_t>(u)] = nd;
        queue.emplace(nd, u);
      }
    }
  }
}

// atan2 of the cross product's length and the dot product gives the angle in [0, pi] for vectors
// of any length, and stays accurate for nearly parallel vectors.
double angle_between(const V3& a, const V3& b) { return std::atan2(length(cross(a, b)), dot(a, b)); }

}  // namespace

std::vector<MeshTip> find_mesh_tips(const std::vector<V3>& positions,
                                    const std::vector<std::array<int, 3>>& triangles) {
  std::vector<MeshTip> tips;
  if (triangles.empty()) return tips;
  // Only vertices referenced by a triangle count, both for the box and as sources; other positions
  // are ignored.
  std::vector<char> used(positions.size(), 0);
  for (const auto& t : triangles)
    for (int v : t) used[static_cast<std::size_t>(v)] = 1;
  V3 lo{}, hi{};
  bool first = true;
  for (std::size_t v = 0; v < positions.size(); ++v) {
    if (!used[v]) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      lo[k] = first ? positions[v][k] : std::min(lo[k], positions[v][k]);
      hi[k] = first ? positions[v][k] : std::max(hi[k], positions[v][k]);
    }
    first = false;
  }
  const double diagonal = length(sub(hi, lo));
  // The negated comparison also returns no tips when the diagonal is NaN, as well as when all used
  // vertices coincide.
  if (!(diagonal > 0.0)) return tips;
  const VertexGraph g = vertex_graph(positions, triangles);
  const double inf = std::numeric_limits<double>::infinity();

  // Average geodesic distance to sources spread by farthest-point sampling from the first used
  // vertex; a vertex no source reaches (another piece of the surface) keeps none.
  std::vector<double> total(positions.size(), 0.0), nearest(positions.size(), inf), d;
  // triangles is non-empty here, so some vertex is marked used and this index is valid.
  int source = static_cast<int>(std::find(used.begin(), used.end(), 1) - used.begin());
  // Each round adds one full Dijkstra to `total` and lowers `nearest`, each vertex's distance to
  // the closest source so far. The next source is the reachable vertex farthest from all sources,
  // with ties going to the lowest index. `total` is a sum rather than an average, which is
  // harmless because only ratios to `smallest` are used later.
  for (int s = 0; s < kTipSources; ++s) {
    dijkstra(g, source, inf, &d);
    for (std::size_t v = 0; v < positions.size(); ++v) {
      total[v] += d[v];
      nearest[v] = std::min(nearest[v], d[v]);
    }
    int far = -1;
    for (std::size_t v = 0; v < positions.size(); ++v)
      if (used[v] && std::isfinite(nearest[v]) &&
          (far < 0 || nearest[v] > nearest[static_cast<std::size_t>(far)]))
        far = static_cast<int>(v);
    // Stops early when no vertex is reachable, or when every reachable vertex is already at
    // distance zero from some source.
    if (far < 0 || !(nearest[static_cast<std::size_t>(far)] > 0.0)) break;
    source = far;
  }
  double smallest = inf;
  for (std::size_t v = 0; v < positions.size(); ++v)
    if (used[v] && std::isfinite(total[v])) smallest = std::min(smallest, total[v]);
  // A zero smallest sum would make the prominence ratio undefined, so such a surface yields no
  // tips.
  if (!(smallest > 0.0) || !std::isfinite(smallest)) return tips;

  // Candidates: the largest among their neighbours and prominent enough; kept when no vertex
  // within the tip radius has a larger average.
  const double radius = kTipRadius * diagonal;
  for (std::size_t v = 0; v < positions.size(); ++v) {
    // The ratio test works on sums, so with smallest = 100 a vertex needs a total of at least 135.
    if (!used[v] || !std::isfinite(total[v]) || total[v] < kMinTipProminence * smallest) continue;
    bool top = true;
    // The cheap one-ring test runs first, so only local maxima pay for the bounded Dijkstra below.
    for (int e = g.start[v]; top && e < g.start[v + 1]; ++e)
      top = total[static_cast<std::size_t>(g.next[static_cast<std::size_t>(e)])] <= total[v];
    if (!top) continue;
    dijkstra(g, static_cast<int>(v), radius, &d);
    // A vertex within the radius with an equal total and a lower index also rules v out, so a flat
    // plateau does not yield a cluster of tips. v itself has d = 0 but fails both comparisons, so
    // it never excludes itself.
    for (std::size_t u = 0; top && u < positions.size(); ++u)
      top = !(std::isfinite(d[u]) && (total[u] > total[v] || (total[u] == total[v] && u < v)));
    if (!top) continue;
    V3 place{};
    for (std::size_t k = 0; k < 3; ++k)
      place[k] = hi[k] > lo[k] ? (positions[v][k] - lo[k]) / (hi[k] - lo[k]) : 0.5;
    tips.push_back({static_cast<int>(v), positions[v], place, total[v] / smallest});
  }
  // Ties in prominence are broken by vertex index, so the order, and therefore the truncation, is
  // deterministic.
  std::sort(tips.begin(), tips.end(), [](const MeshTip& a, const MeshTip& b) {
    return a.prominence != b.prominence ? a.prominence > b.prominence : a.vertex < b.vertex;
  });
  if (tips.size() > static_cast<std::size_t>(kMaxMeshTips)) tips.resize(kMaxMeshTips);
  // relative is computed after truncation and against the first tip, so the first tip gets exactly
  // 1. The loop is skipped when tips is empty, so front() is never read then.
  for (MeshTip& tip : tips) tip.relative = tip.prominence / tips.front().prominence;
  return tips;
}

std::vector<TipMatch> match_tips(const std::vector<MeshTip>& reference, const std::vector<MeshTip>& moving,
                                 double limit) {
  // The assignment of least cost (Hungarian method, potentials on rows and columns): rows the
  // reference's tips and one stand-in per moving tip, columns the moving tips and one stand-in
  // per reference tip. A tip left unmatched costs half the limit, so two tips are paired only
  // when nearer than the limit and when that lowers the whole assignment's cost.
  const std::size_t nr = reference.size(), nm = moving.size(), n = nr + nm;
  std::vector<TipMatch> matches;
  if (nr == 0 || nm == 0) return matches;
  // A forbidden pair is priced at `never`, which is more than the `limit` that leaving both of its
  // tips unmatched costs. With limit 0.4, a pair costing 0.3 beats two unmatched tips at 0.2 each.
  const double unmatched = 0.5 * limit, never = 4.0 * limit + 1.0;
  auto distance = [&](std::size_t r, std::size_t m) {
    return length(sub(reference[r].place, moving[m].place));
  };
  auto pair_cost = [&](std::size_t r, std::size_t m) {
    return distance(r, m) + std::abs(reference[r].relative - moving[m].relative);
  };
  auto cost = [&](std::size_t r, std::size_t m) {
    if (r < nr && m < nm) {
      const double c = pair_cost(r, m);
      return c < limit ? c : never;
    }
    return r < nr || m < nm ? unmatched : 0.0;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // u and v are row and column potentials. row_of[j] is the row assigned to column j, with 0
  // meaning none. way[j] is column j's predecessor on the augmenting path. least[j] is the
  // smallest reduced cost to column j seen this round.
  std::vector<double> u(n + 1, 0.0), v(n + 1, 0.0), least(n + 1);
  std::vector<std::size_t> row_of(n + 1, 0), way(n + 1, 0);  // 1-based; row_of[column]
  std::vector<char> done(n + 1);
  for (std::size_t i = 1; i <= n; ++i) {
    // Column 0 is a virtual start that holds the row being inserted; each outer pass adds one row
    // to the assignment.
    row_of[0] = i;
    std::size_t j0 = 0;
    std::fill(least.begin(), least.end(), inf);
    std::fill(done.begin(), done.end(), 0);
    // Grows a shortest-path tree over columns: it takes the unvisited column with the least
    // reduced cost and shifts the potentials by delta. This keeps the tree's reduced costs at zero
    // and all others non-negative, and the loop ends on reaching an unassigned column.
    do {
      done[j0] = 1;
      const std::size_t i0 = row_of[j0];
      double delta = inf;
      std::size_t j1 = 0;
      for (std::size_t j = 1; j <= n; ++j) {
        if (done[j]) continue;
        const double c = cost(i0 - 1, j - 1) - u[i0] - v[j];
        if (c < least[j]) {
          least[j] = c;
          way[j] = j0;
        }
        if (least[j] < delta) {
          delta = least[j];
          j1 = j;
        }
      }
      for (std::size_t j = 0; j <= n; ++j) {
        if (done[j]) {
          u[row_of[j]] += delta;
          v[j] -= delta;
        } else {
          least[j] -= delta;
        }
      }
      j0 = j1;
    } while (row_of[j0] != 0);
    // Walks back along `way`, moving each column's row to the next column on the path; this
    // lengthens the assignment by one row.
    do {
      const std::size_t j1 = way[j0];
      row_of[j0] = row_of[j1];
      j0 = j1;
    } while (j0 != 0);
  }
  for (std::size_t j = 1; j <= nm; ++j) {
    const std::size_t r = row_of[j] - 1;
    if (r < nr && pair_cost(r, j - 1) < limit)
      matches.push_back(
          {static_cast<int>(r), static_cast<int>(j - 1), distance(r, j - 1), pair_cost(r, j - 1)});
  }
  std::sort(matches.begin(), matches.end(),
            [](const TipMatch& a, const TipMatch& b) { return a.reference < b.reference; });
  return matches;
}

namespace {

// A mesh's tips as placed, with the directions the spacing rule compares.
struct PlacedTips {
  // Parallel to report->tips, so the same index serves both.
  std::vector<V3> tip_directions;    // each tip's direction from the placed mesh's centroid
  std::vector<V3> given_directions;  // each given landmark's
};

// When mirrored, tips are found on the mirrored soup, and the given points are mirrored the same
// way, so both are compared in one frame. On failure, *error is prefixed with the mesh's path.
bool place_tips(const LandmarkMesh& m, const std::vector<MeshLandmark>& given, MeshTipReport* report,
                PlacedTips* placed, std::string* error) {
  const TriangleSoup mirrored = m.turn.mirror ? mirrored_mesh(*m.soup, m.up) : TriangleSoup{};
  const TriangleSoup& soup = m.turn.mirror ? mirrored : *m.soup;
  MeshFrame frame;
  std::vector<std::array<int, 3>> triangles;
  if (!placed_mesh_frame(soup, m.up, m.turn.degrees, &frame, &triangles, error)) {
    *error = m.path + ": " + *error;
    return false;
  }
  std::vector<V3> unit(soup.vertices.size());
  for (std::size_t v = 0; v < unit.size(); ++v) unit[v] = frame.unit(soup.vertices[v]);
  report->tips = find_mesh_tips(unit, triangles);
  const V3 centroid = area_centroid(unit, triangles);
  for (const MeshTip& tip : report->tips)
    placed->tip_directions.push_back(normalised(sub(tip.point, centroid)));
  for (const MeshLandmark& l : given) {
    // The file's point placed as the mesh is.
    const V3 at = m.turn.mirror ? mirrored_point(l.point, m.up) : l.point;
    placed->given_directions.push_back(normalised(sub(frame.unit(at), centroid)));
  }
  return true;
}

// The indices of the tips above the ground; *on_ground counts the others. Tips on the ground
// (feet) are not matched: they end thin legs that the map squeezes, and moving them on the
// sphere spoils the legs' samples.
std::vector<int> raised_tips(const std::vector<MeshTip>& tips, int* on_ground) {
  std::vector<int> raised;
  *on_ground = 0;
  for (std::size_t t = 0; t < tips.size(); ++t) {
    if (tips[t].place[2] >= kTipGroundHeight)
      raised.push_back(static_cast<int>(t));
    else
      ++*on_ground;
  }
  return raised;
}

// match_tips then indexes the picked list, so callers map its indices back through `which`.
std::vector<MeshTip> pick(const std::vector<MeshTip>& tips, const std::vector<int>& which) {
  std::vector<MeshTip> out;
  for (int t : which) out.push_back(tips[static_cast<std::size_t>(t)]);
  return out;
}

// True when `taken` is empty.
bool apart_from(const V3& d, const std::vector<V3>& taken) {
  for (const V3& t : taken)
    if (angle_between(d, t) < kMinTipAngle) return false;
  return true;
}

// `matches` the surest first.
std::vector<TipMatch> surest_first(std::vector<TipMatch> matches) {
  std::stable_sort(matches.begin(), matches.end(),
                   [](const TipMatch& a, const TipMatch& b) { return a.cost < b.cost; });
  return matches;
}

// Tip index 0 becomes the prefix followed by 1, so N is the tip's prominence rank on its mesh.
std::string tip_name(int tip) { return kTipLandmarkPrefix + std::to_string(tip + 1); }

}  // namespace

bool tip_landmarks(const std::vector<LandmarkMesh>& meshes,
                   const std::vector<std::vector<MeshLandmark>>& given, std::vector<LandmarkEntry>* entries,
                   std::vector<MeshTipReport>* reports, std::string* error) {
  entries->clear();
  // Sized before the loop, so the pointers into it passed to place_tips stay valid.
  reports->assign(meshes.size(), {});
  std::vector<PlacedTips> placed(meshes.size());
  std::vector<std::vector<int>> raised(meshes.size());
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    if (!place_tips(meshes[i], i < given.size() ? given[i] : std::vector<MeshLandmark>{}, &(*reports)[i],
                    &placed[i], error))
      return false;
    raised[i] = raised_tips((*reports)[i].tips, &(*reports)[i].on_ground);
  }
  // With fewer than two meshes, the reports still hold tips but no entries are made.
  if (meshes.size() < 2) return true;
  // Matches kept the surest first, each only
  // when its tips lie at least kMinTipAngle, seen from their meshes' centroids, from the
  // landmarks given and the tips kept before it: the warp moves landmarks far apart gently.
  std::vector<char> named(reports->front().tips.size(), 0);
  // Shared by all later meshes, whereas `taken` below is per mesh.
  std::vector<V3> taken_first = placed[0].given_directions;
  for (std::size_t i = 1; i < meshes.size(); ++i) {
    MeshTipReport& report = (*reports)[i];
    std::vector<V3> taken = placed[i].given_directions;
    for (TipMatch match :
         surest_first(match_tips(pick(reports->front().tips, raised[0]), pick(report.tips, raised[i])))) {
      // Maps indices into the raised subset back to full tip indices before any lookup or storage.
      match.reference = raised[0][static_cast<std::size_t>(match.reference)];
      match.moving = raised[i][static_cast<std::size_t>(match.moving)];
      const V3& a = placed[0].tip_directions[static_cast<std::size_t>(match.reference)];
      const V3& b = placed[i].tip_directions[static_cast<std::size_t>(match.moving)];
      // A reference tip already named by an earlier mesh has its direction in taken_first;
      // checking it again would reject it against itself at angle 0.
      const bool first_taken = named[static_cast<std::size_t>(match.reference)] != 0;
      if ((!first_taken && !apart_from(a, taken_first)) || !apart_from(b, taken)) {
        ++report.left_out;
        continue;
      }
      if (!first_taken) taken_first.push_back(a);
      taken.push_back(b);
      report.matches.push_back(match);
      named[static_cast<std::size_t>(match.reference)] = 1;
    }
    // Acceptance ran cheapest first; this restores reference order.
    std::sort(report.matches.begin(), report.matches.end(),
              [](const TipMatch& a, const TipMatch& b) { return a.reference < b.reference; });
  }
  auto entry = [&](std::size_t mesh, int tip, int vertex) {
    LandmarkEntry e;
    e.mesh = meshes[mesh].path;
    e.mesh_index = static_cast<int>(mesh);
    e.name = tip_name(tip);
    e.by_vertex = true;
    e.vertex = vertex;
    return e;
  };
  // Entries for mesh 0's named tips come first, then each later mesh's matches; the shared name
  // "tip N" links them.
  for (std::size_t t = 0; t < named.size(); ++t)
    if (named[t]) entries->push_back(entry(0, static_cast<int>(t), reports->front().tips[t].vertex));
  for (std::size_t i = 1; i < meshes.size(); ++i)
    for (const TipMatch& match : (*reports)[i].matches)
      entries->push_back(
          entry(i, match.reference, (*reports)[i].tips[static_cast<std::size_t>(match.moving)].vertex));
  return true;
}

// On any early false, *out is left empty.
bool model_tips(const AGIM& model, ModelTips* out) {
  *out = ModelTips{};
  const int k = Cube_Sphere_Patches_Per_Edge(model);
  if (k <= 0) return false;
  // The patches' samples, welded where neighbours share them, at most 17 a patch side.
  std::map<std::array<float, 3>, int> index;
  std::vector<V3> positions, directions;
  std::vector<std::array<int, 3>> triangles;
  std::map<int, CubeSphereLayout> layouts;  // by storage level
  for (const AGIM_element& e : model.elements) {
    const int n = e.position_grid.size();
    if (e.max_level < 1 || n != grid_size_for_level(e.max_level)) return false;
    // Subsamples to at most 17 samples a side: n = 65 gives step 4 and side 17, n = 129 gives step
    // 8 and side 17, and n = 9 gives step 1 and side 9.
    const int step = std::max(1, (n - 1) / 16);
    const int side = (n - 1) / step + 1;
    const CubeSphereLayout& cube =
        layouts.try_emplace(e.max_level, SampleLayout{k, e.max_level, 0}).first->second;
    std::vector<int> at(static_cast<std::size_t>(side * side));
    for (int r = 0; r < side; ++r)
      for (int c = 0; c < side; ++c) {
        const Point& p = e.position_grid[r * step][c * step];
        const auto [it, added] = index.try_emplace({p.x, p.y, p.z}, static_cast<int>(positions.size()));
        // A welded sample keeps the direction from the first patch that added it.
        if (added) {
          positions.push_back({p.x, p.y, p.z});
          double d[3];
          cube.direction(cube.lattice_point(e.element_id, r * step, c * step), d);
          directions.push_back({d[0], d[1], d[2]});
        }
        at[static_cast<std::size_t>(r * side + c)] = it->second;
      }
    for (int r = 0; r + 1 < side; ++r)
      for (int c = 0; c + 1 < side; ++c) {
        const int a = at[static_cast<std::size_t>(r * side + c)],
                  b = at[static_cast<std::size_t>(r * side + c + 1)];
        const int d = at[static_cast<std::size_t>((r + 1) * side + c)],
                  f = at[static_cast<std::size_t>((r + 1) * side + c + 1)];
        // Each grid cell splits into triangles a-d-f and a-f-b; triangles that welding made
        // degenerate are dropped.
        for (const std::array<int, 3>& t : {std::array<int, 3>{a, d, f}, std::array<int, 3>{a, f, b}})
          if (t[0] != t[1] && t[1] != t[2] && t[0] != t[2]) triangles.push_back(t);
      }
  }
  out->tips = find_mesh_tips(positions, triangles);
  for (const MeshTip& tip : out->tips)
    out->directions.push_back(directions[static_cast<std::size_t>(tip.vertex)]);
  return true;
}

bool model_tip_landmarks(const std::vector<LandmarkMesh>& meshes,
                         const std::vector<std::vector<MeshLandmark>>& given, const ModelTips& model,
                         std::vector<std::vector<MeshLandmark>>* per_mesh,
                         std::vector<MeshTipReport>* reports, std::string* error) {
  reports->assign(meshes.size(), {});
  // resize keeps landmarks already in per_mesh; tip landmarks are appended after them.
  per_mesh->resize(meshes.size());
  int model_on_ground = 0;
  const std::vector<int> model_raised = raised_tips(model.tips, &model_on_ground);
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    MeshTipReport& report = (*reports)[i];
    PlacedTips placed;
    if (!place_tips(meshes[i], i < given.size() ? given[i] : std::vector<MeshLandmark>{}, &report, &placed,
                    error))
      return false;
    const std::vector<int> raised = raised_tips(report.tips, &report.on_ground);
    // Only the mesh side is spacing-checked; the model's tips need no spacing check against one
    // another here.
    std::vector<V3> taken = placed.given_directions;
    for (TipMatch match :
         surest_first(match_tips(pick(model.tips, model_raised), pick(report.tips, raised)))) {
      match.reference = model_raised[static_cast<std::size_t>(match.reference)];
      match.moving = raised[static_cast<std::size_t>(match.moving)];
      const V3& b = placed.tip_directions[static_cast<std::size_t>(match.moving)];
      if (!apart_from(b, taken)) {
        ++report.left_out;
        continue;
      }
      taken.push_back(b);
      report.matches.push_back(match);
      const MeshTip& tip = report.tips[static_cast<std::size_t>(match.moving)];
      (*per_mesh)[i].push_back({tip_name(match.reference),
                                meshes[i].soup->vertices[static_cast<std::size_t>(tip.vertex)],
                                model.directions[static_cast<std::size_t>(match.reference)]});
    }
    std::sort(report.matches.begin(), report.matches.end(),
              [](const TipMatch& a, const TipMatch& b) { return a.reference < b.reference; });
  }
  return true;
}

}  // namespace agim
