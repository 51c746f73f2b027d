// Pricing of the network simplex: the choice of the entering arc. Four
// rules behind one table of operations, chosen per run:
//   0 automatic, block pricing: consecutive arcs from a cursor in blocks of
//     about the square root of the arc count, the best arc of the first
//     block that has an eligible one; from the slack basis it first offers
//     a list of start arcs into the demand nodes;
//   1 partial pricing: groups of arcs scanned in turn, the best arc of the
//     first group that has an eligible one;
//   2 multiple partial pricing: a candidate list re-priced at every call and
//     refilled from the groups;
//   3 multiple partial pricing with sorting: as 2, with the list cut to the g
//     most violated candidates by a partial selection.
// Rules 1 to 3 deal the arcs over s groups of about g arcs: group k holds
// the arcs k, k + s, k + 2s, ...
#pragma once
#include <cstdint>

struct vntnet;
struct detclock;

struct net_cand {
  int32_t arc;
  double viol;
};

struct netpricer {
  int (*init)(netpricer *p, vntnet *net, double tol);
  // The entering arc, or -1 when no arc is eligible; *value gets the
  // violation of the chosen arc.
  int32_t (*price)(netpricer *p, vntnet *net, double *value, detclock *clock);
  void (*finish)(netpricer *p);
  void (*set_tolerance)(netpricer *p, double tol);
  int32_t rule;
  int32_t cursor;   // next group to scan
  int32_t ngroups;  // s
  int32_t gsize;    // g (automatic rule: the block size)
  double tol;
  int32_t *list;    // rule 2: candidate arcs; automatic rule: the start arcs
  net_cand *cands;  // rule 3: candidates with their violations
  int32_t len;
  int32_t cap;
  int32_t keep;  // rule 3: length the list is cut to; automatic rule: next start arc
};

// Group size g for n arcs (the table of sizes by arc count).
int32_t net_pricing_group_size(int64_t narcs);
// Group count s for n arcs: n / g, at least 1.
int32_t net_pricing_group_count(int64_t narcs);
// Violation of arc a at the current potentials (negative: improving), or a
// positive value for basic and fixed arcs, which are never candidates.
double net_arc_violation(const vntnet *net, int32_t a);

// The pricing object of rule 1, 2 or 3 (any other value: the automatic
// block pricing); null with *status 1001 when out of memory.
netpricer *net_pricer_create(int rule, int *status);
netpricer *net_pricer_partial_create(int *status);
netpricer *net_pricer_multi_create(int *status);
netpricer *net_pricer_sorted_create(int *status);
// Finishes (when initialised) and frees the object.
void net_pricer_free(netpricer **pp);
// Partial selection of rule 3: moves the k most negative violations of
// c[0..n) to the front (k < n).
void net_pricing_select(net_cand *c, int32_t n, int32_t k);
