// Prepared children of a branching (`mipchild`). The branching code fills
// an array of them in the search context; the node processing later turns
// the surviving ones into nodes.
//
// Kinds: 'U'/'D' up and down child of a variable branch, 'L'/'R' the two
// children of an SOS or partition-row branch, 'A' a special branching of a
// node without candidates, 'C' a child carrying a local cut, 'X' a user
// branch; 'N' for a record not set yet.
#pragma once
#include <cstdint>

struct detclock;
struct bdchglist;

struct mipchild {
  char kind;
  int32_t branchcol;  // branching column ('U'/'D'), -1 none
  int32_t branchset;  // second index: SOS set of 'L'/'R', -1 for most kinds
  int64_t seqnum;     // node number reserved for the child, -1 none
  double branchval;   // branching variable's value in the parent LP
  double shift;       // extra distance for the pseudo-cost observation (< 0 none)
  double bound;       // objective bound proposed for the child
  double userestimate;
  double estimate;  // estimated objective degradation of the child
  void *userhandle;
  bdchglist *bdchg;   // the child's own bound changes (owned)
  bdchglist *bdchg2;  // second list, kept with the node (owned)
  void *cuts;         // local-cut part; made only by the cut code (not freed here)
  double indmeasure;  // indicator measure of the child (0 none)
};

void mip_child_init(mipchild *c);
// Grows *arr to hold n children (new entries initialised); 0 or 1001
// (array and capacity unchanged). One tick per new entry plus one.
int mip_children_reserve(mipchild **arr, int32_t *capacity, int32_t n, detclock *clock);
// Frees the bound-change lists of count entries and the array; nulls *arr.
void mip_children_free(mipchild **arr, int32_t count, detclock *clock);
// Sets kind, column, second index, node number, branching value, bound and
// estimate; clears the user handle and empties the child's own bound-change
// list (bdchg2 keeps its entries).
void mip_child_set(mipchild *c, char kind, int32_t col, int32_t set, int64_t seqnum, double branchval, double bound,
                   double estimate);
inline void mip_child_set_estimate(mipchild *c, double v) { c->estimate = v; }
inline void mip_child_set_user_estimate(mipchild *c, double v) { c->userestimate = v; }
inline void mip_child_set_userhandle(mipchild *c, void *h) { c->userhandle = h; }
inline void mip_child_set_node_number(mipchild *c, int64_t n) { c->seqnum = n; }
inline int64_t mip_child_node_number(const mipchild *c) { return c->seqnum; }
// Copies the fields into the outputs that are not null.
void mip_child_get(const mipchild *c, char *kind, int32_t *col, int32_t *set, double *branchval, int64_t *seqnum,
                   double *bound, double *estimate, double *userestimate);
