// Auxiliary root threads: spare threads of the thread team that work beside
// the main thread's root (heuristics beside the root LP, the auxiliary
// branch and cut beside the root cut loop).
#pragma once

struct vntenv;
struct vntlp;

// The number of auxiliary threads for node-LP algorithm alg on lp (0 when
// none should run). AUXROOTTHREADS above 0 asks for that many, -1 for none;
// 0 (automatic) leaves the barrier's or the concurrent optimizer's threads
// to them where alg uses those (concurrent rule also for alg 0 with
// concurrent set). Never above the idle members of the calling thread's
// team (0 outside a team).
int mip_auxroot_count(vntenv *env, const vntlp *lp, int alg, int concurrent);
