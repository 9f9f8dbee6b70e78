#pragma once
// A database of a test's own on the real server, made to be damaged on
// purpose: orvo.fdb in a folder of its own with one table and its primary
// key, detached, its first data page and its index's root page found
// through the system tables (and the pointer and index root pages they
// name). Danificar overwrites bytes of one of them in the closed file.
#include <QString>

namespace teste {

class TBancoDanificado {
public:
  enum class TPagina { tpDados, tpIndice };

  // pPasta: created and opened to the server; pLinhas rows in HOSPEDE.
  TBancoDanificado(const QString &pPasta, int pLinhas);

  QString Pasta() const { return FPasta; } // with closing separator
  QString Arquivo() const { return FPasta + "orvo.fdb"; }
  qint64 PaginaDeDados() const { return FDados; }
  qint64 PaginaDeIndice() const { return FIndice; }

  // Overwrites bytes of the page (the record area of the data page, the
  // nodes of the index page); nobody may be attached.
  void Danificar(TPagina pPagina) const;

private:
  QString FPasta;
  qint64 FDados = 0;
  qint64 FIndice = 0;
};

} // namespace teste
