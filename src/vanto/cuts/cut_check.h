// Consistency check of a cut pool, for tests and debug builds: per part,
// live counts, nonzeros and type counts agree with the records; the merged
// cut set names distinct live positions of the shared part and the merged
// type counts agree with it; optionally the rows of an LP from row h on are
// the merged cuts in merged order.
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct cutpool;
struct cutpoolpart;

// 0 when consistent; otherwise 1 and *what names the first broken rule.
int cut_part_check(const cutpoolpart *p, const char **what);
int cut_pool_check(vntenv *env, const cutpool *pool, vntlp *lp, int32_t h, const char **what);
