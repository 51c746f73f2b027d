// Pricing norms kept with a stored node (`nodenorms`): a private copy of the
// steepest-edge norms held in a node LP's basis record, taken when the node
// is stored and installed again when it is unpacked. The incumbent keeps
// one with its basis too, so the record can be cloned and shrunk when rows
// and columns are deleted.
//
// A dual head is a column index, or the bitwise complement of a row index
// for the slack of that row. The dual part (heads and norms) and the primal
// part (column and row norms) are each complete or absent (null, count 0).
#pragma once
#include <cstdint>

struct vntenv;
struct vntlp;
struct detclock;

struct nodenorms {
  int32_t *dualhead;
  double *dualnorm;
  double *colnorm;
  double *rownorm;
  int32_t ndual;
  int32_t ncol;
  int32_t nrow;  // LP rows when the primal norms were taken
};

nodenorms *mip_norms_new();
void mip_norms_free(nodenorms **np);
// Sets every field to null / 0 without freeing.
void mip_norms_clear(nodenorms *n);
// A copy of both parts; null for null or when out of memory.
nodenorms *mip_norms_clone(const nodenorms *n, detclock *clock);
// 0 or 1001 (the dual part is then empty).
int mip_norms_set_dual(nodenorms *n, int32_t count, const double *norms, const int32_t *heads, detclock *clock);
// 0 or 1001 (the primal part is then empty).
int mip_norms_set_primal(nodenorms *n, int32_t ncol, const double *colnorms, int32_t nrow, const double *rownorms,
                         detclock *clock);

// Replaces *np by the norms the LP's basis record holds: the primal ones when
// all is set or PPRIIND is 2, the dual ones when all is set or DPRIIND is 2
// or 3. *np stays null when nothing was taken or a copy failed.
void mip_norms_capture(vntenv *env, vntlp *lp, int all, nodenorms **np);
// Installs the norms into the LP's basis record: the dual part when its count
// does not exceed the LP's rows, the primal part (row norms padded with 1.0
// for rows added since the capture) unless rows were removed. 0, 1001 (the
// record is then freed and *np null), or the status of the store.
int mip_norms_restore(vntenv *env, vntlp *lp, nodenorms **np);

// Removes the norms of rows r0..r1 (r1 < 0: none) and columns c0..c1 (c1 < 0:
// none) and renumbers the rest.
void mip_norms_delete(nodenorms *n, int32_t r0, int32_t r1, int32_t c0, int32_t c1, detclock *clock);

// Moves the norms of rows from `first` on to the rows that to[r - first]
// names for row r (count entries; -1, or a row past them: its norms are
// dropped) in an LP of nrows rows. Primal row norms of rows no norm moved
// to are 1. Out of memory the primal part is dropped.
void mip_norms_map_rows(nodenorms *n, int32_t first, const int32_t *to, int32_t count, int32_t nrows, detclock *clock);

// Node-file form: int32 counts d, c, r; d dual norms, d heads, then c column
// and r row norms when c > 0. 12 bytes for no record.
int64_t mip_norms_size(const nodenorms *n);
char *mip_norms_write(const nodenorms *n, char *pos, detclock *clock);
// Null (status 0) when both the dual and column count are 0; 1001 on memory,
// 1802 when the bytes in [*pos, end) are not a norms part.
nodenorms *mip_norms_read(const char **pos, const char *end, int *status, detclock *clock);
