// SAV items of the user-cut and lazy-constraint sets, written inside the
// MIP-data section by its writer and read back by its reader.
#pragma once

struct savcodec;
struct vntenv;
struct vntlp;

constexpr int SAV_TAG_USERCUTS = 13;
constexpr int SAV_TAG_LAZY = 14;

// Write the set's item (nothing without a set): the row block, then the
// name set when the set has names. Codec statuses are returned unchanged.
int mipext_sav_write_usercuts(savcodec *c, const vntlp *lp);
int mipext_sav_write_lazy(savcodec *c, const vntlp *lp);
// Read one item and append its rows to the problem's set (lazy constraints
// raise change kind 17 first). 1561 for a name set that does not match the
// rows; the append's checks hold the indices and senses read.
int mipext_sav_read_usercuts(savcodec *c, vntenv *env, vntlp *lp);
int mipext_sav_read_lazy(savcodec *c, vntenv *env, vntlp *lp);
