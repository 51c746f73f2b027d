// Automorphism search on a vertex-coloured undirected graph.
//
// The search backtracks over ordered partitions of the vertices:
// individualise a vertex, refine to an equitable partition, and compare
// every new path with the first path found. Only the first `ncolvert`
// vertices (the column vertices of a problem's graph) are branched on, and
// before the first leaf exists only those of an integer type. Automorphisms
// found are stored as lists of cycles over the column vertices (each cycle
// c1, ..., ck written as c1, ..., ck, c1); the orbits of the group they
// generate are kept in a union-find forest, and the orbit sizes of the base
// vertices of the first path give the group order when the search ends
// below its step cap (3 x vertices + 10).
//
// Every candidate mapping is checked against the edges before it is
// stored: a partition whose cells merely have equal shapes never yields a
// stored generator on its own.
#pragma once
#include <cstdint>
#include <vector>

struct vntenv;
struct mipstate;
struct detclock;

struct symmgenerator {
  std::vector<int32_t> cycles;  // c1, ..., ck, c1 per cycle, cycles in a row
  int64_t level = -1;           // first-path level it was found at
};

struct symmsearch;

// Builds the record: adjacency (both directions of every edge of the list
// of nedges vertex pairs), orbit forest over the first norbit vertices.
// ctype (may be null: every column vertex counts as integer) gives the
// type letter of each column vertex. Null when out of memory.
symmsearch *symm_search_create(vntenv *env, int64_t nvert, int64_t ncolours, int64_t nedges, const int64_t *edges,
                               int64_t norbit, int32_t ncolvert, int32_t nother, const char *ctype, const double *obj);
void symm_search_free(symmsearch **s);
// Initial partition by colour (colour values are small nonnegative
// integers) and its refinement. 0, 1001, or the MIP status of an abort
// (the refinement runs the abort test).
int symm_partition_init(symmsearch *s, const int64_t *colours, detclock *clock);
// Runs the search. 0 when it ended (also at the step cap), the negated MIP
// status of an abort, or -1001. state (may be null) tells whether the
// solve has restarted (no progress message then).
int symm_search(symmsearch *s, mipstate *state, detclock *clock);

// ---- results ---------------------------------------------------------------------
const std::vector<symmgenerator> &symm_search_generators(const symmsearch *s);
// Number of first-path levels and the base vertex and base orbit size of
// each.
int64_t symm_search_base_count(const symmsearch *s);
int64_t symm_search_base_vertex(const symmsearch *s, int64_t level);
int32_t symm_search_base_orbit(const symmsearch *s, int64_t level);
// Natural log of the group order found (sum of ln of the base orbit sizes).
double symm_search_log_group(const symmsearch *s);
// 1 when the search stopped at its step cap (or its work budget).
int symm_search_capped(const symmsearch *s);
int64_t symm_search_steps(const symmsearch *s);
// Candidate mappings the exact edge test refused.
int64_t symm_search_failed_tests(const symmsearch *s);
int64_t symm_search_progress_messages(const symmsearch *s);
// Replaces the step cap (3 x vertices + 10), for tests.
void symm_search_set_step_cap(symmsearch *s, int64_t cap);
// A quiet search reads its environment's settings and clock of seconds but
// runs no abort test and prints no progress line, counting the lines it
// would print (symm_search_progress_messages): it may run on another
// thread while the environment's own thread goes on.
void symm_search_set_quiet(symmsearch *s);
// Root of v's orbit in the forest.
int64_t symm_orbit_find(symmsearch *s, int64_t v);

// The time source of the progress messages (seconds); null restores the
// environment's clock. For tests.
void symm_set_test_clock(double (*fn)(const vntenv *env));
double symm_time(const vntenv *env);

// True when perm (a full permutation of the nvert vertices) maps every
// vertex to one of the same colour and every edge onto an edge. Works on
// the moved vertices only.
bool symm_graph_perm_is_automorphism(int64_t nvert, const int64_t *colours, int64_t nedges, const int64_t *edges,
                                     const int64_t *perm);
