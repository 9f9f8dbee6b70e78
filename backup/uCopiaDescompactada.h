#pragma once
// The backup file of a weekday archive, unpacked for a restore into a new
// file of its own: created exclusively (an existing file or link of that name
// is never followed or reused), readable by the database server, and deleted
// when the object ends, also after a failure. The server's own "orvo.fbk" is
// never written.
#include <QString>

class TCancelamento;
namespace arquivozip {
struct TResumoZip;
}

class TCopiaDescompactada {
public:
  // Unpacks the "orvo.fbk" of pArquivoZip into a new file of an unpredictable
  // name in pPasta (a folder as this computer reaches it, ending with a
  // separator). Raises EErro (ECancelado when pCancelamento asks it to stop);
  // nothing is left behind then. With pEsperado the unpacking is the
  // archive's read-back (arquivozip::ExtrairEntrada).
  TCopiaDescompactada(const QString &pArquivoZip, const QString &pPasta,
                      const TCancelamento *pCancelamento = nullptr,
                      const arquivozip::TResumoZip *pEsperado = nullptr);
  ~TCopiaDescompactada();
  TCopiaDescompactada(const TCopiaDescompactada &) = delete;
  TCopiaDescompactada &operator=(const TCopiaDescompactada &) = delete;

  // The file's name without its folder: the server reaches it under its own
  // spelling of the folder.
  QString Nome() const { return FNome; }
  QString Caminho() const { return FPasta + FNome; }

  // Removes what a run killed in the middle of a restore left in pPasta: the
  // files (or links) of this class's names, nothing else.
  static void RemoverSobras(const QString &pPasta);
  // Whether a file name is one this class gives.
  static bool NomeDaClasse(const QString &pNome);

private:
  QString FPasta;
  QString FNome;
};
