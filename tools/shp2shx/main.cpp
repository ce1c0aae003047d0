// shp2shx: compiles a shape source file (SHP) into a binary SHX font or shape file.
//   shp2shx input.shp output.shx

#include <cstdio>
#include <string>

#include "tools/shp2shx/shx_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: shp2shx input.shp output.shx\n");
    return 2;
  }
  std::string error;
  if (!compile_shp_file(argv[1], argv[2], error)) {
    std::fprintf(stderr, "shp2shx: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
