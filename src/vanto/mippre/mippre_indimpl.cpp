// The implication table as the indicator code reads and fills it
// (mippre_indcover.h), over the root structure's table.

#include "mip/mip_state.h"
#include "mippre/mippre_impltable.h"
#include "mippre/mippre_indcover.h"
#include "mippre/mippre_root.h"
#include "mippre/mippre_struct.h"

// Bridges the indicator code and the root structure's implication table, translating plain column
// numbers and values into the table's literal and index types. Adding without a table, or with a
// column outside it, is a silent success, whereas reading without a table returns false.
int mippre_indimpl_add(mipstate *s, int32_t z, int32_t v, int32_t j, char type, char kind, double bound) {
  mipstructure *ms = mippre_structure(s);
  impltable *t = ms ? ms->impl : nullptr;
  if (!t || z < 0 || z >= t->ncols || j < 0 || j >= t->ncols) return 0;
  return mippre_impl_add(t, s->globallb, s->globalub, binliteral{z, v ? 1 : 0}, extindex::column(j), type, bound, kind);
}

bool mippre_indimpl_by_column(const mipstate *s, std::vector<int64_t> &start, std::vector<indimplication> &entries,
                              detclock *clock) {
  const mipstructure *ms = mippre_structure(s);
  const impltable *t = ms ? ms->impl : nullptr;
  if (!t) return false;
  const int32_t n = t->ncols;
  // idx keeps one element even for an empty table, so its data pointer stays usable.
  std::vector<int64_t> st(size_t(n) + 2), idx(size_t(t->count > 0 ? t->count : 1));
  mippre_impl_index_by_column(t, st.data(), idx.data(), clock);
  start.assign(st.begin(), st.begin() + n + 1);
  // st[n] ends the last column's group; index positions from there on are not copied.
  entries.resize(size_t(st[size_t(n)]));
  for (int64_t k = 0; k < st[size_t(n)]; ++k) {
    implentry e{};
    mippre_impl_read_entry(t, idx[size_t(k)], &e);
    entries[size_t(k)] = indimplication{e.trigcol, e.trigval, e.implied, e.sense, e.bound};
  }
  return true;
}
