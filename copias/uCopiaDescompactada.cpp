#include "uCopiaDescompactada.h"

#include "uArquivoZip.h"
#include "uArquivosSistema.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace {
const QString cSufixo = ".fbk";
constexpr int cDigitos = 16;

QString Prefixo(TCopiaDescompactada::TUso pUso) {
  return pUso == TCopiaDescompactada::TUso::Verificacao ? "orvo_descompactado_"
                                                        : "orvo_copia_restauracao_";
}
} // namespace

TCopiaDescompactada::TCopiaDescompactada(const QString &pArquivoZip, const QString &pPasta,
                                         const TCancelamento *pCancelamento, TUso pUso,
                                         const arquivozip::TResumoZip *pEsperado,
                                         const QString &pSenha)
    : FPasta(pPasta) {
  // Unpredictable, so that nobody can plant a link under it beforehand; the
  // exclusive create refuses one anyway.
  const quint64 vAleatorio = QRandomGenerator::system()->generate64();
  FNome = Prefixo(pUso) + QString::number(vAleatorio, 16).rightJustified(cDigitos, u'0') + cSufixo;
  // Marked from its creation, so that no clean-up takes it for a leftover;
  // removed with the mark, also when the unpacking fails.
  FArquivo = std::make_unique<plataforma::TArquivoEmUso>(Caminho());
  arquivozip::ExtrairEntrada(pArquivoZip, "orvo.fbk", FArquivo->Escrita(), Caminho(), pCancelamento,
                             pEsperado, pSenha);
  FArquivo->FecharEscrita();
}

TCopiaDescompactada::~TCopiaDescompactada() = default;

bool TCopiaDescompactada::NomeDaClasse(const QString &pNome, TUso pUso) {
  const QString vPrefixo = Prefixo(pUso);
  return pNome.startsWith(vPrefixo) && pNome.endsWith(cSufixo) &&
         pNome.size() == vPrefixo.size() + cDigitos + cSufixo.size();
}

bool TCopiaDescompactada::NomeReservado(const QString &pNome) {
  for (const TUso vUso : {TUso::Verificacao, TUso::Restauracao})
    if (pNome.startsWith(Prefixo(vUso), Qt::CaseInsensitive))
      return true;
  return false;
}

QStringList TCopiaDescompactada::RemoverSobras(const QString &pPasta, TUso pUso) {
  const QDir vPasta(pPasta);
  const QStringList vNomes =
      vPasta.entryList({Prefixo(pUso) + "*" + cSufixo}, QDir::Files | QDir::System | QDir::Hidden);
  QStringList vRemovidos;
  for (const QString &vNome : vNomes)
    // A copy that a live process holds (a run verifying, a restore) stays.
    if (NomeDaClasse(vNome, pUso) && plataforma::RemoverSeLivre(vPasta.filePath(vNome)))
      vRemovidos << vPasta.filePath(vNome);
  return vRemovidos;
}
