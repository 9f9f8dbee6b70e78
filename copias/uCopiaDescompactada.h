#pragma once
// The backup file of a weekday archive, unpacked for a restore into a new
// file of its own: created exclusively (an existing file or link of that name
// is never followed or reused), readable by the database server, marked in
// use by this process for its whole life, and deleted when the object ends,
// also after a failure. The server's own "orvo.fbk" is never written.
#include <QString>
#include <QStringList>
#include <memory>

class TCancelamento;
namespace plataforma {
class TArquivoEmUso;
}
namespace arquivozip {
struct TResumoZip;
}

class TCopiaDescompactada {
public:
  // Who unpacks: the run's verification or a restore asked for by hand. Each
  // has names of its own, and each clean-up removes only its own, so that
  // the one never touches the other's copy.
  enum class TUso { Verificacao, Restauracao };

  // Unpacks the "orvo.fbk" of pArquivoZip into a new file of an unpredictable
  // name in pPasta (a folder as this computer reaches it, ending with a
  // separator). Raises EErro (ECancelado when pCancelamento asks it to stop);
  // nothing is left behind then. With pEsperado the unpacking is the
  // archive's read-back (arquivozip::ExtrairEntrada). An encrypted archive is
  // decrypted with pSenha.
  TCopiaDescompactada(const QString &pArquivoZip, const QString &pPasta,
                      const TCancelamento *pCancelamento = nullptr, TUso pUso = TUso::Verificacao,
                      const arquivozip::TResumoZip *pEsperado = nullptr,
                      const QString &pSenha = {});
  ~TCopiaDescompactada();
  TCopiaDescompactada(const TCopiaDescompactada &) = delete;
  TCopiaDescompactada &operator=(const TCopiaDescompactada &) = delete;

  // The file's name without its folder: the server reaches it under its own
  // spelling of the folder.
  QString Nome() const { return FNome; }
  QString Caminho() const { return FPasta + FNome; }

  // Removes what a process killed while it held a copy of pUso left in
  // pPasta: the files (or links) of that use's names that no live process
  // holds, nothing else. Returns the paths removed.
  static QStringList RemoverSobras(const QString &pPasta, TUso pUso = TUso::Verificacao);
  // Whether a file name is one this class gives for pUso.
  static bool NomeDaClasse(const QString &pNome, TUso pUso);
  // Whether a file name begins as this class's names of any use do, in any
  // case (the file systems of Windows ignore it): a file of such a name may
  // be taken for a copy, so nothing else may be given one.
  static bool NomeReservado(const QString &pNome);

private:
  QString FPasta;
  QString FNome;
  std::unique_ptr<plataforma::TArquivoEmUso> FArquivo;
};
