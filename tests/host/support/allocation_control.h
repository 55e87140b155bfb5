#pragma once
// Control over operator new in a test program that links
// allocation_control.cpp: it replaces the global allocation functions, which
// the loaded library then uses too. Allocations made inside the scripted
// driver are neither counted nor failed: they are the test double's, not the
// library's.

#include <cstddef>

namespace allocations {

// Allocations counted so far, on every thread.
std::size_t Count();
// Those of them not freed yet.
std::size_t Live();

// The `n`-th counted allocation from now (1: the very next) fails with
// std::bad_alloc, or null for the nothrow forms; every other one succeeds.
void FailNth(std::size_t n);
// Cancels a failure not yet reached.
void Disarm();
// Whether the failure set by the last FailNth has happened.
bool Failed();

}  // namespace allocations
