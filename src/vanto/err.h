// Error table and error reporting.
#pragma once
#include <cstdint>

struct vntenv;

void err_build_index(int *index);
// Looks a code up; returns its text or null.
const char *err_lookup(const vntenv *env, int code);
// Reports a positive status once on the error channel; a negative status is
// turned positive without printing.
void err_report(vntenv *env, int *status);
const char *err_text(vntenv *env, int code);
int32_t err_narrow_count(vntenv *env, int64_t count);
