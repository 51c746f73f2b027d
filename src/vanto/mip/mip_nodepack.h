// Node packing: an open node stores its LP basis and its bound changes
// relative to the root problem in an array of 32-bit words, laid out by a
// `nodepacklayout` (mip_searchctx.h) built once from the working problem.
//
// Column classes of the layout (positions in the column order):
//   0      continuous columns with lower bound 0 and no upper bound: 1-bit status
//   1      every other positioned column: 2-bit status, made of
//            the other continuous columns (and continuous SOS members),
//   2          the binaries: fixings as a bitmap,
//   3..11      integers with finite bounds, lower bound below 2.1e9 and
//              range trunc(ub) - trunc(lb) below 2^(l-1): offsets of l-1 bits,
//   12         all other integers: explicit entries only;
//   13     empty.
// classend[k] is the start of class k in the order for k = 1..12 except that
// classend[1] ends class 0, classend[2] starts the binaries and classend[13]
// ends the order; class l in 3..11 occupies [classend[l], classend[l+1]).
//
// Packed words, in order (absent sections take no words): class-0 statuses,
// class-1 statuses, the binary bitmap (binary mode 1), the row statuses, the
// integer offsets (integer mode 1), then the explicit part: 2-bit kind
// codes, g-bit column indices and v-bit values (plain words when v is 32),
// and last, when the layout keys rows (keyrowfrom, a parallel search), one
// 32-bit key for each packed row from keyrowfrom on (mipnode::keyrows): the
// row's sense and coefficients, by which an unpack into a node LP whose
// rows past the model's stand in another order gives each its status.
// A section of n values of b bits packs floor(32 / b) values per word, the
// first in the most significant used bits.
#pragma once
#include <cstdint>

#include "mip/mip_searchctx.h"

struct vntenv;
struct vntlp;
struct mipdata;
struct sosdata;
struct detclock;
struct localcutlist;

// Words that n values of b bits take.
int64_t mip_pack_words(int64_t n, int b);
// Packs n values into words; with order given, value t is src[order[t]].
void mip_pack_bits(int64_t n, const int32_t *src, const int32_t *order, uint32_t *dst, int b, detclock *clock);
// Unpacks n values; with order given, value t goes to dst[order[t]].
void mip_unpack_bits(int64_t n, int32_t *dst, const int32_t *order, const uint32_t *src, int b, detclock *clock);

// Fills the layout from the working problem. 0 or 1001.
int mip_packlayout_build(vntenv *env, const vntlp *lp, nodepacklayout *layout);

// Stores in the node the LP's current basis (statuses of fixed nonbasic
// binaries are set to carry their value), the root-relative list A, the
// local cuts L and the unpacked changes U (either list may be null), with
// the LP's pricing norms (captured with flag `allnorms`). sos is the
// problem's SOS record or null. 0, 1001 or 9012; a failed node holds no
// packed data and must only be freed.
int mip_node_pack(vntenv *env, vntlp *lp, nodepacklayout *layout, const char *ctype, const sosdata *sos, mipnode *node,
                  const bdchglist *A, const localcutlist *L, const bdchglist *U, int allnorms);
int mip_node_pack(vntenv *env, vntlp *lp, mipdata *mip, const char *ctype, const sosdata *sos, mipnode *node,
                  const bdchglist *A, const localcutlist *L, const bdchglist *U, int allnorms);
// Restores the stored basis and norms into the LP (keyed rows, unless the
// node has local cuts, to the LP rows of the same keys; the others of the
// LP basic) and, unless basisonly,
// appends the node's root-relative changes and its branching step to T and
// releases the packed data. With basisonly the node stays packed. 0, 1001 or
// 9012.
int mip_node_unpack(vntenv *env, vntlp *lp, nodepacklayout *layout, const char *ctype, mipnode *node, int basisonly,
                    bdchglist *T);
// The same into the root-relative list of the MIP data's search context.
int mip_node_unpack(vntenv *env, vntlp *lp, mipdata *mip, const char *ctype, mipnode *node, int basisonly);
// Adds the node's branching step (direction 'U' or 'D') to the list. 0 or
// 9012.
int mip_node_apply_branch(bdchglist *l, const mipnode *node, const char *ctype, detclock *clock);
