/*
 * Helpers shared by the tests: database credentials, file access, running programs, generated
 * data, waiting, and reading system call traces. Both forms of Executar end in the one that takes
 * an environment, and the short one passes AmbientePadrao, so child programs get the same
 * credentials as the tests.
 */
#include "uFerramentasTeste.h"

#include "uErro.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace teste {

namespace {
// The quotes are optional: ISC_USER="abc" and ISC_USER=abc both give abc. An unreadable file gives
// an empty text, as does a missing key.
QString DoArquivoDeSenha(const QString &pChave) {
  QFile f("/etc/firebird/3.0/SYSDBA.password");
  if (!f.open(QIODevice::ReadOnly))
    return QString();
  const QString vTexto = QString::fromUtf8(f.readAll());
  QRegularExpression r("^" + pChave + "=\"?([^\"\\n]*)\"?", QRegularExpression::MultilineOption);
  auto m = r.match(vTexto);
  return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

QString Usuario() {
  QString v = qEnvironmentVariable("ISC_USER");
  if (v.isEmpty())
    v = DoArquivoDeSenha("ISC_USER");
  return v.isEmpty() ? QString("SYSDBA") : v;
}

QString Senha() {
  QString v = qEnvironmentVariable("ISC_PASSWORD");
  return v.isEmpty() ? DoArquivoDeSenha("ISC_PASSWORD") : v;
}

void EscreverArquivo(const QString &pArquivo, const QByteArray &pConteudo) {
  QFile f(pArquivo);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EErro("não foi possível escrever " + pArquivo);
  f.write(pConteudo);
}

// A file that can't be opened gives the same empty result as an empty one.
QByteArray LerArquivo(const QString &pArquivo) {
  QFile f(pArquivo);
  if (!f.open(QIODevice::ReadOnly))
    return QByteArray();
  return f.readAll();
}

QProcessEnvironment AmbientePadrao() {
  QProcessEnvironment vAmbiente = QProcessEnvironment::systemEnvironment();
  vAmbiente.insert("ISC_USER", Usuario());
  vAmbiente.insert("ISC_PASSWORD", Senha());
  vAmbiente.insert("LANG", "pt_BR.UTF-8");
  return vAmbiente;
}

// Leak detection doesn't work in a process that is being traced. The option is appended because
// the later setting wins, and an environment without ASAN_OPTIONS is left as it is.
QProcessEnvironment SobStrace(QProcessEnvironment pAmbiente) {
  const QString vOpcoes = pAmbiente.value("ASAN_OPTIONS");
  if (!vOpcoes.isEmpty())
    pAmbiente.insert("ASAN_OPTIONS", vOpcoes + ":detect_leaks=0");
  return pAmbiente;
}

TSaidaProcesso Executar(const QString &pPrograma, const QStringList &pArgumentos,
                        int pMilissegundos) {
  return Executar(pPrograma, pArgumentos, AmbientePadrao(), pMilissegundos);
}

TSaidaProcesso Executar(const QString &pPrograma, const QStringList &pArgumentos,
                        const QProcessEnvironment &pAmbiente, int pMilissegundos) {
  QProcess p;
  p.setProcessEnvironment(pAmbiente);
  p.start(pPrograma, pArgumentos);
  TSaidaProcesso r;
  if (!p.waitForStarted() || !p.waitForFinished(pMilissegundos)) {
    // A program that didn't start or ran out of time is killed, and the result keeps its initial
    // values; output produced until then is not returned.
    p.kill();
    p.waitForFinished();
    return r;
  }
  // A crash has no meaningful exit code, so it is reported as -1.
  r.Codigo = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.Saida = QString::fromUtf8(p.readAllStandardOutput());
  r.Erro = QString::fromUtf8(p.readAllStandardError());
  return r;
}

bool ZipIntegro(const QString &pArquivo) {
  return Executar("unzip", {"-tqq", pArquivo}).Codigo == 0;
}

// The fixed seed gives the same bytes in each run, so failures can be repeated. The buffer is
// filled in whole 4-byte words, so pTamanho must be a multiple of 4: 200000 bytes are 50000 words.
QByteArray BytesAleatorios(qint64 pTamanho) {
  QByteArray b(pTamanho, Qt::Uninitialized);
  auto *p = reinterpret_cast<quint32 *>(b.data());
  QRandomGenerator vGerador(12345);
  vGerador.fillRange(p, pTamanho / 4);
  return b;
}

// pProcesso is a process id or "self". The rchar counter covers bytes obtained by read calls, even
// when they came from the cache and not from the disk.
qint64 BytesLidos(const QString &pProcesso) {
  QFile f("/proc/" + pProcesso + "/io");
  if (!f.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray &l : f.readAll().split('\n'))
    if (l.startsWith("rchar:"))
      return l.mid(6).trimmed().toLongLong();
  return -1;
}

// Repetitive text compresses well and the random tail hardly at all, so a backup of it exercises
// both. The result is pTamanho + 200000 bytes long.
QByteArray ConteudoDeBackup(int pTamanho) {
  QByteArray b;
  int i = 0;
  while (b.size() < pTamanho) {
    ++i;
    b +=
        "hospede " + QByteArray::number(i % 5003) + " quarto " + QByteArray::number(i % 301) + "\n";
  }
  b.truncate(pTamanho);
  return b + BytesAleatorios(200000);
}

void EscreverEmPassos(const QString &pArquivo, const QByteArray &pDados, int pPassos) {
  QFile f(pArquivo);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // The added 1 keeps the step above zero and the pieces within pPassos: 10 bytes in 4 steps gives
  // a step of 3 and pieces of 3, 3, 3 and 1.
  const qsizetype vPasso = pDados.size() / pPassos + 1;
  for (qsizetype i = 0; i < pDados.size(); i += vPasso) {
    f.write(pDados.mid(i, vPasso));
    // Without the flush the pieces could stay in the buffer, and a reader would not see the file
    // grow.
    f.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

// The condition is tested before the clock, so it runs at least once even when pMs is 0.
bool EsperarAte(const std::function<bool()> &pCondicao, int pMs) {
  QElapsedTimer t;
  t.start();
  while (!pCondicao()) {
    if (t.elapsed() > pMs)
      return false;
    QThread::msleep(100);
  }
  return true;
}

// Checks in strace lines that a file was replaced durably: temporary file flushed, then renamed,
// then its folder flushed. If several renames reach pDestino, the last one counts; with none, the
// initial result is returned.
TSubstituicaoNoRastro SubstituicaoNoRastro(const QStringList &pLinhas, const QString &pDestino) {
  static const QRegularExpression cRenomear(R"re(\brename(?:at2?)?\(.*?"([^"]+)".*?"([^"]+)")re");
  TSubstituicaoNoRastro r;
  qsizetype vTroca = -1;
  for (qsizetype i = 0; i < pLinhas.size(); ++i) {
    const QRegularExpressionMatch m = cRenomear.match(pLinhas[i]);
    if (m.hasMatch() && m.captured(2) == pDestino) {
      vTroca = i;
      r.Temporario = m.captured(1);
    }
  }
  if (vTroca < 0)
    return r;
  // Looks for a flush of pNome in lines pDe up to but not including pAte. The name is sought
  // between angle brackets, as strace prints a descriptor's path: fsync(3</tmp/a>).
  const auto Descarga = [&](const QString &pNome, qsizetype pDe, qsizetype pAte) {
    for (qsizetype i = pDe; i < pAte; ++i)
      if ((pLinhas[i].contains("fsync(") || pLinhas[i].contains("fdatasync(")) &&
          pLinhas[i].contains("<" + pNome + ">"))
        return true;
    return false;
  };
  r.DescarregadoAntes = Descarga(r.Temporario, 0, vTroca);
  r.PastaDescarregadaDepois =
      Descarga(QFileInfo(pDestino).absolutePath(), vTroca + 1, pLinhas.size());
  return r;
}

} // namespace teste
