#pragma once
// Operating-system specifics: executable folder, computer name, tick counter,
// the sockets a network library hands to its callbacks.
#include <QString>
#include <cstdint>

namespace plataforma {

// Folder of the running executable, with its closing separator.
QString PastaExecutavel();
// Tests point the program at a folder of their own ("beside the executable").
void DefinirPastaExecutavel(const QString &pPasta);

// The computer's name as Windows reports it to the suite (its NetBIOS name);
// on Linux the host name made into one; empty when the system gives none.
QString NomeComputador();
// A host name as a NetBIOS name: up to the first dot, upper case, at most 15
// characters ("srv-hotel.example.com" gives "SRV-HOTEL").
QString NomeNetBIOS(const QString &pNomeHost);

// The name of the account this process runs as ("" when the system gives
// none), for messages that say who may not read or write a file.
QString NomeDaConta();

// Millisecond tick counter, 32 bits, wrapping like GetTickCount.
uint32_t ContadorMilissegundos();

// How many cores this process may run on (at least 1): on Linux those its
// affinity allows (a service limited to some cores, a container), not all the
// machine has, so that workers are not started for cores it cannot use.
unsigned NucleosDisponiveis();

// For a thread of the program's CPU-heavy work (deflating, inflating,
// checksums): from now on it takes the processor only when the threads of
// normal priority leave it, the database server's and the other programs'
// among them, so that on a computer with few cores the server's backup and
// the staff's work go first. Linux: the thread's nice value 10 above the
// process's (at most 19); Windows: below normal priority. Nothing is raised
// when the system refuses.
void ThreadEmSegundoPlano() noexcept;

// The platform's path separator as used in the program's folder texts.
QChar SeparadorPasta();

// A connected socket of a network library (libcurl's callbacks hand them
// over). CortarConexao ends both directions without closing it: whatever
// still sends to or waits on the peer fails at once instead of waiting for
// a slow or silent one; the owner still closes it. FecharConexao closes it;
// false when the system refused.
void CortarConexao(qintptr pSocket) noexcept;
bool FecharConexao(qintptr pSocket) noexcept;

} // namespace plataforma
