// Quadratic constraints on their way to second-order cones: the working
// copies in less-or-equal form (fixed columns substituted), the objective's
// quadratic part as one more copy, the convexity check on a copy's factor
// and the analysis that decides each copy's cone kind and counts the
// columns, rows and entries its cone will add.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/env.h"
#include "base/err.h"
#include "base/mem.h"
#include "base/msg.h"
#include "base/param.h"
#include "base/util_detclock.h"
#include "problem/prob_lp.h"
#include "qcp/qcp_cone.h"
#include "qp/qp_store.h"

namespace {

// Coefficients whose absolute value is at most this are dropped from the copies, and a square's
// coefficient this close to 1 or -1 counts as unit.
constexpr double ZERO_TERM = 1e-13;
// A column whose bounds are closer than this counts as a constant, and its value is taken from the
// lower bound.
constexpr double FIXED_GAP = 1e-10;
// Serves two tests: a head column may go negative when its lower bound is below this, and a factor
// pivot counts as negative only below it.
constexpr double NEG_LB = -1e-10;

// Callers test only for null, so the failure path relies on qcp_free_record leaving q null.
qconstr *new_record(int32_t lin, int64_t quad) {
  auto *q = static_cast<qconstr *>(mem_calloc(1, sizeof(qconstr)));
  if (!q) return nullptr;
  if (qcp_init_record(q, lin, quad) != 0) qcp_free_record(&q);
  return q;
}

// Prints the not-convex report for a copy ("objective" or the quoted
// constraint name).
void print_not_convex(vntenv *env, vntlp *lp, const coneconv *conv, int32_t t) {
  const char *fmt = err_text(env, VNTERR_Q_NOT_POS_DEF);
  if (!fmt) return;
  char name[300];
  // The objective's copy has no constraint name, so the last slot must be told apart before
  // qcp_get_name is asked. The 255-character cap keeps a long name and its quotes within the
  // buffer.
  if (conv->hasobjcone && t == conv->qccnt - 1)
    std::snprintf(name, sizeof name, "objective");
  else
    std::snprintf(name, sizeof name, "'%.255s'", qcp_get_name(env, lp, t));
  char line[VNTMESSAGEBUFSIZE];
  std::snprintf(line, sizeof line, fmt, name);
  msg_print(env->errch, "%s", line);
}

// Splits a quadratic term (i, j, v) whose columns may be fixed: constants to
// *constant, linear amounts to work; returns true when the term stays.
// The amounts are multiplied by scale.
bool substitute_term(int32_t i, int32_t j, double v, double scale, const double *lb, const double *ub, double *constant,
                     double *work, bool *anylin) {
  // Scale reaches only the constant and the linear amounts. A term that stays is stored by the
  // caller with its own unscaled v. With scale 1, v = 2 and column i fixed at 3, work[j] grows by
  // 6; with j also fixed at 4, the constant grows by 24 instead.
  v *= scale;
  const bool fi = ub[i] - lb[i] < FIXED_GAP, fj = ub[j] - lb[j] < FIXED_GAP;
  if (fi && fj) {
    *constant += v * lb[i] * lb[j];
  } else if (fi) {
    work[j] += v * lb[i], *anylin = true;
  } else if (fj) {
    work[i] += v * lb[j], *anylin = true;
  } else {
    return true;
  }
  return false;
}

}  // namespace

int qcp_create_coneconv(coneconv **out, int32_t qccnt, int32_t ncols) {
  *out = nullptr;
  auto *c = static_cast<coneconv *>(mem_calloc(1, sizeof(coneconv)));
  if (!c) return VNTERR_NO_MEMORY;
  // The counts are set before the arrays are checked, since the cleanup of a half-built record
  // loops over qccnt.
  c->qccnt = qccnt;
  c->ncols = ncols;
  c->linshift = mem_calloc_n<double>(ncols);
  c->colnewnz = mem_calloc_n<int64_t>(ncols);
  c->conesize = mem_calloc_n<int64_t>(qccnt);
  c->qckind = mem_calloc_n<int32_t>(qccnt);
  c->qccopy = mem_calloc_n<qconstr *>(qccnt);
  *out = c;
  if (!c->linshift || !c->colnewnz || !c->conesize || !c->qckind || !c->qccopy) {
    qcp_free_coneconv(out, nullptr);
    return VNTERR_NO_MEMORY;
  }
  return 0;
}

void qcp_free_coneconv(coneconv **conv, detclock *clock) {
  coneconv *c = *conv;
  if (!c) return;
  // The array itself is missing when creation ran out of memory, and slots never filled are still
  // null from the zeroed allocation.
  if (c->qccopy)
    for (int32_t t = 0; t < c->qccnt; ++t) qcp_free_record(&c->qccopy[t]);
  detclock_charge(clock, uint64_t(c->qccnt > 0 ? c->qccnt : 0));
  mem_free(&c->linshift);
  mem_free(&c->colnewnz);
  mem_free(&c->conesize);
  mem_free(&c->qckind);
  mem_free(&c->qccopy);
  mem_free(conv);
}

int qcp_copy_constraint_le(vntlp *lp, int substitute, const double *lb, const double *ub, qconstr **copy, int32_t qc,
                           double *work, detclock *clock) {
  const qconstr *src = lp->qc->records[qc];
  // Only lb is tested, so a caller passes both bound arrays or neither.
  if (substitute && !lb) lb = lp->lpdata->lb, ub = lp->lpdata->ub;
  // A 'G' constraint is multiplied by -1 throughout: 2x >= 4 becomes -2x <= -4.
  const double s = src->sense == 'G' ? -1.0 : 1.0;
  // Linear terms may grow by one per column of a quadratic term.
  qconstr *q = new_record(src->linnzcnt + int32_t(2 * src->quadnzcnt), src->quadnzcnt);
  if (!q) return VNTERR_NO_MEMORY;
  q->sense = 'L';
  // Rounding residue is cleared because the analysis compares the right-hand side with exactly 0.0
  // to recognize a standard cone.
  q->rhs = std::fabs(s * src->rhs) < ZERO_TERM ? 0.0 : s * src->rhs;
  int32_t nl = 0;
  for (int32_t k = 0; k < src->linnzcnt; ++k) {
    const int32_t j = src->linind[k];
    const double a = s * src->linval[k];
    if (std::fabs(a) <= ZERO_TERM) continue;
    if (substitute && ub[j] - lb[j] < FIXED_GAP) {
      // The fixed column's contribution leaves the left side: with 3x, x fixed at 2 and a
      // right-hand side of 10, 4 remains.
      q->rhs -= a * lb[j];
      continue;
    }
    q->linind[nl] = j, q->linval[nl] = a, ++nl;
  }
  int64_t nq = 0;
  bool anylin = false;
  double constant = 0.0;
  for (int64_t t = 0; t < src->quadnzcnt; ++t) {
    const int32_t i = src->quadrow[t], j = src->quadcol[t];
    const double v = s * src->quadval[t];
    if (std::fabs(v) <= ZERO_TERM) continue;
    if (substitute && !substitute_term(i, j, v, 1.0, lb, ub, &constant, work, &anylin)) continue;
    q->quadrow[nq] = i, q->quadcol[nq] = j, q->quadval[nq] = v, ++nq;
  }
  q->rhs -= constant;
  // Merges the linear amounts from half-fixed products. Columns already in the linear list absorb
  // theirs first and clear the work entry, so the second pass appends only columns not yet listed.
  // Together the passes return work to all zeros, which the next call needs.
  if (anylin) {
    for (int32_t k = 0; k < nl; ++k) {
      q->linval[k] += work[q->linind[k]];
      work[q->linind[k]] = 0.0;
    }
    // Walks the source's terms, not the copy's, because the products that produced these amounts
    // were left out of the copy. Clearing each entry keeps a column used in several terms from
    // being appended twice.
    for (int64_t t = 0; t < src->quadnzcnt; ++t)
      for (int32_t c : {src->quadrow[t], src->quadcol[t]})
        if (work[c] != 0.0) {
          q->linind[nl] = c, q->linval[nl] = work[c], ++nl;
          work[c] = 0.0;
        }
  }
  q->linnzcnt = nl;
  q->quadnzcnt = nq;
  detclock_charge(clock, uint64_t(src->linnzcnt) + 2 * uint64_t(src->quadnzcnt) + 1);
  // The old copy is released only once the new one is complete, so running out of memory leaves
  // *copy as it was.
  qcp_free_record(copy);
  *copy = q;
  return 0;
}

int qcp_objective_constraint(vntlp *lp, int substitute, const double *lb, const double *ub, coneconv *conv,
                             double *linshift, detclock *clock) {
  const int32_t slot = conv->qccnt - 1;
  const qmatrix *m = lp->qp->qmat;
  if (substitute && !lb) lb = lp->lpdata->lb, ub = lp->lpdata->ub;
  // Flips the sign when objsen is -1, so that the copy can be treated like a less-or-equal
  // constraint.
  const double g = lp->lpdata->objsen == -1 ? -1.0 : 1.0;
  const int64_t cap = m->diagonly ? m->nqcols : m->qnnz;
  qconstr *q = new_record(0, cap);
  if (!q) return VNTERR_NO_MEMORY;
  int64_t nq = 0;
  bool anylin = false;
  double constant = 0.0;
  auto add = [&](int32_t i, int32_t j, double qv) {
    // The matrix stands for x'Qx / 2, so a diagonal entry of 4 gives the term 2x^2.
    const double v = g * qv / 2;
    if (std::fabs(v) <= ZERO_TERM) return;
    // Passing g again cancels the sign already in v. With g = -1, an entry of 6 and column i fixed
    // at 2, v is -3 and linshift[j] grows by +6, as the original objective has it.
    if (substitute && !substitute_term(i, j, v, g, lb, ub, &constant, linshift, &anylin)) return;
    q->quadrow[nq] = i, q->quadcol[nq] = j, q->quadval[nq] = v, ++nq;
  };
  for (int32_t k = 0; k < m->nqcols; ++k) {
    const int32_t j = m->qcols[k];
    if (m->diagonly) {
      add(j, j, m->qdiag[j]);
    } else {
      for (int64_t p = m->qbeg[j]; p < m->qbeg[j] + m->qcnt[j]; ++p) add(m->qind[p], j, m->qval[p]);
    }
  }
  // Constants and linear amounts (already times g) belong to the
  // objective in its own sense.
  conv->objshift += constant;
  q->quadnzcnt = nq;
  q->rhs = 0.0;
  detclock_charge(clock, uint64_t(cap) + 1);
  // The slot is replaced only after this succeeds; on an error the previous copy and hasobjcone
  // stay unchanged.
  int st = qcp_normalize(q, 0, clock);
  if (st != 0) {
    qcp_free_record(&q);
    return st;
  }
  qcp_free_record(&conv->qccopy[slot]);
  conv->qccopy[slot] = q;
  conv->hasobjcone = 1;
  return 0;
}

int qcp_check_convex(vntenv *env, qconstr *qc, int32_t ncols, int flag, double scalar, int *ok) {
  *ok = 0;
  if (int st = qcp_factor_q(env, qc, ncols, scalar)) return st;
  const int32_t n = qc->qdim;
  // The extra element keeps the request nonzero for an empty matrix, so null can only mean that
  // memory ran out.
  int32_t *rows = mem_calloc_n<int32_t>(int64_t(n) + 1);
  double *vals = mem_calloc_n<double>(int64_t(n) + 1);
  if (!rows || !vals) {
    mem_free(&rows), mem_free(&vals);
    return VNTERR_NO_MEMORY;
  }
  int pass = 1;
  for (int32_t j = 0; j < n && pass; ++j) {
    int32_t cnt = 0;
    const int32_t p = qcp_q_factor_column(qc, j, &cnt, rows, vals, env_clock(env));
    // A head or partner comes back with its first value negated: it passes
    // when the caller allows heads, an ordinary column needs a pivot >= 0.
    if (p != n) {
      // Here p names the column itself or its partner, and the negated first value says nothing
      // about convexity, so only flag decides.
      if (!flag) pass = 0;
    } else if (cnt > 0 && vals[0] < NEG_LB) {
      pass = 0;
    }
  }
  mem_free(&rows), mem_free(&vals);
  *ok = pass;
  return 0;
}

namespace {

// The counts of one copy with some product term, from its factor; false
// when the copy is not convex.
struct factor_count {
  int64_t size = 0;
  bool convex = true;
};

// Walks the factor as qcp_check_convex does, but also counts cone members and tests the heads'
// lower bounds. A non-convex copy still returns 0 with out->convex false, and conv then holds
// partial counts that must not be used.
int count_factored(vntenv *env, qconstr *q, int32_t ncols, const double *lb, bool headfree, coneconv *conv,
                   factor_count *out) {
  if (int st = qcp_factor_q(env, q, ncols, 1.0)) return st;
  const int32_t n = q->qdim;
  int32_t *rows = mem_calloc_n<int32_t>(int64_t(n) + 1);
  double *vals = mem_calloc_n<double>(int64_t(n) + 1);
  if (!rows || !vals) {
    mem_free(&rows), mem_free(&vals);
    return VNTERR_NO_MEMORY;
  }
  // Weighs the heads found so far; a cone has room for one. A head that may go negative weighs two
  // and so fails at once.
  int32_t H = 0;
  for (int32_t j = 0; j < n; ++j) {
    int32_t cnt = 0;
    const int32_t p = qcp_q_factor_column(q, j, &cnt, rows, vals, env_clock(env));
    if (p == n) {
      if (cnt == 0) {
        if (H > 1) out->convex = false;
        if (!out->convex) break;
        continue;
      }
      if (vals[0] < NEG_LB || H > 1) {
        out->convex = false;
        break;
      }
      // A pivot between -1e-10 and 0 is accepted but contributes no square, so it adds no member.
      if (!(vals[0] > 0)) continue;
    } else {
      if (!headfree) {
        out->convex = false;
        break;
      }
      // A rotated pair shows up twice, once from each side, and is counted once. For positions 2
      // and 5, column 2 sees p = 5 and counts, while column 5 sees p = 2 and does not. A plain
      // head has p equal to j.
      if (p >= j) ++H;
      // Tests the partner's bound, so visiting both columns of a pair covers both lower bounds.
      if (lb[q->factorcol[p]] < NEG_LB) ++H;
      if (H > 1) {
        out->convex = false;
        break;
      }
      if (cnt == 0) continue;
    }
    // One member: a new column y and a new row defining it.
    ++out->size;
    conv->newcols++, conv->newrows++;
    // The row of a rotated pair holds both original columns and y, hence three entries.
    if (p != n && p != j) {
      conv->colnewnz[q->factorcol[j]]++, conv->colnewnz[q->factorcol[p]]++;
      conv->newnz += 3;
    } else {
      for (int32_t e = 0; e < cnt; ++e)
        if (e == 0 || vals[e] != 0.0) conv->colnewnz[q->factorcol[rows[e]]]++, conv->newnz++;
      // The entry of y itself: a factor column with three nonzeros makes a row of four.
      conv->newnz++;
    }
  }
  mem_free(&rows), mem_free(&vals);
  return 0;
}

}  // namespace

int qcp_analyze_cones(vntenv *env, vntlp *lp, const double *lb, const double *ub, int binaryfix, coneconv *conv,
                      int *changed) {
  if (!lb) lb = lp->lpdata->lb, ub = lp->lpdata->ub;
  const int32_t ncols = lp->lpdata->ncols;
  // The factorizations would print their summaries.
  const int32_t saved = env->bar->BARDISPLAY;
  env->bar->BARDISPLAY = 0;
  int32_t *posmap = binaryfix ? mem_calloc_n<int32_t>(ncols) : nullptr;
  // From here to the cleanup nothing returns directly. Failures leave the loop through st or
  // notconvex, so that posmap is freed and BARDISPLAY gets its value back.
  int st = (binaryfix && !posmap) ? VNTERR_NO_MEMORY : 0;
  if (posmap)
    for (int32_t j = 0; j < ncols; ++j) posmap[j] = -1;
  bool notconvex = false;
  int32_t bad = -1;
  for (int32_t t = 0; t < conv->qccnt && st == 0 && !notconvex; ++t) {
    bool isobj = conv->hasobjcone && t == conv->qccnt - 1;
    qconstr *q = conv->qccopy[t];
    // Captures q by reference, so the call after the binary rewriting looks at the new copy.
    auto all_squares = [&] {
      for (int64_t k = 0; k < q->quadnzcnt; ++k)
        if (q->quadrow[k] != q->quadcol[k]) return false;
      return true;
    };
    if (binaryfix && q->quadnzcnt > 0) {
      int ch = 0;
      st = qcp_binary_convexify(env, lp, lb, ub, conv, t, isobj, all_squares(), 1, posmap, &ch);
      if (st != 0) break;
      if (ch) *changed = 1;
      // The rewriting may have replaced the record in the slot, so the old pointer must not be
      // used further.
      q = conv->qccopy[t];
      // An objective left without quadratic terms needs no epigraph column, and clearing the flag
      // skips the additions after the loop.
      if (isobj && q->quadnzcnt == 0) conv->hasobjcone = 0, isobj = false;
    }
    // A negative square can serve as head only if nothing else needs that place and the constant
    // has the right sign. x^2 - y^2 <= 4 is not a cone even with y >= 0, and both a linear part
    // and the objective bring a head of their own.
    const bool headfree = q->linnzcnt == 0 && !(q->rhs > 0) && !isobj;
    int64_t size = 0;
    int kind;
    if (q->quadnzcnt > 0 && all_squares()) {
      int32_t neg = 0;
      bool unit = true;
      for (int64_t k = 0; k < q->quadnzcnt; ++k) {
        const double v = q->quadval[k];
        // The square of a column that may be negative weighs two, so -y^2 with y >= -1 fails the
        // test below.
        if (v < 0) neg += lb[q->quadcol[k]] < NEG_LB ? 2 : 1;
        if (std::fabs(std::fabs(v) - 1.0) > ZERO_TERM) unit = false;
      }
      if (neg > 1 || (neg == 1 && !headfree)) {
        notconvex = true, bad = t;
        *changed = 1;
        break;
      }
      size = q->quadnzcnt;
      // The copy is already a cone over its own columns, such as x^2 + y^2 - z^2 <= 0 with z >= 0,
      // and adds nothing to the problem.
      if (unit && neg == 1 && q->linnzcnt == 0 && q->rhs == 0.0) {
        kind = QCP_KIND_STANDARD;
      } else {
        kind = QCP_KIND_DIAGONAL;
        for (int64_t k = 0; k < q->quadnzcnt; ++k) {
          const double v = q->quadval[k];
          // A unit square uses its column directly. Another one, such as 4x^2, needs a new column
          // and a row of two entries tying it to x.
          if (v == 1.0 || v == -1.0) continue;
          conv->newcols++, conv->newrows++, conv->newnz += 2;
          conv->colnewnz[q->quadcol[k]]++;
        }
      }
    } else if (q->quadnzcnt > 0) {
      factor_count fc;
      st = count_factored(env, q, ncols, lb, headfree, conv, &fc);
      if (st != 0) break;
      if (!fc.convex) {
        notconvex = true, bad = t;
        break;
      }
      size = fc.size;
      kind = QCP_KIND_FACTORED;
    } else if (q->linnzcnt > 0) {
      kind = QCP_KIND_LINEAR;
      // The copy becomes an ordinary row and its conesize stays 0.
      conv->newrows++;
      conv->newnz += q->linnzcnt;
      for (int32_t k = 0; k < q->linnzcnt; ++k) conv->colnewnz[q->linind[k]]++;
    } else {
      kind = QCP_KIND_EMPTY;
      // What remains reads 0 <= rhs, which a right-hand side below the tolerance contradicts.
      if (q->rhs < -env->gen->EPRHS) {
        *changed = 1;
        st = VNTERR_PRESLV_INForUNBD;
        break;
      }
    }
    // Relies on the numbering of the kinds: those that form a cone are zero or more, the linear
    // and empty ones negative.
    if (kind >= QCP_KIND_FACTORED && q->linnzcnt > 0) {
      // t0 and t1 with their two rows carry the linear part.
      const int per = env->gen->CONE_SUM_FORM == 1 ? 2 : 1;
      size += 2;
      conv->newcols += 2, conv->newrows += 2;
      for (int32_t k = 0; k < q->linnzcnt; ++k) conv->colnewnz[q->linind[k]] += per;
      // With three linear terms this adds 9 entries when the terms appear in both rows and 6 when
      // they appear in one.
      conv->newnz += int64_t(per) * q->linnzcnt + 3;
    }
    conv->qckind[t] = kind;
    conv->conesize[t] = size;
    if (kind >= QCP_KIND_FACTORED) conv->conecnt++, conv->membercnt += size;
  }
  if (st == 0 && !notconvex && conv->hasobjcone) {
    // The epigraph column t with head (t + 1)/2 and member (t - 1)/2.
    const int32_t last = conv->qccnt - 1;
    // The loop has already added this copy's size to membercnt, so both totals must grow by the
    // same two.
    conv->conesize[last] += 2;
    conv->membercnt += 2;
    conv->newcols += 3, conv->newrows += 2, conv->newnz += 4;
  }
  mem_free(&posmap);
  env->bar->BARDISPLAY = saved;
  if (st != 0) return st;
  if (notconvex) {
    print_not_convex(env, lp, conv, bad);
    return -VNTERR_Q_NOT_POS_DEF;
  }
  return 0;
}
