// MCF records: the detection work record, networks built from components,
// the network list and its slot in the solver state.
#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/mem.h"
#include "base/util_detclock.h"
#include "cuts/cut_mcf.h"
#include "cuts/cut_ws.h"
#include "mip/mip_state.h"
#include "mip/mip_threadcopy.h"
#include "problem/prob_query.h"

namespace {

// Carves consecutive arrays out of one block; each array starts at a
// multiple of 16 bytes, as mem_sum_sizes counts them.
struct carver {
  // Next free byte of the block. The carver doesn't know where the block ends, so the takes must
  // match the counts given to mem_sum_sizes.
  char *p;
  template <class T> T *take(uint64_t count) {
    T *r = reinterpret_cast<T *>(p);
    // Rounds the byte size up to the next multiple of 16: five int32_t are 20 bytes and advance p
    // by 32, while a count of zero advances nothing.
    p += (sizeof(T) * count + 15) & ~uint64_t(15);
    return r;
  }
};

}  // namespace

// Builds the whole record in one zeroed block, so a single free releases it. On failure the block
// is released and *out stays null. The caller must keep ws alive as long as the record, since only
// its pointer is stored.
int cut_mcf_detectdata_create(vntenv *env, const sepworkspace *ws, vntlp *nodelp, mcfdetectdata **out) {
  *out = nullptr;
  detclock *clock = env ? env_clock(env) : util_detclock_default();
  // Only the model rows take part, so cuts that were appended to the workspace after them are left
  // out of m.
  const int32_t m = ws->nmodel < ws->m ? ws->nmodel : ws->m, n = ws->n;
  // At least one element per array, so that an empty problem still gets valid pointers. Arc arrays
  // have room for um + un entries.
  const uint64_t um = uint64_t(m > 0 ? m : 1), un = uint64_t(n > 0 ? n : 1), ua = um + un;
  // Structural entries of the model rows: the column-wise copy.
  int64_t nz = 0;
  // Entries with an index of n or above are not structural columns. The same test must appear in
  // the counting and filling loops below, or crow and cval would be overrun.
  for (int32_t i = 0; i < m; ++i)
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) nz += ws->rind[p] < n;
  const uint64_t unz = uint64_t(nz > 0 ? nz : 1);
  uint64_t total = 0;
  if (!mem_sum_sizes(&total, {{sizeof(mcfdetectdata), 1},
                              {sizeof(int64_t), un + 1},
                              {sizeof(int32_t), unz},
                              {sizeof(double), unz},
                              {sizeof(double), um},     // duals
                              {1, um},                  // rowflags
                              {sizeof(double), um},     // flowscale
                              {sizeof(double), um},     // flowscore
                              {1, um},                  // capflags
                              {sizeof(double), um},     // capscore
                              {sizeof(int32_t), um},    // flowcands
                              {sizeof(int32_t), um},    // capcands
                              {1, un},                  // plus
                              {1, un},                  // minus
                              {sizeof(int32_t), um},    // commoditysign
                              {sizeof(int32_t), un},    // colcommodity
                              {sizeof(int32_t), um},    // rowcommodity
                              {sizeof(int32_t), un},    // colarc
                              {sizeof(int32_t), um},    // rowarc
                              {sizeof(int32_t), um},    // rownode
                              {sizeof(int32_t), ua},    // arcsource
                              {sizeof(int32_t), ua},    // arctarget
                              {sizeof(int32_t), un},    // colsource
                              {sizeof(int32_t), un},    // coltarget
                              {sizeof(int32_t), um},    // firstoutarc
                              {sizeof(int32_t), um},    // firstinarc
                              {sizeof(int32_t), ua},    // nextoutarc
                              {sizeof(int32_t), ua},    // nextinarc
                              {sizeof(int32_t), un},    // colstack
                              {sizeof(double), ua},     // arcinconsistency
                              {sizeof(int32_t), ua},    // arccaprow
                              {1, un},                  // colmark
                              {sizeof(int32_t), um},    // arccount
                              {sizeof(int32_t), um},    // scratchlist
                              {sizeof(int32_t), um}}))  // capmult
    return VNTERR_NO_MEMORY;
  // Keeps the later conversion to size_t from truncating the 64-bit total.
  if (total > size_t(-1) / 2) return VNTERR_NO_MEMORY;
  void *block = mem_calloc(1, size_t(total));
  if (!block) return VNTERR_NO_MEMORY;
  carver c{static_cast<char *>(block)};
  auto *d = c.take<mcfdetectdata>(1);
  // From here on the takes follow the order of the size list above. An array added to one place
  // needs its entry in the other with the same count.
  d->ws = ws;
  d->nrows = m;
  d->ncols = n;
  d->cbeg = c.take<int64_t>(un + 1);
  d->crow = c.take<int32_t>(unz);
  d->cval = c.take<double>(unz);
  d->duals = c.take<double>(um);
  d->rowflags = c.take<uint8_t>(um);
  d->flowscale = c.take<double>(um);
  d->flowscore = c.take<double>(um);
  d->capflags = c.take<uint8_t>(um);
  d->capscore = c.take<double>(um);
  d->flowcands = c.take<int32_t>(um);
  d->capcands = c.take<int32_t>(um);
  d->plus = c.take<uint8_t>(un);
  d->minus = c.take<uint8_t>(un);
  d->commoditysign = c.take<int32_t>(um);
  d->colcommodity = c.take<int32_t>(un);
  d->rowcommodity = c.take<int32_t>(um);
  d->colarc = c.take<int32_t>(un);
  d->rowarc = c.take<int32_t>(um);
  d->rownode = c.take<int32_t>(um);
  d->arcsource = c.take<int32_t>(ua);
  d->arctarget = c.take<int32_t>(ua);
  d->colsource = c.take<int32_t>(un);
  d->coltarget = c.take<int32_t>(un);
  d->firstoutarc = c.take<int32_t>(um);
  d->firstinarc = c.take<int32_t>(um);
  d->nextoutarc = c.take<int32_t>(ua);
  d->nextinarc = c.take<int32_t>(ua);
  d->colstack = c.take<int32_t>(un);
  d->arcinconsistency = c.take<double>(ua);
  d->arccaprow = c.take<int32_t>(ua);
  d->colmark = c.take<uint8_t>(un);
  d->arccount = c.take<int32_t>(um);
  d->scratchlist = c.take<int32_t>(um);
  d->capmult = c.take<int32_t>(um);
  // Column-wise copy.
  for (int32_t i = 0; i < m; ++i)
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p)
      if (ws->rind[p] < n) ++d->cbeg[ws->rind[p] + 1];
  // Turns counts, stored one slot to the right, into start offsets. Column counts 2, 0, 3 were
  // stored as 0, 2, 0, 3 and become 0, 2, 2, 5, so column j owns the positions cbeg[j] to cbeg[j +
  // 1] - 1.
  for (int32_t j = 0; j < n; ++j) d->cbeg[j + 1] += d->cbeg[j];
  std::vector<int64_t> fill;
  try {
    // A write cursor for each column. It is a copy because cbeg itself must keep the start offsets
    // after the fill.
    fill.assign(d->cbeg, d->cbeg + n);
  } catch (...) {
    mem_free_raw(block);
    return VNTERR_NO_MEMORY;
  }
  for (int32_t i = 0; i < m; ++i)
    for (int64_t p = ws->rbeg[i]; p < ws->rend[i]; ++p) {
      const int32_t j = ws->rind[p];
      if (j >= n) continue;
      // Rows are visited in ascending order, so the entries of each column end up sorted by row.
      const int64_t q = fill[size_t(j)]++;
      d->crow[q] = i;
      d->cval[q] = ws->rval[p];
    }
  for (int32_t j = 0; j < n; ++j) {
    d->colarc[j] = -1;
    d->colcommodity[j] = -1;
    // The value -2 keeps untouched columns apart from -1, which the arc arrays use for an end
    // without a node.
    d->colsource[j] = d->coltarget[j] = -2;
  }
  for (int32_t i = 0; i < m; ++i) {
    // Zero is a valid row, node, commodity and arc number, so the zeroed memory can't stand for
    // "none" and the index arrays need an explicit -1.
    d->rowarc[i] = d->rownode[i] = d->rowcommodity[i] = -1;
    d->firstoutarc[i] = d->firstinarc[i] = -1;
  }
  for (uint64_t t = 0; t < ua; ++t) {
    d->arcsource[t] = d->arctarget[t] = d->nextoutarc[t] = d->nextinarc[t] = -1;
    d->arccaprow[t] = -1;
  }
  // Duals of the node LP's model rows; a node LP without solution (1004 from
  // the getter, 1217 when none exists) gives zeros, no failure.
  if (nodelp && m > 0) {
    const int st = prob_get_solution(env, nodelp, nullptr, nullptr, nullptr, d->duals, nullptr, nullptr, 0, m - 1, 0,
                                     -1);
    if (st == VNTERR_NULL_POINTER || st == VNTERR_NO_SOLN) {
      // Overwrites the full range, so nothing the getter may have written before it gave up is
      // used as a dual.
      std::fill(d->duals, d->duals + m, 0.0);
    } else if (st) {
      mem_free_raw(block);
      return st;
    }
  }
  detclock_charge(clock, uint64_t(4 * (int64_t(m) + n) + 3 * nz + 10));
  *out = d;
  return 0;
}

// All arrays lie inside the record's own block, so none of them may be freed separately.
void cut_mcf_detectdata_free(mcfdetectdata **d) { mem_free(d); }

// Copies one component of the detection record into a compact network with its own numbering of
// nodes, arcs and commodities. On entry nodemap must be -1 for every node outside the component;
// each return path sets the component's entries back to -1, so the same map can serve the next
// call.
int cut_mcf_network_create(mcfnetwork **out, mcfdetectdata *d, int32_t *nodemap, const int32_t *nodes, int32_t nnodes,
                           const int32_t *arcs, int32_t narcs, detclock *clock) {
  *out = nullptr;
  const sepworkspace *ws = d->ws;
  const int32_t n = d->ncols;
  // Maps a detection node number to its position in nodes. With nodes = {7, 3}, nodemap[7] is 0
  // and nodemap[3] is 1.
  for (int32_t v = 0; v < nnodes; ++v) nodemap[nodes[v]] = v;
  // Commodities with a flow row of nonzero right-hand side in the component.
  std::vector<int32_t> comnum;
  std::vector<double> comscale;
  try {
    // Three uses of one array: -1 means the commodity is not in this network, 0 first marks it as
    // wanted, and the numbering loop then replaces the mark by the new number.
    comnum.assign(size_t(d->ncommodities > 0 ? d->ncommodities : 1), -1);
  } catch (...) {
    for (int32_t v = 0; v < nnodes; ++v) nodemap[nodes[v]] = -1;
    return VNTERR_NO_MEMORY;
  }
  for (int32_t q = 0; q < d->nflowcands; ++q) {
    const int32_t r = d->flowcands[q];
    const int32_t k = d->rowcommodity[r];
    if (k < 0 || d->rownode[r] < 0 || nodemap[d->rownode[r]] < 0) continue;
    // A commodity whose flow rows here all have right-hand side zero gets no number, and its rows
    // and columns are left out of the network.
    if (ws->rhs[r] != 0.0) comnum[size_t(k)] = 0;
  }
  int32_t K = 0;
  // Each k is tested before it is renumbered, so the number 0 isn't mistaken for a mark. If
  // commodities 1 and 3 of four are marked, comnum becomes -1, 0, -1, 1 and K is 2.
  for (int32_t k = 0; k < d->ncommodities; ++k)
    if (comnum[size_t(k)] == 0) comnum[size_t(k)] = K++;
  const uint64_t un = uint64_t(nnodes), ua = uint64_t(narcs), uk = uint64_t(K), unk = un * uk;
  uint64_t total = 0;
  if (!mem_sum_sizes(&total, {{sizeof(mcfnetwork), 1},
                              {sizeof(int32_t *), un},
                              {sizeof(double *), un},
                              {sizeof(uint8_t *), un},
                              {sizeof(int32_t), unk},
                              {sizeof(double), unk},
                              {1, unk},
                              {sizeof(int32_t), un + 1},
                              {sizeof(int32_t), un + 1},
                              {sizeof(int32_t), ua},
                              {sizeof(double), ua},
                              {sizeof(double), ua},
                              {sizeof(int32_t), ua},
                              {sizeof(int32_t), ua},
                              {sizeof(int32_t), uint64_t(n)}}) ||
      total > size_t(-1) / 2) {
    for (int32_t v = 0; v < nnodes; ++v) nodemap[nodes[v]] = -1;
    return VNTERR_NO_MEMORY;
  }
  void *block = mem_calloc(1, size_t(total));
  if (!block) {
    for (int32_t v = 0; v < nnodes; ++v) nodemap[nodes[v]] = -1;
    return VNTERR_NO_MEMORY;
  }
  carver c{static_cast<char *>(block)};
  auto *net = c.take<mcfnetwork>(1);
  net->nodeflowrows = c.take<int32_t *>(un);
  net->nodeflowscales = c.take<double *>(un);
  net->nodeflowinverted = c.take<uint8_t *>(un);
  int32_t *rows = c.take<int32_t>(unk);
  double *scales = c.take<double>(unk);
  uint8_t *inv = c.take<uint8_t>(unk);
  // The pointer is moved one element on, so that index -1 is valid and counts the arcs whose end
  // has no node in this network. It therefore doesn't point at the start of its array.
  net->inarcs = c.take<int32_t>(un + 1) + 1;
  net->outarcs = c.take<int32_t>(un + 1) + 1;
  net->arccaprow = c.take<int32_t>(ua);
  net->arccapscale = c.take<double>(ua);
  net->arcmaxcoef = c.take<double>(ua);
  net->arcsource = c.take<int32_t>(ua);
  net->arctarget = c.take<int32_t>(ua);
  net->colcommodity = c.take<int32_t>(uint64_t(n));
  net->nnodes = nnodes;
  net->narcs = narcs;
  net->ncommodities = K;
  net->modeltype = d->modeltype;
  net->ncols = n;
  for (int32_t v = 0; v < nnodes; ++v) {
    // Row v of a node by commodity matrix stored in one piece. The entry for node v and commodity
    // kk lies at v * K + kk of rows, scales and inv.
    net->nodeflowrows[v] = rows + size_t(v) * uk;
    net->nodeflowscales[v] = scales + size_t(v) * uk;
    net->nodeflowinverted[v] = inv + size_t(v) * uk;
  }
  // A row number of -1 marks a node without a flow row for that commodity. Readers must test it
  // before they use the scale or the inverted flag.
  for (uint64_t q = 0; q < unk; ++q) rows[q] = -1;
  for (int32_t t = 0; t < narcs; ++t) {
    net->arccaprow[t] = -1;
    net->arcsource[t] = net->arctarget[t] = -1;
  }
  // Node entries.
  for (int32_t q = 0; q < d->nflowcands; ++q) {
    const int32_t r = d->flowcands[q];
    const int32_t k = d->rowcommodity[r];
    if (k < 0 || d->rownode[r] < 0) continue;
    const int32_t v = nodemap[d->rownode[r]];
    if (v < 0 || comnum[size_t(k)] < 0) continue;
    const int32_t kk = comnum[size_t(k)];
    // The sign is flipped once for a row used through its left-hand side and once more for a
    // commodity of sign -1, so the two cancel when both hold. Inversion is stored separately and
    // not folded into the scale.
    double s = d->flowscale[r];
    if (d->rowflags[r] & MCF_USELHS) s = -s;
    if (d->commoditysign[k] == -1) s = -s;
    // Counts a cell only when it is first filled. If two candidate rows share node and commodity,
    // the later one overwrites the earlier and nflowrows still rises by one.
    if (net->nodeflowrows[v][kk] < 0) ++net->nflowrows;
    net->nodeflowrows[v][kk] = r;
    net->nodeflowscales[v][kk] = s;
    net->nodeflowinverted[v][kk] = (d->rowflags[r] & MCF_INVERTED) ? 1 : 0;
  }
  // Arcs.
  try {
    comscale.assign(size_t(K > 0 ? K : 1), 0.0);
  } catch (...) {
    mem_free_raw(block);
    for (int32_t v = 0; v < nnodes; ++v) nodemap[nodes[v]] = -1;
    return VNTERR_NO_MEMORY;
  }
  int64_t work = 0;
  // The order of the arcs matters: the first capacity row that holds a commodity fixes its
  // reference coefficient in comscale, and later rows are scaled to match it.
  for (int32_t t = 0; t < narcs; ++t) {
    const int32_t a = arcs[t];
    const int32_t r = d->arccaprow[a];
    net->arccaprow[t] = r;
    net->arccapscale[t] = 1.0;
    if (r >= 0) {
      ++net->ncapacitatedarcs;
      double scale = 1.0, big = 0.0;
      for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
        const int32_t j = ws->rind[p];
        if (j >= n) continue;
        const int32_t k = d->colcommodity[j];
        if (k >= 0 && comnum[size_t(k)] >= 0 && comscale[size_t(comnum[size_t(k)])] != 0.0) {
          // Scales this row so that its coefficient for a commodity seen before agrees with the
          // reference. If an earlier arc left 2 and this row has 4, the scale is 0.5. Without a
          // known commodity the scale stays 1.
          scale = comscale[size_t(comnum[size_t(k)])] / ws->rval[p];
          break;
        }
      }
      // Only the magnitude comes from the reference; the sign depends solely on which side of the
      // capacity row is used.
      scale = std::fabs(scale);
      if (d->capflags[r] & MCF_USELHS) scale = -scale;
      for (int64_t p = ws->rbeg[r]; p < ws->rend[r]; ++p) {
        const int32_t j = ws->rind[p];
        if (j >= n) continue;
        // Takes the largest unscaled coefficient over all structural columns, flow or not; the
        // separation divides slacks by it.
        big = std::max(big, std::fabs(ws->rval[p]));
        const int32_t k = d->colcommodity[j];
        // Zero means no reference yet. Later rows don't replace one that is set, so all rows of
        // the network refer to the same value.
        if (k >= 0 && comnum[size_t(k)] >= 0 && comscale[size_t(comnum[size_t(k)])] == 0.0)
          comscale[size_t(comnum[size_t(k)])] = scale * ws->rval[p];
      }
      work += 2 * (ws->rend[r] - ws->rbeg[r]);
      net->arccapscale[t] = scale;
      net->arcmaxcoef[t] = big;
    }
    const int32_t s = d->arcsource[a] >= 0 ? nodemap[d->arcsource[a]] : -1;
    // An end without a node, or with one outside this component, becomes -1. The counters below
    // then use their extra slot at index -1.
    const int32_t e = d->arctarget[a] >= 0 ? nodemap[d->arctarget[a]] : -1;
    net->arcsource[t] = s;
    net->arctarget[t] = e;
    ++net->outarcs[s];
    ++net->inarcs[e];
    // Adds up to the mean inconsistency of the network's arcs. The division is only reached when
    // there is at least one arc.
    net->inconsistency += d->arcinconsistency[a] / double(narcs);
  }
  for (int32_t j = 0; j < n; ++j) {
    const int32_t k = d->colcommodity[j];
    // Columns of commodities that got no number are treated like columns without a commodity, and
    // nflowcols doesn't count them.
    net->colcommodity[j] = k >= 0 ? comnum[size_t(k)] : -1;
    net->nflowcols += net->colcommodity[j] >= 0;
  }
  // Must come after the arc loop, which still needs the map to translate arc ends.
  for (int32_t v = 0; v < nnodes; ++v) nodemap[nodes[v]] = -1;
  detclock_charge(clock, uint64_t(work + 2 * int64_t(n) + d->nflowcands + int64_t(unk) + 4 * narcs + 10));
  *out = net;
  return 0;
}

// The matrices and counters are part of the network's block, including the shifted inarcs and
// outarcs, so one free is enough.
void cut_mcf_network_free(mcfnetwork **net) { mem_free(net); }

// Returns an empty list with room for four network pointers, or null if either allocation fails;
// the half-built list is freed then.
mcfnetworklist *cut_mcf_list_create() {
  auto *l = static_cast<mcfnetworklist *>(mem_calloc(1, sizeof(mcfnetworklist)));
  if (!l) return nullptr;
  l->networks = static_cast<mcfnetwork **>(mem_calloc(4, sizeof(mcfnetwork *)));
  if (!l->networks) {
    mem_free(&l);
    return nullptr;
  }
  return l;
}

// Owns the teardown order: first the networks, then the pointer array, then the list. A null list
// is accepted, and so is one without a pointer array.
void cut_free_mcf_network(mcfnetworklist **list) {
  if (!list || !*list) return;
  mcfnetworklist *l = *list;
  if (l->networks)
    for (int32_t i = 0; i < l->count; ++i) cut_mcf_network_free(&l->networks[i]);
  mem_free(&l->networks);
  mem_free(list);
}

// ---- the state's slot ---------------------------------------------------------
// The slot's object is the list; copies of the state borrow it through the
// shared-slot references of mip_threadcopy.h, the last holder frees it.

const mcfnetworklist *mip_state_mcf_networks(const mipstate *s) {
  return static_cast<const mcfnetworklist *>(mip_shared_object(s, MIP_SLOT_MCF));
}

void mip_state_release_mcf_networks(mipstate *s) { mip_shared_release(s, MIP_SLOT_MCF, nullptr); }

// Callback for the shared slot. It works on a local copy of the pointer, because
// cut_free_mcf_network expects the address of one.
void cut_release_mcf_slot(void *object, detclock *) {
  auto *l = static_cast<mcfnetworklist *>(object);
  cut_free_mcf_network(&l);
}

// Passes the list to the slot together with the function that frees it, so the slot code needs no
// knowledge of networks.
const mcfnetworklist *mip_state_offer_mcf_networks(mipstate *s, mcfnetworklist *list) {
  return static_cast<const mcfnetworklist *>(mip_shared_offer(s, MIP_SLOT_MCF, list, cut_release_mcf_slot, nullptr));
}

// Only the number of networks covers the whole list; sizes and model type describe the first
// network. A null or empty list gives a zeroed record.
void cut_mcf_stats_of(const mcfnetworklist *list, mcfdetectstats *out) {
  *out = mcfdetectstats{};
  if (!list) return;
  out->nnetworks = list->count;
  if (list->count > 0) {
    const mcfnetwork *n = list->networks[0];
    out->nodes = n->nnodes;
    out->arcs = n->narcs;
    out->commodities = n->ncommodities;
    out->modeltype = n->modeltype;
  }
}
