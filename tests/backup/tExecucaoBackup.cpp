// The whole run through the window interface, against the real server.
#include "uBancoTeste.h"
#include "uCenarioBackup.h"
#include "uExecucaoBackup.h"
#include "uJanelaGravadora.h"
#include "uRegional.h"
#include "uSalvarLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using teste::TCenarioBackup;

namespace {

class TExecucaoTeste : public ::testing::Test {
protected:
  TCenarioBackup C;
  TJanelaGravadora J;
  TPortalGravador P;
  TExecucaoBackup E{J, P};

  // The memo lines after the server's: from the empty line that opens the
  // compression on.
  QStringList LinhasDepoisDoServidor() const {
    const int i = J.Log.indexOf("");
    return i < 0 ? QStringList() : J.Log.mid(i);
  }
};

TEST_F(TExecucaoTeste, CopiaBoaGravaLinhaArquivoLegivelERestauravel) {
  const QString vDebug = C.LigarDebug();
  E.FazerBackup();

  // The row.
  ASSERT_EQ(C.Linhas(), 1);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(C.Coluna("bkp_arquiv"), C.Arquivo1());
  EXPECT_EQ(C.Coluna("bkp_maquina"), TdmDados::PegarHostName());
  EXPECT_TRUE(C.ColunaNula("bkp_motivo"));
  EXPECT_EQ(C.Flag(), 0);

  // The archive: Info-ZIP reads it, it holds only orvo.fbk, gbak restores it.
  ASSERT_TRUE(QFileInfo(C.Arquivo1()).isFile());
  EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
  EXPECT_EQ(teste::EntradasZip(C.Arquivo1()), QStringList{"orvo.fbk"});
  qint64 vHoteis = 0;
  EXPECT_EQ(teste::RestaurarComGbak(C.Arquivo1(), C.Banco.Raiz() + "gbak", vHoteis), 0);
  EXPECT_EQ(vHoteis, 1);
  // The backup file stays where the server wrote it.
  EXPECT_TRUE(QFileInfo::exists(C.Banco.PastaBanco() + "orvo.fbk"));
  QDir vDestino(C.Destino1());
  EXPECT_EQ(vDestino.entryList(QDir::Files), QStringList{C.NomeArquivoSemana()});

  // The log lines in order: the server's lines, then the compression's.
  const QStringList vFinal = LinhasDepoisDoServidor();
  ASSERT_EQ(vFinal.size(), 5) << J.Log.join('\n').toStdString();
  EXPECT_GT(J.Log.indexOf(""), 10); // the server reported its steps first
  EXPECT_TRUE(J.Log.first().startsWith("gbak:")) << J.Log.first().toStdString();
  EXPECT_EQ(vFinal[0], "");
  EXPECT_TRUE(vFinal[1].startsWith("Compressão iniciada: "));
  EXPECT_TRUE(vFinal[2].startsWith("Compressão Finalizada: "));
  EXPECT_EQ(vFinal[3], "");
  EXPECT_EQ(vFinal[4], "Backup finalizado!");
  for (const QString &l : J.Log)
    EXPECT_FALSE(l.contains(teste::Usuario())) << l.toStdString();

  // The window: busy from the first step to the last, the tray busy and back.
  EXPECT_EQ(J.Habilitacoes, (std::vector<bool>{false, true}));
  EXPECT_EQ(J.EstadosBandeja, (std::vector<bool>{true, false}));
  EXPECT_EQ(J.Status.last(), QString("Cópia de segurança realizada com sucesso!"));
  EXPECT_TRUE(J.Status.contains("Comprimindo Cópia de segurança. Aguarde..."));
  EXPECT_EQ(J.MaiorTotal, 100); // the compression bar reached its end
  EXPECT_EQ(J.Atualizacoes, 1);
  EXPECT_TRUE(J.Mensagens.isEmpty());

  // No report: the address lookup failed; the log line says so.
  EXPECT_EQ(P.Consultas, 1);
  EXPECT_EQ(P.Envios, 0);
  const QByteArray vLinha = teste::LerArquivo(vDebug + "erro_pegar_ip_externo.txt");
  EXPECT_TRUE(vLinha.startsWith("[")) << vLinha.constData();
  EXPECT_TRUE(vLinha.endsWith("ERRO\r\n")) << vLinha.constData();
  EXPECT_EQ(E.UltimoResultado(), TExecucaoBackup::TResultado::trGravada);
}

TEST_F(TExecucaoTeste, RespostaDoPortalVaiParaOLogEParaOArquivo) {
  const QString vDebug = C.LigarDebug();
  P.IP = "200.1.2.3";
  P.Resposta = "{\"status\":\"ok\"}";
  E.FazerBackup();
  EXPECT_EQ(P.Envios, 1);
  EXPECT_EQ(J.Log.last(), P.Resposta);
  const QByteArray vLinha = teste::LerArquivo(vDebug + "erro_encaminhar_dados_backup.txt");
  EXPECT_TRUE(vLinha.endsWith("] {\"status\":\"ok\"}\r\n")) << vLinha.constData();
  EXPECT_FALSE(QFileInfo::exists(vDebug + "erro_pegar_ip_externo.txt"));
}

TEST_F(TExecucaoTeste, EnderecoExcluidoOuRespostaVaziaNaoEnviaRelatorio) {
  struct TCaso {
    QString IP;
    QString Resposta;
    int Envios;
  };
  const TCaso vCasos[] = {{"200.9.9.9", "", 0}, {"", "", 0}, {"200.1.2.3", "", 1}};
  const QString vDebug = C.LigarDebug();
  QString vIni = C.Banco.ConfigInstalacaoPadrao() + "[PORTAL]\r\nIP_EXCLUIDO=200.9.9.9\r\n";
  C.Banco.EscreverConfigInstalacao(vIni);
  for (const TCaso &c : vCasos) {
    TPortalGravador vPortal;
    vPortal.IP = c.IP;
    vPortal.Resposta = c.Resposta;
    TExecucaoBackup vExecucao(J, vPortal);
    vExecucao.FazerBackup();
    EXPECT_EQ(vPortal.Envios, c.Envios) << c.IP.toStdString();
    const QByteArray vLinha = teste::LerArquivo(vDebug + "erro_pegar_ip_externo.txt");
    EXPECT_TRUE(vLinha.endsWith(c.IP.toLatin1() + "\r\n")) << vLinha.constData();
  }
  EXPECT_FALSE(QFileInfo::exists(vDebug + "erro_encaminhar_dados_backup.txt"));
  EXPECT_EQ(C.Linhas(), 3);
}

TEST_F(TExecucaoTeste, CredenciaisRecusadasGravamFalhaComMensagemDoServidor) {
  const QDateTime vRelogio = regional::DataHora(QDate(2026, 3, 4), QTime(10, 20, 30));
  regional::DefinirRelogio([vRelogio] { return vRelogio; });
  J.Visivel = true;
  // The connection is open already; the service attaches with what the file
  // says now.
  C.Banco.EscreverConfigInstalacao("[BANCO]\r\nUSUARIO=" + teste::Usuario() +
                                   "\r\nSENHA=senha-errada\r\n");
  E.FazerBackup();

  ASSERT_EQ(C.Linhas(), 1);
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
  const QString vMotivo = C.Coluna("bkp_motivo");
  EXPECT_TRUE(vMotivo.contains("password", Qt::CaseInsensitive)) << vMotivo.toStdString();
  EXPECT_EQ(C.Coluna("bkp_arquiv"), "");
  // The end keeps the local clock's reading; the start is the server's.
  EXPECT_EQ(C.Coluna("bkp_dataou"), "2026-03-04");
  EXPECT_EQ(C.Coluna("bkp_horaou"), "10:20:30");
  EXPECT_NE(C.Coluna("bkp_datain"), "2026-03-04");

  ASSERT_EQ(J.Mensagens.size(), 1);
  EXPECT_TRUE(vMotivo.startsWith(J.Mensagens[0].left(100)));
  EXPECT_EQ(J.Status.last(), QString("ATENÇÃO! Cópia de segurança não foi concluída"));
  EXPECT_FALSE(QFileInfo::exists(C.Arquivo1()));
  EXPECT_EQ(C.Flag(), 0);
  EXPECT_EQ(J.Habilitacoes.back(), true);
  EXPECT_EQ(E.UltimoStatus(), "FALHA");
}

TEST_F(TExecucaoTeste, PastaDeDestinoInexistenteGravaFalha) {
  J.Visivel = true;
  C.DefinirDestinos(C.Banco.Raiz() + "nao-existe/", "");
  E.FazerBackup();
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
  EXPECT_EQ(C.Coluna("bkp_arquiv"), "");
  EXPECT_TRUE(C.Coluna("bkp_motivo").contains("nao-existe"))
      << C.Coluna("bkp_motivo").toStdString();
  EXPECT_FALSE(QDir(C.Banco.Raiz() + "nao-existe").exists());
  // The server's backup finished: the end time is the server's, not the
  // local clock of the start.
  EXPECT_EQ(J.Mensagens.size(), 1);
}

TEST_F(TExecucaoTeste, ArquivoQueSomeDepoisDeEscritoDaStatusVazioSemVerificacao) {
  // Something (an antivirus, say) takes the archive away as soon as it is
  // written: the compression returns false without an error.
  J.Verificar = true;
  J.Visivel = true;
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  J.AoAdicionarLog = [this](const QString &l) {
    if (l.startsWith("Compressão Finalizada: "))
      QFile::remove(C.Arquivo1());
  };
  E.FazerBackup();
  ASSERT_EQ(C.Linhas(), 1);
  EXPECT_EQ(C.Coluna("bkp_status"), "");
  EXPECT_EQ(C.Coluna("bkp_arquiv"), C.Arquivo1());
  EXPECT_TRUE(C.ColunaNula("bkp_motivo"));
  EXPECT_TRUE(J.Mensagens.isEmpty()); // no verification, no message
  EXPECT_EQ(J.Log.last(), "Backup finalizado!");
  EXPECT_FALSE(J.Log.contains("Copiando backup para o segundo caminho"));
  EXPECT_FALSE(QFileInfo::exists(C.Destino2() + C.NomeArquivoSemana()));
  EXPECT_FALSE(J.Status.contains("Cópia de segurança realizada com sucesso!"));
}

TEST_F(TExecucaoTeste, VerificacaoQuePassaRestauraEApagaOBancoDeTeste) {
  J.Verificar = true;
  J.Visivel = true;
  E.FazerBackup();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(J.Mensagens, QStringList{"Dados verificados com sucesso!"});
  EXPECT_TRUE(
      J.Status.contains("Restauração da cópia de segurança em andamento. Por favor aguarde..."));
  // The restore's lines follow the compression's in the memo.
  const int vFim = J.Log.indexOf("Backup finalizado!");
  ASSERT_GT(vFim, 0);
  EXPECT_GT(J.Log.size() - vFim, 10);
  EXPECT_EQ(J.Status.last(), J.Log.last()); // the server's last restore message
  EXPECT_FALSE(QFileInfo::exists(C.Banco.PastaBanco() + "orvo_restaurado.fdb"));
  EXPECT_TRUE(QFileInfo::exists(C.Banco.PastaBanco() + "orvo.fbk")); // the unpacked copy
  // The server replaces the unpacked copy at the next run.
  J.Mensagens.clear();
  E.FazerBackup();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(J.Mensagens, QStringList{"Dados verificados com sucesso!"});
}

TEST_F(TExecucaoTeste, VerificacaoQueFalhaGravaFalhaSemMotivo) {
  J.Verificar = true;
  J.Visivel = true;
  C.Banco.EscreverConfigInstalacao("[BANCO]\r\nUSUARIO=" + teste::Usuario() + "\r\nSENHA=" +
                                   teste::Senha() + "\r\nSENHA_RESTAURACAO=outra-senha\r\n");
  E.FazerBackup();
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
  EXPECT_TRUE(C.ColunaNula("bkp_motivo"));
  EXPECT_EQ(C.Coluna("bkp_arquiv"), C.Arquivo1());
  ASSERT_EQ(J.Mensagens.size(), 2);
  EXPECT_TRUE(J.Mensagens[0].contains("password", Qt::CaseInsensitive))
      << J.Mensagens[0].toStdString();
  EXPECT_EQ(J.Mensagens[1],
            QString("Falha ao verificar dados! Entre em contato com o suporte técnico."));
  EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1())); // the archive itself stays
}

TEST_F(TExecucaoTeste, FlagMarcadoComJanelaOcultaEncerraSemNada) {
  C.MarcarFlag(1);
  const QString vDebug = C.LigarDebug();
  E.FazerBackup();
  EXPECT_EQ(C.Linhas(), 0);
  EXPECT_EQ(C.Flag(), 1);
  EXPECT_TRUE(J.Mensagens.isEmpty());
  EXPECT_EQ(J.Habilitacoes, std::vector<bool>{false}); // stays busy
  EXPECT_TRUE(J.EstadosBandeja.empty());
  EXPECT_EQ(P.Consultas, 0);
  EXPECT_TRUE(QDir(vDebug).entryList(QDir::Files).isEmpty());
  EXPECT_EQ(E.UltimoResultado(), TExecucaoBackup::TResultado::trRecusada);
}

TEST_F(TExecucaoTeste, FlagMarcadoComJanelaVisivelMostraAvisoEHabilita) {
  C.MarcarFlag(1);
  J.Visivel = true;
  E.FazerBackup();
  EXPECT_EQ(C.Linhas(), 0);
  EXPECT_EQ(C.Flag(), 1);
  EXPECT_EQ(J.Mensagens, QStringList{cMsgBackupEmExecucao});
  EXPECT_EQ(J.Habilitacoes, (std::vector<bool>{false, true}));
  EXPECT_TRUE(J.EstadosBandeja.empty()); // the flag is still set
}

TEST_F(TExecucaoTeste, TravaDeOutroComputadorRecusaMesmoComFlagLivre) {
  // Another computer's run holds the lock on versao; its flag is not yet
  // visible to this one.
  fb::TConexaoFB vOutro;
  vOutro.Conectar("127.0.0.1:" + C.Banco.Arquivo(), teste::Usuario(), teste::Senha());
  fb::TTransacaoFB vTrava(vOutro, true);
  vTrava.Executar("UPDATE versao SET ver_embkp = 1");
  J.Visivel = true;
  E.FazerBackup();
  EXPECT_EQ(C.Linhas(), 0);
  EXPECT_EQ(J.Mensagens, QStringList{cMsgBackupEmExecucao});
  EXPECT_EQ(E.UltimoResultado(), TExecucaoBackup::TResultado::trRecusada);
}

TEST_F(TExecucaoTeste, ExecucaoAninhadaNoProprioProcessoEhRecusada) {
  J.Visivel = true;
  int vAninhadas = 0;
  J.AoProcessar = [&] {
    if (vAninhadas++ == 0)
      E.FazerBackup();
  };
  // Enough server messages for a processing point: a run prints more than
  // 100 lines only for bigger databases, so the compression's calls serve.
  E.FazerBackup();
  ASSERT_GE(vAninhadas, 1);
  EXPECT_EQ(C.Linhas(), 1);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(J.Mensagens, QStringList{cMsgBackupEmExecucao});
  // The nested call left the window busy; only the outer run enabled it.
  EXPECT_EQ(J.Habilitacoes, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(C.Flag(), 0);
}

TEST_F(TExecucaoTeste, ErroNosUltimosPassosNaoDeixaTravaViva) {
  // The log file cannot be written (a folder stands in its place): the error
  // passes to the caller after the row was recorded.
  const QString vDebug = C.LigarDebug();
  QDir().mkpath(vDebug + "erro_pegar_ip_externo.txt/x");
  EXPECT_THROW(E.FazerBackup(), EErro);
  EXPECT_EQ(C.Linhas(), 1);
  EXPECT_FALSE(E.Executando());
  // The flag stays set, as after any run that did not end, but no live lock
  // holds it: the overdue rule or the support command can release it.
  EXPECT_EQ(C.Flag(), 1);
  EXPECT_TRUE(TdmDados::LiberarExecucaoAbandonada());
  EXPECT_EQ(C.Flag(), 0);
  QDir(vDebug + "erro_pegar_ip_externo.txt").removeRecursively();
  E.FazerBackup();
  EXPECT_EQ(C.Linhas(), 2);
}

TEST_F(TExecucaoTeste, MensagensDoServidorSemUsuarioEComBarras) {
  struct TCaso {
    QString Entrada;
    QString Saida;
  };
  const QString u = teste::Usuario();
  const QString vOutroCaso = u == u.toLower() ? u.toUpper() : u.toLower();
  const TCaso vCasos[] = {
      {"gbak: conectado como " + u + " agora", "gbak: conectado como  agora"},
      {"gbak: user MAX logged in", "gbak: user logged in"},
      {"gbak: User MAX fica", "gbak: User MAX fica"},
      {"gbak: " + vOutroCaso + " fica", "gbak: " + vOutroCaso + " fica"},
  };
  for (const TCaso &c : vCasos) {
    E.FDIBBackupProgress(c.Entrada);
    EXPECT_EQ(J.Log.last(), c.Saida);
    EXPECT_EQ(J.Status.last(), c.Saida);
  }
  J.Log.clear();
  J.Parcial = J.Total = 0;
  J.Processamentos = 0;
  for (int i = 0; i < 250; ++i)
    E.FDIBBackupProgress("linha");
  EXPECT_EQ(J.Total, 2);
  EXPECT_EQ(J.Parcial, 50);
  EXPECT_EQ(J.Processamentos, 2);
  for (int i = 0; i < 10000; ++i)
    E.FDIBBackupProgress("linha");
  EXPECT_EQ(J.Total, 100);
}

} // namespace
