// The table of quality ids: for each id the kernel that computes it, the
// output it takes, the condition under which it is defined and the index
// the int queries return. Both queries and the tests read this one table.
#pragma once
#include <array>
#include <cstdint>

#include "vanto/vanto.h"

enum class qkernel : uint8_t {
  primal_infeas,  // quality_x violations combined with quality_slack violations
  dual_infeas,    // quality_pi violations combined with quality_reduced_cost violations
  int_infeas,     // quality_int_infeas
  primal_res,     // quality_primal_residual
  dual_res,       // quality_dual_residual
  comp_slack,     // complementarity of a barrier solution
  x,              // quality_x |x|
  pi,             // quality_pi |pi|
  slack,          // quality_slack |s|
  red_cost,       // quality_reduced_cost |d|
  kappa,          // quality_estimate_condition
  exact_kappa,    // quality_exact_condition
  obj_gap,        // objective gap of a barrier solution
  qc_residual,    // quadratic-constraint residual
  qc_slack,       // quadratic-constraint slack
  ind_infeas,     // indicator-constraint violation
  kappa_stats,    // condition statistics of the MIP search
};

// Which value of the kernel's output.
enum class qpick : uint8_t {
  max,
  sum,
  max_viol,  // of a kernel with both |value| and violation triples
  sum_viol,
  value,  // a single value (condition, statistics, objectives)
};

// When the id is defined; the error code otherwise.
enum class qneed : uint8_t {
  solution,       // any solution
  duals,          // not a MIP (1017); duals held (1232)
  barrier_duals,  // a barrier solution (1223); duals held (1232)
  barrier,        // a barrier solution (1223)
  mip,            // a MIP (3003)
  factor,         // a basis factor (1258)
  kappa_stats,    // a MIP (3003); statistics collected (1269)
};

// What the int queries return for the id.
enum class qindex : uint8_t {
  none,        // no index: the int queries answer 1003
  column,      // column j
  row,         // row i
  mixed,       // column j, or row i as -i-1
  constraint,  // quadratic or indicator constraint number
};

struct quality_id_row {
  int id;
  qkernel kernel;
  qpick pick;
  bool scaled;
  qneed need;
  qindex index;
};

// The 55 assigned ids 1..57 (20 and 22 are not assigned), in id order.
inline constexpr std::array<quality_id_row, 55> k_quality_ids = {{
    {VNT_MAX_PRIMAL_INFEAS, qkernel::primal_infeas, qpick::max, false, qneed::solution, qindex::mixed},
    {VNT_MAX_SCALED_PRIMAL_INFEAS, qkernel::primal_infeas, qpick::max, true, qneed::solution, qindex::mixed},
    {VNT_SUM_PRIMAL_INFEAS, qkernel::primal_infeas, qpick::sum, false, qneed::solution, qindex::none},
    {VNT_SUM_SCALED_PRIMAL_INFEAS, qkernel::primal_infeas, qpick::sum, true, qneed::solution, qindex::none},
    {VNT_MAX_DUAL_INFEAS, qkernel::dual_infeas, qpick::max, false, qneed::duals, qindex::mixed},
    {VNT_MAX_SCALED_DUAL_INFEAS, qkernel::dual_infeas, qpick::max, true, qneed::duals, qindex::mixed},
    {VNT_SUM_DUAL_INFEAS, qkernel::dual_infeas, qpick::sum, false, qneed::duals, qindex::none},
    {VNT_SUM_SCALED_DUAL_INFEAS, qkernel::dual_infeas, qpick::sum, true, qneed::duals, qindex::none},
    {VNT_MAX_INT_INFEAS, qkernel::int_infeas, qpick::max, false, qneed::mip, qindex::column},
    {VNT_SUM_INT_INFEAS, qkernel::int_infeas, qpick::sum, false, qneed::mip, qindex::none},
    {VNT_MAX_PRIMAL_RESIDUAL, qkernel::primal_res, qpick::max, false, qneed::solution, qindex::row},
    {VNT_MAX_SCALED_PRIMAL_RESIDUAL, qkernel::primal_res, qpick::max, true, qneed::solution, qindex::row},
    {VNT_SUM_PRIMAL_RESIDUAL, qkernel::primal_res, qpick::sum, false, qneed::solution, qindex::none},
    {VNT_SUM_SCALED_PRIMAL_RESIDUAL, qkernel::primal_res, qpick::sum, true, qneed::solution, qindex::none},
    {VNT_MAX_DUAL_RESIDUAL, qkernel::dual_res, qpick::max, false, qneed::duals, qindex::mixed},
    {VNT_MAX_SCALED_DUAL_RESIDUAL, qkernel::dual_res, qpick::max, true, qneed::duals, qindex::mixed},
    {VNT_SUM_DUAL_RESIDUAL, qkernel::dual_res, qpick::sum, false, qneed::duals, qindex::none},
    {VNT_SUM_SCALED_DUAL_RESIDUAL, qkernel::dual_res, qpick::sum, true, qneed::duals, qindex::none},
    {VNT_MAX_COMP_SLACK, qkernel::comp_slack, qpick::max, false, qneed::barrier_duals, qindex::mixed},
    {VNT_SUM_COMP_SLACK, qkernel::comp_slack, qpick::sum, false, qneed::barrier_duals, qindex::none},
    {VNT_MAX_X, qkernel::x, qpick::max, false, qneed::solution, qindex::column},
    {VNT_MAX_SCALED_X, qkernel::x, qpick::max, true, qneed::solution, qindex::column},
    {VNT_MAX_PI, qkernel::pi, qpick::max, false, qneed::duals, qindex::row},
    {VNT_MAX_SCALED_PI, qkernel::pi, qpick::max, true, qneed::duals, qindex::row},
    {VNT_MAX_SLACK, qkernel::slack, qpick::max, false, qneed::solution, qindex::row},
    {VNT_MAX_SCALED_SLACK, qkernel::slack, qpick::max, true, qneed::solution, qindex::row},
    {VNT_MAX_RED_COST, qkernel::red_cost, qpick::max, false, qneed::duals, qindex::column},
    {VNT_MAX_SCALED_RED_COST, qkernel::red_cost, qpick::max, true, qneed::duals, qindex::column},
    {VNT_SUM_X, qkernel::x, qpick::sum, false, qneed::solution, qindex::none},
    {VNT_SUM_SCALED_X, qkernel::x, qpick::sum, true, qneed::solution, qindex::none},
    {VNT_SUM_PI, qkernel::pi, qpick::sum, false, qneed::duals, qindex::none},
    {VNT_SUM_SCALED_PI, qkernel::pi, qpick::sum, true, qneed::duals, qindex::none},
    {VNT_SUM_SLACK, qkernel::slack, qpick::sum, false, qneed::solution, qindex::none},
    {VNT_SUM_SCALED_SLACK, qkernel::slack, qpick::sum, true, qneed::solution, qindex::none},
    {VNT_SUM_RED_COST, qkernel::red_cost, qpick::sum, false, qneed::duals, qindex::none},
    {VNT_SUM_SCALED_RED_COST, qkernel::red_cost, qpick::sum, true, qneed::duals, qindex::none},
    {VNT_KAPPA, qkernel::kappa, qpick::value, false, qneed::factor, qindex::none},
    {VNT_OBJ_GAP, qkernel::obj_gap, qpick::value, false, qneed::barrier_duals, qindex::none},
    {VNT_DUAL_OBJ, qkernel::obj_gap, qpick::value, false, qneed::barrier_duals, qindex::none},
    {VNT_PRIMAL_OBJ, qkernel::obj_gap, qpick::value, false, qneed::barrier, qindex::none},
    {VNT_MAX_QCPRIMAL_RESIDUAL, qkernel::qc_residual, qpick::max, false, qneed::solution, qindex::constraint},
    {VNT_SUM_QCPRIMAL_RESIDUAL, qkernel::qc_residual, qpick::sum, false, qneed::solution, qindex::none},
    {VNT_MAX_QCSLACK_INFEAS, qkernel::qc_slack, qpick::max_viol, false, qneed::solution, qindex::constraint},
    {VNT_SUM_QCSLACK_INFEAS, qkernel::qc_slack, qpick::sum_viol, false, qneed::solution, qindex::none},
    {VNT_MAX_QCSLACK, qkernel::qc_slack, qpick::max, false, qneed::solution, qindex::constraint},
    {VNT_SUM_QCSLACK, qkernel::qc_slack, qpick::sum, false, qneed::solution, qindex::none},
    {VNT_MAX_INDSLACK_INFEAS, qkernel::ind_infeas, qpick::max, false, qneed::solution, qindex::constraint},
    {VNT_SUM_INDSLACK_INFEAS, qkernel::ind_infeas, qpick::sum, false, qneed::solution, qindex::none},
    {VNT_EXACT_KAPPA, qkernel::exact_kappa, qpick::value, false, qneed::factor, qindex::none},
    {VNT_KAPPA_STABLE, qkernel::kappa_stats, qpick::value, false, qneed::kappa_stats, qindex::none},
    {VNT_KAPPA_SUSPICIOUS, qkernel::kappa_stats, qpick::value, false, qneed::kappa_stats, qindex::none},
    {VNT_KAPPA_UNSTABLE, qkernel::kappa_stats, qpick::value, false, qneed::kappa_stats, qindex::none},
    {VNT_KAPPA_ILLPOSED, qkernel::kappa_stats, qpick::value, false, qneed::kappa_stats, qindex::none},
    {VNT_KAPPA_MAX, qkernel::kappa_stats, qpick::value, false, qneed::kappa_stats, qindex::none},
    {VNT_KAPPA_ATTENTION, qkernel::kappa_stats, qpick::value, false, qneed::kappa_stats, qindex::none},
}};

// Position of id `what` in the table, or -1 when the id is not assigned.
constexpr int quality_id_pos(int what) {
  for (size_t k = 0; k < k_quality_ids.size(); ++k)
    if (k_quality_ids[k].id == what) return int(k);
  return -1;
}
// The row of id `what`, or null when the id is not assigned.
constexpr const quality_id_row *quality_find_id(int what) {
  const int k = quality_id_pos(what);
  return k < 0 ? nullptr : &k_quality_ids[size_t(k)];
}

// The ids are listed in increasing order without repetition.
constexpr bool quality_ids_sorted() {
  for (size_t k = 1; k < k_quality_ids.size(); ++k)
    if (k_quality_ids[k - 1].id >= k_quality_ids[k].id) return false;
  return true;
}
static_assert(quality_ids_sorted(), "quality ids out of order");
static_assert(quality_id_pos(20) < 0 && quality_id_pos(22) < 0 && quality_id_pos(57) == 54, "quality id table");
