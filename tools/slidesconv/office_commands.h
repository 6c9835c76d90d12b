// The slidesconv commands that convert through the office runner, with the
// plug-in's own converters: presentations to and from Slides files and the
// office conversion between two formats of one family. Each answers the
// exit status (0 or 1) and writes its failure to `err`.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace slidesconv {

int presentationToSlidesCommand(const std::vector<std::string> &args, std::FILE *err);
int slidesToPresentationCommand(const std::vector<std::string> &args, std::FILE *err);
int officeCommand(const std::vector<std::string> &args, std::FILE *err);

}  // namespace slidesconv
