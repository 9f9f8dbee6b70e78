/*
 * Builds a database and destination folders in the state a backup run expects, then lets tests
 * alter that state and read back what the run left. The constructor inserts one row per settings
 * table, and the setters only update those rows, so they depend on it having run. Tests reach the
 * data through Banco's own connection, while the program works through the global dmDados that the
 * constructor fills and the destructor clears. The free functions check archives with outside
 * tools, so a fault in the program's own zip code can't hide itself.
 */
#include "uCenarioBackup.h"

#include "uArquivoZip.h"
#include "uErro.h"
#include "uFirebird.h"
#include "uRegional.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace teste {

TCenarioBackup::TCenarioBackup(const QString &pServidor) : Banco(pServidor) {
  QDir().mkpath(Destino1());
  QDir().mkpath(Destino2());
  Banco.Executar("INSERT INTO versao (ver_codigo, ver_embkp) VALUES (1, 0)");
  Banco.Executar(
      "INSERT INTO hotel (hot_cnpj, hot_razsoc) VALUES ('12345678000190', 'Hotel Teste')");
  Banco.Executar("INSERT INTO cfg (cfg_cambkp, cfg_cambre) VALUES (" + QuotedStr(Destino1()) +
                 ", '')");
  Banco.Executar("INSERT INTO configuracaovalor (con_nome, con_valor) "
                 "VALUES ('BACKUP_DESTINO2', '')");
  FDados = std::make_unique<TdmDados>();
  dmDados = FDados.get();
  FDados->ConectarNoBanco();
  // Stops the test here rather than letting it go on with a data module that has no connection.
  if (!FDados->FDConnection.Connected())
    throw EErro("sem conexão com o banco de teste");
}

// The body runs before the members are destroyed, so both extra connections close while Banco
// still exists. The clock is reset because a test may have replaced it for the whole process.
TCenarioBackup::~TCenarioBackup() {
  OutroComputadorParou();
  FDados.reset();
  dmDados = nullptr;
  regional::DefinirRelogio(nullptr);
}

QString TCenarioBackup::NomeArquivoDoDia(const QDate &pDia) {
  // Written out here: building the name with the program's own function would
  // let a wrong weekday name pass every test.
  static const char *const cDias[] = {"segunda-feira", "terça-feira", "quarta-feira",
                                      "quinta-feira",  "sexta-feira", "sábado",
                                      "domingo"};
  // Qt counts Monday as 1 and Sunday as 7, hence the minus one: a Wednesday gives 3, index 2,
  // "orvo_quarta-feira.zip".
  return "orvo_" + QString::fromUtf8(cDias[pDia.dayOfWeek() - 1]) + ".zip";
}

// Follows the replaceable clock and is worked out again on each call, so the name changes when a
// test moves the date.
QString TCenarioBackup::NomeArquivoSemana() { return NomeArquivoDoDia(regional::Agora().date()); }

QString TCenarioBackup::Arquivo1() const { return Destino1() + NomeArquivoSemana(); }
QString TCenarioBackup::Arquivo2() const { return Destino2() + NomeArquivoSemana(); }

void TCenarioBackup::DefinirDestinos(const QString &pDestino1, const QString &pDestino2) {
  Banco.Executar("UPDATE cfg SET cfg_cambkp = " + QuotedStr(pDestino1));
  Banco.Executar("UPDATE configuracaovalor SET con_valor = " + QuotedStr(pDestino2) +
                 " WHERE con_nome = 'BACKUP_DESTINO2'");
}

void TCenarioBackup::DefinirPastaRede(const QString &pPasta) {
  Banco.Executar("UPDATE cfg SET cfg_cambre = " + QuotedStr(pPasta));
}

void TCenarioBackup::MarcarFlag(int pValor) {
  Banco.Executar("UPDATE versao SET ver_embkp = " + QString::number(pValor));
}

void TCenarioBackup::OutroComputadorExecutando() {
  // The flag is set before the lock is taken; afterwards this update would run into the other
  // transaction's hold on the same row.
  MarcarFlag(1);
  FOutro = std::make_unique<fb::TConexaoFB>();
  FOutro->Conectar("127.0.0.1:" + Banco.Arquivo(), Usuario(), Senha());
  FTravaOutro = std::make_unique<fb::TTransacaoFB>(*FOutro, true);
  // Writes the value already there: what matters is the row lock, held as long as this transaction
  // stays open.
  FTravaOutro->Executar("UPDATE versao SET ver_embkp = 1");
}

void TCenarioBackup::OutroComputadorParou() {
  // The transaction was built on *FOutro, so it must end before the connection goes.
  FTravaOutro.reset();
  FOutro.reset();
}

qint64 TCenarioBackup::Flag() { return Banco.Inteiro("SELECT ver_embkp FROM versao"); }

// The newest row is the one with the highest bkp_codigo. An empty table also gives "", so use
// ColunaNula to tell a NULL apart.
QString TCenarioBackup::Coluna(const QString &pColuna) {
  auto r = Banco.Consultar("SELECT FIRST 1 " + pColuna + " FROM backup ORDER BY bkp_codigo DESC");
  if (!r.TemLinha || r.Campos[0].Nulo)
    return QString();
  if (r.Campos[0].Tipo == fb::TValor::TTipo::DataHora) {
    const QDateTime d = r.Campos[0].DataHora;
    // A date-time value is cut to one half by the column's name: with "hora" in it the time is
    // returned, otherwise the date.
    return pColuna.contains("hora") ? regional::Formatar("hh:nn:ss", d)
                                    : regional::Formatar("yyyy-mm-dd", d);
  }
  return r.Campos[0].Texto;
}

bool TCenarioBackup::ColunaNula(const QString &pColuna) {
  auto r = Banco.Consultar("SELECT FIRST 1 " + pColuna + " FROM backup ORDER BY bkp_codigo DESC");
  return r.TemLinha && r.Campos[0].Nulo;
}

QString TCenarioBackup::LigarDebug() {
  const QString vPasta = Banco.PastaExecutavel() + "debug/";
  QDir().mkpath(vPasta);
  return vPasta;
}

// Creates the table, so it can be called once per scenario. Each row holds two random UUIDs of 36
// characters, so 40000 rows carry about 2.9 MB of text.
void TCenarioBackup::Encher(int pLinhas) {
  Banco.Executar("CREATE TABLE volume (vol_codigo INTEGER, vol_texto VARCHAR(1000))");
  Banco.Executar(QString("EXECUTE BLOCK AS DECLARE i INTEGER = 0; BEGIN "
                         "WHILE (i < %1) DO BEGIN INSERT INTO volume VALUES (:i, "
                         "uuid_to_char(gen_uuid()) || uuid_to_char(gen_uuid())); "
                         "i = i + 1; END END")
                     .arg(pLinhas));
}

bool TMontagem::Montar(const QStringList &pArgumentos, const QString &pPasta) {
  QDir().mkpath(pPasta);
  if (Executar("mount", pArgumentos + QStringList{pPasta}).Codigo != 0)
    return false;
  // Set only after mount succeeds, so the destructor never unmounts a folder that was refused.
  Pasta = pPasta;
  return true;
}

TMontagem::~TMontagem() {
  // -l detaches the folder at once even if something still has a file open in it.
  if (!Pasta.isEmpty())
    Executar("umount", {"-l", Pasta});
}

QByteArray FbkDoZip(const QString &pArquivo) {
  QProcess p;
  p.start("unzip", {"-p", pArquivo, "orvo.fbk"});
  // Waits up to two minutes; on a timeout, crash or error code, partial output is dropped.
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return QByteArray();
  return p.readAllStandardOutput();
}

QStringList EntradasZip(const QString &pArquivo) {
  const TSaidaProcesso r = Executar("unzip", {"-Z1", pArquivo});
  return r.Saida.split(u'\n', Qt::SkipEmptyParts);
}

int RestaurarComGbak(const QString &pArquivoZip, const QString &pPasta, qint64 &pHoteis) {
  // -1 stays in pHoteis unless the restore succeeds, so a failure can't pass for an empty table.
  pHoteis = -1;
  QDir().mkpath(pPasta);
  // The server, under its own user, creates gbak.fdb in this folder.
  PermitirServidor(pPasta);
  if (Executar("unzip", {"-oqq", pArquivoZip, "-d", pPasta}).Codigo != 0)
    return -1;
  const QString vBanco = pPasta + "/gbak.fdb";
  // -c refuses an existing database, so pPasta must not hold a gbak.fdb from an earlier call.
  const int vCodigo = Executar("gbak", {"-c", pPasta + "/orvo.fbk", "127.0.0.1:" + vBanco}).Codigo;
  if (vCodigo == 0) {
    fb::TConexaoFB c;
    c.Conectar("127.0.0.1:" + vBanco, Usuario(), Senha());
    pHoteis = c.Executar("SELECT COUNT(*) FROM hotel").Campos[0].Inteiro;
    c.Desconectar();
  }
  return vCodigo;
}

void EscreverCopiaPequena(const QString &pArquivoZip, const QDateTime &pModificado) {
  const QString vFonte = pArquivoZip + ".fonte";
  EscreverArquivo(vFonte, ConteudoDeBackup(4096));
  arquivozip::CompactarArquivo(vFonte, pArquivoZip, "orvo.fbk", arquivozip::cNivelPadrao, {});
  QFile::remove(vFonte);
  // Dated last, since writing the archive would move its time again. ReadWrite opens it without
  // truncating, and setFileTime needs an open file.
  QFile f(pArquivoZip);
  if (!f.open(QIODevice::ReadWrite) ||
      !f.setFileTime(pModificado, QFileDevice::FileModificationTime))
    throw EErro("não foi possível datar " + pArquivoZip);
}

} // namespace teste
