#include "program.h"

int main(int argc, char** argv) {
  return tarnhold::app::runProgram(argc, argv);
}
