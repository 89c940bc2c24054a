#include "shapes/MeshTips.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <queue>
#include <utility>

#include "shapes/MeshAlign.h"

namespace agim {
namespace {

// Average geodesic distance is taken to this many sources.
constexpr int kTipSources = 32;

// The surface's vertex graph: each used vertex's neighbours and edge lengths (compressed rows).
struct VertexGraph {
  std::vector<int> start;  // size vertices + 1
  std::vector<int> next;
  std::vector<double> length;
};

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
  for (const auto& e : edges) ++g.start[static_cast<std::size_t>(e.first) + 1];
  for (std::size_t v = 0; v < positions.size(); ++v) g.start[v + 1] += g.start[v];
  g.next.reserve(edges.size());
  g.length.reserve(edges.size());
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
    if (d > (*distance)[static_cast<std::size_t>(v)]) continue;
    for (int e = g.start[static_cast<std::size_t>(v)]; e < g.start[static_cast<std::size_t>(v) + 1]; ++e) {
      const double nd = d + g.length[static_cast<std::size_t>(e)];
      const int u = g.next[static_cast<std::size_t>(e)];
      if (nd < (*distance)[static_cast<std::size_t>(u)] && nd <= limit) {
        (*distance)[static_cast<std::size_t>(u)] = nd;
        queue.emplace(nd, u);
      }
    }
  }
}

double angle_between(const V3& a, const V3& b) { return std::atan2(length(cross(a, b)), dot(a, b)); }

}  // namespace

std::vector<MeshTip> find_mesh_tips(const std::vector<V3>& positions,
                                    const std::vector<std::array<int, 3>>& triangles) {
  std::vector<MeshTip> tips;
  if (triangles.empty()) return tips;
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
  if (!(diagonal > 0.0)) return tips;
  const VertexGraph g = vertex_graph(positions, triangles);
  const double inf = std::numeric_limits<double>::infinity();

  // Average geodesic distance to sources spread by farthest-point sampling from the first used
  // vertex; a vertex no source reaches (another piece of the surface) keeps none.
  std::vector<double> total(positions.size(), 0.0), nearest(positions.size(), inf), d;
  int source = static_cast<int>(std::find(used.begin(), used.end(), 1) - used.begin());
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
    if (far < 0 || !(nearest[static_cast<std::size_t>(far)] > 0.0)) break;
    source = far;
  }
  double smallest = inf;
  for (std::size_t v = 0; v < positions.size(); ++v)
    if (used[v] && std::isfinite(total[v])) smallest = std::min(smallest, total[v]);
  if (!(smallest > 0.0) || !std::isfinite(smallest)) return tips;

  // Candidates: the largest among their neighbours and prominent enough; kept when no vertex
  // within the tip radius has a larger average.
  const double radius = kTipRadius * diagonal;
  for (std::size_t v = 0; v < positions.size(); ++v) {
    if (!used[v] || !std::isfinite(total[v]) || total[v] < kMinTipProminence * smallest) continue;
    bool top = true;
    for (int e = g.start[v]; top && e < g.start[v + 1]; ++e)
      top = total[static_cast<std::size_t>(g.next[static_cast<std::size_t>(e)])] <= total[v];
    if (!top) continue;
    dijkstra(g, static_cast<int>(v), radius, &d);
    for (std::size_t u = 0; top && u < positions.size(); ++u)
      top = !(std::isfinite(d[u]) && (total[u] > total[v] || (total[u] == total[v] && u < v)));
    if (!top) continue;
    V3 place{};
    for (std::size_t k = 0; k < 3; ++k)
      place[k] = hi[k] > lo[k] ? (positions[v][k] - lo[k]) / (hi[k] - lo[k]) : 0.5;
    tips.push_back({static_cast<int>(v), positions[v], place, total[v] / smallest});
  }
  std::sort(tips.begin(), tips.end(), [](const MeshTip& a, const MeshTip& b) {
    return a.prominence != b.prominence ? a.prominence > b.prominence : a.vertex < b.vertex;
  });
  if (tips.size() > static_cast<std::size_t>(kMaxMeshTips)) tips.resize(kMaxMeshTips);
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
  std::vector<double> u(n + 1, 0.0), v(n + 1, 0.0), least(n + 1);
  std::vector<std::size_t> row_of(n + 1, 0), way(n + 1, 0);  // 1-based; row_of[column]
  std::vector<char> done(n + 1);
  for (std::size_t i = 1; i <= n; ++i) {
    row_of[0] = i;
    std::size_t j0 = 0;
    std::fill(least.begin(), least.end(), inf);
    std::fill(done.begin(), done.end(), 0);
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
    do {
      const std::size_t j1 = way[j0];
      row_of[j0] = row_of[j1];
      j0 = j1;
    } while (j0 != 0);
  }
  for (std::size_t j = 1; j <= nm; ++j) {
    const std::size_t r = row_of[j] - 1;
    if (r < nr && pair_cost(r, j - 1) < limit)
      matches.push_back({static_cast<int>(r), static_cast<int>(j - 1), distance(r, j - 1)});
  }
  std::sort(matches.begin(), matches.end(),
            [](const TipMatch& a, const TipMatch& b) { return a.reference < b.reference; });
  return matches;
}

bool tip_landmarks(const std::vector<LandmarkMesh>& meshes,
                   const std::vector<std::vector<MeshLandmark>>& given, std::vector<LandmarkEntry>* entries,
                   std::vector<MeshTipReport>* reports, std::string* error) {
  entries->clear();
  reports->assign(meshes.size(), {});
  // Each tip's and given landmark's direction from its placed mesh's centroid.
  std::vector<std::vector<V3>> tip_directions(meshes.size()), given_directions(meshes.size());
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    const LandmarkMesh& m = meshes[i];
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
    MeshTipReport& report = (*reports)[i];
    report.tips = find_mesh_tips(unit, triangles);
    const V3 centroid = area_centroid(unit, triangles);
    for (const MeshTip& tip : report.tips) tip_directions[i].push_back(normalised(sub(tip.point, centroid)));
    if (i < given.size())
      for (const MeshLandmark& l : given[i]) {
        // The file's point placed as the mesh is.
        const V3 at = m.turn.mirror ? mirrored_point(l.point, m.up) : l.point;
        given_directions[i].push_back(normalised(sub(frame.unit(at), centroid)));
      }
  }
  if (meshes.size() < 2) return true;
  // Matches kept in the order of the first mesh's tips (the most prominent first), each only
  // when its tips lie at least kMinTipAngle, seen from their meshes' centroids, from the
  // landmarks given and the tips kept before it: the warp moves landmarks far apart gently.
  // Tips on the ground (feet) are not matched: they end thin legs that the map squeezes, and
  // moving them on the sphere spoils the legs' samples.
  std::vector<std::vector<int>> raised_index(meshes.size());
  for (std::size_t i = 0; i < meshes.size(); ++i)
    for (std::size_t t = 0; t < (*reports)[i].tips.size(); ++t) {
      if ((*reports)[i].tips[t].place[2] >= kTipGroundHeight)
        raised_index[i].push_back(static_cast<int>(t));
      else
        ++(*reports)[i].on_ground;
    }
  auto raised = [&](std::size_t i) {
    std::vector<MeshTip> out;
    for (int t : raised_index[i]) out.push_back((*reports)[i].tips[static_cast<std::size_t>(t)]);
    return out;
  };
  std::vector<char> named(reports->front().tips.size(), 0);
  for (std::size_t i = 1; i < meshes.size(); ++i) {
    MeshTipReport& report = (*reports)[i];
    std::vector<V3> taken_first = given_directions[0], taken = given_directions[i];
    for (TipMatch match : match_tips(raised(0), raised(i))) {
      match.reference = raised_index[0][static_cast<std::size_t>(match.reference)];
      match.moving = raised_index[i][static_cast<std::size_t>(match.moving)];
      const V3& a = tip_directions[0][static_cast<std::size_t>(match.reference)];
      const V3& b = tip_directions[i][static_cast<std::size_t>(match.moving)];
      bool apart = true;
      for (const V3& t : taken_first) apart = apart && angle_between(a, t) >= kMinTipAngle;
      for (const V3& t : taken) apart = apart && angle_between(b, t) >= kMinTipAngle;
      if (!apart) {
        ++report.left_out;
        continue;
      }
      taken_first.push_back(a);
      taken.push_back(b);
      report.matches.push_back(match);
      named[static_cast<std::size_t>(match.reference)] = 1;
    }
  }
  auto entry = [&](std::size_t mesh, int tip, int vertex) {
    LandmarkEntry e;
    e.mesh = meshes[mesh].path;
    e.mesh_index = static_cast<int>(mesh);
    e.name = kTipLandmarkPrefix + std::to_string(tip + 1);
    e.by_vertex = true;
    e.vertex = vertex;
    return e;
  };
  for (std::size_t t = 0; t < named.size(); ++t)
    if (named[t]) entries->push_back(entry(0, static_cast<int>(t), reports->front().tips[t].vertex));
  for (std::size_t i = 1; i < meshes.size(); ++i)
    for (const TipMatch& match : (*reports)[i].matches)
      entries->push_back(
          entry(i, match.reference, (*reports)[i].tips[static_cast<std::size_t>(match.moving)].vertex));
  return true;
}

}  // namespace agim
