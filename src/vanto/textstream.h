// Encoded text streams over plain and compressed files, and the file-level
// services of the readers and writers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct vntenv;

// Prints the report of a file error code whose text holds one %s (1422,
// 1423) on the environment's error channel, with the path in its place.
void io_print_file_error(vntenv *env, int code, const char *path);
