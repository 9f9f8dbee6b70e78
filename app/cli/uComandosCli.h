#pragma once
// The commands of orvobackup-cli besides the backup run. Each returns the
// process's exit status.

class TCancelamento;

// Connects the data module on demand, with Ctrl+C, SIGTERM and SIGHUP (or
// their Windows forms) turned into requests on pCancelamento, also after the
// database client's first attachment has installed its own handlers.
void ConectarComPedidosDesviados(TCancelamento &pCancelamento);

// --restaurar: pArquivoZip into the new database pDestino. 0 when restored;
// 1 otherwise (existing target, damaged archive, the server refused).
int RestaurarCli(const char *pArquivoZip, const char *pDestino);

// --status: 0 when the newest good copy is younger than pIdadeMaximaHoras;
// 1 when it is older or there is none; 2 when the database cannot be read.
int StatusCli(double pIdadeMaximaHoras);
