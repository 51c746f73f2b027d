// SAV model files on the model-file side: the API entry of the writer, the
// file reader with its section loaders, and the reader of the older binary
// layout.
#pragma once
#include <cstdint>
#include <cstdio>

struct vntenv;
struct vntlp;
struct savcodec;

// VNTsavwrite's work on a resolved problem: 0 or an error code; codes it has
// printed itself come back negated (1422 with the file name).
int rw_sav_write_problem(vntenv *env, vntlp *lp, const char *filename);
// Reads a SAV file into the problem: header, then the sections in their
// order; prints the warnings about skipped data. 0, 1560 (printed with the
// file name, negated), 1561, 1564, 1001, an open failure (printed, negated),
// or a status of the problem services.
int sav_read_file(vntenv *env, vntlp *lp, const char *filename);
// Section loaders, run by sav_read_file in this order; quadratic
// constraints in the QP section are skipped as extra data.
int rw_sav_read_names_section(savcodec *c, vntlp *lp);
int rw_sav_read_lp_section(savcodec *c, vntlp *lp);
int rw_sav_read_mip_section(savcodec *c, vntlp *lp);
int rw_sav_read_qp_section(savcodec *c, vntlp *lp);
int rw_sav_read_indicator_section(savcodec *c, vntlp *lp);
int rw_sav_read_start_section(savcodec *c, vntlp *lp);

struct filemodel;
struct qconstrstore;
struct detclock;
// The reader of the older binary SAV layout (no tags, counts in the file's
// byte order). Fills m; the statuses as the other model readers, the printed
// ones negated (1560, 1563 and 1423 with the file name).
int rw_sav_read_old(vntenv *env, const char *filename, filemodel *m);
// The quadratic-constraint section of that layout from f (values most
// significant byte first when big), columns checked against ncols: *out
// becomes the store read (left alone when the section is absent). Every
// announced record exists afterwards, empty from the first error on.
// 0, 1001 or 1561.
int rw_sav_read_old_qc(FILE *f, int big, int32_t ncols, qconstrstore **out, detclock *clock);
// Installs a start basis read from a SAV file with VNTcopybase and prints
// whether it was loaded; lists of other lengths than the problem's are not
// loaded. Never fails the read.
void rw_sav_install_basis(vntenv *env, vntlp *lp, int32_t nc, const int32_t *cstat, int32_t nr, const int32_t *rstat);
