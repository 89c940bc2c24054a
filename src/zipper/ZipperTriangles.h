// The zipper triangles of one patch, in drawing order and winding: each normal block's layer
// pyramid, the corner blocks' leaning pyramids, the stitches between consecutive blocks with
// the end fans of a side, and the bands along the diagonals of corner cells.
//
// Written once over views, so that the drawing passes (blocks that hold their samples) and the
// surface data (blocks that only name stored samples) give the very same triangles:
//
//   Block view B:  int level_diff(), int sample_count(), bool is_corner(),
//                  bool has_pyramid(), bool has_chains(), V sample(int row, int column),
//                  Chain head(), Chain tail()   (a Chain c: c(k) -> V, c.size())
//   Patch view P:  using Block = B;  bool zipper_side(int side, int* blocks);
//                  B block(int side, int index)  (only for a drawable side and an index in range)
//   Output O:      triangle(V a, V b, V c, VertexForm form): a, b, c with their normals;
//                  triangle_positions(V a, V b, V c): positions only, lit by the normal last sent.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <vector>

#include "zipper/PyramidRows.h"
#include "zipper/ZipperAccess.h"

namespace agim::zipper {

// How a sample's position is sent: with w = 1 (the block and corner passes) or as three
// coordinates (the stitch pass). The same point either way.
enum class VertexForm { Homogeneous, Plain };

// Scratch rows for the pyramids, kept by the caller and reused from block to block.
struct PyramidScratch {
  std::vector<PyramidCell> row;
  std::vector<PyramidCell> next;
};

// The triangles between pyramid row `upper` (row t) and the row built from it (`lower`, row
// t+1); returns how many. `lower` must have the length the row rules give: one less than an
// even row, half of one less than an odd row; otherwise nothing is emitted.
template <class B, class O>
int Row_Band(const B& block, const std::vector<PyramidCell>& upper, const std::vector<PyramidCell>& lower,
             O& out) {
  const std::size_t n = upper.size();
  const VertexForm form = VertexForm::Homogeneous;
  auto at = [&](const PyramidCell& c) { return block.sample(c.row, c.column); };
  int count = 0;
  if (n < 2) return 0;
  if (n % 2 == 0) {
    // Even row: a zigzag; the new row sits between each pair of neighbours.
    if (lower.size() != n - 1) return 0;
    for (std::size_t q = 0; q + 1 < n; ++q) {
      out.triangle(at(upper[q]), at(upper[q + 1]), at(lower[q]), form);
      ++count;
      if (q + 1 < n - 1) {
        out.triangle(at(upper[q + 1]), at(lower[q + 1]), at(lower[q]), form);
        ++count;
      }
    }
  } else {
    // Odd row: each new entry sits under an odd entry and fans its two neighbours.
    const std::size_t half = (n - 1) / 2;
    if (lower.size() != half) return 0;
    for (std::size_t q = 1; q + 1 < n; q += 2) {
      const PyramidCell& centre = lower[(q - 1) / 2];
      out.triangle(at(upper[q - 1]), at(upper[q]), at(centre), form);
      out.triangle(at(upper[q]), at(upper[q + 1]), at(centre), form);
      count += 2;
      if ((q + 1) / 2 < half) {
        out.triangle(at(lower[(q + 1) / 2]), at(centre), at(upper[q + 1]), form);
        ++count;
      }
    }
  }
  return count;
}

// The block's layer pyramid: row 0 is the side column, each next row is picked by `rule`,
// and the band between consecutive rows is emitted. With `close` set, the apex is joined to
// the cell's two inner corners by one more triangle. A block without a pyramid emits nothing.
template <class B, class O>
int Block_Pyramid(const B& block, PyramidRule rule, bool close, O& out, PyramidScratch& rows) {
  if (!block.has_pyramid()) return 0;
  const int d = block.level_diff();
  const int m = block.sample_count();
  first_pyramid_cells(m, rows.row);
  int count = 0;
  // Each row step narrows the row; after d steps only the apex is left.
  for (int t = 0; t < d && rows.row.size() >= 2; ++t) {
    next_pyramid_cells(m, rows.row, t, rule, rows.next);
    count += Row_Band(block, rows.row, rows.next, out);
    rows.row.swap(rows.next);
  }
  if (close && rows.row.size() == 1) {
    const PyramidCell apex = rows.row[0];
    out.triangle(block.sample(apex.row, apex.column), block.sample(m - 1, m - 1), block.sample(0, m - 1),
                 VertexForm::Homogeneous);
    ++count;
  }
  return count;
}

// A corner block whose partner also has level difference 1: the three side samples fanned round
// the cell centre, which the partner shares. Requires a pyramid of level difference 1.
template <class B, class O>
int Special_Corner(const B& block, O& out) {
  out.triangle(block.sample(0, 0), block.sample(1, 0), block.sample(1, 1), VertexForm::Homogeneous);
  out.triangle(block.sample(1, 0), block.sample(2, 0), block.sample(1, 1), VertexForm::Homogeneous);
  return 2;
}

// The strip across the cell edge shared by consecutive blocks `left` and `right`, both with
// chains of one level difference d: 2d triangles.
template <class B, class O>
int Stitch_Pair(const B& left, const B& right, O& out) {
  const VertexForm plain = VertexForm::Plain;
  const int d = left.level_diff();
  const int m = left.sample_count();
  const auto T = left.tail();
  const auto H = right.head();
  out.triangle(H(1), T(1), left.sample(m - 1, 0), plain);
  out.triangle(T(d), H(d), left.sample(m - 1, m - 1), plain);
  for (int k = 1; k < d; ++k) {
    out.triangle(T(k), H(k), T(k + 1), plain);
    out.triangle(T(k + 1), H(k), H(k + 1), plain);
  }
  return 2 * d;
}

// True when the block has a pyramid and `chain` (its head or its tail) one entry per row.
template <class B, class C>
bool Has_List(const B& block, const C& chain) {
  return block.has_pyramid() && chain.size() >= static_cast<std::size_t>(block.level_diff()) + 1;
}

// The fan of the first block's row starts to the inner end of the side's starting edge.
template <class B, class O>
int Start_Fan(const B& first, O& out) {
  const int d = first.level_diff();
  const int m = first.sample_count();
  const auto H0 = first.head();
  for (int k = 0; k < d; ++k) out.triangle(first.sample(0, m - 1), H0(k), H0(k + 1), VertexForm::Plain);
  return d;
}

// The fan of the last block's row ends to the inner end of the side's closing edge.
template <class B, class O>
int End_Fan(const B& last, O& out) {
  const int d = last.level_diff();
  const int m = last.sample_count();
  const auto TL = last.tail();
  for (int k = 0; k < d; ++k) out.triangle(last.sample(m - 1, m - 1), TL(k + 1), TL(k), VertexForm::Plain);
  return d;
}

// A corner block and its partner on the adjacent side of the same patch.
template <class B>
struct Corner_Of {
  B block{};
  B partner{};
  int partner_side = 0;
  int partner_block = 0;
  bool first = true;  // the block is its side's first block (index 0)
};

// Locates end block `index` of `side` and its partner (corner_partner). False when the corner
// cannot be drawn: the block is not on a drawable side, the partner's side is not one, or either
// block has no pyramid.
template <class P>
bool Find_Corner(const P& patch, int side, int index, Corner_Of<typename P::Block>& out) {
  int nb = 0;
  if (!patch.zipper_side(side, &nb) || index < 0 || index >= nb) return false;
  const CornerPartner where = corner_partner(side, index, nb);
  out.first = index == 0;
  out.partner_side = where.side;
  out.partner_block = where.block;
  int partner_nb = 0;
  if (!patch.zipper_side(where.side, &partner_nb) || where.block < 0 || where.block >= partner_nb)
    return false;
  out.block = patch.block(side, index);
  out.partner = patch.block(where.side, where.block);
  return out.block.has_pyramid() && out.partner.has_pyramid();
}

// The band along a corner cell's diagonal when both chains have level difference d >= 2:
// closing triangles at C and D, then quads sent as positions only (lit with D's normal).
// P is the block's chain, Q its partner's; `first`: the block is a first block.
template <class C, class V, class O>
int Corner_Band_Same(const C& P, const C& Q, int d, bool first, const V& Cp, const V& Dp, O& out) {
  const VertexForm form = VertexForm::Homogeneous;
  if (first) {
    out.triangle(P(1), Q(1), Cp, form);
    out.triangle(Q(d), P(d), Dp, form);
    for (int k = 1; k < d; ++k) {
      out.triangle_positions(Q(k), P(k), Q(k + 1));
      out.triangle_positions(Q(k + 1), P(k), P(k + 1));
    }
  } else {
    out.triangle(Q(1), P(1), Cp, form);
    out.triangle(P(d), Q(d), Dp, form);
    for (int k = 1; k < d; ++k) {
      out.triangle_positions(Q(k + 1), P(k), Q(k));
      out.triangle_positions(P(k + 1), P(k), Q(k + 1));
    }
  }
  return 2 * d;
}

// The band when the level differences differ: closing triangles at C and D and a zigzag over the
// shorter chain and one more entry of the longer one (2 min(dB, dA) + 1 triangles).
template <class C, class V, class O>
int Corner_Band_Diff_One(const C& P, const C& Q, int dB, int dA, bool first, const V& Cp, const V& Dp,
                         O& out) {
  const VertexForm form = VertexForm::Homogeneous;
  int count = 2;
  if (first) {
    out.triangle(P(1), Q(1), Cp, form);
    out.triangle(Q(dA), P(dB), Dp, form);
  } else {
    out.triangle(Q(1), P(1), Cp, form);
    out.triangle(P(dB), Q(dA), Dp, form);
  }
  if (dB < dA) {
    for (int k = 1; k <= dB; ++k) {
      if (first)
        out.triangle(P(k), Q(k + 1), Q(k), form);
      else
        out.triangle(P(k), Q(k), Q(k + 1), form);
      ++count;
      if (k < dB) {
        if (first)
          out.triangle(P(k), P(k + 1), Q(k + 1), form);
        else
          out.triangle(P(k + 1), P(k), Q(k + 1), form);
        ++count;
      }
    }
  } else if (dB > dA) {
    for (int k = 1; k <= dA; ++k) {
      if (first)
        out.triangle(Q(k), P(k), P(k + 1), form);
      else
        out.triangle(Q(k), P(k + 1), P(k), form);
      ++count;
      if (k < dA) {
        if (first)
          out.triangle(Q(k + 1), Q(k), P(k + 1), form);
        else
          out.triangle(Q(k), Q(k + 1), P(k + 1), form);
        ++count;
      }
    }
  }
  return count;
}

// The rest of the longer chain when the level differences differ by 2 or more: a fan round the
// apex of the shorter chain (|dB - dA| - 1 triangles; none for a smaller difference).
template <class C, class O>
int Corner_Band_Diff_Big(const C& P, const C& Q, int dB, int dA, bool first, O& out) {
  const VertexForm form = VertexForm::Homogeneous;
  int count = 0;
  if (dB < dA) {
    for (int k = dB + 1; k <= dA - 1; ++k) {
      if (first)
        out.triangle(P(dB), Q(k + 1), Q(k), form);
      else
        out.triangle(P(dB), Q(k), Q(k + 1), form);
      ++count;
    }
  } else if (dB > dA) {
    for (int k = dA + 1; k <= dB - 1; ++k) {
      if (first)
        out.triangle(Q(dA), P(k), P(k + 1), form);
      else
        out.triangle(Q(dA), P(k + 1), P(k), form);
      ++count;
    }
  }
  return count;
}

// --- The four passes over one patch -------------------------------------------------------

// Block pass: the pyramid of every block of every drawable side that is not a corner block.
template <class P, class O>
int Normal_Block_Triangles(const P& patch, O& out, PyramidScratch& rows) {
  int count = 0;
  for (int s = 0; s < 4; ++s) {
    int nb = 0;
    if (!patch.zipper_side(s, &nb)) continue;
    for (int b = 0; b < nb; ++b) {
      const typename P::Block block = patch.block(s, b);
      if (block.is_corner()) continue;
      count += Block_Pyramid(block, PyramidRule::Normal, true, out, rows);
    }
  }
  return count;
}

// Corner block pass: each corner block's pyramid kept to its half of the corner cell, in the
// special form (both blocks of level difference 1) or the general leaning one.
template <class P, class O>
int Corner_Block_Triangles(const P& patch, O& out, PyramidScratch& rows) {
  int count = 0;
  for (int s = 0; s < 4; ++s) {
    int nb = 0;
    if (!patch.zipper_side(s, &nb)) continue;
    // The first end block, then the last; a side of one block visits it twice, as a first block.
    for (const int b : {0, nb - 1}) {
      if (!patch.block(s, b).is_corner()) continue;
      Corner_Of<typename P::Block> corner;
      if (!Find_Corner(patch, s, b, corner)) continue;
      if (corner.block.level_diff() == 1 && corner.partner.level_diff() == 1)
        count += Special_Corner(corner.block, out);
      else
        count += Block_Pyramid(corner.block, b == 0 ? PyramidRule::CornerFirst : PyramidRule::CornerLast,
                               false, out, rows);
    }
  }
  return count;
}

// Stitch pass: the strips between consecutive blocks of each drawable side, and the end fans
// of a side's first and last block when they are not corner blocks.
template <class P, class O>
int Stitch_Triangles(const P& patch, O& out) {
  int count = 0;
  for (int s = 0; s < 4; ++s) {
    int nb = 0;
    if (!patch.zipper_side(s, &nb)) continue;
    for (int b = 0; b + 1 < nb; ++b) {
      const typename P::Block left = patch.block(s, b);
      const typename P::Block right = patch.block(s, b + 1);
      // Both blocks need their chains, at one level difference (a side of level difference 0
      // has no pyramids to join).
      if (left.has_chains() && right.has_chains() && left.level_diff() == right.level_diff())
        count += Stitch_Pair(left, right, out);
      if (b == 0 && !left.is_corner() && Has_List(left, left.head())) count += Start_Fan(left, out);
      if (b + 2 == nb && !right.is_corner() && Has_List(right, right.tail())) count += End_Fan(right, out);
    }
  }
  return count;
}

// The corner pair of a corner block: C, the patch corner, and D, the opposite inner corner.
template <class B>
auto Corner_C(const B& block, bool first) {
  const int m = block.sample_count();
  return first ? block.sample(0, 0) : block.sample(m - 1, 0);
}
template <class B>
auto Corner_D(const B& block, bool first) {
  const int m = block.sample_count();
  return first ? block.sample(m - 1, m - 1) : block.sample(0, m - 1);
}

// Corner stitch pass: the band along each corner cell's diagonal, started from the corner
// blocks of sides 0 and 2 (which between them end at all four patch corners).
template <class P, class O>
int Corner_Stitch_Triangles(const P& patch, O& out) {
  int count = 0;
  for (const int s : {0, 2}) {
    int nb = 0;
    if (!patch.zipper_side(s, &nb)) continue;
    for (const int b : {0, nb - 1}) {
      if (!patch.block(s, b).is_corner()) continue;
      Corner_Of<typename P::Block> corner;
      if (!Find_Corner(patch, s, b, corner)) continue;
      if (!corner.block.has_chains() || !corner.partner.has_chains()) continue;
      const typename P::Block& B = corner.block;
      const typename P::Block& A = corner.partner;
      const auto P_chain = corner.first ? B.head() : B.tail();
      const auto Q_chain = corner.partner_block == 0 ? A.head() : A.tail();
      const int dB = B.level_diff();
      const int dA = A.level_diff();
      if (dB == dA) {
        // Two one-level pyramids meet at the cell centre: the band has no area.
        if (dB != 1)
          count += Corner_Band_Same(P_chain, Q_chain, dB, corner.first, Corner_C(B, corner.first),
                                    Corner_D(B, corner.first), out);
      } else {
        count += Corner_Band_Diff_One(P_chain, Q_chain, dB, dA, corner.first, Corner_C(B, corner.first),
                                      Corner_D(B, corner.first), out);
        if (std::abs(dB - dA) >= 2)
          count += Corner_Band_Diff_Big(P_chain, Q_chain, dB, dA, corner.first, out);
      }
    }
  }
  return count;
}

// Every zipper triangle of one patch, in the driver's order: block pass, corner block pass,
// stitch pass, corner stitch pass. Returns the triangle count.
template <class P, class O>
int Patch_Zipper_Triangles(const P& patch, O& out, PyramidScratch& rows) {
  int count = Normal_Block_Triangles(patch, out, rows);
  count += Corner_Block_Triangles(patch, out, rows);
  count += Stitch_Triangles(patch, out);
  count += Corner_Stitch_Triangles(patch, out);
  return count;
}

}  // namespace agim::zipper
