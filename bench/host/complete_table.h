#pragma once
// The complete library's table names, in table order, for the benchmarks of
// Brisel46 beside those of Brisel in one program.

#include <string>
#include <vector>

const std::vector<std::string>& CompleteTableNames();
