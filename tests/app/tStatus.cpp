// The age of the last good copy (computer's clock injected) and the tray
// icon's state around a run.
#include "uJanelaTeste.h"

#include <QImage>
#include <QLabel>

namespace {

class TStatus : public TJanelaTeste {
protected:
  void GravarExecucao(const QDateTime &pFim, const QString &pStatus) {
    const qint64 vCodigo = FBanco.Inteiro("SELECT COALESCE(MAX(bkp_codigo), 0) + 1 FROM backup");
    const QDateTime vInicio = pFim.addSecs(-600);
    FBanco.Executar(QString("INSERT INTO backup (bkp_codigo, bkp_datain, bkp_horain, bkp_dataou, "
                            "bkp_horaou, bkp_status) VALUES (%1, '%2', '%3', '%4', '%5', %6)")
                        .arg(vCodigo)
                        .arg(vInicio.date().toString("yyyy-MM-dd"),
                             vInicio.time().toString("HH:mm:ss"),
                             pFim.date().toString("yyyy-MM-dd"), pFim.time().toString("HH:mm:ss"),
                             pStatus.isNull() ? QString("NULL") : QuotedStr(pStatus)));
  }
  static QDateTime Em(int d, int h, int n) {
    return regional::DataHora(QDate(2026, 3, d), QTime(h, n));
  }
  static QImage Imagem(const QIcon &pIcone) { return pIcone.pixmap(16, 16).toImage(); }
};

TEST_F(TStatus, IdadeDaUltimaCopia) {
  struct {
    const char *Caso;
    QDateTime Fim, Agora;
    QString Esperado;
  } vCasos[] = {
      {"37 minutos", Em(10, 10, 0), Em(10, 10, 37),
       "37 minuto(s) desde a última cópia de segurança"},
      {"meia-noite", Em(9, 23, 59), Em(10, 0, 1), "1 dia(s) desde a última cópia de segurança"},
      {"três dias", Em(7, 23, 0), Em(10, 0, 30), "3 dia(s) desde a última cópia de segurança"},
      {"servidor adiantado", Em(10, 10, 40), Em(10, 10, 37),
       "3 minuto(s) desde a última cópia de segurança"},
      {"data do servidor adiantada", Em(11, 0, 10), Em(10, 23, 55),
       "-1 dia(s) desde a última cópia de segurança"},
  };
  for (const auto &c : vCasos) {
    SCOPED_TRACE(c.Caso);
    FBanco.Executar("DELETE FROM backup");
    GravarExecucao(c.Fim, "OK");
    GravarExecucao(c.Fim.addSecs(300), "FALHA"); // a later failure does not count
    regional::DefinirRelogio([&] { return c.Agora; });
    Janela().AtualizarUltimaCopia();
    EXPECT_EQ(Janela().lblUltimaCopia->text(), c.Esperado);
  }
  EXPECT_TRUE(FCaixas.Caixas.isEmpty());
}

TEST_F(TStatus, SemCopiaBoaORotuloFicaComoEstava) {
  GravarExecucao(Em(10, 10, 0), "FALHA");
  GravarExecucao(Em(10, 11, 0), QString()); // no status at all: not counted either
  Janela().AtualizarUltimaCopia();
  EXPECT_EQ(Janela().lblUltimaCopia->text(), "1 dia(s) desde a última cópia de segurança");

  // An empty status counts as good.
  GravarExecucao(Em(10, 12, 0), "");
  regional::DefinirRelogio([] { return Em(10, 12, 5); });
  Janela().AtualizarUltimaCopia();
  EXPECT_EQ(Janela().lblUltimaCopia->text(), "5 minuto(s) desde a última cópia de segurança");
  EXPECT_TRUE(FCaixas.Caixas.isEmpty());
}

TEST_F(TStatus, ErroDoBancoNumaCaixaSimplesEORotuloFica) {
  Janela();
  FBanco.Executar("DROP TABLE backup");
  dmDados->FDConnection.Close();
  Janela().AtualizarUltimaCopia();
  ASSERT_EQ(FCaixas.Caixas.size(), 1);
  EXPECT_EQ(FCaixas.Caixas[0].Tipo, "mensagem");
  EXPECT_EQ(FCaixas.Caixas[0].Titulo, "ORVOBackup");
  EXPECT_FALSE(FCaixas.Caixas[0].Texto.isEmpty());
  EXPECT_EQ(Janela().lblUltimaCopia->text(), "1 dia(s) desde a última cópia de segurança");
}

// No run for 20 hours: the label says the age of now at the next check and
// when the window is shown, and the tray shows the newest outcome, whoever
// recorded it.
TEST_F(TStatus, IdadeEEstadoRefeitosACadaVerificacaoEAoMostrar) {
  TFrmBackup &j = Janela(); // no configured time: only the one-day rule
  GravarExecucao(Em(10, 2, 0), "OK");
  QDateTime vAgora = Em(10, 2, 3);
  regional::DefinirRelogio([&] { return vAgora; });
  j.DefinirRelogioServidor([&] { return vAgora; }); // no backup is due
  j.AtualizarUltimaCopia();
  EXPECT_EQ(j.lblUltimaCopia->text(), "3 minuto(s) desde a última cópia de segurança");
  EXPECT_EQ(j.TrayIcon->Icons(), &j.imgIcon);

  vAgora = Em(10, 22, 3);
  j.tmVerificarBackupTimer();
  EXPECT_EQ(j.lblUltimaCopia->text(), "1203 minuto(s) desde a última cópia de segurança");
  EXPECT_EQ(j.TrayIcon->Icons(), &j.imgBackupAndamento);
  EXPECT_EQ(j.TrayIcon->IconIndex(), 0);
  EXPECT_EQ(j.TrayIcon->Hint(), "ORVO Backup");
  EXPECT_TRUE(j.tmVerificarBackup->isActive());

  // Past midnight, another computer's run failed: the window opened from
  // the tray says days, and the tray turned red.
  vAgora = Em(11, 1, 0);
  GravarExecucao(Em(11, 0, 30), "FALHA");
  j.TrayIconDblClick();
  EXPECT_EQ(j.lblUltimaCopia->text(), "1 dia(s) desde a última cópia de segurança");
  EXPECT_EQ(j.FIconIndex, 1);
  EXPECT_EQ(j.TrayIcon->IconIndex(), 1);
  EXPECT_EQ(FBanco.Inteiro("SELECT COUNT(*) FROM backup"), 2); // no run was started
  EXPECT_TRUE(FCaixas.Caixas.isEmpty());
}

// The refresh fails at a check (the table lost a column the label needs):
// the label keeps its text and the fault takes the schedule's error path,
// one error box, and no further box while that one is open; showing the
// window is no occasion for a box.
TEST_F(TStatus, ErroAoAtualizarNaVerificacaoSoPeloCaminhoDaAgenda) {
  TFrmBackup &j = Janela();
  GravarExecucao(Em(10, 2, 0), "OK");
  QDateTime vAgora = Em(10, 2, 3);
  regional::DefinirRelogio([&] { return vAgora; });
  j.DefinirRelogioServidor([&] { return vAgora; });
  j.AtualizarUltimaCopia();
  ASSERT_EQ(j.lblUltimaCopia->text(), "3 minuto(s) desde a última cópia de segurança");
  j.acSair->trigger();
  dmDados->FDConnection.Close();
  FBanco.Executar("ALTER TABLE backup DROP bkp_dataou");
  dmDados->ConectarNoBanco();
  vAgora = Em(10, 22, 3);
  int vDentro = 0;
  FCaixas.AoMostrar = [&](const TCaixa &) {
    if (vDentro++ == 0)
      j.tmVerificarBackupTimer(); // the next check while the box is open
  };
  j.tmVerificarBackupTimer();
  FCaixas.AoMostrar = nullptr;
  j.TrayIconDblClick();
  ASSERT_EQ(FCaixas.Caixas.size(), 1);
  EXPECT_EQ(FCaixas.Caixas[0].Tipo, "erro");
  EXPECT_EQ(FCaixas.Caixas[0].Titulo, "ORVOBackup");
  EXPECT_EQ(j.lblUltimaCopia->text(), "3 minuto(s) desde a última cópia de segurança");
  EXPECT_TRUE(j.tmVerificarBackup->isActive());
}

TEST_F(TStatus, EstadosDoIconeDaBandeja) {
  TFrmBackup &j = Janela();
  // Start-up.
  EXPECT_EQ(j.TrayIcon->Icons(), &j.imgIcon);
  EXPECT_EQ(j.TrayIcon->IconIndex(), 0);
  EXPECT_FALSE(j.TrayIcon->Animate());
  EXPECT_EQ(j.TrayIcon->Hint(), "ORVO Backup");
  EXPECT_EQ(Imagem(j.TrayIcon->Imagem()), Imagem(j.imgIcon.Imagem(0)));
  const QImage vVerde = Imagem(j.imgBackupAndamento.Imagem(0));
  const QImage vVermelho = Imagem(j.imgBackupAndamento.Imagem(1));
  ASSERT_NE(vVerde, vVermelho);
  ASSERT_NE(vVerde, Imagem(j.imgIcon.Imagem(0)));

  // A run: the animation alternates green and red every 700 ms.
  j.VerificarStatusBackup(true);
  EXPECT_EQ(j.TrayIcon->Icons(), &j.imgBackupAndamento);
  EXPECT_TRUE(j.TrayIcon->Animate());
  EXPECT_EQ(j.TrayIcon->Hint(), "Backup em Andamento");
  QList<QImage> vVistas;
  EXPECT_TRUE(EsperarAte(
      [&] {
        const QImage i = Imagem(j.TrayIcon->Imagem());
        if (vVistas.isEmpty() || vVistas.last() != i)
          vVistas << i;
        return vVistas.size() >= 3;
      },
      3000));
  ASSERT_GE(vVistas.size(), 3);
  EXPECT_TRUE(vVistas.contains(vVerde));
  EXPECT_TRUE(vVistas.contains(vVermelho));

  struct {
    QString Status;
    int Indice;
  } vCasos[] = {{"FALHA", 1}, {"OK", 0}, {"", 0}, {"falha", 0}, {"FALHA", 1}};
  for (const auto &c : vCasos) {
    SCOPED_TRACE(c.Status.toStdString());
    GravarExecucao(Em(10, 10, 0), c.Status);
    j.VerificarStatusBackup(true);
    j.VerificarStatusBackup(false);
    EXPECT_FALSE(j.TrayIcon->Animate());
    EXPECT_EQ(j.FIconIndex, c.Indice);
    EXPECT_EQ(j.TrayIcon->IconIndex(), c.Indice);
    EXPECT_EQ(j.TrayIcon->Icons(), &j.imgBackupAndamento);
    EXPECT_EQ(j.TrayIcon->Hint(), "ORVO Backup");
    EXPECT_EQ(Imagem(j.TrayIcon->Imagem()), c.Indice ? vVermelho : vVerde);
  }
}

TEST_F(TStatus, AnimacaoSoComOIconeVisivel) {
  TFrmBackup &j = Janela();
  j.TrayIconDblClick(); // window open, tray icon hidden
  j.VerificarStatusBackup(true);
  const int vIndice = j.TrayIcon->IconIndex();
  Esperar(900);
  EXPECT_EQ(j.TrayIcon->IconIndex(), vIndice);
  j.acSair->trigger(); // back to the tray: the animation goes on
  EXPECT_TRUE(EsperarAte([&] { return j.TrayIcon->IconIndex() != vIndice; }, 3000));
}

TEST_F(TStatus, SemExecucaoNenhumaOIconeFicaVerde) {
  TFrmBackup &j = Janela();
  j.VerificarStatusBackup(true);
  j.VerificarStatusBackup(false);
  EXPECT_EQ(j.FIconIndex, 0);
  EXPECT_EQ(j.TrayIcon->Hint(), "ORVO Backup");
}

} // namespace
