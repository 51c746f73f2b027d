// Automorphism search by partition backtracking (see symm_search.h).
//
// The ordered partition is kept in `lab` (vertex at each position) and
// `pos` (position of each vertex); a cell is a contiguous range of
// positions with a record {first, size}. Refinement splits cells by the
// number of neighbours in a splitter cell: untouched vertices keep the
// front of the cell, touched ones move to its back in ascending count
// order. Every split is pushed on an undo stack, so a level is left by
// restoring cell sizes, never by copying partitions.
//
// Refinement folds the shape of every split into an invariant; a path
// whose invariant differs from the first path's at the same depth cannot
// lead to an automorphism and is pruned.
#include "symm/symm_search.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "base/env.h"
#include "base/env_limits.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_timer.h"
#include "mip/mip_road.h"

namespace {

// Test seam (symm_set_test_clock): the time source of the progress messages
// and of the detection's seconds, process-wide because tests set it around a
// whole solve; null in every other run, where the environment's clock is read.
double (*g_test_clock)(const vntenv *) = nullptr;

inline uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

struct undo_rec {
  int32_t cell;     // the cell that was split
  int32_t oldsize;  // its size before the split
  int32_t newcell;  // the cell carved from its back
};

}  // namespace

struct symmsearch {
  vntenv *env = nullptr;
  int64_t n = 0;
  int32_t ncol = 0, nother = 0;
  const char *ctype = nullptr;
  std::vector<int64_t> degbeg;
  std::vector<int32_t> nbr;
  std::vector<int64_t> colour;
  // partition
  std::vector<int32_t> lab, pos, cellof, cfirst, csize, freecells;
  std::vector<char> inqueue;
  std::vector<int32_t> queue;
  int32_t ncells = 0;
  std::vector<undo_rec> undo;
  // refinement scratch
  std::vector<int32_t> cnt, touched, tcells, tmp, pieces;
  std::vector<char> cellmark;
  // first path
  std::vector<int32_t> fp_cellpos, fp_base, fp_cellsize, fp_lastcol;
  std::vector<uint64_t> fp_hash;  // invariant after each level's refinement
  std::vector<int32_t> fp_ncells;
  std::vector<int32_t> fp_complete;  // cell first positions of the completion
  std::vector<int32_t> leaf;         // first leaf labels
  bool have_leaf = false;
  // Positions whose vertex may differ from the first leaf's (every other
  // position holds the leaf's vertex), and their marks: the mapping onto
  // the leaf looks at these alone.
  std::vector<int32_t> offleaf;
  std::vector<char> offleafmark;
  // orbits
  std::vector<int64_t> oparent;
  std::vector<int32_t> osize;
  std::vector<int32_t> baseorbit;
  // mapping scratch
  std::vector<int32_t> perm, moved, mark, cyc;
  std::vector<char> bmark;
  std::vector<symmgenerator> gens;
  // limits and statistics
  int64_t steps = 0, stepcap = 0, failedtests = 0;
  int capped = 0;
  int abortst = 0;
  int64_t progress = 0;
  double start_time = 0, last_msg = 0;
  bool restarted = false;
  // Quiet: no abort test, and the progress lines counted, not printed
  // (symm_search_set_quiet).
  bool quiet = false;
  uint64_t work = 0, budget = 0;
  uint64_t nextabort = 4096;  // work from which a refinement runs the abort test
  detclock *clock = nullptr;

  void charge(uint64_t w) {
    work += w;
    if (clock) detclock_charge(clock, w);
  }
  bool integer_type(int32_t v) const {
    if (!ctype) return true;
    return ctype[v] != 'C' && ctype[v] != 'S';
  }
  int32_t cell_of_vertex(int32_t v) const { return cellof[size_t(pos[size_t(v)])]; }

  // ---- partition -------------------------------------------------------------------------
  int32_t new_cell(int32_t first, int32_t size) {
    const int32_t c = freecells.back();
    freecells.pop_back();
    cfirst[size_t(c)] = first;
    csize[size_t(c)] = size;
    for (int32_t p = first; p < first + size; ++p) cellof[size_t(p)] = c;
    ++ncells;
    return c;
  }
  void enqueue(int32_t c) {
    if (!inqueue[size_t(c)]) {
      inqueue[size_t(c)] = 1;
      queue.push_back(c);
    }
  }
  void place(int32_t v, int32_t p) {
    lab[size_t(p)] = v;
    pos[size_t(v)] = p;
    if (have_leaf && !offleafmark[size_t(p)] && v != leaf[size_t(p)]) {
      offleafmark[size_t(p)] = 1;
      offleaf.push_back(p);
    }
  }
  void backtrack(size_t mark_) {
    while (undo.size() > mark_) {
      const undo_rec u = undo.back();
      undo.pop_back();
      const int32_t f = cfirst[size_t(u.newcell)], s = csize[size_t(u.newcell)];
      for (int32_t p = f; p < f + s; ++p) cellof[size_t(p)] = u.cell;
      csize[size_t(u.cell)] = u.oldsize;
      freecells.push_back(u.newcell);
      --ncells;
    }
    charge(1);
  }
  // Makes v a singleton cell at the back of its cell; returns the invariant
  // contribution.
  void individualise(int32_t v, uint64_t *h) {
    const int32_t c = cell_of_vertex(v);
    const int32_t f = cfirst[size_t(c)], s = csize[size_t(c)];
    *h = mix(*h, uint64_t(f) * 31 + uint64_t(s));
    if (s == 1) return;
    const int32_t last = f + s - 1;
    const int32_t p = pos[size_t(v)], w = lab[size_t(last)];
    place(w, p);
    place(v, last);
    undo.push_back({c, s, -1});
    csize[size_t(c)] = s - 1;
    const int32_t nc = new_cell(last, 1);
    undo.back().newcell = nc;
    enqueue(nc);
  }
  // Refines until the queue is empty (or the partition is discrete).
  // The abort test inside a refinement, once per 4096 ticks of its work: one
  // refinement of a large graph (the initial partition above all) may run
  // far longer than the steps between the search's own tests.
  bool refine_aborted() {
    if (abortst) return true;
    if (!env || quiet || work < nextabort) return false;
    nextabort = work + 4096;
    if (int st = env_check_abort(env)) abortst = env_abort_to_mip_status(st);
    return abortst != 0;
  }
  void refine(uint64_t *h) {
    size_t head = 0;
    while (head < queue.size() && ncells < n) {
      if (refine_aborted()) return;
      const int32_t sc = queue[head++];
      inqueue[size_t(sc)] = 0;
      const int32_t sf = cfirst[size_t(sc)], ss = csize[size_t(sc)];
      tmp.assign(lab.begin() + sf, lab.begin() + sf + ss);
      touched.clear();
      for (int32_t v : tmp) {
        for (int64_t e = degbeg[size_t(v)]; e < degbeg[size_t(v) + 1]; ++e) {
          const int32_t u = nbr[size_t(e)];
          if (cnt[size_t(u)]++ == 0) touched.push_back(u);
        }
        charge(5 * uint64_t(degbeg[size_t(v) + 1] - degbeg[size_t(v)]) + 1);
      }
      *h = mix(*h, uint64_t(sf) * 1000003ULL + uint64_t(ss) * 7 + touched.size());
      // The cells touched, by first position.
      tcells.clear();
      for (int32_t u : touched) {
        const int32_t c = cell_of_vertex(u);
        if (!cellmark[size_t(c)]) {
          cellmark[size_t(c)] = 1;
          tcells.push_back(c);
        }
      }
      std::sort(tcells.begin(), tcells.end(),
                [&](int32_t a, int32_t b) { return cfirst[size_t(a)] < cfirst[size_t(b)]; });
      // Group the touched vertices by cell: sort by (cell first, count, vertex).
      std::sort(touched.begin(), touched.end(), [&](int32_t a, int32_t b) {
        const int32_t fa = cfirst[size_t(cell_of_vertex(a))], fb = cfirst[size_t(cell_of_vertex(b))];
        if (fa != fb) return fa < fb;
        if (cnt[size_t(a)] != cnt[size_t(b)]) return cnt[size_t(a)] < cnt[size_t(b)];
        return a < b;
      });
      charge(3 * touched.size() + 1);
      size_t k = 0;
      for (int32_t c : tcells) {
        cellmark[size_t(c)] = 0;
        const int32_t f = cfirst[size_t(c)], s = csize[size_t(c)];
        size_t e = k;
        while (e < touched.size() && cell_of_vertex(touched[e]) == c) ++e;
        const int32_t t = int32_t(e - k);
        const bool uniform = t == s && cnt[size_t(touched[k])] == cnt[size_t(touched[e - 1])];
        *h = mix(*h, uint64_t(f) * 131 + uint64_t(t));
        if (s == 1 || uniform) {
          for (size_t i = k; i < e; ++i) *h = mix(*h, uint64_t(cnt[size_t(touched[i])]));
          k = e;
          continue;
        }
        // Move the touched vertices into the back region [f + s - t, f + s),
        // then lay them out in (count, vertex) order.
        const int32_t back = f + s - t;
        int32_t q = back;
        for (size_t i = k; i < e; ++i) {
          const int32_t v = touched[i];
          if (pos[size_t(v)] >= back) continue;
          while (cnt[size_t(lab[size_t(q)])] != 0) ++q;
          const int32_t w = lab[size_t(q)], pv = pos[size_t(v)];
          place(w, pv);
          place(v, q);
        }
        for (size_t i = k; i < e; ++i) place(touched[i], back + int32_t(i - k));
        // Split into runs: the count-0 front keeps the cell's identity.
        const bool wasqueued = inqueue[size_t(c)] != 0;
        int32_t runstart = back;
        int32_t largest = t < s ? s - t : 0, largestcell = t < s ? c : -1;
        pieces.clear();
        int32_t keepsize = t < s ? s - t : -1;
        for (size_t i = k; i < e; ++i) {
          const bool endrun = i + 1 == e || cnt[size_t(touched[i + 1])] != cnt[size_t(touched[i])];
          if (!endrun) continue;
          const int32_t runend = back + int32_t(i - k) + 1;
          const int32_t rs = runend - runstart;
          *h = mix(*h, uint64_t(cnt[size_t(touched[i])]) * 65537ULL + uint64_t(rs));
          if (keepsize < 0) {
            keepsize = rs;  // every vertex touched: the first run keeps the cell
            largest = rs;
            largestcell = c;
          } else {
            const int32_t oldsize = csize[size_t(c)];
            undo.push_back({c, oldsize, -1});
            csize[size_t(c)] = oldsize - rs;
            const int32_t nc = new_cell(runstart, rs);
            // new_cell set cellof of the run; the front keeps c.
            undo.back().newcell = nc;
            pieces.push_back(nc);
            if (rs > largest) {
              largest = rs;
              largestcell = nc;
            }
          }
          runstart = runend;
        }
        // csize[c] now holds the front's size
        (void)keepsize;
        if (wasqueued) {
          for (int32_t pc : pieces) enqueue(pc);
        } else {
          if (largestcell != c) enqueue(c);
          for (int32_t pc : pieces)
            if (pc != largestcell) enqueue(pc);
        }
        k = e;
      }
      for (int32_t u : touched) cnt[size_t(u)] = 0;
    }
    for (size_t i = head; i < queue.size(); ++i) inqueue[size_t(queue[i])] = 0;
    queue.clear();
    *h = mix(*h, uint64_t(ncells));
  }

  // ---- target cells -------------------------------------------------------------------------
  // First column vertex from `from` on whose cell has more than one
  // vertex (integer types only when asked); -1 when none.
  int32_t target_column(int32_t from, bool integer_only) {
    for (int32_t j = from; j < ncol; ++j) {
      if (csize[size_t(cell_of_vertex(j))] <= 1) continue;
      if (integer_only && !integer_type(j)) continue;
      charge(uint64_t(j - from) + 1);
      return j;
    }
    charge(uint64_t(ncol - from) + 1);
    return -1;
  }
  int32_t lowest_in_cell(int32_t c) {
    const int32_t f = cfirst[size_t(c)], s = csize[size_t(c)];
    int32_t best = lab[size_t(f)];
    for (int32_t p = f + 1; p < f + s; ++p) best = std::min(best, lab[size_t(p)]);
    charge(uint64_t(s));
    return best;
  }

  // ---- orbits ------------------------------------------------------------------------------
  int64_t find(int64_t v) {
    int64_t r = v;
    while (oparent[size_t(r)] != r) r = oparent[size_t(r)];
    while (oparent[size_t(v)] != r) {
      const int64_t nx = oparent[size_t(v)];
      oparent[size_t(v)] = r;
      v = nx;
    }
    return r;
  }
  void merge(int64_t a, int64_t b) {
    if (a >= int64_t(oparent.size()) || b >= int64_t(oparent.size())) return;
    a = find(a);
    b = find(b);
    if (a == b) return;
    if (b < a) std::swap(a, b);
    oparent[size_t(b)] = a;
    osize[size_t(a)] += osize[size_t(b)];
  }

  // ---- mappings -------------------------------------------------------------------------------
  // Mapping from the first leaf onto the current partition: positions of
  // singleton cells map directly; inside a larger cell vertices present in
  // both map to themselves, the rest pair off in ascending order. Only the
  // cells that hold a position off the leaf can map a vertex elsewhere;
  // they are taken in the order of their positions, as a walk over all
  // positions would meet them. The clock counts that walk (two ticks a
  // vertex), the cost of the mapping before it kept the positions off the
  // leaf.
  void build_mapping() {
    for (int32_t v : moved) perm[size_t(v)] = v;
    moved.clear();
    // Positions back at the leaf's vertex leave the list.
    size_t kept = 0;
    for (const int32_t p : offleaf) {
      if (lab[size_t(p)] != leaf[size_t(p)])
        offleaf[kept++] = p;
      else
        offleafmark[size_t(p)] = 0;
    }
    offleaf.resize(kept);
    std::sort(offleaf.begin(), offleaf.end());
    int32_t done = 0;  // positions before it belong to cells already mapped
    for (const int32_t off : offleaf) {
      if (off < done) continue;
      const int32_t c = cellof[size_t(off)], s = csize[size_t(c)], p = cfirst[size_t(c)];
      done = p + s;
      if (s == 1) {
        const int32_t a = leaf[size_t(p)], b = lab[size_t(p)];
        perm[size_t(a)] = b;
        moved.push_back(a);
      } else {
        for (int32_t q = p; q < p + s; ++q) bmark[size_t(lab[size_t(q)])] = 1;
        std::vector<int32_t> &from = tmp;
        from.clear();
        std::vector<int32_t> to;
        for (int32_t q = p; q < p + s; ++q)
          if (!bmark[size_t(leaf[size_t(q)])])
            from.push_back(leaf[size_t(q)]);
          else
            bmark[size_t(leaf[size_t(q)])] = 2;
        for (int32_t q = p; q < p + s; ++q)
          if (bmark[size_t(lab[size_t(q)])] == 1) to.push_back(lab[size_t(q)]);
        for (int32_t q = p; q < p + s; ++q) bmark[size_t(lab[size_t(q)])] = 0;
        std::sort(from.begin(), from.end());
        std::sort(to.begin(), to.end());
        for (size_t i = 0; i < from.size() && i < to.size(); ++i) {
          perm[size_t(from[i])] = to[i];
          moved.push_back(from[i]);
        }
      }
    }
    charge(2 * uint64_t(n) + 1);
  }
  // Exact test of the current mapping on the moved vertices.
  bool mapping_is_automorphism() {
    uint64_t w = 1;
    bool ok = true;
    for (int32_t v : moved) {
      const int32_t pv = perm[size_t(v)];
      if (colour[size_t(v)] != colour[size_t(pv)]) {
        ok = false;
        break;
      }
      const int64_t dv = degbeg[size_t(v) + 1] - degbeg[size_t(v)];
      if (dv != degbeg[size_t(pv) + 1] - degbeg[size_t(pv)]) {
        ok = false;
        break;
      }
      for (int64_t e = degbeg[size_t(v)]; e < degbeg[size_t(v) + 1]; ++e)
        mark[size_t(perm[size_t(nbr[size_t(e)])])] = 1;
      for (int64_t e = degbeg[size_t(pv)]; e < degbeg[size_t(pv) + 1]; ++e)
        if (!mark[size_t(nbr[size_t(e)])]) ok = false;
      for (int64_t e = degbeg[size_t(v)]; e < degbeg[size_t(v) + 1]; ++e)
        mark[size_t(perm[size_t(nbr[size_t(e)])])] = 0;
      w += 4 * uint64_t(dv) + 2;
      if (!ok) break;
    }
    charge(w);
    return ok;
  }
  // Stores the current mapping (already verified) found at first-path
  // level `level`: its cycles over the column vertices, and the orbits.
  void store_generator(int64_t level) {
    symmgenerator g;
    g.level = level;
    for (int32_t v : moved) {
      if (v >= ncol || bmark[size_t(v)]) continue;
      int32_t x = v;
      do {
        bmark[size_t(x)] = 1;
        g.cycles.push_back(x);
        merge(v, x);
        x = perm[size_t(x)];
      } while (x != v);
      g.cycles.push_back(v);
    }
    for (int32_t v : moved) bmark[size_t(v)] = 0;
    charge(8 * moved.size() + 1);
    if (!g.cycles.empty()) gens.push_back(std::move(g));
  }

  // ---- limits -------------------------------------------------------------------------------
  // One step; false when the search must stop (cap, budget or abort).
  bool step() {
    if (abortst) return false;
    ++steps;
    charge(5);
    if (steps > stepcap || work > budget) {
      capped = 1;
      return false;
    }
    if (steps % 10 == 0 && env) {
      if (int st = quiet ? 0 : env_check_abort(env)) {
        abortst = env_abort_to_mip_status(st);
        return false;
      }
      if (env->mip && env->mip->MIPDISPLAY > 0 && !restarted) {
        const double now = symm_time(env);
        if (now - last_msg > 50.0) {
          if (!quiet) msg_print(env->resch, "Symmetry detection still in progress.\n");
          ++progress;
          last_msg = now;
        }
      }
    }
    return true;
  }
  bool stopped() const { return capped || abortst; }

  // ---- the search -------------------------------------------------------------------------------
  // Completion of a path below the last branching level: replay the first
  // path's completion cells, individualising the lowest vertex of each.
  bool complete_like_first(uint64_t h) {
    for (size_t t = 0; t < fp_complete.size(); ++t) {
      const int32_t c = cellof[size_t(fp_complete[t])];
      if (cfirst[size_t(c)] != fp_complete[t] || csize[size_t(c)] <= 1) return false;
      individualise(lowest_in_cell(c), &h);
      refine(&h);
    }
    return true;
  }
  // Below first-path level j (the current partition agrees with the first
  // path's after its level j - 1): looks for a leaf equivalent to the
  // first leaf. True when a generator was stored.
  bool explore(int64_t j, int64_t genlevel) {
    const int64_t depth = int64_t(fp_base.size());
    if (j == depth) {
      const size_t m = undo.size();
      complete_like_first(0);
      build_mapping();
      const bool ok = mapping_is_automorphism();
      if (ok)
        store_generator(genlevel);
      else
        ++failedtests;
      backtrack(m);
      return ok;
    }
    const int32_t c = cellof[size_t(fp_cellpos[size_t(j)])];
    if (cfirst[size_t(c)] != fp_cellpos[size_t(j)] || csize[size_t(c)] != fp_cellsize[size_t(j)]) return false;
    std::vector<int32_t> cand(lab.begin() + cfirst[size_t(c)], lab.begin() + cfirst[size_t(c)] + csize[size_t(c)]);
    std::sort(cand.begin(), cand.end());
    const size_t m = undo.size();
    for (int32_t w : cand) {
      if (!step()) return false;
      uint64_t h = 0;
      individualise(w, &h);
      refine(&h);
      bool found = false;
      if (h == fp_hash[size_t(j) + 1] && ncells == fp_ncells[size_t(j) + 1]) found = explore(j + 1, genlevel);
      backtrack(m);
      if (found) return true;
      if (stopped()) return false;
    }
    return false;
  }

  int run() {
    // First path.
    uint64_t h0 = 0;
    int32_t from = 0;
    fp_hash.push_back(0);
    fp_ncells.push_back(ncells);
    std::vector<size_t> marks;
    for (;;) {
      const int32_t j = target_column(from, true);
      if (j < 0) break;
      const int32_t c = cell_of_vertex(j);
      fp_cellpos.push_back(cfirst[size_t(c)]);
      fp_cellsize.push_back(csize[size_t(c)]);
      fp_base.push_back(j);
      marks.push_back(undo.size());
      uint64_t h = 0;
      individualise(j, &h);
      refine(&h);
      fp_hash.push_back(h);
      fp_ncells.push_back(ncells);
      from = j;
      if (!step()) break;
    }
    baseorbit.assign(fp_base.size(), 1);
    if (stopped()) return abortst ? -abortst : 0;
    // Completion to a discrete partition: columns first, then any cell.
    const size_t leafmark = undo.size();
    int32_t col = 0;
    for (;;) {
      if (abortst) return -abortst;
      int32_t c = -1;
      while (col < ncol && csize[size_t(cell_of_vertex(col))] <= 1) ++col;
      if (col < ncol) c = cell_of_vertex(col);
      if (c < 0) {
        for (int32_t p = 0; p < n; p += csize[size_t(cellof[size_t(p)])])
          if (csize[size_t(cellof[size_t(p)])] > 1) {
            c = cellof[size_t(p)];
            break;
          }
        charge(uint64_t(n) / 4 + 1);
      }
      if (c < 0) break;
      fp_complete.push_back(cfirst[size_t(c)]);
      individualise(lowest_in_cell(c), &h0);
      refine(&h0);
    }
    leaf = lab;
    have_leaf = true;
    offleafmark.assign(size_t(n), 0);
    backtrack(leafmark);
    // Alternatives, deepest first-path level first.
    for (int64_t i = int64_t(fp_base.size()) - 1; i >= 0; --i) {
      backtrack(marks[size_t(i)]);
      const int32_t base = fp_base[size_t(i)];
      const int32_t c = cellof[size_t(fp_cellpos[size_t(i)])];
      std::vector<int32_t> cand(lab.begin() + cfirst[size_t(c)], lab.begin() + cfirst[size_t(c)] + csize[size_t(c)]);
      std::sort(cand.begin(), cand.end());
      std::vector<int64_t> failed;
      const size_t m = undo.size();
      for (int32_t w : cand) {
        if (stopped()) break;
        if (w == base || find(w) == find(base)) continue;
        const int64_t rw = find(w);
        bool skip = false;
        for (int64_t fr : failed) skip = skip || find(fr) == rw;
        if (skip) continue;
        if (!step()) break;
        uint64_t h = 0;
        individualise(w, &h);
        refine(&h);
        bool found = false;
        if (h == fp_hash[size_t(i) + 1] && ncells == fp_ncells[size_t(i) + 1]) {
          // Test at once: the cells may already pin an automorphism.
          build_mapping();
          found = mapping_is_automorphism();
          if (found) {
            store_generator(i);
          } else {
            ++failedtests;
            found = explore(i + 1, i);
          }
        }
        backtrack(m);
        if (!found) failed.push_back(w);
      }
      baseorbit[size_t(i)] = osize[size_t(find(base))];
      if (stopped()) {
        for (int64_t k = i - 1; k >= 0; --k) baseorbit[size_t(k)] = 1;
        break;
      }
    }
    return abortst ? -abortst : 0;
  }
};

double symm_time(const vntenv *env) { return g_test_clock ? g_test_clock(env) : util_time(env); }
void symm_set_test_clock(double (*fn)(const vntenv *)) { g_test_clock = fn; }

symmsearch *symm_search_create(vntenv *env, int64_t nvert, int64_t ncolours, int64_t nedges, const int64_t *edges,
                               int64_t norbit, int32_t ncolvert, int32_t nother, const char *ctype, const double *) {
  if (nvert < 0 || nvert >= INT32_MAX || nedges < 0) return nullptr;
  try {
    auto *s = new symmsearch;
    const size_t n = size_t(nvert);
    s->env = env;
    s->n = nvert;
    s->ncol = std::min<int32_t>(ncolvert, int32_t(nvert));
    s->nother = nother;
    s->ctype = ctype;
    s->degbeg.assign(n + 1, 0);
    for (int64_t e = 0; e < nedges; ++e) {
      ++s->degbeg[size_t(edges[2 * e]) + 1];
      ++s->degbeg[size_t(edges[2 * e + 1]) + 1];
    }
    for (size_t v = 0; v < n; ++v) s->degbeg[v + 1] += s->degbeg[v];
    s->nbr.resize(size_t(2 * nedges));
    std::vector<int64_t> fill(s->degbeg.begin(), s->degbeg.end() - 1);
    for (int64_t e = 0; e < nedges; ++e) {
      const int64_t a = edges[2 * e], b = edges[2 * e + 1];
      s->nbr[size_t(fill[size_t(a)]++)] = int32_t(b);
      s->nbr[size_t(fill[size_t(b)]++)] = int32_t(a);
    }
    s->lab.resize(n);
    s->pos.resize(n);
    s->cellof.resize(n);
    s->cfirst.resize(n + 1);
    s->csize.resize(n + 1);
    s->inqueue.assign(n + 1, 0);
    s->cellmark.assign(n + 1, 0);
    s->cnt.assign(n, 0);
    s->perm.resize(n);
    for (size_t v = 0; v < n; ++v) s->perm[v] = int32_t(v);
    s->mark.assign(n, 0);
    s->bmark.assign(n, 0);
    s->oparent.resize(size_t(std::min(norbit, nvert)));
    for (size_t v = 0; v < s->oparent.size(); ++v) s->oparent[v] = int64_t(v);
    s->osize.assign(s->oparent.size(), 1);
    s->stepcap = 3 * nvert + 10;
    // A work budget keeps a search on a large graph a bounded share of a
    // solve: far above what any step-capped search on a small graph needs.
    s->budget = uint64_t(200) * uint64_t(nvert + 2 * nedges) + 50000000ULL;
    (void)ncolours;
    return s;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

void symm_search_free(symmsearch **s) {
  if (!s || !*s) return;
  delete *s;
  *s = nullptr;
}

int symm_partition_init(symmsearch *s, const int64_t *colours, detclock *clock) {
  try {
    s->clock = clock;
    const size_t n = size_t(s->n);
    s->colour.assign(colours, colours + n);
    std::vector<int32_t> order(n);
    for (size_t v = 0; v < n; ++v) order[v] = int32_t(v);
    std::stable_sort(order.begin(), order.end(),
                     [&](int32_t a, int32_t b) { return colours[size_t(a)] < colours[size_t(b)]; });
    s->freecells.clear();
    for (int64_t c = int64_t(n); c >= 0; --c) s->freecells.push_back(int32_t(c));
    s->ncells = 0;
    std::vector<int32_t> cells;
    for (size_t p = 0; p < n;) {
      size_t q = p;
      while (q < n && colours[size_t(order[q])] == colours[size_t(order[p])]) ++q;
      for (size_t k = p; k < q; ++k) s->place(order[k], int32_t(k));
      cells.push_back(s->new_cell(int32_t(p), int32_t(q - p)));
      p = q;
    }
    // Every cell is a splitter, the cell of the highest colour first.
    for (auto it = cells.rbegin(); it != cells.rend(); ++it) s->enqueue(*it);
    s->charge(4 * uint64_t(n) + 1);
    uint64_t h = 0;
    s->refine(&h);
    return s->abortst;
  } catch (const std::bad_alloc &) {
    return VNTERR_NO_MEMORY;
  }
}

int symm_search(symmsearch *s, mipstate *state, detclock *clock) {
  try {
    s->clock = clock;
    // A search of a restarted solve prints no progress lines.
    (void)state;
    s->restarted = s->env && mip_road_restart_count(s->env) > 0;
    s->start_time = s->last_msg = s->env ? symm_time(s->env) : 0.0;
    return s->run();
  } catch (const std::bad_alloc &) {
    return -VNTERR_NO_MEMORY;
  }
}

const std::vector<symmgenerator> &symm_search_generators(const symmsearch *s) { return s->gens; }
int64_t symm_search_base_count(const symmsearch *s) { return int64_t(s->fp_base.size()); }
int64_t symm_search_base_vertex(const symmsearch *s, int64_t level) { return s->fp_base[size_t(level)]; }
int32_t symm_search_base_orbit(const symmsearch *s, int64_t level) { return s->baseorbit[size_t(level)]; }
double symm_search_log_group(const symmsearch *s) {
  double g = 0;
  for (int32_t b : s->baseorbit)
    if (b > 0) g += std::log(double(b));
  return g;
}
int symm_search_capped(const symmsearch *s) { return s->capped; }
int64_t symm_search_steps(const symmsearch *s) { return s->steps; }
int64_t symm_search_failed_tests(const symmsearch *s) { return s->failedtests; }
void symm_search_set_step_cap(symmsearch *s, int64_t cap) { s->stepcap = cap; }
void symm_search_set_quiet(symmsearch *s) { s->quiet = true; }
int64_t symm_search_progress_messages(const symmsearch *s) { return s->progress; }
int64_t symm_orbit_find(symmsearch *s, int64_t v) { return s->find(v); }

bool symm_graph_perm_is_automorphism(int64_t nvert, const int64_t *colours, int64_t nedges, const int64_t *edges,
                                     const int64_t *perm) {
  std::vector<int64_t> beg(size_t(nvert) + 1, 0);
  for (int64_t e = 0; e < nedges; ++e) {
    ++beg[size_t(edges[2 * e]) + 1];
    ++beg[size_t(edges[2 * e + 1]) + 1];
  }
  for (int64_t v = 0; v < nvert; ++v) beg[size_t(v) + 1] += beg[size_t(v)];
  std::vector<int64_t> adj(size_t(2 * nedges)), fill(beg.begin(), beg.end() - 1);
  for (int64_t e = 0; e < nedges; ++e) {
    adj[size_t(fill[size_t(edges[2 * e])]++)] = edges[2 * e + 1];
    adj[size_t(fill[size_t(edges[2 * e + 1])]++)] = edges[2 * e];
  }
  std::vector<char> mk(size_t(nvert), 0), seen(size_t(nvert), 0);
  for (int64_t v = 0; v < nvert; ++v) {
    const int64_t pv = perm[v];
    if (pv < 0 || pv >= nvert || seen[size_t(pv)]) return false;
    seen[size_t(pv)] = 1;
  }
  for (int64_t v = 0; v < nvert; ++v) {
    const int64_t pv = perm[v];
    if (pv == v) continue;
    if (colours && colours[v] != colours[pv]) return false;
    if (beg[size_t(v) + 1] - beg[size_t(v)] != beg[size_t(pv) + 1] - beg[size_t(pv)]) return false;
    for (int64_t e = beg[size_t(v)]; e < beg[size_t(v) + 1]; ++e) mk[size_t(perm[adj[size_t(e)]])] = 1;
    bool ok = true;
    for (int64_t e = beg[size_t(pv)]; e < beg[size_t(pv) + 1]; ++e) ok = ok && mk[size_t(adj[size_t(e)])];
    for (int64_t e = beg[size_t(v)]; e < beg[size_t(v) + 1]; ++e) mk[size_t(perm[adj[size_t(e)]])] = 0;
    if (!ok) return false;
  }
  return true;
}
