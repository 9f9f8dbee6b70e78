// The configured times, the due test against the server's clock and the
// five-minute check (scaled down by setting the timer's interval).
#include "uJanelaTeste.h"

#include <QDir>
#include <QFileInfo>

#include <QTimer>

namespace {

class TAgenda : public TJanelaTeste {
protected:
  void Agendar(const QString &pValor) {
    FBanco.Executar("DELETE FROM configuracaovalor WHERE con_nome = 'BACKUP_AGENDAMENTOS'");
    FBanco.Executar("INSERT INTO configuracaovalor (con_nome, con_valor) VALUES "
                    "('BACKUP_AGENDAMENTOS', " +
                    QuotedStr(pValor) + ")");
  }
  // The server's clock, to whole seconds.
  QDateTime AgoraServidor() {
    auto r = FBanco.Consultar("SELECT CAST(current_timestamp AS TIMESTAMP) FROM rdb$database");
    QDateTime t = r.Campos[0].DataHora;
    return t.addMSecs(-t.time().msec());
  }
  void GravarExecucao(const QDateTime &pInicio, const QString &pStatus = "OK") {
    const qint64 vCodigo = FBanco.Inteiro("SELECT COALESCE(MAX(bkp_codigo), 0) + 1 FROM backup");
    FBanco.Executar(QString("INSERT INTO backup (bkp_codigo, bkp_datain, bkp_horain, bkp_dataou, "
                            "bkp_horaou, bkp_status) VALUES (%1, '%2', '%3', '%2', '%3', %4)")
                        .arg(vCodigo)
                        .arg(pInicio.date().toString("yyyy-MM-dd"),
                             pInicio.time().toString("HH:mm:ss.zzz"), QuotedStr(pStatus)));
  }
};

TEST_F(TAgenda, GetHorarios) {
  const QTime z(0, 0);
  struct {
    const char *Valor; // nullptr: no row
    QList<QTime> Esperado;
  } vCasos[] = {
      {"08:00,12:30", {QTime(8, 0), QTime(12, 30), z}},
      {" 08:00 , \r\n12:30\r\n ", {QTime(8, 0), QTime(12, 30), z}},
      {"\t08:00,\n12:30:15,19:00", {QTime(8, 0), QTime(12, 30, 15), QTime(19, 0), z}},
      {"", {z, z}},
      {nullptr, {z, z}},
      {",08:00", {z, z, z}},
      {",", {z, z, z}},
  };
  for (const auto &c : vCasos) {
    SCOPED_TRACE(c.Valor ? c.Valor : "(sem linha)");
    if (c.Valor)
      Agendar(c.Valor);
    else
      FBanco.Executar("DELETE FROM configuracaovalor");
    Janela().GetHorarios();
    EXPECT_EQ(Janela().Horarios, c.Esperado);
  }
}

TEST_F(TAgenda, HorarioInvalidoEncerraAPartida) {
  struct {
    const char *Valor, *Erro;
  } vCasos[] = {
      {"08:00,,12:30", "'' is not a valid time"},
      {"25:00", "'25:00' is not a valid time"},
      {"08:00, 8h30 ", "'8h30' is not a valid time"},
      {"08:00,", "'' is not a valid time"},
  };
  for (const auto &c : vCasos) {
    SCOPED_TRACE(c.Valor);
    Agendar(c.Valor);
    Janela().Horarios.clear();
    try {
      Janela().GetHorarios();
      ADD_FAILURE() << "aceitou";
    } catch (const EErro &e) {
      EXPECT_EQ(e.Mensagem(), c.Erro);
    }
    EXPECT_TRUE(Janela().Horarios.isEmpty());
  }
  // At start-up the error reaches the last-resort handler: Abrir ends.
  Agendar("25:00");
  FJanela.reset();
  EXPECT_THROW(TFrmBackup::Abrir(), EErro);
  EXPECT_EQ(FrmBackup, nullptr);
}

TEST_F(TAgenda, TabelaVaziaEhDevidaELiberaOFlag) {
  FBanco.Executar("UPDATE versao SET ver_embkp = 1");
  Janela().GetHorarios();
  EXPECT_TRUE(Janela().TemBackupPendente());
  EXPECT_EQ(Flag(), 0);
}

TEST_F(TAgenda, MaisDeUmDiaEhDevidaELiberaOFlagSoSemExecucaoViva) {
  Janela().GetHorarios();
  GravarExecucao(AgoraServidor().addSecs(-(24 * 3600 + 60)));
  FBanco.Executar("UPDATE versao SET ver_embkp = 1");
  EXPECT_TRUE(Janela().TemBackupPendente());
  EXPECT_EQ(Flag(), 0);

  // A run in progress on another computer keeps its flag.
  TOutroComputador vOutro;
  ASSERT_TRUE(vOutro.Tomou());
  EXPECT_TRUE(Janela().TemBackupPendente());
  EXPECT_EQ(Flag(), 1);
}

TEST_F(TAgenda, SegueORelogioDoServidorENaoODoComputador) {
  TFrmBackup &j = Janela();
  j.Horarios.clear(); // only the one-day rule
  const QDateTime vAgora = AgoraServidor();
  GravarExecucao(vAgora.addSecs(-3600));
  // The computer's clock days ahead: a run an hour old by the server is not due.
  regional::DefinirRelogio([vAgora] { return vAgora.addDays(3); });
  EXPECT_FALSE(j.TemBackupPendente());
  // Days behind, with the newest run 25 hours old by the server: due.
  FBanco.Executar("DELETE FROM backup");
  GravarExecucao(vAgora.addSecs(-25 * 3600));
  regional::DefinirRelogio([vAgora] { return vAgora.addDays(-3); });
  EXPECT_TRUE(j.TemBackupPendente());
  regional::DefinirRelogio(nullptr);
}

TEST_F(TAgenda, UmDiaExatoNaoEhMaisDeUmDia) {
  TFrmBackup &j = Janela();
  j.Horarios.clear();
  const QDateTime vServidor = regional::DataHora(QDate(2026, 3, 10), QTime(14, 30, 15));
  j.DefinirRelogioServidor([vServidor] { return vServidor; });
  GravarExecucao(vServidor.addDays(-1));
  FBanco.Executar("UPDATE versao SET ver_embkp = 1");
  EXPECT_FALSE(j.TemBackupPendente());
  EXPECT_EQ(Flag(), 1); // a flag exactly one day old stays set
  // One millisecond more, and the run is due and the flag left behind goes.
  j.DefinirRelogioServidor([vServidor] { return vServidor.addMSecs(1); });
  EXPECT_TRUE(j.TemBackupPendente());
  EXPECT_EQ(Flag(), 0);
}

TEST_F(TAgenda, OntemAntesDaMeiaNoiteEhDevidaPelaEntrada0000SemTocarOFlag) {
  const QDateTime vAgora = AgoraServidor();
  if (vAgora.time() >= QTime(23, 58))
    GTEST_SKIP() << "o relógio do servidor está perto da meia-noite";
  Janela().GetHorarios(); // no configured time: 00:00 and 00:00
  GravarExecucao(regional::DataHora(vAgora.date().addDays(-1), QTime(23, 59)));
  FBanco.Executar("UPDATE versao SET ver_embkp = 1");
  EXPECT_TRUE(Janela().TemBackupPendente());
  EXPECT_EQ(Flag(), 1);
  // A run since midnight satisfies it.
  GravarExecucao(regional::DataHora(vAgora.date(), QTime(0, 0)));
  EXPECT_FALSE(Janela().TemBackupPendente());
}

TEST_F(TAgenda, HorarioConfiguradoPassadoSemExecucaoDesdeEle) {
  // The server's 12:03 with 12:00 configured, shifted to the server's now.
  const QDateTime vAgora = AgoraServidor();
  if (vAgora.time() < QTime(0, 5))
    GTEST_SKIP() << "o relógio do servidor acabou de passar da meia-noite";
  const QDateTime vHorario = vAgora.addSecs(-180);
  TFrmBackup &j = Janela();
  j.Horarios = {vHorario.time(), QTime(0, 0)};

  GravarExecucao(regional::DataHora(vAgora.date(), QTime(0, 0)));
  GravarExecucao(vHorario.addSecs(-4 * 3600));
  EXPECT_TRUE(j.TemBackupPendente()); // the 08:00 run does not serve 12:00

  GravarExecucao(vHorario); // a run that started exactly at 12:00:00
  EXPECT_FALSE(j.TemBackupPendente());

  // A time that has not come yet is not due.
  if (vAgora.time() < QTime(23, 57)) {
    j.Horarios = {vAgora.addSecs(120).time(), QTime(0, 0)};
    EXPECT_FALSE(j.TemBackupPendente());
  }
}

TEST_F(TAgenda, ExecucaoComFalhaContaComoExecucao) {
  const QDateTime vAgora = AgoraServidor();
  if (vAgora.time() < QTime(0, 5))
    GTEST_SKIP() << "o relógio do servidor acabou de passar da meia-noite";
  const QDateTime vHorario = vAgora.addSecs(-180);
  Janela().Horarios = {vHorario.time(), QTime(0, 0)};
  GravarExecucao(vHorario.addSecs(1), "FALHA");
  EXPECT_FALSE(Janela().TemBackupPendente());
}

TEST_F(TAgenda, ExecucaoDoTimerNaoEhInterrompidaEAProximaVerificacaoVemDepoisDoFim) {
  TFrmBackup &j = Janela();
  j.GetHorarios(); // an empty history: every check finds a backup due
  constexpr int cIntervalo = 150;
  constexpr int cDuracao = 700; // more than four intervals
  QElapsedTimer vRelogio;
  vRelogio.start();
  QList<qint64> vInicios, vFins;
  int vAninhadas = 0;
  bool vEmExecucao = false;
  j.DefinirExecucao([&] {
    if (vEmExecucao)
      ++vAninhadas;
    vEmExecucao = true;
    vInicios << vRelogio.elapsed();
    // A long run that lets queued events through, as the real one does.
    Esperar(cDuracao);
    vFins << vRelogio.elapsed();
    vEmExecucao = false;
  });
  j.tmVerificarBackup->setInterval(cIntervalo);
  j.tmVerificarBackup->start();
  ASSERT_TRUE(EsperarAte([&] { return vInicios.size() >= 2; }, 10000));
  j.tmVerificarBackup->stop();
  EXPECT_EQ(vAninhadas, 0);
  EXPECT_FALSE(j.tmVerificarBackup->isActive());
  // The second check came one interval after the first run ended.
  EXPECT_GE(vInicios[1] - vFins[0], cIntervalo - 20);
  EXPECT_TRUE(FCaixas.Caixas.isEmpty());
}

// A check fails and its box stays open. The schedule goes on meanwhile: the
// next failing check writes its error to the schedule's log file instead of
// a second box, and once the fault is gone a check backs up (a real run)
// while the first box is still open.
TEST_F(TAgenda, CaixaDeErroAbertaNaoParaAAgenda) {
  TFrmBackup &j = Janela();
  j.GetHorarios(); // an empty history: every check finds a backup due
  const QString vLog = FBanco.PastaExecutavel() + "debug/erro_verificar_agendamento.txt";
  QDir().mkpath(FBanco.PastaExecutavel() + "debug");
  QDir().mkpath(FBanco.PastaExecutavel() + "backup"); // the destination "./backup/"
  FBanco.EscreverOrvoIni("[BD]\r\nCAMBD=" + FBanco.PastaBanco() + "\r\nNOMSER=127.0.0.1/1\r\n");
  dmDados->ConectarNoBanco();
  FCaixas.Caixas.clear();

  bool vTimerAtivo = false;
  bool vArquivo = false;
  qint64 vCopias = 0;
  FCaixas.AoMostrar = [&](const TCaixa &) {
    if (FCaixas.Caixas.size() != 1)
      return;
    // The first box waits for a person; meanwhile the fault lasts for one
    // more check, then goes away.
    vTimerAtivo = j.tmVerificarBackup->isActive();
    vArquivo = EsperarAte([&] { return QFileInfo::exists(vLog); }, 10000);
    FBanco.EscreverOrvoIni(FBanco.OrvoIniPadrao());
    dmDados->ConectarNoBanco();
    EsperarAte([&] { return FBanco.Inteiro("SELECT COUNT(*) FROM backup") > 0; }, 60000);
    vCopias = FBanco.Inteiro("SELECT COUNT(*) FROM backup");
  };
  j.tmVerificarBackup->setInterval(100);
  j.tmVerificarBackup->start();
  ASSERT_TRUE(EsperarAte([&] { return !FCaixas.Caixas.isEmpty(); }, 90000));
  j.tmVerificarBackup->stop();

  EXPECT_TRUE(vTimerAtivo);
  EXPECT_TRUE(vArquivo);
  EXPECT_EQ(vCopias, 1);
  EXPECT_EQ(FBanco.Texto("SELECT bkp_status FROM backup"), "OK")
      << FBanco.Texto("SELECT bkp_motivo FROM backup").toStdString();
  EXPECT_EQ(Flag(), 0);
  ASSERT_EQ(FCaixas.Caixas.size(), 1);
  EXPECT_EQ(FCaixas.Caixas[0].Tipo, "erro");
  EXPECT_EQ(FCaixas.Caixas[0].Titulo, "ORVOBackup");
  const QString vLinha = QString::fromLatin1(teste::LerArquivo(vLog));
  EXPECT_TRUE(vLinha.startsWith("[") && vLinha.endsWith("\r\n")) << vLinha.toStdString();
}

} // namespace
