// The proof of an increment: the server rebuilds the chain up to it from the
// archives into a scratch database beside the suite's, and validates that
// online. The server reads plain files only, so each archive's entry is
// unpacked beside the database first; those files and the scratch database
// are removed on every way out.
#include "uArquivoZip.h"
#include "uErro.h"
#include "uEsperaTrabalho.h"
#include "uIncrementos.h"
#include "uPassosExecucao.h"
#include "uServicoFirebird.h"
#include "uValidacao.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// Removes what it holds when it goes.
struct TArquivosTemporarios {
  QStringList Locais;
  TArquivosTemporarios() = default;
  TArquivosTemporarios(const TArquivosTemporarios &) = delete;
  TArquivosTemporarios &operator=(const TArquivosTemporarios &) = delete;
  ~TArquivosTemporarios() {
    for (const QString &v : Locais)
      QFile::remove(v);
  }
};

void Extrair(const QString &pArquivoZip, const QString &pSaida, const TCancelamento *pCancelamento,
             const QString &pSenha) {
  QFile f(pSaida);
  if (f.exists() || !f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    throw EErro(QString("Não foi possível criar \"%1\": %2").arg(pSaida, f.errorString()));
  // The server, a user of its own, reads it.
  f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                   QFileDevice::ReadOther);
  arquivozip::ExtrairEntrada(pArquivoZip, incrementos::NomeEntrada(pArquivoZip), f, pSaida,
                             pCancelamento, nullptr, pSenha);
}

} // namespace

bool passos::ProvarIncremento(TEstadoExecucao &e) {
  const TDadosExecucao &d = e.Dados;
  TIncrementoExecucao &i = e.Incremento;
  const QString vPastaIncrementos = incrementos::PastaIncrementos(d.Destino1);
  QStringList vArquivos;
  if (i.Novo.Nivel == 1)
    vArquivos << vPastaIncrementos + i.Novo.Base;
  vArquivos << i.Arquivo;

  const QString vPastaLocal = d.PastaBancoRede.isEmpty() ? d.DadosIni.CaminhoBD : d.PastaBancoRede;
  const QString vMarca =
      QString("orvo_prova_%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
  e.Eventos.DefinirStatus("Verificando o incremento...");
  QString vFalha;
  try {
    TArquivosTemporarios vTemporarios;
    QStringList vNoServidor;
    for (int n = 0; n < vArquivos.size(); ++n) {
      const QString vNome = QString("%1_%2.nbk").arg(vMarca).arg(n);
      vTemporarios.Locais << vPastaLocal + vNome;
      EsperarTrabalho(
          [&] { Extrair(vArquivos[n], vPastaLocal + vNome, e.Cancelamento, d.SenhaArquivo); });
      vNoServidor << d.DadosIni.CaminhoBD + vNome;
    }
    const QString vRascunho = vMarca + ".fdb";
    if (QFileInfo::exists(vPastaLocal + vRascunho))
      throw EErro(QString("O arquivo \"%1\" já existe.").arg(vPastaLocal + vRascunho));
    vTemporarios.Locais << vPastaLocal + vRascunho;
    TServicoFirebird s = d.ServicoRestauracao();
    AguardarServidor(
        e, s,
        [&] {
          s.RestaurarNiveis(vNoServidor, d.DadosIni.CaminhoBD + vRascunho);
          // Validated as every scratch copy is: whole, and nothing mended.
          const TValidacaoBanco v = validacao::ValidarCopia(s, d.DadosIni.CaminhoBD + vRascunho);
          if (v.Desfecho != TDesfechoValidacao::dvLimpa)
            throw EErro("A validação do banco reconstruído não terminou sem erros: " +
                        validacao::Resumo(v, 3));
        },
        "verificando o incremento");
  } catch (const ECancelado &) {
    vFalha = "interrompido";
  } catch (const std::exception &vErro) {
    vFalha = MensagemDoErro(vErro);
  }
  if (vFalha.isEmpty()) {
    e.Eventos.AdicionarLog("Incremento verificado: reconstruído e validado pelo servidor.");
    return true;
  }
  // Kept for whoever looks, under a name that says what it is; the next
  // increment starts a new chain.
  const QString vNaoVerificado =
      vPastaIncrementos + incrementos::NomeArquivo(i.Novo.Momento, i.Novo.Nivel, true);
  if (QFile::rename(i.Arquivo, vNaoVerificado)) {
    i.Arquivo = vNaoVerificado;
    i.Novo.Arquivo = QFileInfo(vNaoVerificado).fileName();
  }
  i.Motivo = "Falha ao verificar o incremento: " + vFalha;
  e.Eventos.AdicionarLog(i.Motivo);
  if (e.Cancelado())
    throw ECancelado();
  return false;
}
