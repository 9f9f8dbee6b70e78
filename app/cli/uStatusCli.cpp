// orvobackup-cli --status: a monitoring plugin. The first line of standard
// output is the verdict with its performance data, the report follows as the
// plugin's long output (or one JSON object with --json); the state is the
// exit status. Errors also go to standard error.
#include "uComandosCli.h"
#include "uDados.h"
#include "uDestinoRemoto.h"
#include "uErro.h"
#include "uMensagens.h"
#include "uStatusCopias.h"

#include <QString>
#include <cstdio>

namespace {

void Escrever(const TSituacaoCopias &pSituacao, bool pJson) {
  if (pJson) {
    std::fputs(pSituacao.Json().constData(), stdout);
    return;
  }
  for (const QString &vLinha : pSituacao.Relatorio())
    std::fprintf(stdout, "%s\n", qUtf8Printable(vLinha));
}

// Keeps what the connection says when it fails, for the plugin line; in
// place while it is alive.
class TMensagensGuardadas : public IMensagens {
public:
  TMensagensGuardadas() { mensagens::Definir(this); }
  ~TMensagensGuardadas() override { mensagens::Definir(nullptr); }
  TMensagensGuardadas(const TMensagensGuardadas &) = delete;
  TMensagensGuardadas &operator=(const TMensagensGuardadas &) = delete;
  void Mensagem(const QString &pTexto, const QString &) override { Guardar(pTexto); }
  void Erro(const QString &pTexto, const QString &) override { Guardar(pTexto); }
  std::optional<QString> Perguntar(const QString &, const QString &, bool) override {
    return std::nullopt;
  }
  QString Primeira;

private:
  void Guardar(const QString &pTexto) {
    if (Primeira.isEmpty())
      Primeira = pTexto;
  }
};

// An off-site target's part of the facts: its names always, its record and
// what is there when it is set up.
TStatusCopias::TRemoto CopiaRemota(IDestinoRemoto &pDestino) {
  TStatusCopias::TRemoto r;
  r.Titulo = pDestino.Titulo();
  r.Chave = pDestino.Chave();
  const TStatusRemoto v = remoto::LerStatus(pDestino);
  if (!v.Configurada)
    return r;
  r.Configurada = true;
  r.Destino = v.Destino;
  r.UltimoEnvio = v.UltimoEnvio;
  r.UltimoEnvioFalhou = v.UltimoEnvioFalhou;
  r.Motivo = v.Motivo;
  r.MaisNova = v.MaisNova;
  r.Erro = v.Erro;
  for (const TArquivoRemoto &a : v.Arquivos) {
    TStatusCopias::TArquivo vArquivo;
    vArquivo.Caminho = a.Nome;
    vArquivo.Tamanho = a.Tamanho;
    vArquivo.Modificado = a.Modificado;
    vArquivo.Legivel = true; // listed only; not opened over the network
    vArquivo.NaoVerificado = a.Nome.contains("_nao_verificado");
    vArquivo.RetidoAte = a.RetidoAte;
    r.Arquivos << vArquivo;
  }
  return r;
}

// The off-site targets' keys, for a report without facts.
QStringList ChavesRemotas() {
  QStringList v;
  for (const std::unique_ptr<IDestinoRemoto> &d : remoto::Destinos())
    v << d->Chave();
  return v;
}

} // namespace

int StatusCli(const TLimitesIdade &pLimites, bool pJson) {
  try {
    TStatusCopias vFatos;
    try {
      TdmDados &vDados = CriarDadosSeNecessario();
      {
        TMensagensGuardadas vMensagens;
        vDados.ConectarNoBanco();
        if (!vDados.FDConnection.Connected())
          throw EErro(vMensagens.Primeira.isEmpty()
                          ? QString("Não foi possível conectar ao banco de dados.")
                          : vMensagens.Primeira);
      }
      vFatos = TStatusCopias::Ler();
    } catch (const std::exception &e) {
      const QString vMotivo = MensagemDoErro(e);
      std::fprintf(stderr, "%s\n", qUtf8Printable(vMotivo));
      const TSituacaoCopias vSituacao =
          TSituacaoCopias::SemBanco(vMotivo, pLimites, ChavesRemotas());
      Escrever(vSituacao, pJson);
      return vSituacao.CodigoSaida();
    }
    for (const std::unique_ptr<IDestinoRemoto> &d : remoto::Destinos())
      vFatos.Remotos << CopiaRemota(*d);
    const TSituacaoCopias vSituacao = TSituacaoCopias::Avaliar(vFatos, pLimites);
    Escrever(vSituacao, pJson);
    return vSituacao.CodigoSaida();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(MensagemDoErro(e)));
    return StatusDesconhecido(MensagemDoErro(e), pLimites, pJson);
  }
}

int StatusDesconhecido(const QString &pMotivo, const TLimitesIdade &pLimites, bool pJson) {
  QStringList vChaves;
  try {
    vChaves = ChavesRemotas();
  } catch (const std::exception &) {
    // The report of an error must not fail on another.
  }
  const TSituacaoCopias vSituacao = TSituacaoCopias::Desconhecida(pMotivo, pLimites, vChaves);
  Escrever(vSituacao, pJson);
  return vSituacao.CodigoSaida();
}
