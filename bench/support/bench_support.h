// Shared pieces of the benchmark programs: synthetic trees, resident memory,
// medians and the key=value result line.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/model.h"

namespace tarnwick::bench {

// Resident memory of this process in bytes (VmRSS).
uint64_t resident_bytes();
// The most resident memory this process has held so far, in bytes (VmHWM).
uint64_t peak_resident_bytes();

// Builds a synthetic analysis of about `nodes` nodes through the tree's own
// operations: folders of 10 to 40 entries, about one folder in twenty,
// realistic names (about 19 bytes on average, nearly half longer than 15),
// a mix of extensions, sizes and times. Deterministic for a given seed.
Tree build_synthetic_tree(uint32_t nodes, uint32_t seed = 42);

// One folder ("/dados") of `count` files with mixed names (shared prefixes,
// upper and lower case, some accents), sizes and times. With `repeat_one_in`
// above 0, about one name in that many is drawn from a thousand shared
// ones, so that a search by name finds groups. Deterministic.
Tree build_big_folder(uint32_t count, uint32_t repeat_one_in = 0);

// A chain of `levels` folders "pasta_N" below the root ("/cadeia"), each
// holding one file of 1,000 bytes, with its totals; built in time linear
// in the depth.
Tree build_folder_chain(int levels);
// Adds a file of 5,000 bytes to the folder `level` folders down the chain
// (`levels` is its bottom), and to its folders' totals.
void grow_folder_chain(Tree& tree, int level);

// Runs `body` `runs` times and returns the median duration in seconds.
double median_seconds(int runs, const std::function<void()>& body);

// CPU seconds this process has used so far (every thread).
double cpu_seconds();
// CPU seconds the calling thread has used so far.
double thread_cpu_seconds();

// Seconds elapsed since `start`.
inline double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace tarnwick::bench
