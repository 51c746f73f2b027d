// The help board of a parallel search: workers that ran out of nodes in a
// deterministic pass run strong-branching trials for the workers still
// processing theirs.
//
// A worker whose strong branching has trials to spare posts a job on the
// board; a helper takes one of the job's helper slots (a child environment
// of the poster) and runs trials of the job until none is left to claim.
// The poster takes every trial result in its own order, whoever ran it, and
// a trial's result depends on the node and the candidate alone, so what the
// poster decides does not depend on which helpers came, or when.
#pragma once
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

struct sbhelpjob {
  // Runs trials of the job in helper slot `slot` until none is left to
  // claim (or the poster stops the job); clears `open` before returning.
  void (*help)(sbhelpjob *job, int slot) = nullptr;
  std::atomic<bool> open{true};  // trials may be left to claim
  int nslots = 0;                // helper slots of the poster
  int used = 0;                  // slots taken (under the board's mutex)
  int active = 0;                // helpers inside help (under the board's mutex)
};

struct sbhelpboard {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<sbhelpjob *> jobs;
  int running = 0;  // workers still processing the nodes of this pass
  // Jobs are posted or expected: set by the search when its node LP shares
  // its trials from the start, and by every post.
  bool active = false;
};

// The start of a pass: `workers` workers will process nodes (in a turn
// section, while no worker serves).
void mip_sbhelp_pass_begin(sbhelpboard *b, int workers);
// A worker's batch of the pass is done.
void mip_sbhelp_batch_end(sbhelpboard *b);
// Serves the posted jobs until every worker's batch of the pass is done;
// returns at once while the board is not active (a search whose strong
// branching shares nothing keeps its chain of turns as it was: a worker
// waiting on the board would hold it behind the slowest batch,
// markshare_4_0 with 1173 passes on four threads 6.90 to 7.10 s).
void mip_sbhelp_serve(sbhelpboard *b);
// Posts a job (the poster's thread); helpers may enter it at once.
void mip_sbhelp_post(sbhelpboard *b, sbhelpjob *job);
// Takes the job off the board and waits until no helper is inside it.
void mip_sbhelp_withdraw(sbhelpboard *b, sbhelpjob *job);
