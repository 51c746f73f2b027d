// The help board of a parallel search (see the header).
#include "mip/mip_sbhelp.h"

#include <algorithm>

// Lends idle workers to the jobs of busy ones through one mutex and one condition variable. A pass
// first sets how many workers are busy; each finished batch lowers that number, and servers leave
// once it reaches zero. A poster must withdraw its job before the job's memory goes.
void mip_sbhelp_pass_begin(sbhelpboard *b, int workers) {
  std::lock_guard<std::mutex> lk(b->mu);
  b->running = workers;
}

void mip_sbhelp_batch_end(sbhelpboard *b) {
  std::lock_guard<std::mutex> lk(b->mu);
  --b->running;
  b->cv.notify_all();
}

void mip_sbhelp_serve(sbhelpboard *b) {
  std::unique_lock<std::mutex> lk(b->mu);
  while (b->active && b->running > 0) {
    sbhelpjob *job = nullptr;
    for (sbhelpjob *j : b->jobs)
      if (j->open.load(std::memory_order_acquire) && j->used < j->nslots) {
        job = j;
        break;
      }
    if (!job) {
      b->cv.wait(lk);
      continue;
    }
    const int slot = job->used++;
    ++job->active;
    // Trials run without the lock, so the board stays usable meanwhile; active, raised beforehand,
    // keeps a withdrawing poster waiting until this helper is out.
    lk.unlock();
    job->help(job, slot);
    lk.lock();
    --job->active;
    b->cv.notify_all();
  }
}

void mip_sbhelp_post(sbhelpboard *b, sbhelpjob *job) {
  std::lock_guard<std::mutex> lk(b->mu);
  b->active = true;
  b->jobs.push_back(job);
  b->cv.notify_all();
}

void mip_sbhelp_withdraw(sbhelpboard *b, sbhelpjob *job) {
  job->open.store(false, std::memory_order_release);
  std::unique_lock<std::mutex> lk(b->mu);
  b->jobs.erase(std::remove(b->jobs.begin(), b->jobs.end(), job), b->jobs.end());
  while (job->active > 0) b->cv.wait(lk);
}
