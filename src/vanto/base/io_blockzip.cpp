// Block compression of 32-bit words; format described in io_blockzip.h.
#include "base/io_blockzip.h"

#include "base/mem.h"
#include "base/util_detclock.h"

namespace {

constexpr int BZ_WINDOW = 4096;                    // positions a reference can reach back
constexpr uint32_t BZ_NONE = 4096;                 // "no entry" in the chain links
constexpr int BZ_HASHES = 65536;                   // number of hash chains
constexpr int64_t BZ_MAXLEN = 270;                 // longest reference
constexpr uint32_t BZ_ZERO_DIST = 4095;            // D of a zero run
constexpr int BZ_DAMAGED = VNTERR_WORK_FILE_READ;  // "Failure on temporary file read"

// Folding the halves gives 0..65535, an index into the chain heads. Different words can share a
// chain (0x00010001 and 0 both give 0), so the search still has to compare whole words.
inline uint32_t bz_hash(uint32_t w) { return (w & 0xFFFFu) ^ (w >> 16); }

// Match finder: one doubly linked chain per hash value, from the newest
// entry to the oldest; slot = position & 0xFFF.
struct bz_chains {
  uint32_t *older;   // 4097 links toward older entries (one spare)
  uint32_t *newer;   // 4097 links toward newer entries, then 65536 heads
  uint32_t *head;    // = newer + 4097
  uint8_t *inchain;  // 4096 flags: slot currently entered in a chain

  bool init() {
    older = static_cast<uint32_t *>(mem_alloc(sizeof(uint32_t) * (BZ_WINDOW + 1)));
    newer = static_cast<uint32_t *>(mem_alloc(sizeof(uint32_t) * (BZ_WINDOW + 1 + BZ_HASHES)));
    inchain = static_cast<uint8_t *>(mem_calloc(BZ_WINDOW, 1));
    // Arrays that were obtained stay in place on failure; the caller then runs release(), which
    // relies on the struct having been zeroed before init().
    if (!older || !newer || !inchain) return false;
    for (int i = 0; i <= BZ_WINDOW; ++i) older[i] = BZ_NONE;
    for (int i = 0; i < BZ_WINDOW + 1 + BZ_HASHES; ++i) newer[i] = BZ_NONE;
    head = newer + BZ_WINDOW + 1;
    return true;
  }
  void release() {
    mem_free(&older);
    mem_free(&newer);
    mem_free(&inchain);
  }
  // Makes p the newest entry of its chain. The slot must not be in a chain at this point: its
  // links are overwritten, and neighbours still pointing at it would lead into the wrong chain.
  void insert(int64_t p, uint32_t w) {
    uint32_t s = uint32_t(p) & 0xFFFu, h = bz_hash(w);
    older[s] = head[h];
    newer[s] = BZ_NONE;
    if (head[h] != BZ_NONE) newer[head[h]] = s;
    head[h] = s;
    inchain[s] = 1;
  }
  // Does nothing when p was not entered, so callers need not track which positions were skipped. w
  // must be the word entered at p, because the newest entry is unlinked through the head of its
  // hash.
  void remove(int64_t p, uint32_t w) {
    uint32_t s = uint32_t(p) & 0xFFFu;
    if (!inchain[s]) return;
    uint32_t o = older[s], nw = newer[s];
    if (nw == BZ_NONE)
      head[bz_hash(w)] = o;
    else
      older[nw] = o;
    if (o != BZ_NONE) newer[o] = nw;
    inchain[s] = 0;
  }
};

// The flag byte is reserved before its items are known, and its bits are set as references arrive.
// The eighth item opens the next group at once.
struct bz_writer {
  uint8_t *out;
  int64_t pos = 0;
  int64_t flagpos = 0;
  int items = 0;

  void start() {
    flagpos = pos;
    out[pos++] = 0;
    items = 0;
  }
  void end_item(bool ref) {
    if (ref) out[flagpos] = uint8_t(out[flagpos] | (1u << items));
    if (++items == 8) start();
  }
  void literal(uint32_t w) {
    out[pos++] = uint8_t(w);
    out[pos++] = uint8_t(w >> 8);
    out[pos++] = uint8_t(w >> 16);
    out[pos++] = uint8_t(w >> 24);
    end_item(false);
  }
  void reference(int64_t len, uint32_t dcode) {
    // Lengths up to 15 give a top nibble of at most 14, which leaves 15 to mark the three-byte
    // form. Length 20 at distance 300 has dcode 299 = 0x12B and becomes F1 2B 05.
    if (len <= 15) {
      out[pos++] = uint8_t(((len - 1) << 4) | (dcode >> 8));
      out[pos++] = uint8_t(dcode & 0xFFu);
    } else {
      out[pos++] = uint8_t(0xF0u | (dcode >> 8));
      out[pos++] = uint8_t(dcode & 0xFFu);
      out[pos++] = uint8_t(len - 15);
    }
    end_item(true);
  }
};

}  // namespace

int64_t util_compress(int64_t len, const uint32_t *words, int64_t *outlen, uint8_t *out, detclock *clk) {
  const int64_t n = (len + 3) / 4;
  auto finish = [&](int64_t r) {
    if (outlen) *outlen = r;
    return r;
  };
  if (n <= 0) {
    out[0] = 0;
    return finish(1);
  }
  if (len <= 32) return finish(len + 1);
  bz_chains ch{};
  if (!ch.init()) {
    ch.release();
    return finish(len + 1);
  }
  uint64_t work = 73732;
  bz_writer wr{out};
  wr.start();
  bool kept = true;
  int64_t j = 0;
  while (j < n) {
    // Position j shares its slot with j - 4096. Removing that entry before the search also rules
    // out distance 4096, whose code 4095 means a zero run.
    if (j >= BZ_WINDOW) ch.remove(j - BZ_WINDOW, words[j - BZ_WINDOW]);
    const int64_t m = (n - j < BZ_MAXLEN) ? n - j : BZ_MAXLEN;
    int64_t L = 1;
    const bool zerorun = m >= 2 && words[j] == 0 && words[j + 1] == 0;
    if (zerorun) {
      L = 2;
      while (L < m && words[j + L] == 0) ++L;
      work += uint64_t(L - 1) + uint64_t(L);
      wr.reference(L, BZ_ZERO_DIST);
    } else {
      int64_t best = 0, bestc = -1;
      uint64_t visited = 0;
      for (uint32_t s = ch.head[bz_hash(words[j])]; s != BZ_NONE; s = ch.older[s]) {
        ++visited;
        // Entries lie fewer than 4096 positions back, so the slot alone gives the distance: j =
        // 5000 and s = 900 give 4100 & 0xFFF = 4, hence c = 4996.
        const int64_t dist = (j - int64_t(s)) & 0xFFF;
        const int64_t c = j - dist;
        // Capping at dist ends the source before j, so references written here never overlap their
        // own output.
        const int64_t usable = dist < m ? dist : m;
        // A candidate can beat best only if it also agrees at offset best, so one comparison
        // rejects the others. With best = 0 this drops hash collisions.
        if (usable <= best || words[c + best] != words[j + best]) continue;
        int64_t l = 0;
        while (l < usable && words[c + l] == words[j + l]) ++l;
        work += uint64_t(2 * l + 1);
        if (l > best) {
          best = l;
          bestc = c;
          if (l >= 4) break;
        }
      }
      work += 1 + 2 * visited;
      if (best >= 1) {
        L = best;
        // The entry made for j below starts with the same word and takes over from the older one.
        if (L == BZ_MAXLEN) ch.remove(bestc, words[bestc]);
        wr.reference(L, uint32_t(j - bestc - 1));
        work += (L == 1) ? 2 : (L <= 4 ? uint64_t(2 * L) : uint64_t(L));
      } else {
        wr.literal(words[j]);
        work += 2;
      }
      ch.insert(j, words[j]);
    }
    // Covered positions leave the window's old entries; short matches enter
    // their covered positions too, long matches and zero runs do not.
    const bool enter = !zerorun && L >= 2 && L <= 4;
    for (int64_t p = j + 1; p < j + L; ++p) {
      if (p >= BZ_WINDOW) ch.remove(p - BZ_WINDOW, words[p - BZ_WINDOW]);
      if (enter) ch.insert(p, words[p]);
    }
    j += L;
    if (j >= n) break;
    // Going on only from pos <= len - 32 bounds the output: the last item and the padding add at
    // most eight literals and one flag byte, 33 bytes, so the block never exceeds len + 1.
    if (wr.pos > len - 32) {
      kept = false;
      break;
    }
  }
  work += uint64_t(j) + 1;
  ch.release();
  detclock_charge(clk, work);
  if (!kept) return finish(len + 1);
  // Pad the open group; its eighth item opens the final, empty group.
  while (wr.items > 0) wr.literal(0);
  return finish(wr.pos);
}

int util_decompress(int64_t clen, const uint8_t *block, int64_t ulen, uint32_t *out, detclock *clk) {
  if (clen < 0 || ulen < 0 || (clen > 0 && !block)) return BZ_DAMAGED;
  const int64_t nwords = (ulen + 3) / 4;
  int64_t ip = 0, w = 0;
  uint64_t work = 1;
  int status = 0;
  // The loop ends once all words are written, so the closing empty group is not read. A block that
  // runs out of bytes too early is caught after the loop.
  while (ip < clen && w < nwords && status == 0) {
    const uint8_t flag = block[ip++];
    work += 3;
    for (int k = 0; k < 8; ++k) {
      if (!(flag & (1u << k))) {
        if (clen - ip < 4) {
          status = BZ_DAMAGED;
          break;
        }
        const uint32_t v = uint32_t(block[ip]) | uint32_t(block[ip + 1]) << 8 | uint32_t(block[ip + 2]) << 16 |
                           uint32_t(block[ip + 3]) << 24;
        ip += 4;
        if (w < nwords) out[w++] = v;  // padding literals past the end are consumed only
        continue;
      }
      if (clen - ip < 2) {
        status = BZ_DAMAGED;
        break;
      }
      const uint8_t b0 = block[ip], b1 = block[ip + 1];
      ip += 2;
      int64_t L;
      if (b0 >= 0xF0) {
        if (clen - ip < 1 || block[ip] == 0) {
          status = BZ_DAMAGED;
          break;
        }
        L = int64_t(block[ip++]) + 15;
      } else {
        L = (b0 >> 4) + 1;
      }
      const uint32_t D = (uint32_t(b0 & 0x0Fu) << 8) | b1;
      if (L > nwords - w) {
        status = BZ_DAMAGED;
        break;
      }
      if (D == BZ_ZERO_DIST) {
        for (int64_t i = 0; i < L; ++i) out[w++] = 0;
        work += uint64_t(L) + 1;
      } else {
        const int64_t d = int64_t(D) + 1;
        if (d > w) {
          status = BZ_DAMAGED;
          break;
        }
        // Copying upward one word at a time matters when d < L: d = 1 with L = 5 repeats the last
        // word five times.
        for (int64_t i = 0; i < L; ++i, ++w) out[w] = out[w - d];
        work += uint64_t(2 * L) + 1;
      }
    }
  }
  if (status == 0 && w < nwords) status = BZ_DAMAGED;
  detclock_charge(clk, work);
  return status;
}
