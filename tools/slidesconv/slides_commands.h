// The commands of slidesconv. Each writes its result to `out`, its failure
// (the error text) to `err`, and answers the exit status: 0 or 1.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace slidesconv {

int dumpCommand(const std::vector<std::string> &args, std::FILE *out, std::FILE *err);
int pictureCommand(const std::vector<std::string> &args, std::FILE *out, std::FILE *err);
int imageCommand(const std::vector<std::string> &args, std::FILE *out, std::FILE *err);

}  // namespace slidesconv
