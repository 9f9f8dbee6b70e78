#include "uSaude.h"

#include "uConfigInstalacao.h"
#include "uDados.h"
#include "uEmail.h"
#include "uErro.h"

#include "uMetricas.h"
#include "uValidacao.h"
#include <QLocale>

namespace saude {

TBancoEmUso BancoEmUso() {
  TBancoEmUso r;
  const TDadosIni vDadosIni = TdmDados::PegarDadosIni();
  r.Servico.Usuario = TConfigInstalacao::UsuarioBanco();
  r.Servico.Senha = TConfigInstalacao::SenhaBanco();
  r.Servico.Host = vDadosIni.IPServidor;
  r.Servico.Protocolo =
      TServicoFirebird::ProtocoloBackup(vDadosIni.IPServidor, TdmDados::PegarHostName());
  r.Banco = vDadosIni.CaminhoBD + "orvo.fdb";
  return r;
}

QString LinhaDesfecho(const TValidacaoBanco &pValidacao) {
  const QString vSegundos = QLocale(QLocale::Portuguese, QLocale::Brazil)
                                .toString(double(pValidacao.Milissegundos) / 1000.0, 'f', 1);
  switch (pValidacao.Desfecho) {
  case TDesfechoValidacao::dvLimpa:
    return QString("Validação do banco de dados concluída sem erros (%1 s).").arg(vSegundos);
  case TDesfechoValidacao::dvErros:
    return "O banco de dados tem erros: " + validacao::Resumo(pValidacao, 1);
  case TDesfechoValidacao::dvNaoValidou:
    break;
  }
  return "Não foi possível validar o banco de dados: " + validacao::Resumo(pValidacao, 1);
}

TValidacaoBanco ValidarAgora(const std::function<void(const QString &)> &pLinha) {
  const auto Dizer = [&](const QString &pTexto) {
    if (pLinha)
      pLinha(pTexto);
  };
  TValidacaoBanco r;
  try {
    TBancoEmUso vBanco = BancoEmUso();
    vBanco.Servico.OnProgress = pLinha;
    r = validacao::ValidarOnline(vBanco.Servico, vBanco.Banco, EsperaTravaSegundos());
  } catch (const std::exception &e) {
    r.Desfecho = TDesfechoValidacao::dvNaoValidou;
    r.Quando = QDateTime::currentDateTimeUtc();
    r.Linhas = QStringList{MensagemDoErro(e)};
  }
  try {
    Atualizar([&](TEstadoSaude &s) { s.Registrar(r); });
  } catch (const std::exception &e) {
    Dizer(MensagemDoErro(e));
  }
  try {
    const QString vMetricas = metricas::Pasta();
    if (!vMetricas.isEmpty())
      metricas::AtualizarSaude(vMetricas);
  } catch (const std::exception &e) {
    Dizer(MensagemDoErro(e));
  }
  if (r.Desfecho != TDesfechoValidacao::dvErros)
    return r;
  try {
    const TEmail vEmail;
    if (!vEmail.Problema().isEmpty())
      Dizer(vEmail.Problema());
    if (vEmail.Ativo()) {
      TDadosBackup vHotel;
      try {
        vHotel = TdmDados::GetDadosHotelBackup();
      } catch (const std::exception &) {
        // A damaged database may not give them: the message goes without.
      }
      vEmail.Enviar(email::AssuntoBancoComErros(vHotel.Fantasia, vHotel.CNPJ),
                    email::CorpoBancoComErros(vHotel.Fantasia, vHotel.CNPJ,
                                              TdmDados::PegarHostName(), r.Banco, r.Linhas));
    }
  } catch (const std::exception &e) {
    Dizer("Falha ao enviar o e-mail de aviso: " + MensagemDoErro(e));
  }
  return r;
}

std::optional<TValidacaoBanco> ValidarSeDevida(const std::function<void(const QString &)> &pLinha) {
  if (!ValidacaoDevida(Ler(), QDateTime::currentDateTimeUtc()))
    return std::nullopt;
  return ValidarAgora(pLinha);
}

std::optional<TTransacoesBanco> RegistrarTransacoes() {
  try {
    if (!dmDados)
      return std::nullopt;
    const TTransacoesBanco t = validacao::LerTransacoes(dmDados->FDConnection.Conexao());
    Atualizar([&](TEstadoSaude &s) { s.Transacoes = t; });
    return t;
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

} // namespace saude
