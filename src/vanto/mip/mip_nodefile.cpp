// Node files: record format, blocks and their index, spilling the worst
// queued nodes, reading blocks back, dropping blocks at a cutoff.
#include "mip/mip_nodefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "base/env.h"
#include "base/err.h"
#include "base/io_blockzip.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "base/util_tempdir.h"
#include "mip/mip_incumbent.h"
#include "mip/mip_localcuts.h"
#include "mip/mip_localrows.h"
#include "mip/mip_node.h"
#include "mip/mip_nodenorms.h"
#include "mip/mip_nodequeue.h"
#include "mip/mip_stats.h"
#include "mip/mip_tree.h"

namespace {

// Start value for the minima, and what the key functions report when no block exists. Negated and
// passed as a cutoff, it selects every block whose smallest bound is at least -1e75, which is how
// the release empties the index.
constexpr double kNoKey = 1e75;
// These four are the numbers quoted in the comments of this module: 1801 open, 1802 read, 1803
// write and 9012 for memory during the search. VNTERR_NO_MEMORY is the separate 1001.
constexpr int k_open_failed = VNTERR_WORK_FILE_OPEN;
constexpr int k_read_failed = VNTERR_WORK_FILE_READ;
constexpr int k_write_failed = VNTERR_WORK_FILE_WRITE;
constexpr int k_node_memory = ERR_SEARCH_NO_MEMORY;
constexpr const char *k_prefix = "vnt";

// Test seam (mip_nodefile_set_writer), process-wide: null in every run but
// the tests that arm it.
std::atomic<mip_nodefile_writer> g_block_writer{nullptr};

// A shortened count returned by an armed writer is handled by write_file exactly like a short
// fwrite.
size_t write_bytes(const void *data, size_t bytes, FILE *f) {
  mip_nodefile_writer w = g_block_writer.load();
  return w ? w(data, bytes, f) : std::fwrite(data, 1, bytes, f);
}

// Goes through memcpy because fields may start at any byte of a block; a cast pointer would need
// alignment the record format does not give. The returned position is where the next field goes,
// so the order of the calls is the file format.
template <class T> uint8_t *put(uint8_t *p, T v) {
  std::memcpy(p, &v, sizeof v);
  return p + sizeof v;
}
template <class T> const uint8_t *get(const uint8_t *p, T *v) {
  std::memcpy(v, p, sizeof *v);
  return p + sizeof *v;
}

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
int64_t round4(int64_t n) { return (n + 3) & ~int64_t{3}; }

// "<dir>/vnt<N>" in a new allocation (null on memory).
char *block_path(const char *dir, int64_t num) {
  // The first snprintf only measures, without the terminator; the second writes into a buffer of
  // that length plus one.
  const int len = std::snprintf(nullptr, 0, "%s%s%s%lld", dir, "/", k_prefix, static_cast<long long>(num));
  if (len < 0) return nullptr;
  auto *p = static_cast<char *>(mem_alloc(size_t(len) + 1));
  if (p) std::snprintf(p, size_t(len) + 1, "%s%s%s%lld", dir, "/", k_prefix, static_cast<long long>(num));
  return p;
}

// Gives up everything an entry owns: the hold on its local rows and then its bytes, in memory or
// in a file. A non-null data pointer is what tells the two places apart, so the tree's mode may
// have changed since the block was stored. The file's path is rebuilt from nfdir and filenum, so
// nfdir must outlive the entries.
void free_entry_data(miptree *t, nodefileentry *e) {
  mip_localrows_hold_free(&e->localhold);
  if (e->data) {
    mem_free(&e->data);
  } else if (t->nfdir) {
    char *path = block_path(t->nfdir, e->filenum);
    util_unlink(path);
    mem_free(&path);
  }
}

// Strict comparison on the key of the rule in force; blocks with equal keys are not swapped past
// each other by the sifts.
bool heap_less(const nodefileentry &a, const nodefileentry &b) { return a.selmin < b.selmin; }

// The five keys of a node for the index (the rule in force: the queue's).
void node_keys(vntenv *env, mipstate *state, miptree *t, const mipnode *n, double refobj, double *k) {
  // Smaller is better in all keys here, so the node number is negated: nodes 12 and 40 give -12
  // and -40, and a block holding both is indexed at -40.
  k[0] = -double(n->seqnum);
  k[1] = n->bound;
  k[2] = n->objval + n->estimate;
  // The small addend keeps the division defined when the estimate is zero.
  k[3] = (n->objval - refobj + n->estimate) / (n->estimate + 1e-10);
  k[4] = mip_node_key_rule(env, state, t, n, 4);
  // The slot of the active rule is overwritten with the queue's own key, so that a block's minimum
  // and the queued nodes can be compared directly.
  if (t->nodesel >= 0 && t->nodesel < MIP_NODEFILE_RULES) k[t->nodesel] = mip_node_key(env, state, t, n);
}

// Writes the stored bytes of a block to its file. 0, 1801 or 1803 (the
// file is then deleted).
int write_file(const char *path, const uint8_t *data, int64_t bytes) {
  // O_EXCL makes an existing file of that name an open failure instead of overwriting it, so block
  // numbers must not repeat within the directory.
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (fd < 0) return k_open_failed;
  FILE *f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    util_unlink(path);
    return k_open_failed;
  }
  util_chmod_private(path);
  const size_t done = bytes > 0 ? write_bytes(data, size_t(bytes), f) : 0;
  // Buffered bytes may fail to reach the file as late as the flush or the close, so a full count
  // from the write is not enough. The close is kept in its own statement because it has to run
  // even after a failed write.
  const bool ok = done == size_t(bytes) && std::fflush(f) == 0;
  const bool closed = std::fclose(f) == 0;
  if (!ok || !closed) {
    util_unlink(path);
    return k_write_failed;
  }
  return 0;
}

// Reads a block of `bytes` bytes from its file into a new buffer and
// deletes the file. 0, 1801, 1001 or 1802 (short read or extra bytes).
int read_file(const char *path, int64_t bytes, uint8_t **out) {
  *out = nullptr;
  FILE *f = std::fopen(path, "rb");
  if (!f) return k_open_failed;
  int st = 0;
  // The buffer is rounded up to whole words with one spare word, since the bytes may go to the
  // decompressor: a 5-byte block gets 12 bytes.
  auto *buf = static_cast<uint8_t *>(mem_alloc(size_t(round4(bytes)) + 4));
  if (!buf) {
    st = VNTERR_NO_MEMORY;
  } else {
    const size_t got = bytes > 0 ? std::fread(buf, 1, size_t(bytes), f) : 0;
    // One more byte would mean the file is not the block written.
    uint8_t extra;
    if (got != size_t(bytes) || std::fread(&extra, 1, 1, f) != 0) st = k_read_failed;
  }
  std::fclose(f);
  // Once the file has been opened it is deleted whatever the outcome, so a block can be read from
  // disk one time only.
  util_unlink(path);
  if (st) {
    mem_free(&buf);
    return st;
  }
  *out = buf;
  return 0;
}

int grow_index(miptree *t) {
  // Grows while one slot is still free, so the caller can append without a further check. With the
  // starting capacity of 50, the call made at 49 entries enlarges the index to 100.
  if (t->nindex + 1 < t->indexcap) return 0;
  const int64_t cap = t->indexcap;
  // Doubles up to 4096 entries, then adds 4096 at a time. If that much cannot be had, a second try
  // asks for just 20 more before giving up with 9012.
  const int64_t want = cap <= 4096 ? 2 * cap : cap + 4096;
  void *p = mem_realloc(t->index, sizeof(nodefileentry) * size_t(want));
  int64_t got = want;
  if (!p) {
    got = cap + 20;
    p = mem_realloc(t->index, sizeof(nodefileentry) * size_t(got));
  }
  if (!p) return k_node_memory;
  t->index = static_cast<nodefileentry *>(p);
  t->indexcap = got;
  return 0;
}

// Removes entry i from the heap (its data stays with the caller).
void take_entry(miptree *t, int64_t i, detclock *clock) {
  const int64_t last = t->nindex - 1;
  t->nindex = last;
  // The last entry fills the hole. It may come from another branch of the heap and be smaller than
  // its new parent or larger than its new children, so both sifts are run; at most one of them
  // moves it. Taking the last entry itself leaves no hole.
  if (i != last) {
    t->index[i] = t->index[last];
    mip_nodefile_siftup(t, i, clock);
    mip_nodefile_siftdown(t, i, clock);
  }
  t->filekeymin = t->nindex > 0 ? t->index[0].selmin : kNoKey;
}

}  // namespace

// ---- records ------------------------------------------------------------------------

int64_t mip_nodefile_record_size(const mipnode *n) {
  // Must agree byte for byte with mip_nodefile_record_write, because blocks are allocated from
  // this sum. A node with 10 packed words and no extension takes 128 + 40 = 168 bytes; an
  // extension adds its three serialized parts and 8 bytes for the user handle.
  int64_t r = MIP_NODEFILE_HEADER_BYTES + 4 * int64_t{n->packedlen > 0 ? n->packedlen : 0};
  if (const mipnodeext *e = n->ext) {
    r += mip_norms_size(static_cast<const nodenorms *>(e->norms)) +
         mip_localcuts_size(static_cast<const localcutlist *>(e->localcuts)) + mip_bdchg_size(e->bdchg) + 8;
  }
  return r;
}

uint8_t *mip_nodefile_record_write(const mipnode *n, uint8_t *pos, detclock *clock) {
  const int64_t r = mip_nodefile_record_size(n);
  // A node with a packed length but no packed words is stored with P = 0 although R still counts
  // the words. Since reader and writer both step by R, the gap is skipped, and the zeroed block
  // gives it a fixed content.
  const int32_t plen = n->packedlen > 0 && n->packed ? n->packedlen : 0;
  uint8_t *p = put(pos, r);
  // The field order fixes offsets that are also read directly: the bound at 32, P at 72, the
  // explicit count at 76, the packed rows at 100 and the state at 120. Moving a field means
  // changing the record reader and the skip path of mip_nodefile_read as well.
  for (double v : {n->siinf, n->estimate, n->objval, n->bound, n->branchval, n->shift}) p = put(p, v);
  // A flag instead of the extension's address, and the parent's number in
  // the place of the packed-data pointer, which a reader never uses.
  p = put(p, int64_t{n->ext ? 1 : 0});
  p = put(p, n->parentnum);
  p = put(p, plen);
  p = put(p, n->packedcnt);
  p = put(p, n->branchcol);
  p = put(p, n->branchset);
  p = put(p, n->depth);
  p = put(p, n->niinf);
  p = put(p, n->packedrows);
  p = put(p, n->incserial);
  p = put(p, n->seqnum);
  p = put(p, n->state);
  p = put(p, n->kind);
  p = put(p, n->packmode[0]);
  p = put(p, n->packmode[1]);
  // Takes the last four bytes of the image, 124 to 127; without packed words there can be no key
  // rows, so zero is stored.
  p = put(p, plen > 0 ? n->keyrows : int32_t{0});
  if (plen > 0) std::memcpy(p, n->packed, 4 * size_t(plen));
  p += 4 * size_t(plen);
  if (const mipnodeext *e = n->ext) {
    char *c = reinterpret_cast<char *>(p);
    c = mip_norms_write(static_cast<const nodenorms *>(e->norms), c, clock);
    c = mip_localcuts_write(static_cast<const localcutlist *>(e->localcuts), c, clock);
    c = mip_bdchg_write(e->bdchg, c);
    // Widened to 8 bytes through an integer, so the record has the same length whatever the size
    // of a pointer.
    uint64_t handle = 0;
    std::memcpy(&handle, &e->userhandle, sizeof(void *));
    std::memcpy(c, &handle, 8);
  }
  detclock_charge(clock, uint64_t(r) / 8 + 1);
  // Steps by R instead of returning p, so the next record starts where the stored length says it
  // does.
  return pos + r;
}

mipnode *mip_nodefile_record_read(const uint8_t *pos, const uint8_t *end, int64_t *rsize, void *localcutpart,
                                  int *status, detclock *clock) {
  *status = k_read_failed;
  *rsize = 0;
  // The checks run on the raw bytes before a node is allocated, so rejecting a damaged record has
  // nothing to undo. *status starts as 1802 and each other failure sets its own value.
  if (end - pos < MIP_NODEFILE_HEADER_BYTES) return nullptr;
  int64_t r = 0, ext = 0;
  const uint8_t *p = get(pos, &r);
  int32_t plen = 0;
  std::memcpy(&plen, pos + 72, 4);
  int32_t counts[2];
  std::memcpy(&counts[0], pos + 76, 4);   // explicit count
  std::memcpy(&counts[1], pos + 100, 4);  // packed rows
  if (plen < 0 || counts[0] < 0 || counts[1] < 0) return nullptr;
  // R must cover the header and the packed words and must not pass the end of the block. With P =
  // 10, an R below 168 is refused. The sum is formed in 64 bits so that a huge P cannot wrap it.
  if (r < MIP_NODEFILE_HEADER_BYTES + 4 * int64_t{plen} || r > end - pos) return nullptr;
  const char state = char(pos[120]);
  if (state != 'T' && state != 'F') return nullptr;
  mipnode *n = mip_node_new();
  if (!n) {
    *status = k_node_memory;
    return nullptr;
  }
  for (double *v : {&n->siinf, &n->estimate, &n->objval, &n->bound, &n->branchval, &n->shift}) p = get(p, v);
  p = get(p, &ext);
  p = get(p, &n->parentnum);
  p = get(p, &n->packedlen);
  p = get(p, &n->packedcnt);
  p = get(p, &n->branchcol);
  p = get(p, &n->branchset);
  p = get(p, &n->depth);
  p = get(p, &n->niinf);
  p = get(p, &n->packedrows);
  p = get(p, &n->incserial);
  p = get(p, &n->seqnum);
  p = get(p, &n->state);
  p = get(p, &n->kind);
  p = get(p, &n->packmode[0]);
  p = get(p, &n->packmode[1]);
  p = get(p, &n->keyrows);
  // Keys past the packed words or its rows are none.
  if (n->keyrows < 0 || n->keyrows > plen || n->keyrows > n->packedrows) n->keyrows = 0;
  // Both pointers are set before the first failure exit, because mip_node_free may be handed this
  // node half built.
  n->ext = nullptr;
  n->packed = nullptr;
  vntenv *noenv = nullptr;
  if (plen > 0) {
    n->packed = static_cast<int32_t *>(mem_alloc(4 * size_t(plen)));
    if (!n->packed) {
      // The number -1 marks a node that is discarded rather than deleted from the tree, so it is
      // not reported to the delete-node callback.
      n->seqnum = -1;
      mip_node_free(noenv, &n);
      *status = k_node_memory;
      return nullptr;
    }
    std::memcpy(n->packed, p, 4 * size_t(plen));
  }
  p += 4 * size_t(plen);
  int st = 0;
  if (ext != 0) {
    const char *c = reinterpret_cast<const char *>(p);
    const char *rend = reinterpret_cast<const char *>(pos + r);
    // The parts have to be read in the order the writer put them down, as each call moves c on to
    // the next one. A part is read only while the status is still 0, and each gets the record's
    // end, not the block's, as its limit. Whatever was attached before a failure is released with
    // the node.
    if ((st = mip_nodeext_new(&n->ext)) == 0) {
      n->ext->norms = mip_norms_read(&c, rend, &st, clock);
      localcutlist *cuts = nullptr;
      if (st == 0) cuts = mip_localcuts_read(&c, rend, &st, clock);
      if (cuts) mip_localcuts_attach_pool(cuts, localcutpart);
      n->ext->localcuts = cuts;
      if (st == 0) n->ext->bdchg = mip_bdchg_read(&c, rend, &st);
      if (st == 0) {
        if (rend - c < 8) {
          st = k_read_failed;
        } else {
          uint64_t handle = 0;
          std::memcpy(&handle, c, 8);
          std::memcpy(&n->ext->userhandle, &handle, sizeof(void *));
        }
      }
    }
    if (st) {
      n->seqnum = -1;
      mip_node_free(noenv, &n);
      *status = st;
      return nullptr;
    }
  }
  detclock_charge(clock, uint64_t(r) / 8 + 1);
  *rsize = r;
  *status = 0;
  return n;
}

// ---- set-up and release ---------------------------------------------------------------

int mip_nodefile_init(miptree *t, int mode, const char *workdir) {
  t->nfmode = mode;
  t->batchbytes = MIP_NODEFILE_BATCH_BYTES;
  t->storedbytes = t->rawbytes = 0.0;
  t->filenodes = t->filecounter = 0;
  t->filekeymin = kNoKey;
  t->nindex = 0;
  t->nfdir = nullptr;
  // A null or empty working directory means the current one.
  if (!workdir || !*workdir) workdir = ".";
  const size_t len = std::strlen(workdir);
  t->workdir = static_cast<char *>(mem_alloc(len + 1));
  t->index = static_cast<nodefileentry *>(mem_alloc(sizeof(nodefileentry) * size_t(MIP_NODEFILE_INDEX_START)));
  if (!t->workdir || !t->index) {
    mem_free(&t->workdir);
    mem_free(&t->index);
    // A capacity of zero makes mip_nodefile_spill_due answer false, so a tree whose set-up failed
    // does not spill.
    t->indexcap = 0;
    return VNTERR_NO_MEMORY;
  }
  std::memcpy(t->workdir, workdir, len + 1);
  t->indexcap = MIP_NODEFILE_INDEX_START;
  return 0;
}

void mip_nodefile_release(vntenv *env, miptree *t, mipstate *state) {
  if (!t) return;
  mip_deletenode_fn fn;
  void *h;
  // Just the answer whether a callback is installed matters here; fn and h only receive its
  // details.
  if (t->nindex > 0 && t->queue && mip_deletenode_callback(env, &fn, &h)) {
    // Every node must reach the callback: blocks come back one by one and
    // leave through the queue's prune.
    while (t->nindex > 0) {
      // A failed read has already taken its block out of the index, and the loop stops there; the
      // remaining blocks are dropped below without reaching the callback.
      if (mip_nodefile_read(env, state, t, false)) break;
      mip_nodequeue_prune(env, t->queue, &t->meminuse, state ? state->stats : nullptr, -kNoKey);
    }
  }
  // Must come before the directory and the index are freed: removing a block needs nfdir to find
  // its file, and rmdir takes only an empty directory.
  const int64_t dropped = mip_nodefile_remove(t, env_clock(env), -kNoKey);
  mip_stats_nodes_pruned(state ? state->stats : nullptr, dropped);
  if (t->nfdir) util_rmdir(t->nfdir);
  mem_free(&t->nfdir);
  mem_free(&t->workdir);
  mem_free(&t->index);
  t->indexcap = 0;
}

void mip_nodefile_tidy(miptree *t) {
  // Blocks kept in memory count as well: any entry in the index keeps the directory.
  if (!t || t->nindex > 0 || !t->nfdir) return;
  util_rmdir(t->nfdir);
  mem_free(&t->nfdir);
}

// ---- spilling and writing ---------------------------------------------------------------

bool mip_nodefile_spill_due(const miptree *t, double nodemem) {
  if (!t || t->nfmode <= 0 || !t->queue || t->indexcap == 0) return false;
  const int64_t n = mip_nodequeue_count(t->queue);
  // Nothing is due while the new node still fits the limit, or when the queue has no node to give.
  if (n < 1 || t->meminuse + nodemem <= t->nodememlimit) return false;
  // With ten nodes or fewer a spill is worth its cost only if the tree uses more than one batch, 1
  // MiB by default. Eight nodes taking 300 KB therefore stay queued even above a lower limit.
  return n > 10 || t->meminuse > double(t->batchbytes);
}

void mip_nodefile_select(heap64_pair *a, int64_t h, int64_t n, detclock *clock) {
  // Order: by key, then by slot, so that equal keys are chosen the same way
  // on every run.
  const auto less = [](const heap64_pair &x, const heap64_pair &y) {
    return x.key < y.key || (x.key == y.key && x.id < y.id);
  };
  int64_t lo = 0, hi = n - 1;
  uint64_t work = 0;
  // Positions before lo hold nothing larger than the range, and positions after hi nothing
  // smaller; each pass narrows the range around h. Keys 5, 1, 4, 2 with h = 2: the pivot 2 leaves
  // 1, 2 | 4, 5, the range becomes 2..3, and the next pass ends with 4 and 5 on top. If h is 0 or
  // n there is nothing to split and the array is left as it is.
  while (h > 0 && h < n && lo < hi) {
    // Median of three as the pivot.
    const int64_t mid = lo + (hi - lo) / 2;
    if (less(a[mid], a[lo])) std::swap(a[mid], a[lo]);
    if (less(a[hi], a[lo])) std::swap(a[hi], a[lo]);
    if (less(a[hi], a[mid])) std::swap(a[hi], a[mid]);
    const heap64_pair pivot = a[mid];
    int64_t i = lo, j = hi;
    while (i <= j) {
      while (less(a[i], pivot)) ++i;
      while (less(pivot, a[j])) --j;
      if (i <= j) std::swap(a[i++], a[j--]);
    }
    work += uint64_t(hi - lo + 1);
    // [lo, j] <= pivot <= [i, hi]
    if (h <= j) {
      hi = j;
    } else if (h >= i) {
      lo = i;
    } else {
      break;
    }
  }
  detclock_charge(clock, 2 * work + 1);
}

// Needs at least one queued node, which mip_nodefile_spill_due has checked when it returns true.
// The pairs carry slot numbers of the queue, so the queue must not change between listing them and
// writing the block.
int mip_nodefile_spill(vntenv *env, mipstate *state, miptree *t, double refobj) {
  detclock *clock = env_clock(env);
  heap64_pair *pairs = nullptr;
  if (mip_nodequeue_list(t->queue, &pairs, clock)) return VNTERR_NO_MEMORY;
  const int64_t n = mip_nodequeue_count(t->queue);
  int64_t sum = 0;
  for (int64_t k = 0; k < n; ++k) sum += mip_nodefile_record_size(t->queue->slots[pairs[k].id].node);
  const int64_t avg = std::max<int64_t>(sum / std::max<int64_t>(n, 1), 1);
  // The batch is limited by the target size and by a quarter of the queue, with a minimum of one
  // node. For 1000 nodes averaging 2048 bytes, the size allows 512 and the quarter 250, so h
  // becomes 750.
  const int64_t g = std::max<int64_t>(std::min(t->batchbytes / avg, n / 4), 1);
  int64_t h = n - g;
  mip_nodefile_select(pairs, h, n, clock);
  int64_t batch = 0;
  for (int64_t k = h; k < n; ++k) batch += mip_nodefile_record_size(t->queue->slots[pairs[k].id].node);
  uint64_t work = uint64_t(n) + 2 * uint64_t(n - h);
  // The count came from the average, and the selected nodes may be bigger than that. Nodes are
  // given back from the front of the selection until the real size fits; the selection is not
  // sorted, so these need not be its best ones.
  while (batch > t->batchbytes && h < n) {
    batch -= mip_nodefile_record_size(t->queue->slots[pairs[h].id].node);
    ++h;
    work += 2;
  }
  // A single record larger than the batch limit empties the selection; the last node is then
  // written alone, so that a spill still frees memory.
  if (h >= n) h = n - 1;
  detclock_charge(clock, work);
  const int st = mip_nodefile_write(env, state, t, pairs, h, n, refobj);
  mem_free(&pairs);
  return st;
}

// Works in three stages: serialize, store, then commit. Until the entry is in the index the queue
// and the tree's totals are untouched, so each early return only has to free what this call
// allocated.
int mip_nodefile_write(vntenv *env, mipstate *state, miptree *t, heap64_pair *pairs, int64_t s, int64_t n,
                       double refobj) {
  detclock *clock = env_clock(env);
  mipnodequeue *q = t->queue;
  nodefileentry e{};
  // The minima start at the largest value so that the first node replaces them.
  for (double &k : e.keymin) k = kNoKey;
  int64_t size = 0;
  for (int64_t k = s; k < n; ++k) {
    const mipnode *node = q->slots[pairs[k].id].node;
    size += mip_nodefile_record_size(node);
    double keys[MIP_NODEFILE_RULES];
    node_keys(env, state, t, node, refobj, keys);
    for (int r = 0; r < MIP_NODEFILE_RULES; ++r) e.keymin[r] = std::min(e.keymin[r], keys[r]);
  }
  detclock_charge(clock, 11 * uint64_t(n - s));
  // Zeroed and a multiple of 4 bytes long: the compressor reads words.
  auto *block = static_cast<uint8_t *>(mem_calloc(size_t(round4(size)) + 4, 1));
  if (!block) return VNTERR_NO_MEMORY;
  uint8_t *pos = block;
  for (int64_t k = s; k < n; ++k) pos = mip_nodefile_record_write(q->slots[pairs[k].id].node, pos, clock);
  e.filenum = t->filecounter;
  e.count = n - s;
  e.rawsize = e.storedsize = size;
  uint8_t *stored = block;
  const int mode = t->nfmode;
  if (mode == 1 || mode == 3) {
    // Compression is optional: if its buffer cannot be had, the block is simply stored as it is.
    auto *buf = static_cast<uint8_t *>(mem_alloc(size_t(size) + 32));
    if (buf) {
      int64_t clen = 0;
      util_compress(size, reinterpret_cast<const uint32_t *>(block), &clen, buf, clock);
      // The result must be strictly smaller. Equal sizes are the reader's sign for an uncompressed
      // block, so a 4000-byte block that compresses to 4000 bytes has to be kept raw.
      if (clen < size) {
        mem_free(&block);
        void *shrunk = mem_realloc(buf, size_t(clen > 0 ? clen : 1));
        if (!shrunk) {
          mem_free(&buf);
          return k_node_memory;
        }
        stored = static_cast<uint8_t *>(shrunk);
        e.storedsize = clen;
      } else {
        mem_free(&buf);
      }
    }
  }
  if (mode == 2 || mode == 3) {
    // The directory is created with the first block that needs a file, so a search that does not
    // spill to disk leaves nothing behind.
    if (!t->nfdir) {
      const size_t cap = std::strlen(t->workdir) + std::strlen(k_prefix) + 16;
      auto *dir = static_cast<char *>(mem_alloc(cap));
      if (!dir) {
        mem_free(&stored);
        return VNTERR_NO_MEMORY;
      }
      if (int st = util_make_temp_dir(env, t->workdir, k_prefix, dir, cap)) {
        // The nodes stay in the queue; the search ends with the reported
        // status.
        mem_free(&dir);
        mem_free(&stored);
        return st;
      }
      t->nfdir = dir;
      if (env->mip->MIPDISPLAY != 0)
        msg_print(env->resch, "Began writing nodes to disk (directory %s created)\n", t->nfdir);
    }
    char *path = block_path(t->nfdir, e.filenum);
    const int st = path ? write_file(path, stored, e.storedsize) : VNTERR_NO_MEMORY;
    mem_free(&path);
    mem_free(&stored);
    if (st) {
      // The batch stays in the queue; from now on blocks are kept in memory.
      if (st == VNTERR_NO_MEMORY) return st;
      msg_print(env->warnch,
                "Warning: Could not write node file (error %d); node files are kept in memory from now on.\n", st);
      t->nfmode = 1;
      return 0;
    }
    detclock_charge(clock, uint64_t(e.storedsize) / 4 + 1);
  } else {
    e.data = stored;
  }
  // The number is used up as soon as the block is stored, even if a later step fails, so no two
  // blocks share a file name.
  ++t->filecounter;
  // Room in the index is secured before the totals change; on failure the stored block is thrown
  // away and the nodes are still queued.
  if (int st = grow_index(t)) {
    free_entry_data(t, &e);
    return st;
  }
  // The block holds the local rows its nodes name until it is read back or
  // dropped: the nodes leave, their lists go with them.
  {
    std::vector<const localcutlist *> lists;
    for (int64_t k = s; k < n; ++k) lists.push_back(mip_node_localcuts(q->slots[pairs[k].id].node));
    int hst = 0;
    e.localhold = mip_localrows_hold_lists(lists.data(), int64_t(lists.size()), &hst);
    if (hst) {
      free_entry_data(t, &e);
      return hst;
    }
  }
  // With a rule outside 0..4 the blocks are ordered by bound. The same fallback stands in
  // mip_nodefile_rekey and the two must match.
  e.selmin = t->nodesel >= 0 && t->nodesel < MIP_NODEFILE_RULES ? e.keymin[t->nodesel] : e.keymin[1];
  t->index[t->nindex++] = e;
  mip_nodefile_siftup(t, t->nindex - 1, clock);
  t->filekeymin = std::min(t->filekeymin, e.selmin);
  t->filenodes += e.count;
  t->storedbytes += double(e.storedsize);
  t->rawbytes += double(e.rawsize);
  // Only now, with the block stored, do the nodes leave the queue.
  for (int64_t k = s; k < n; ++k) {
    mipnode *node = nullptr;
    mip_nodequeue_remove(q, pairs[k].id, &node);
    // The memory has to be measured before the node is freed, and by the same function that adds
    // it again in mip_nodefile_read.
    t->meminuse -= double(mip_node_memory(node));
    node->seqnum = -1;  // not deleted: the delete-node callback must not see it
    mip_node_free(env, &node);
  }
  detclock_charge(clock, 23);
  return 0;
}

// ---- reading back -------------------------------------------------------------------------

int mip_nodefile_read(vntenv *env, mipstate *state, miptree *t, bool bybound) {
  if (t->nindex <= 0) return 0;
  detclock *clock = env_clock(env);
  int64_t at = 0;
  // Under rule 1 the heap's root already has the smallest bound; under other rules the heap says
  // nothing about bounds and every entry is looked at.
  if (bybound && t->nodesel != 1) {
    for (int64_t i = 1; i < t->nindex; ++i)
      if (t->index[i].keymin[1] < t->index[at].keymin[1]) at = i;
    detclock_charge(clock, uint64_t(t->nindex));
  }
  // The local copy now owns the bytes or the file and the hold on the rows. The index forgets the
  // block before it is read, so each path below has to release them.
  nodefileentry e = t->index[at];
  take_entry(t, at, clock);
  // The rows of the block's lists are held until its nodes hold them again
  // (or were pruned).
  struct releasehold {
    miplocalhold **h;
    ~releasehold() { mip_localrows_hold_free(h); }
  } releaser{&e.localhold};
  t->filenodes -= e.count;
  t->storedbytes -= double(e.storedsize);
  t->rawbytes -= double(e.rawsize);
  uint8_t *stored = e.data;
  if (!stored) {
    char *path = t->nfdir ? block_path(t->nfdir, e.filenum) : nullptr;
    const int st = path ? read_file(path, e.storedsize, &stored) : (t->nfdir ? VNTERR_NO_MEMORY : k_open_failed);
    mem_free(&path);
    if (st) return st;
    detclock_charge(clock, uint64_t(e.storedsize) / 4 + 1);
  }
  uint8_t *block = stored;
  // Different sizes mean a compressed block. Otherwise block is the same buffer as stored, and the
  // one mem_free after the loop releases it.
  if (e.storedsize != e.rawsize) {
    block = static_cast<uint8_t *>(mem_alloc(size_t(e.rawsize) + 32));
    if (!block) {
      mem_free(&stored);
      return k_node_memory;
    }
    const int st = util_decompress(e.storedsize, stored, e.rawsize, reinterpret_cast<uint32_t *>(block), clock);
    mem_free(&stored);
    if (st) {
      mem_free(&block);
      return k_read_failed;
    }
  }
  const double c = mip_state_cutoff(state);
  mip_deletenode_fn fn;
  void *h;
  const bool callback = mip_deletenode_callback(env, &fn, &h);
  const uint8_t *pos = block, *end = block + e.rawsize;
  int64_t skipped = 0, records = 0;
  int st = 0;
  while (pos < end && st == 0) {
    int64_t r = 0;
    int64_t bound_r = 0;
    double bound = 0;
    if (end - pos < MIP_NODEFILE_HEADER_BYTES) {
      st = k_read_failed;
      break;
    }
    // R and the bound are peeked at in place, so a node that the cutoff rules out costs no
    // allocation.
    std::memcpy(&bound_r, pos, 8);
    std::memcpy(&bound, pos + 8 + 24, 8);
    ++records;
    // A node is kept only if its bound lies strictly below the cutoff: at 100, a bound of 99.5
    // comes back and one of 100 is skipped. With a callback installed all nodes come back, so that
    // the prune at the end can report the useless ones.
    if (c > bound || callback) {
      mipnode *n = mip_nodefile_record_read(pos, end, &r, state ? state->localrows : nullptr, &st, clock);
      if (!n) break;
      const double mem = double(mip_node_memory(n));
      // The key is computed afresh, since the selection rule may have changed while the node was
      // out.
      if ((st = mip_nodequeue_insert(t->queue, n, &t->meminuse, clock, mip_node_key(env, state, t, n)))) {
        n->seqnum = -1;
        mip_node_free(env, &n);
        break;
      }
      t->meminuse += mem;
      t->bestbound = std::min(t->bestbound, n->bound);
    } else {
      // Skipped records are still checked: a damaged length ends the read.
      int32_t plen = 0;
      std::memcpy(&plen, pos + 72, 4);
      r = bound_r;
      if (plen < 0 || r < MIP_NODEFILE_HEADER_BYTES + 4 * int64_t{plen} || r > end - pos) {
        st = k_read_failed;
        break;
      }
      ++skipped;
    }
    pos += r;
  }
  mem_free(&block);
  // A block whose records do not add up to its node count is damaged.
  if (st == 0 && records != e.count) st = k_read_failed;
  // Skipped nodes are counted here even when the read ends in an error; nodes restored for the
  // callback are left to the prune instead.
  mip_stats_nodes_pruned(state ? state->stats : nullptr, skipped);
  if (st) return st;
  if (callback) mip_nodequeue_prune(env, t->queue, &t->meminuse, state ? state->stats : nullptr, c);
  return 0;
}

int64_t mip_nodefile_remove(miptree *t, detclock *clock, double cutoff) {
  if (!t || t->nindex <= 0) {
    if (t) t->filekeymin = kNoKey;
    return 0;
  }
  int64_t dropped = 0, kept = 0;
  for (int64_t i = 0; i < t->nindex; ++i) {
    nodefileentry &e = t->index[i];
    // The test uses the block's best node, so one good node keeps the whole block. With a cutoff
    // of 50, blocks whose smallest bounds are 50 and 60 go and one at 40 stays; its worse nodes
    // are sorted out when it is read back.
    if (e.keymin[1] >= cutoff) {
      dropped += e.count;
      t->filenodes -= e.count;
      t->storedbytes -= double(e.storedsize);
      t->rawbytes -= double(e.rawsize);
      free_entry_data(t, &e);
    } else {
      // Survivors are packed towards the front in place; kept never passes i, so no unread entry
      // is overwritten.
      t->index[kept++] = e;
    }
  }
  const int64_t was = t->nindex;
  t->nindex = kept;
  // The gaps have broken the heap order. Sifting up entries 1, 2, ... rebuilds it, as each step
  // adds one entry to a prefix that is already a heap.
  for (int64_t i = 1; i < kept; ++i) mip_nodefile_siftup(t, i, clock);
  t->filekeymin = kept > 0 ? t->index[0].selmin : kNoKey;
  detclock_charge(clock, 2 * uint64_t(was) + 1);
  return dropped;
}

// Assumes that just a[i] may be too small for its place. From position 4 it is compared with
// position 1 and then with 0, and it stops at the first parent that is not larger.
void mip_nodefile_siftup(miptree *t, int64_t i, detclock *clock) {
  nodefileentry *a = t->index;
  uint64_t steps = 0;
  while (i > 0) {
    const int64_t p = (i - 1) / 2;
    if (!heap_less(a[i], a[p])) break;
    std::swap(a[i], a[p]);
    i = p;
    ++steps;
  }
  detclock_charge(clock, steps + 1);
}

// Assumes both subtrees below i are heaps already. The smaller child moves up, the left one on a
// tie, because a swap with the larger child would put it above its smaller sibling.
void mip_nodefile_siftdown(miptree *t, int64_t i, detclock *clock) {
  nodefileentry *a = t->index;
  const int64_t n = t->nindex;
  uint64_t steps = 0;
  for (;;) {
    const int64_t l = 2 * i + 1, r = 2 * i + 2;
    int64_t m = i;
    if (l < n && heap_less(a[l], a[m])) m = l;
    if (r < n && heap_less(a[r], a[m])) m = r;
    if (m == i) break;
    std::swap(a[i], a[m]);
    i = m;
    ++steps;
  }
  detclock_charge(clock, steps + 1);
}

// No block has to be read, because the minima under all five rules were stored when it was
// written. They keep the values of that moment, including the reference objective then used for
// rule 3.
void mip_nodefile_rekey(miptree *t, detclock *clock) {
  if (!t || t->nindex <= 0) return;
  const int rule = t->nodesel >= 0 && t->nodesel < MIP_NODEFILE_RULES ? t->nodesel : 1;
  for (int64_t i = 0; i < t->nindex; ++i) t->index[i].selmin = t->index[i].keymin[rule];
  for (int64_t i = 1; i < t->nindex; ++i) mip_nodefile_siftup(t, i, clock);
  t->filekeymin = t->index[0].selmin;
}

double mip_nodefile_best_bound(const miptree *t, detclock *clock) {
  if (!t || t->nindex <= 0) return kNoKey;
  // Relies on selmin matching the present rule, so a change of nodesel must be followed by
  // mip_nodefile_rekey before this is asked.
  if (t->nodesel == 1) return t->index[0].selmin;
  double b = kNoKey;
  for (int64_t i = 0; i < t->nindex; ++i) b = std::min(b, t->index[i].keymin[1]);
  detclock_charge(clock, uint64_t(t->nindex));
  return b;
}

// The setting applies to all trees of the process and stays until the next call.
void mip_nodefile_set_writer(mip_nodefile_writer fn) { g_block_writer.store(fn); }
