// The whole run through the window interface, against the real server.
#include "uBancoTeste.h"
#include "uCenarioBackup.h"
#include "uEncaminhador.h"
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
  // What stood in the database and the run when a box was shown.
  struct TNaCaixa {
    int Encerramentos;
    bool Executando;
    qint64 Linhas, Flag;
  };
  void SetUp() override {
    J.AoMostrar = [this](const QString &) {
      NaCaixa.push_back({J.Encerramentos, E.Executando(), C.Linhas(), C.Flag()});
    };
  }
  // Every box came after the run had ended: the window told, the row
  // written (pLinhas rows in all), the flag released.
  void CaixasDepoisDoFim(qint64 pLinhas) const {
    ASSERT_FALSE(NaCaixa.empty());
    for (const TNaCaixa &c : NaCaixa) {
      EXPECT_EQ(c.Encerramentos, 1);
      EXPECT_FALSE(c.Executando);
      EXPECT_EQ(c.Linhas, pLinhas);
      EXPECT_EQ(c.Flag, 0);
    }
  }

  TCenarioBackup C;
  TJanelaGravadora J;
  TPortalGravador P;
  TExecucaoBackup E{J, P};
  std::vector<TNaCaixa> NaCaixa;

  // This month's monthly archive in a destination folder.
  static QString MesDe(const QString &pDestino) {
    return pDestino + "mensal/orvo_" + regional::Agora().date().toString("yyyy-MM") + ".zip";
  }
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
  ASSERT_EQ(vFinal.size(), 6) << J.Log.join('\n').toStdString();
  EXPECT_GT(J.Log.indexOf(""), 10); // the server reported its steps first
  EXPECT_TRUE(J.Log.first().startsWith("gbak:")) << J.Log.first().toStdString();
  EXPECT_EQ(vFinal[0], "");
  EXPECT_TRUE(vFinal[1].startsWith("Compressão iniciada: "));
  EXPECT_TRUE(vFinal[2].startsWith("Compressão Finalizada: "));
  EXPECT_EQ(vFinal[3], "");
  EXPECT_EQ(vFinal[4], "Backup finalizado!");
  // The month's first good run keeps its archive.
  EXPECT_EQ(vFinal[5], "Cópia mensal guardada: " + MesDe(C.Destino1()));
  for (const QString &l : J.Log)
    EXPECT_FALSE(l.contains(teste::Usuario())) << l.toStdString();

  // The window: busy from the first step to the last, the tray busy and back.
  EXPECT_EQ(J.Habilitacoes, (std::vector<bool>{false, true}));
  EXPECT_EQ(J.EstadosBandeja, (std::vector<bool>{true, false}));
  EXPECT_EQ(J.Status.last(), QString("Cópia de segurança realizada com sucesso!"));
  EXPECT_TRUE(J.Status.contains("Comprimindo Cópia de segurança. Aguarde..."));
  // The compression told its progress up to the whole source.
  ASSERT_FALSE(J.Compressao.empty());
  EXPECT_EQ(J.Compressao.back().first, J.Compressao.back().second);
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

// A second front end (a dialog that follows the run) hears every event the
// window hears, in the same order, with the run's outcome at the end; once it
// leaves it hears nothing more.
TEST_F(TExecucaoTeste, OutroOuvinteOuveOsMesmosEventos) {
  struct TOuvinte final : IEventosExecucao {
    QStringList Log, Status;
    std::vector<std::pair<qint64, qint64>> Compressao;
    std::vector<std::pair<TResultadoCopia, QString>> Fins;
    void LimparLog() override { Log.clear(); }
    void AdicionarLog(const QString &l) override { Log << l; }
    void DefinirStatus(const QString &t) override { Status << t; }
    void LinhaDoServidor(const QString &l) override {
      Log << l;
      Status << l;
    }
    void ProgressoCompressao(qint64 l, qint64 t) override { Compressao.emplace_back(l, t); }
    void ExecucaoEncerrada(TResultadoCopia r, const QString &m) override {
      Fins.emplace_back(r, m);
    }
  } vOuvinte;
  E.Assinar(vOuvinte);
  E.FazerBackup();
  ASSERT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_GT(J.LinhasServidor, 0);
  EXPECT_EQ(vOuvinte.Log, J.Log);
  EXPECT_EQ(vOuvinte.Status, J.Status);
  EXPECT_EQ(vOuvinte.Compressao, J.Compressao);
  ASSERT_EQ(vOuvinte.Fins.size(), 1u);
  EXPECT_EQ(vOuvinte.Fins[0].first, TResultadoCopia::rcOk);

  // A failed run: the reason comes with its end, as the row records it (the
  // column holds its beginning).
  ASSERT_TRUE(QDir(C.Destino1()).removeRecursively());
  E.FazerBackup();
  ASSERT_EQ(C.Coluna("bkp_status"), "FALHA");
  ASSERT_EQ(vOuvinte.Fins.size(), 2u);
  EXPECT_EQ(vOuvinte.Fins[1].first, TResultadoCopia::rcFalha);
  EXPECT_EQ(vOuvinte.Fins[1].second, E.UltimoMotivo());
  EXPECT_TRUE(E.UltimoMotivo().startsWith(C.Coluna("bkp_motivo")));
  EXPECT_FALSE(C.Coluna("bkp_motivo").isEmpty());
  EXPECT_EQ(J.Falhas, QStringList{E.UltimoMotivo()});
  EXPECT_EQ(vOuvinte.Log, J.Log);

  E.Desassinar(vOuvinte);
  E.FazerBackup();
  EXPECT_EQ(J.Encerramentos, 3);
  EXPECT_EQ(vOuvinte.Fins.size(), 2u);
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
  CaixasDepoisDoFim(1);
  EXPECT_EQ(J.Falhas, QStringList{J.Mensagens[0]});
  EXPECT_EQ(J.Status.last(), QString("ATENÇÃO! Cópia de segurança não foi concluída"));
  EXPECT_FALSE(QFileInfo::exists(C.Arquivo1()));
  EXPECT_EQ(C.Flag(), 0);
  EXPECT_EQ(J.Habilitacoes.back(), true);
  EXPECT_EQ(E.UltimoStatus(), TResultadoCopia::rcFalha);
}

// A run that passes midnight: its weekday archive is named by its start,
// in both destinations, although the day changes while the server works.
TEST_F(TExecucaoTeste, ExecucaoQuePassaDaMeiaNoiteUsaODiaDoInicio) {
  QDateTime vRelogio = regional::DataHora(QDate(2026, 3, 4), QTime(23, 59, 59)); // a Wednesday
  regional::DefinirRelogio([&vRelogio] { return vRelogio; });
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  J.AoAdicionarLog = [&](const QString &l) {
    if (l.startsWith("gbak:"))
      vRelogio = regional::DataHora(QDate(2026, 3, 5), QTime(0, 0, 1));
  };
  E.FazerBackup();
  ASSERT_EQ(C.Coluna("bkp_status"), "OK") << C.Coluna("bkp_motivo").toStdString();
  EXPECT_EQ(vRelogio.date(), QDate(2026, 3, 5));
  EXPECT_EQ(C.Coluna("bkp_arquiv"), C.Destino1() + "orvo_quarta-feira.zip");
  for (const QString &vPasta : {C.Destino1(), C.Destino2()}) {
    EXPECT_TRUE(teste::ZipIntegro(vPasta + "orvo_quarta-feira.zip")) << vPasta.toStdString();
    EXPECT_FALSE(QFileInfo::exists(vPasta + "orvo_quinta-feira.zip")) << vPasta.toStdString();
  }
  regional::DefinirRelogio(nullptr);
}

// Last run's orvo.fbk beside the database and a server's backup that fails
// for a reason other than its file: the old file is renamed aside and put
// back, and the server is asked once. A second attempt over the old file
// would give up that file whenever the fault cleared meanwhile.
TEST_F(TExecucaoTeste, FalhaQueNaoEhDoArquivoNaoGravaSobreOAnterior) {
  struct TCaso {
    const char *Nome;
    QString Config;     // the installation's settings file
    QString PastaBanco; // the database folder the settings file names
    QString Motivo;     // in the server's text
  };
  const QString vSemBanco = C.Banco.Raiz() + "sem-banco/";
  QDir().mkpath(vSemBanco);
  const TCaso vCasos[] = {
      {"senha errada", "[BANCO]\r\nUSUARIO=" + teste::Usuario() + "\r\nSENHA=senha-errada\r\n",
       C.Banco.PastaBanco(), "password"},
      {"banco inexistente", C.Banco.ConfigInstalacaoPadrao(), vSemBanco, vSemBanco + "orvo.fdb"},
  };
  const QByteArray vAnterior = teste::BytesAleatorios(100000);
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    const QString vFbk = c.PastaBanco + "orvo.fbk";
    teste::EscreverArquivo(vFbk, vAnterior);
    C.Banco.EscreverConfigInstalacao(c.Config);
    C.Banco.EscreverOrvoIni("[BD]\r\nCAMBD=" + c.PastaBanco + "\r\nNOMSER=127.0.0.1\r\n");
    J.Log.clear();
    E.FazerBackup();

    EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
    EXPECT_TRUE(E.UltimoMotivo().contains(c.Motivo)) << E.UltimoMotivo().toStdString();
    EXPECT_FALSE(J.Log.contains(cMsgServidorNaoCriou)) << J.Log.join('\n').toStdString();
    EXPECT_TRUE(teste::LerArquivo(vFbk) == vAnterior);
    EXPECT_FALSE(QFileInfo::exists(vFbk + ".anterior"));
    EXPECT_FALSE(QFileInfo::exists(C.Arquivo1()));
    EXPECT_EQ(C.Flag(), 0);
  }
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
  J.Visivel = true;
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  J.AoAdicionarLog = [this](const QString &l) {
    if (l.startsWith("Compressão Finalizada: "))
      QFile::remove(C.Arquivo1() + ".tmp"); // held there until verified
  };
  E.FazerBackup(true);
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

TEST_F(TExecucaoTeste, VerificacaoQuePassaSubstituiOArquivoDaSemanaPassadaEDepoisCopia) {
  J.Visivel = true;
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  const QString vArquivo2 = C.Destino2() + C.NomeArquivoSemana();
  teste::EscreverArquivo(C.Arquivo1(), "semana passada");
  teste::EscreverArquivo(vArquivo2, "semana passada");
  // When the restore starts, last week's archive is still in place and
  // nothing was copied yet.
  bool vComprimido = false;
  bool vAntesDaRestauracao = false;
  // When the box appears, the archive is in place and copied.
  bool vNoLugar = false;
  const auto vGravar = J.AoMostrar;
  J.AoMostrar = [&](const QString &m) {
    vGravar(m);
    vNoLugar = teste::ZipIntegro(C.Arquivo1()) &&
               teste::LerArquivo(vArquivo2) == teste::LerArquivo(C.Arquivo1());
  };
  J.AoAdicionarLog = [&](const QString &l) {
    if (l.startsWith("Compressão Finalizada: ")) {
      vComprimido = true;
    } else if (vComprimido && !vAntesDaRestauracao && l.startsWith("gbak:")) {
      vAntesDaRestauracao = true;
      EXPECT_EQ(teste::LerArquivo(C.Arquivo1()), "semana passada");
      EXPECT_EQ(teste::LerArquivo(vArquivo2), "semana passada");
    }
  };
  E.FazerBackup(true);
  EXPECT_TRUE(vAntesDaRestauracao);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(C.Coluna("bkp_arquiv"), C.Arquivo1());
  EXPECT_EQ(J.Mensagens, QStringList{"Dados verificados com sucesso!"});
  CaixasDepoisDoFim(1);
  EXPECT_TRUE(vNoLugar);
  EXPECT_TRUE(J.Falhas.isEmpty());
  EXPECT_TRUE(
      J.Status.contains("Restauração da cópia de segurança em andamento. Por favor aguarde..."));
  // Replaced and copied, both archives whole.
  EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
  EXPECT_EQ(teste::LerArquivo(vArquivo2), teste::LerArquivo(C.Arquivo1()));
  EXPECT_EQ(QDir(C.Destino1()).entryList(QDir::Files), QStringList{C.NomeArquivoSemana()});

  // The memo: the compression's lines, the restore's, then the copy's, each
  // group in its usual order.
  auto Comecando = [&](const QString &pInicio) {
    for (int i = 0; i < J.Log.size(); ++i)
      if (J.Log[i].startsWith(pInicio))
        return i;
    return -1;
  };
  const int vInicio = Comecando("Compressão iniciada: ");
  const int vFinalizada = Comecando("Compressão Finalizada: ");
  const int vCopiando = J.Log.indexOf("Copiando backup para o segundo caminho");
  const int vFim = J.Log.indexOf("Backup finalizado!");
  ASSERT_GT(vInicio, 0);
  EXPECT_EQ(vFinalizada, vInicio + 1);
  EXPECT_EQ(J.Log[vFinalizada + 1], "");
  EXPECT_GT(vCopiando - vFinalizada, 10); // the restore's lines
  EXPECT_TRUE(J.Log[vFinalizada + 2].startsWith("gbak:")) << J.Log[vFinalizada + 2].toStdString();
  EXPECT_EQ(vFim, vCopiando + 1);
  // Then only the month's archive in each destination.
  EXPECT_EQ(J.Log.mid(vFim + 1), (QStringList{"Cópia mensal guardada: " + MesDe(C.Destino1()),
                                              "Cópia mensal guardada: " + MesDe(C.Destino2())}));
  // The label keeps the server's last restore message.
  EXPECT_EQ(J.Status.last(), J.Log[vCopiando - 1]);
  EXPECT_FALSE(QFileInfo::exists(C.Banco.PastaBanco() + "orvo_restaurado.fdb"));
  // The next run works the same way.
  J.Mensagens.clear();
  J.AoAdicionarLog = nullptr;
  E.FazerBackup(true);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(J.Mensagens, QStringList{"Dados verificados com sucesso!"});
}

TEST_F(TExecucaoTeste, VerificacaoQueFalhaMantemOArquivoDaSemanaPassada) {
  J.Visivel = true;
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  const QByteArray vSemanaPassada = teste::BytesAleatorios(100000);
  const QString vArquivo2 = C.Destino2() + C.NomeArquivoSemana();
  teste::EscreverArquivo(C.Arquivo1(), vSemanaPassada);
  teste::EscreverArquivo(vArquivo2, vSemanaPassada);
  QString vNaoVerificado = C.Arquivo1();
  vNaoVerificado.replace(".zip", "_nao_verificado.zip");
  C.Banco.EscreverConfigInstalacao("[BANCO]\r\nUSUARIO=" + teste::Usuario() + "\r\nSENHA=" +
                                   teste::Senha() + "\r\nSENHA_RESTAURACAO=outra-senha\r\n");
  E.FazerBackup(true);
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
  EXPECT_TRUE(C.ColunaNula("bkp_motivo"));
  EXPECT_EQ(C.Coluna("bkp_arquiv"), vNaoVerificado);
  ASSERT_EQ(J.Mensagens.size(), 2);
  EXPECT_TRUE(J.Mensagens[0].contains("password", Qt::CaseInsensitive))
      << J.Mensagens[0].toStdString();
  EXPECT_EQ(J.Mensagens[1],
            QString("Falha ao verificar dados! Entre em contato com o suporte técnico."));
  CaixasDepoisDoFim(1);
  // Last week's archive untouched in both destinations; today's kept beside
  // it, whole; no second copy of it.
  EXPECT_EQ(teste::LerArquivo(C.Arquivo1()), vSemanaPassada);
  EXPECT_EQ(teste::LerArquivo(vArquivo2), vSemanaPassada);
  EXPECT_TRUE(teste::ZipIntegro(vNaoVerificado));
  qint64 vHoteis = 0;
  EXPECT_EQ(teste::RestaurarComGbak(vNaoVerificado, C.Banco.Raiz() + "gbak", vHoteis), 0);
  EXPECT_EQ(vHoteis, 1);
  EXPECT_EQ(QDir(C.Destino1()).entryList(QDir::Files),
            (QStringList{C.NomeArquivoSemana(), QFileInfo(vNaoVerificado).fileName()}));
  EXPECT_EQ(QDir(C.Destino2()).entryList(QDir::Files), QStringList{C.NomeArquivoSemana()});
  // The log says which file is which.
  EXPECT_TRUE(J.Log.contains("Cópia nova, não verificada: " + vNaoVerificado))
      << J.Log.join('\n').toStdString();
  EXPECT_TRUE(J.Log.contains("Cópia anterior, mantida: " + C.Arquivo1()));
  EXPECT_FALSE(J.Log.contains("Copiando backup para o segundo caminho"));
  EXPECT_EQ(C.Flag(), 0);

  // With the right password the next run replaces last week's archive.
  C.Banco.EscreverConfigInstalacao(C.Banco.ConfigInstalacaoPadrao());
  E.FazerBackup(true);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_NE(teste::LerArquivo(C.Arquivo1()), vSemanaPassada);
  EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
}

// The archive is damaged between its writing and its test (many bytes, one
// byte in the middle of its entry, its end cut off): the streamed test
// restore fails, last week's archive stays byte for byte, nothing of the
// backup nor a scratch database is left, and the server's orvo.fbk of this
// run is untouched. The next run, undisturbed, passes.
TEST_F(TExecucaoTeste, ArquivoDanificadoNaVerificacaoNaoTocaOArquivoDoServidor) {
  C.Encher(20000);
  const QByteArray vSemanaPassada = teste::BytesAleatorios(100000);
  const QString vFbk = C.Banco.PastaBanco() + "orvo.fbk";
  QString vNaoVerificado = C.Arquivo1();
  vNaoVerificado.replace(".zip", "_nao_verificado.zip");
  struct TCaso {
    const char *Nome;
    std::function<void(QByteArray &)> Danificar;
  };
  const TCaso vCasos[] = {
      {"muitos bytes",
       [](QByteArray &b) {
         for (qsizetype i = 100; i < b.size() - 100; i += 97)
           b[i] = char(b[i] ^ 0x55);
       }},
      {"um byte no meio", [](QByteArray &b) { b[b.size() / 2] = char(b[b.size() / 2] ^ 0x01); }},
      {"cortado", [](QByteArray &b) { b.truncate(b.size() - 200); }},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    teste::EscreverArquivo(C.Arquivo1(), vSemanaPassada);
    QFile::remove(vNaoVerificado);
    QByteArray vDoServidor;
    J.AoAdicionarLog = [&](const QString &l) {
      if (!l.startsWith("Compressão Finalizada: "))
        return;
      vDoServidor = teste::LerArquivo(vFbk);
      const QString vNovo = C.Arquivo1() + ".tmp";
      QByteArray b = teste::LerArquivo(vNovo);
      ASSERT_GT(b.size(), 100000);
      c.Danificar(b);
      teste::EscreverArquivo(vNovo, b);
    };
    E.FazerBackup(true);
    ASSERT_FALSE(vDoServidor.isEmpty());
    EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
    EXPECT_FALSE(C.Coluna("bkp_motivo").isEmpty());
    EXPECT_EQ(teste::LerArquivo(vFbk), vDoServidor);
    EXPECT_TRUE(teste::LerArquivo(C.Arquivo1()) == vSemanaPassada);
    EXPECT_TRUE(QFileInfo::exists(vNaoVerificado));
    EXPECT_EQ(C.Coluna("bkp_arquiv"), vNaoVerificado);
    EXPECT_EQ(QDir(C.Banco.PastaBanco()).entryList(QDir::Files),
              (QStringList{"orvo.fbk", "orvo.fdb"}));
    EXPECT_EQ(C.Flag(), 0);
  }
  J.AoAdicionarLog = nullptr;
  E.FazerBackup(true);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_TRUE(teste::ZipIntegro(C.Arquivo1()));
  EXPECT_EQ(QDir(C.Banco.PastaBanco()).entryList(QDir::Files),
            (QStringList{"orvo.fbk", "orvo.fdb"}));
}

TEST_F(TExecucaoTeste, SobrasDeExecucoesInterrompidasSaoRemovidasNosDoisDestinos) {
  C.DefinirDestinos(C.Destino1(), C.Destino2());
  const QString vNome = C.NomeArquivoSemana();
  const QString vOutroDia = vNome == "orvo_domingo.zip" ? "orvo_sábado.zip" : "orvo_domingo.zip";
  // What killed runs leave: the writer's temporary, libzip's own, the copy's.
  const QStringList vSobras = {vNome + ".tmp", vNome + ".tmp.Xa9c1Q", vNome + ".tmp.tmp"};
  // What must stay: other days' leftovers, other files, a folder, and a link
  // whose target is outside.
  const QStringList vFicam = {vOutroDia + ".tmp.Xa9c1Q", "notas.txt", vOutroDia,
                              vNome + "-copia.tmp"};
  const QString vAlvo = C.Banco.Raiz() + "alvo.txt";
  teste::EscreverArquivo(vAlvo, "alvo");
  for (const QString &vPasta : {C.Destino1(), C.Destino2()}) {
    for (const QString &n : vSobras + vFicam)
      teste::EscreverArquivo(vPasta + n, n.toUtf8());
    QDir().mkpath(vPasta + vNome + ".tmpdir");
    ASSERT_TRUE(QFile::link(vAlvo, vPasta + vNome + ".tmp.link"));
  }
  E.FazerBackup();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  for (const QString &vPasta : {C.Destino1(), C.Destino2()}) {
    QStringList vEsperado = vFicam;
    vEsperado << vNome << vNome + ".tmpdir"
              << "mensal";
    vEsperado.sort();
    EXPECT_EQ(
        QDir(vPasta).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
        vEsperado)
        << vPasta.toStdString();
    for (const QString &n : vFicam)
      EXPECT_EQ(teste::LerArquivo(vPasta + n), n.toUtf8());
  }
  EXPECT_EQ(teste::LerArquivo(vAlvo), "alvo");
}

TEST_F(TExecucaoTeste, SemEspacoNoDestinoFalhaAntesDoTrabalhoDoServidor) {
  // A destination on a small file system that last week's archive nearly fills.
  const QString vPequeno = C.Banco.Raiz() + "pequeno/";
  QDir().mkpath(vPequeno);
  if (teste::Executar("mount", {"-t", "tmpfs", "-o", "size=2m", "tmpfs", vPequeno}).Codigo != 0)
    GTEST_SKIP() << "a small file system cannot be mounted here";
  struct TDesmontar {
    QString Pasta;
    ~TDesmontar() { teste::Executar("umount", {"-l", Pasta}); }
  } vDesmontar{vPequeno};
  teste::EscreverArquivo(vPequeno + "orvo_domingo.zip", teste::BytesAleatorios(1500000));
  C.DefinirDestinos(vPequeno, "");
  const QString vDebug = C.LigarDebug();
  P.IP = "200.1.2.3";
  P.Resposta = "{\"status\":\"ok\"}";
  J.Visivel = true;
  E.FazerBackup();

  ASSERT_EQ(C.Linhas(), 1);
  EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
  const QString vMotivo = C.Coluna("bkp_motivo");
  EXPECT_TRUE(vMotivo.startsWith("Espaço insuficiente na pasta \"" + vPequeno + "\": "))
      << vMotivo.toStdString();
  EXPECT_TRUE(vMotivo.contains(" livres, ") && vMotivo.contains(" necessários"))
      << vMotivo.toStdString();
  EXPECT_EQ(J.Mensagens.size(), 1);
  EXPECT_EQ(J.Status.last(), QString("ATENÇÃO! Cópia de segurança não foi concluída"));
  // The server was never asked: no backup file, no server line.
  EXPECT_FALSE(QFileInfo::exists(C.Banco.PastaBanco() + "orvo.fbk"));
  for (const QString &l : J.Log)
    EXPECT_FALSE(l.startsWith("gbak:")) << l.toStdString();
  // Recorded and reported as usual; the flag is free again.
  EXPECT_EQ(P.Envios, 1);
  EXPECT_TRUE(QFileInfo::exists(vDebug + "erro_encaminhar_dados_backup.txt"));
  EXPECT_EQ(C.Flag(), 0);

  // Room made: the next run works by itself.
  ASSERT_TRUE(QFile::remove(vPequeno + "orvo_domingo.zip"));
  E.FazerBackup();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_TRUE(teste::ZipIntegro(vPequeno + C.NomeArquivoSemana()));
}

// The archive to come is estimated from the newest weekday archive (an old
// one may be from when the database was small), and the folders on one
// volume need room for all their archives together.
TEST_F(TExecucaoTeste, EspacoPeloArquivoMaisNovoSomadoNoMesmoVolume) {
  struct TCaso {
    const char *Nome;
    // Archives already there: folder (1 or 2), name, size in KiB, newest?
    struct TArquivo {
      int Pasta;
      const char *Nome;
      int KiB;
      bool MaisNovo;
    };
    std::vector<TArquivo> Arquivos;
    bool Segundo;
  };
  const TCaso cCasos[] = {
      {"antigo pequeno e novo grande",
       {{1, "orvo_segunda-feira.zip", 100, false}, {1, "orvo_domingo.zip", 2200, true}},
       false},
      {"duas pastas num volume",
       {{1, "orvo_domingo.zip", 1100, true}, {2, "orvo_domingo.zip", 1100, true}},
       true},
  };
  const QString vPequeno = C.Banco.Raiz() + "pequeno/";
  QDir().mkpath(vPequeno);
  if (teste::Executar("mount", {"-t", "tmpfs", "-o", "size=4m", "tmpfs", vPequeno}).Codigo != 0)
    GTEST_SKIP() << "a small file system cannot be mounted here";
  struct TDesmontar {
    QString Pasta;
    ~TDesmontar() { teste::Executar("umount", {"-l", Pasta}); }
  } vDesmontar{vPequeno};
  for (const TCaso &c : cCasos) {
    SCOPED_TRACE(c.Nome);
    const QStringList vPastas = {vPequeno + "d1/", vPequeno + "d2/"};
    for (const QString &p : vPastas) {
      QDir(p).removeRecursively();
      QDir().mkpath(p);
    }
    for (const auto &a : c.Arquivos) {
      const QString vArquivo = vPastas[a.Pasta - 1] + a.Nome;
      teste::EscreverArquivo(vArquivo, teste::BytesAleatorios(a.KiB * 1024));
      ASSERT_EQ(
          teste::Executar("touch", {"-d", a.MaisNovo ? "-1 hour" : "2026-01-01", vArquivo}).Codigo,
          0);
    }
    C.DefinirDestinos(vPastas[0], c.Segundo ? vPastas[1] : QString());
    const int vLinhas = C.Linhas();
    J.Visivel = true;
    E.FazerBackup();

    ASSERT_EQ(C.Linhas(), vLinhas + 1);
    EXPECT_EQ(C.Coluna("bkp_status"), "FALHA");
    const QString vMotivo = C.Coluna("bkp_motivo");
    EXPECT_TRUE(vMotivo.startsWith("Espaço insuficiente na pasta \"" + vPastas[0]))
        << vMotivo.toStdString();
    // The row keeps the reason's start; the box has all of it.
    if (c.Segundo) {
      ASSERT_FALSE(J.Mensagens.isEmpty());
      EXPECT_TRUE(J.Mensagens.last().contains("\", \"" + vPastas[1] + "\": "))
          << J.Mensagens.last().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(C.Banco.PastaBanco() + "orvo.fbk"));
    for (const auto &a : c.Arquivos)
      EXPECT_EQ(QFileInfo(vPastas[a.Pasta - 1] + a.Nome).size(), a.KiB * 1024);
  }
}

TEST_F(TExecucaoTeste, FlagMarcadoComJanelaOcultaEncerraSemNada) {
  C.OutroComputadorExecutando();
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
  C.OutroComputadorExecutando();
  J.Visivel = true;
  E.FazerBackup();
  EXPECT_EQ(C.Linhas(), 0);
  EXPECT_EQ(C.Flag(), 1);
  EXPECT_EQ(J.Mensagens, QStringList{cMsgBackupEmExecucao});
  EXPECT_EQ(J.Habilitacoes, (std::vector<bool>{false, true}));
  EXPECT_TRUE(J.EstadosBandeja.empty()); // the flag is still set
  // The box comes after the window was enabled and told the call had ended.
  ASSERT_EQ(NaCaixa.size(), 1u);
  EXPECT_EQ(NaCaixa[0].Encerramentos, 1);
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

TEST_F(TExecucaoTeste, ExecucaoAninhadaNoProprioProcessoEhRecusadaSemTocarNaJanela) {
  // A call let through by the run in progress (a check of the schedule)
  // leaves what the run shows as it is: bars, label, log, enabling, boxes.
  J.Visivel = true;
  int vAninhadas = 0;
  auto Janela = [this] {
    return std::tuple(J.LinhasServidor, J.Compressao, J.Zeramentos, J.Status, J.Log, J.Habilitacoes,
                      J.Mensagens, J.Encerramentos, J.EstadosBandeja);
  };
  J.AoProcessar = [&] {
    if (vAninhadas++ != 0)
      return;
    const auto vAntes = Janela();
    E.FazerBackup();
    EXPECT_TRUE(Janela() == vAntes);
    EXPECT_TRUE(E.Executando());
  };
  // Enough server messages for a processing point: a run prints more than
  // 100 lines only for bigger databases, so the compression's calls serve.
  E.FazerBackup();
  ASSERT_GE(vAninhadas, 1);
  EXPECT_EQ(C.Linhas(), 1);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_TRUE(J.Mensagens.isEmpty());
  EXPECT_EQ(J.Habilitacoes, (std::vector<bool>{false, true}));
  EXPECT_EQ(J.Encerramentos, 1);
  EXPECT_EQ(E.UltimoResultado(), TExecucaoBackup::TResultado::trGravada);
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
  // holds it: the next run releases it, says so in the log and goes on.
  EXPECT_EQ(C.Flag(), 1);
  QDir(vDebug + "erro_pegar_ip_externo.txt").removeRecursively();
  E.FazerBackup();
  EXPECT_EQ(C.Linhas(), 2);
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(J.Log.first(), cMsgFlagLiberado);
  EXPECT_EQ(J.Log.count(cMsgFlagLiberado), 1);
  EXPECT_EQ(C.Flag(), 0);
}

// The database connection dies in the middle of a run (the forwarder between
// program and server is cut during the compression). Brought back at once,
// the row and the flag are written over one fresh connection; left cut, the
// run ends with the error, never stuck, and the next run works by itself.
TEST_F(TExecucaoTeste, ConexaoPerdidaNoMeioDaExecucao) {
  teste::TEncaminhador vRede;
  C.Banco.EscreverOrvoIni("[BD]\r\nCAMBD=" + C.Banco.PastaBanco() +
                          "\r\nNOMSER=" + vRede.Servidor() + "\r\n");
  dmDados->ConectarNoBanco();
  for (const bool vVolta : {true, false}) {
    bool vCortou = false;
    J.AoProcessar = [&] {
      if (!vCortou && J.Status.contains("Comprimindo Cópia de segurança. Aguarde...")) {
        vCortou = true;
        vRede.Cortar();
        if (vVolta)
          vRede.Restaurar();
      }
    };
    const qint64 vAntes = C.Linhas();
    if (vVolta) {
      E.FazerBackup();
      EXPECT_EQ(C.Linhas(), vAntes + 1);
      EXPECT_EQ(C.Coluna("bkp_status"), "OK");
    } else {
      EXPECT_THROW(E.FazerBackup(), EErro);
      EXPECT_EQ(C.Linhas(), vAntes);
      vRede.Restaurar();
    }
    ASSERT_TRUE(vCortou);
    EXPECT_FALSE(E.Executando());
    EXPECT_FALSE(TdmDados::TravaPerdida());
  }
  EXPECT_EQ(C.Flag(), 1); // the run that could not end left it
  J.AoProcessar = nullptr;
  E.FazerBackup();
  EXPECT_EQ(C.Coluna("bkp_status"), "OK");
  EXPECT_EQ(J.Log.first(), cMsgFlagLiberado);
  EXPECT_EQ(C.Flag(), 0);
}

// The server's lines reach the window without the user's name, each as one
// event (the bars they move are the window's: tExecucaoJanela).
TEST_F(TExecucaoTeste, MensagensDoServidorSemUsuarioUmaAUma) {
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
    // The settings are read once, not for every line of the server.
    C.Banco.EscreverConfigInstalacao("[BANCO]\r\nUSUARIO=outro\r\n");
  }
  J.Log.clear();
  J.LinhasServidor = 0;
  for (int i = 0; i < 250; ++i)
    E.FDIBBackupProgress("linha");
  EXPECT_EQ(J.LinhasServidor, 250);
  EXPECT_EQ(J.Log, QStringList(250, "linha"));
  EXPECT_EQ(J.Processamentos, 0);
}

} // namespace
