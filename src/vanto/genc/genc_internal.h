// Helpers shared by the files of the general-constraint table.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;

// genc_add with the choice of marking the solution pool stale.
int genc_add_record(vntenv *env, vntlp *lp, void *data, int kind, const char *name, bool pool_stale);
// Removes the constraints of a kind (>= 6) whose flag is nonzero; flags are
// rewritten to the new index of a kept constraint and -1 for a removed one.
// The table is freed when it becomes empty. Invalidates with CHANGE_SPECIAL_CONSTRS.
void genc_remove_flagged(vntenv *env, vntlp *lp, int kind, int32_t *flags);
