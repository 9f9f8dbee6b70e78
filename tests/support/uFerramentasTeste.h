#pragma once
// Test tools that need no database: files, child programs and their output,
// archives checked with Info-ZIP, random bytes, a process's read count.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString &pTexto, std::ostream *pSaida) {
  *pSaida << '"' << pTexto.toStdString() << '"';
}

namespace teste {

// SYSDBA credentials of the local server (ISC_USER / ISC_PASSWORD, or the
// password file the Debian package wrote).
QString Usuario();
QString Senha();

void EscreverArquivo(const QString &pArquivo, const QByteArray &pConteudo);
QByteArray LerArquivo(const QString &pArquivo);

struct TSaidaProcesso {
  int Codigo = -1;
  QString Saida;
  QString Erro;
};
// The environment a program gets: the database account and Brazilian
// regional settings.
QProcessEnvironment AmbientePadrao();
// pAmbiente for a program run under strace: in a build with AddressSanitizer
// its leak check is switched off, since LeakSanitizer cannot work in a
// process that is being traced (it would end the program with an error).
QProcessEnvironment SobStrace(QProcessEnvironment pAmbiente);
TSaidaProcesso Executar(const QString &pPrograma, const QStringList &pArgumentos,
                        int pMilissegundos = 120000);
TSaidaProcesso Executar(const QString &pPrograma, const QStringList &pArgumentos,
                        const QProcessEnvironment &pAmbiente, int pMilissegundos = 120000);

// "unzip -t" passes and the archive holds exactly pEntradas.
bool ZipIntegro(const QString &pArquivo);

// Random bytes (not compressible) of the given size.
QByteArray BytesAleatorios(qint64 pTamanho);

// Bytes a running process has read so far (files, pipes, sockets; all its
// threads): pProcesso is its id, or "self" for this one. -1 once it is gone,
// or where the system does not tell.
qint64 BytesLidos(const QString &pProcesso);

// A stand-in for the server's backup file: text that compresses well, with
// 200000 random bytes after it.
QByteArray ConteudoDeBackup(int pTamanho);
// Writes pDados into pArquivo in steps with pauses between them (the old
// file truncated first).
void EscreverEmPassos(const QString &pArquivo, const QByteArray &pDados, int pPassos);

// Checks pCondicao every 100 ms until it holds; false after pMs. For what
// another process makes true.
bool EsperarAte(const std::function<bool()> &pCondicao, int pMs);

// What strace (-f -y, tracing fsync, fdatasync and the renames) saw of the
// file put in place as pDestino: the file renamed onto it (empty when none
// was), whether that file was flushed before the rename, and whether
// pDestino's folder was flushed after it.
struct TSubstituicaoNoRastro {
  QString Temporario;
  bool DescarregadoAntes = false;
  bool PastaDescarregadaDepois = false;
};
TSubstituicaoNoRastro SubstituicaoNoRastro(const QStringList &pLinhas, const QString &pDestino);

} // namespace teste
