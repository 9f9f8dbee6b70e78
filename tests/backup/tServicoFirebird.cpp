// The services API against the running server: the protocol rule, the local
// path that must reach the server (never an engine inside this process), the
// TCP path, the restore, and the server's own failure texts.
#include "uCenarioBackup.h"
#include "uErro.h"
#include "uServicoFirebird.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

using P = TProtocoloServico;

TEST(TProtocoloTeste, RegraDoBackupEDaRestauracao) {
  struct TCaso {
    QString Servidor;
    QString Maquina;
    P Backup;
    P Restauracao;
  };
  const TCaso vCasos[] = {
      {"127.0.0.1", "hotel-srv", P::psLocal, P::psTCPIP},
      {"localhost", "hotel-srv", P::psLocal, P::psTCPIP},
      {"LOCALHOST", "hotel-srv", P::psTCPIP, P::psTCPIP},
      {"hotel-srv", "hotel-srv", P::psLocal, P::psTCPIP},
      {"HOTEL-SRV", "hotel-srv", P::psTCPIP, P::psTCPIP},
      {"192.168.0.10", "hotel-srv", P::psTCPIP, P::psTCPIP},
      {" \t", "hotel-srv", P::psTCPIP, P::psLocal},
  };
  for (const TCaso &c : vCasos) {
    EXPECT_EQ(TServicoFirebird::ProtocoloBackup(c.Servidor, c.Maquina), c.Backup)
        << c.Servidor.toStdString();
    EXPECT_EQ(TServicoFirebird::ProtocoloRestauracao(c.Servidor), c.Restauracao)
        << c.Servidor.toStdString();
  }
  TServicoFirebird s;
  s.Host = "srv";
  s.Protocolo = P::psTCPIP;
  EXPECT_EQ(s.NomeServico(), "srv:service_mgr");
  s.Protocolo = P::psLocal;
  EXPECT_EQ(s.NomeServico(), "service_mgr");
}

bool MotorCarregado() {
  std::ifstream f("/proc/self/maps");
  std::string l;
  while (std::getline(f, l))
    if (l.find("libEngine") != std::string::npos)
      return true;
  return false;
}

QString DonoDoArquivo(const QString &pArquivo) { return QFileInfo(pArquivo).owner(); }

class TServicoTeste : public ::testing::TestWithParam<P> {
protected:
  teste::TCenarioBackup C; // its own connection and the program's are open
  TServicoFirebird Servico() {
    TServicoFirebird s;
    s.Usuario = teste::Usuario();
    s.Senha = teste::Senha();
    s.Host = "127.0.0.1";
    s.Protocolo = GetParam();
    s.OnProgress = [this](const QString &l) { Linhas << l; };
    return s;
  }
  QStringList Linhas;
};

TEST_P(TServicoTeste, BackupERestauracaoPeloServidorComConexoesAbertas) {
  TServicoFirebird s = Servico();
  const QString vBackup = C.Banco.PastaBanco() + "orvo.fbk";
  s.Backup(C.Banco.Arquivo(), vBackup);
  EXPECT_GT(Linhas.size(), 10);
  EXPECT_TRUE(Linhas.first().startsWith("gbak:")) << Linhas.first().toStdString();
  ASSERT_TRUE(QFileInfo(vBackup).size() > 0);
  // The server wrote the file, as its own user; no engine was loaded here.
#ifndef _WIN32
  EXPECT_EQ(DonoDoArquivo(vBackup), "firebird");
#endif
  EXPECT_FALSE(MotorCarregado());

  Linhas.clear();
  const QString vRestaurado = C.Banco.PastaBanco() + "orvo_restaurado.fdb";
  s.Restaurar(vBackup, vRestaurado, 4096, 4096);
  EXPECT_GT(Linhas.size(), 10);
  fb::TConexaoFB c;
  c.Conectar("127.0.0.1:" + vRestaurado, teste::Usuario(), teste::Senha());
  const auto r = c.Executar("SELECT mon$page_size, mon$page_buffers FROM mon$database");
  EXPECT_EQ(r.Campos[0].Inteiro, 4096);
  EXPECT_EQ(r.Campos[1].Inteiro, 4096);
  EXPECT_EQ(c.Executar("SELECT COUNT(*) FROM versao").Campos[0].Inteiro, 1);
  c.Desconectar();
  // Restoring again over the scratch database replaces it.
  s.Restaurar(vBackup, vRestaurado, 4096, 4096);
  EXPECT_FALSE(MotorCarregado());

  // Without replacing, the server itself refuses an existing file, also
  // through a link, and leaves it whole.
  const QString vLink = C.Banco.PastaBanco() + "link.fdb";
  ASSERT_TRUE(QFile::link(vRestaurado, vLink));
  for (const QString &vAlvo : {vRestaurado, vLink})
    EXPECT_THROW(s.Restaurar(vBackup, vAlvo, 0, 0, false), EErro) << vAlvo.toStdString();
  c.Conectar("127.0.0.1:" + vRestaurado, teste::Usuario(), teste::Senha());
  EXPECT_EQ(c.Executar("SELECT COUNT(*) FROM versao").Campos[0].Inteiro, 1);
  c.Desconectar();
  // A new file keeps the page size the backup carries.
  const QString vNovo = C.Banco.PastaBanco() + "novo.fdb";
  s.Restaurar(vBackup, vNovo, 0, 0, false);
  c.Conectar("127.0.0.1:" + vNovo, teste::Usuario(), teste::Senha());
  EXPECT_EQ(c.Executar("SELECT mon$page_size FROM mon$database").Campos[0].Inteiro,
            C.Banco.Inteiro("SELECT mon$page_size FROM mon$database"));
  c.Desconectar();
}

TEST_P(TServicoTeste, SenhaErradaEhRecusadaPeloServidor) {
  TServicoFirebird s = Servico();
  s.Senha = "senha-errada";
  try {
    s.Backup(C.Banco.Arquivo(), C.Banco.PastaBanco() + "orvo.fbk");
    FAIL() << "a wrong password was accepted";
  } catch (const EErro &e) {
    EXPECT_TRUE(e.Mensagem().contains("password")) << e.Mensagem().toStdString();
    // Not a file the server could not create: nothing to try again over.
    EXPECT_EQ(dynamic_cast<const EArquivoBackupNaoAberto *>(&e), nullptr);
  }
  EXPECT_FALSE(QFileInfo::exists(C.Banco.PastaBanco() + "orvo.fbk"));
}

TEST_P(TServicoTeste, FalhasDoServidorChegamComOTextoDele) {
  TServicoFirebird s = Servico();
  // A folder the server's user may read but not write in (this process's
  // user owns it), as a database folder can be.
  const QString vFechada = C.Banco.Raiz() + "fechada/";
  ASSERT_TRUE(QDir().mkpath(vFechada));
  ASSERT_TRUE(QFile::setPermissions(vFechada, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
  struct TCaso {
    const char *Nome;
    QString Banco;
    QString Arquivo;
    QString NaMensagem;    // the server names what failed
    bool ArquivoNaoAberto; // the server could not create or open the backup file
  };
  const TCaso vCasos[] = {
      {"pasta inexistente", C.Banco.Arquivo(), C.Banco.Raiz() + "nao-existe/orvo.fbk",
       "nao-existe/orvo.fbk", true},
      {"pasta sem escrita", C.Banco.Arquivo(), vFechada + "orvo.fbk", vFechada + "orvo.fbk", true},
      {"banco inexistente", C.Banco.PastaBanco() + "nao-existe.fdb", C.Banco.PastaBanco() + "x.fbk",
       "nao-existe.fdb", false},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    try {
      s.Backup(c.Banco, c.Arquivo);
      ADD_FAILURE() << "the server's backup did not fail";
    } catch (const EErro &e) {
      EXPECT_TRUE(e.Mensagem().contains(c.NaMensagem)) << e.Mensagem().toStdString();
      EXPECT_EQ(dynamic_cast<const EArquivoBackupNaoAberto *>(&e) != nullptr, c.ArquivoNaoAberto)
          << e.Mensagem().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(c.Arquivo));
  }
  // A backup file that is not one.
  teste::EscreverArquivo(C.Banco.PastaBanco() + "lixo.fbk", teste::BytesAleatorios(100000));
  QFile::setPermissions(C.Banco.PastaBanco() + "lixo.fbk",
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                            QFileDevice::ReadOther);
  EXPECT_THROW(s.Restaurar(C.Banco.PastaBanco() + "lixo.fbk",
                           C.Banco.PastaBanco() + "orvo_restaurado.fdb", 4096, 4096),
               EErro);
}

INSTANTIATE_TEST_SUITE_P(Protocolos, TServicoTeste, ::testing::Values(P::psLocal, P::psTCPIP),
                         [](const auto &i) {
                           return i.param == P::psLocal ? std::string("Local")
                                                        : std::string("TCPIP");
                         });

} // namespace
