#pragma once
// Figures of a process's status file (/proc/<process>/status), for the tests and benchmarks
// that follow a process's memory.
#include <cstdint>
#include <string>

// The field (VmRSS, RssShmem...) of the process ("self" or a process id) in bytes; 0 when the
// file or the field cannot be read.
uint64_t ProcessStatusBytes(const std::string& process, const char* field);
