#pragma once
// Requests to end a console program (Ctrl+C, SIGINT, SIGTERM, SIGHUP; on
// Windows the console's control events) turned into a stop request for the
// work in progress. The first request sets pCancelamento and the work ends at
// its next safe point; a second one ends the process at once (with the
// signal's own status on POSIX systems).
class TCancelamento;

namespace plataforma {

// Installs the handlers. Safe to call again (after a library that installs
// handlers of its own, such as the database client, has done so): the call
// puts this program's handlers back in front.
void DesviarPedidosDeEncerramento(TCancelamento &pCancelamento);

} // namespace plataforma
