// The synthetic sample shapes, and models filled on the cube-sphere layout.
#include "shapes/SampleModels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "model/Level.h"

namespace agim {

namespace {

// Groups the x and y products before adding z, so every caller sums in the same fixed order.
double dot3(const double a[3], const double b[3]) { return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2]; }

// A zero-length vector is left as it is rather than divided by zero.
void normalise3(double v[3]) {
  const double len = std::sqrt(dot3(v, v));
  if (len > 0.0) {
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
  }
}

// Superellipsoid sum(|x_i / a_i|^e) = 1 seen from its centre: the radius along unit
// direction d, and the (unnormalised) gradient at the surface point.
double superellipsoid_radius(const double d[3], const double a[3], double e) {
  // The radius is (sum |d_i / a_i|^e)^(-1/e). With a = 0.8 and e = 6, as in RoundedCube, d =
  // (1,0,0) gives 0.8. The diagonal (1,1,1)/sqrt 3 gives about 1.15, so each coordinate is near
  // 0.67 and the corners come out squared off. Every a_i must be nonzero.
  double sum = 0.0;
  for (int i = 0; i < 3; ++i) sum += std::pow(std::fabs(d[i] / a[i]), e);
  return std::pow(sum, -1.0 / e);
}

void superellipsoid_gradient(const double p[3], const double a[3], double e, double g[3]) {
  for (int i = 0; i < 3; ++i) {
    const double q = p[i] / a[i];
    // This is the gradient of sum |q_i|^e with the constant factor e dropped, since the normal is
    // normalised later. copysign keeps the side of each axis, and q = 0 gives 0 because e - 1 > 0.
    g[i] = std::copysign(std::pow(std::fabs(q), e - 1.0), q) / a[i];
  }
}

}  // namespace

void sample_shape_point(SampleShape shape, const double d[3], double position[3], double normal[3]) {
  // Both p and n start as d, so the Sphere case gives the unit sphere with normal d.
  double p[3] = {d[0], d[1], d[2]};
  double n[3] = {d[0], d[1], d[2]};
  switch (shape) {
    case SampleShape::Sphere:
      break;
    case SampleShape::RoundedCube: {
      const double a[3] = {0.8, 0.8, 0.8};
      const double r = superellipsoid_radius(d, a, 6.0);
      for (int i = 0; i < 3; ++i) p[i] = r * d[i];
      superellipsoid_gradient(p, a, 6.0, n);
      break;
    }
    case SampleShape::Ellipsoid: {
      const double a[3] = {1.0, 0.7, 0.5};
      for (int i = 0; i < 3; ++i) {
        // This scales the unit sphere per axis rather than following the ray. d_i / a_i equals p_i
        // / a_i^2, the gradient of sum (x_i / a_i)^2 at p up to a factor of 2.
        p[i] = a[i] * d[i];
        n[i] = d[i] / a[i];
      }
      break;
    }
    case SampleShape::BumpySphere: {
      // r(d) = 0.9 + 0.08 h(d), h = (cos 7x + cos 7y + cos 7z) / 3; the normal of a radial
      // surface is d - (tangential gradient of r) / r.
      const double w = 7.0, amp = 0.08;
      const double h = (std::cos(w * d[0]) + std::cos(w * d[1]) + std::cos(w * d[2])) / 3.0;
      // h lies in [-1, 1], so r stays within [0.82, 0.98].
      const double r = 0.9 + amp * h;
      double g[3];
      for (int i = 0; i < 3; ++i) g[i] = -amp * w * std::sin(w * d[i]) / 3.0;
      const double gd = dot3(g, d);
      for (int i = 0; i < 3; ++i) {
        p[i] = r * d[i];
        // g - (g.d) d is the part of r's gradient tangent to the sphere at d.
        n[i] = d[i] - (g[i] - gd * d[i]) / r;
      }
      break;
    }
    case SampleShape::Twisted: {
      // A tall rounded bar twisted about z: angle tau * z. The normal is the gradient of the
      // bar's implicit function pulled back through the inverse twist.
      const double a[3] = {0.5, 0.3, 1.0};
      const double tau = 1.3;
      const double r = superellipsoid_radius(d, a, 4.0);
      double b[3] = {r * d[0], r * d[1], r * d[2]};
      double g[3];
      superellipsoid_gradient(b, a, 4.0, g);
      // The twist angle uses b[2], which is also p[2], so points of equal height turn alike.
      const double c = std::cos(tau * b[2]);
      const double s = std::sin(tau * b[2]);
      p[0] = c * b[0] - s * b[1];
      p[1] = s * b[0] + c * b[1];
      p[2] = b[2];
      // Inverse twist rotates by -tau z: cos stays c, sin becomes -s.
      n[0] = c * g[0] - s * g[1];
      n[1] = s * g[0] + c * g[1];
      // This is the z row of the chain rule: twisting couples the height to the x and y parts of
      // the gradient.
      n[2] = tau * (b[1] * g[0] - b[0] * g[1]) + g[2];
      break;
    }
  }
  // Only the normal is made unit; position keeps its shape's radius.
  normalise3(n);
  for (int i = 0; i < 3; ++i) {
    position[i] = kSampleCentre[i] + p[i];
    normal[i] = n[i];
  }
}

const char* sample_shape_name(SampleShape shape) {
  switch (shape) {
    case SampleShape::Sphere:
      return "sphere";
    case SampleShape::RoundedCube:
      return "rounded-cube";
    case SampleShape::Ellipsoid:
      return "ellipsoid";
    case SampleShape::BumpySphere:
      return "bumpy-sphere";
    case SampleShape::Twisted:
      return "twisted";
  }
  // This is reached only for a value outside the enumerators.
  return "unknown";
}

bool sample_shape_from_name(const char* name, SampleShape* shape) {
  for (SampleShape s : kAllSampleShapes) {
    // name must not be null, because strcmp reads it. *shape is written only when a name matches.
    if (std::strcmp(name, sample_shape_name(s)) == 0) {
      *shape = s;
      return true;
    }
  }
  return false;
}

void fill_layout_model(const CubeSphereLayout& cube, const SampleLayout& layout, AGIM& model,
                       const std::function<void(const LatticePoint& lattice, const double direction[3],
                                                Point& position, Point& normal)>& sample,
                       const std::vector<int>* storage_levels) {
  // Resetting first means no patch, grid or constant from an earlier model survives.
  model = AGIM{};
  model.Write_Load_Constants();
  const int count = cube.patch_count();
  model.element_count = count;
  model.elements.resize(static_cast<std::size_t>(count));
  for (int id = 0; id < count; ++id) {
    AGIM_element& e = model.elements[static_cast<std::size_t>(id)];
    e.element_id = id;
    e.max_level = storage_levels ? (*storage_levels)[static_cast<std::size_t>(id)] : layout.storage_level;
    // The patch's level drops by as much as its storage level does. With storage level 5,
    // max_level 3 and cube.level 4, this gives max(1, 4 - 2) = 2.
    e.level = e.base_level = std::max(1, cube.level(id) - (layout.storage_level - e.max_level));
    e.grid_size = grid_size_for_level(e.level);
    const int n = grid_size_for_level(e.max_level);
    // For the same levels the step is 4, so stored sample (r, c) takes lattice point (4r, 4c), and
    // patches of different levels meet on shared border points.
    const int step = stride_for_levels(layout.storage_level, e.max_level);
    const std::array<int, 4> nb = cube.neighbours(id);
    for (int s = 0; s < 4; ++s) {
      e.neighbour[s] = nb[static_cast<std::size_t>(s)];
      e.side_orientation[s] = kCubeSphereSideCodes[s];
    }
    e.position_grid.resize(n);
    e.normal_grid.resize(n);
    for (int r = 0; r < n; ++r) {
      for (int c = 0; c < n; ++c) {
        const LatticePoint lp = cube.lattice_point(id, r * step, c * step);
        double d[3];
        cube.direction(lp, d);
        // The callback writes straight into the grid cell for (r, c).
        sample(lp, d, e.position_grid[r][c], e.normal_grid[r][c]);
      }
    }
  }
}

void make_sample_model(SampleShape shape, const SampleLayout& layout, AGIM& model) {
  const CubeSphereLayout cube(layout);
  // shape is captured by value and the lattice point is ignored. The double results are narrowed
  // to float for the model's points.
  fill_layout_model(cube, layout, model, [shape](const LatticePoint&, const double d[3], Point& P, Point& Q) {
    double pos[3], nor[3];
    sample_shape_point(shape, d, pos, nor);
    P.x = static_cast<float>(pos[0]);
    P.y = static_cast<float>(pos[1]);
    P.z = static_cast<float>(pos[2]);
    Q.x = static_cast<float>(nor[0]);
    Q.y = static_cast<float>(nor[1]);
    Q.z = static_cast<float>(nor[2]);
  });
}

}  // namespace agim
