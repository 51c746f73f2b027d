// SAV items of indicator constraints, user cuts and lazy constraints: the
// indicators in the file element, the two sets inside the MIP-data section.
#pragma once

struct savcodec;
struct vntenv;
struct vntlp;

constexpr int SAV_TAG_MIP = 5;
constexpr int SAV_TAG_QP = 6;
constexpr int SAV_TAG_INDICATORS = 7;
constexpr int SAV_TAG_SOS = 12;
constexpr int SAV_TAG_USERCUTS = 13;
constexpr int SAV_TAG_LAZY = 14;
constexpr int SAV_TAG_QCONSTRS = 17;
constexpr int SAV_TAG_QCONSTR = 18;
constexpr int SAV_TAG_NAMES = 20;
constexpr int SAV_TAG_QOBJ = 21;

// The MIP-data section: written when the problem has a user-cut set, a
// lazy-constraint set or SOS sets, with those items in that order (one
// table of items serves writer and reader). The reader returns 0 without
// reading when the next element is another; SOS sets read replace the
// problem's (negative counts, begins out of order and members outside the
// problem's columns give 1561 before anything is loaded). What an item
// loaded before a failure stays in the problem.
int mipdata_sav_write(savcodec *c, const vntlp *lp);
int mipdata_sav_read(savcodec *c, vntenv *env, vntlp *lp);

// Write the set's item (nothing without a set): the row block, then the
// name set when the set has names. Codec statuses are returned unchanged.
int mipext_sav_write_usercuts(savcodec *c, const vntlp *lp);
int mipext_sav_write_lazy(savcodec *c, const vntlp *lp);
// Read one item and append its rows to the problem's set (lazy constraints
// raise CHANGE_ROWS_ADDED first). 1561 for a name set that does not match the
// rows; the append's checks hold the indices and senses read.
int mipext_sav_read_usercuts(savcodec *c, vntenv *env, vntlp *lp);
int mipext_sav_read_lazy(savcodec *c, vntenv *env, vntlp *lp);

// Indicator constraints of the general-constraint table as one item: count,
// nonzeros, columns, signed types (negative when complemented), rhs,
// senses, begins, ends, indices, values, names when present.
int ind_sav_write(savcodec *c, const vntlp *lp);
// The same item from a reduced problem's indicator set (0 and nothing
// written without one): each constraint bounds its linked column, so its
// linear part is that column with coefficient 1.0; the type is the state
// (1, or -1 when complemented).
int ind_sav_write_indset(savcodec *c, const vntlp *lp);
// Reads the item when the next element is one (0 otherwise) and adds the
// constraints one by one; counts, begins and ends are checked against the
// data present (1561); constraints added before a failure stay.
int ind_sav_read(savcodec *c, vntenv *env, vntlp *lp);

// The QP-data section with its quadratic-objective item: written when the
// problem has a Q matrix (general form: q = end of the last structural
// column's block, N begins and counts with the range columns empty; a
// diagonal Q: N values). The writer never changes the stored Q: unscaled
// values are computed while they are written. The reader loads through the
// checked Q copy or VNTcopyqpsep, whose failures (reported already) come
// back negated; an N below the problem's columns or begins outside the
// values give 1561; a negative count skips the item. Quadratic constraints
// follow as one item (count, a SEQUENCE of constraints, names); the store
// read replaces the problem's, columns outside the problem give 1561, and
// SEQUENCE entries beyond the count are skipped without a warning.
int qp_sav_write_section(savcodec *c, const vntlp *lp);
int qp_sav_read_section(savcodec *c, vntenv *env, vntlp *lp);
