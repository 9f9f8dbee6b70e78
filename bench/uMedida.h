#pragma once
// Measuring one step of a benchmark: in a child process of its own, so that
// its time, CPU and peak memory are its own (Linux only).
#include <QString>
#include <functional>

namespace bench {

struct TMedida {
  double Segundos = 0;
  double Cpu = 0; // user + system seconds of the child and what it waited for
  long PicoKiB = 0;
  int Codigo = -1;
};

// Runs pTrabalho in a child process and returns its exit code (1 when it
// raised, after printing the error). What earlier steps left to write is
// written first, outside the time, so that no step pays for another's.
TMedida EmProcessoFilho(const std::function<int()> &pTrabalho);

// The machine's load (1, 5 and 15 minutes), to read the wall times against.
QString Carga();

} // namespace bench
