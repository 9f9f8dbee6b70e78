#include "uPlataforma.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <chrono>

#ifdef _WIN32
#include "uSistemaWin32.h"
#else
#include <cerrno>
#include <limits.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace plataforma {

namespace {
QString &PastaDefinida() {
  static QString vPasta;
  return vPasta;
}

QString ComSeparador(QString pPasta) {
  if (!pPasta.endsWith(SeparadorPasta()) && !pPasta.endsWith(u'/'))
    pPasta += SeparadorPasta();
  return pPasta;
}
} // namespace

QChar SeparadorPasta() {
#ifdef _WIN32
  return u'\\';
#else
  return u'/';
#endif
}

void DefinirPastaExecutavel(const QString &pPasta) {
  PastaDefinida() = pPasta.isEmpty() ? QString() : ComSeparador(pPasta);
}

QString PastaExecutavel() {
  if (!PastaDefinida().isEmpty())
    return PastaDefinida();
#ifdef _WIN32
  QString vArquivo = QString::fromStdWString(win32::CaminhoExecutavel());
#else
  char vBuffer[PATH_MAX + 1];
  // readlink writes no closing zero, so the returned length n bounds the conversion below.
  ssize_t n = readlink("/proc/self/exe", vBuffer, PATH_MAX);
  QString vArquivo = n > 0 ? QString::fromLocal8Bit(vBuffer, n) : QString();
#endif
  QString vPasta = QFileInfo(vArquivo).absolutePath();
  return ComSeparador(QDir::toNativeSeparators(vPasta));
}

QString NomeNetBIOS(const QString &pNomeHost) {
  // NetBIOS: one label, upper case, at most 15 characters.
  return pNomeHost.section(u'.', 0, 0).toUpper().left(15);
}

QString NomeComputador() {
#ifdef _WIN32
  return QString::fromStdWString(win32::NomeComputador());
#else
  // Zero-filled and read one byte short, so the text ends in a zero even when cut.
  char vNome[256] = {};
  if (gethostname(vNome, sizeof(vNome) - 1) != 0)
    return QString();
  return NomeNetBIOS(QString::fromLocal8Bit(vNome));
#endif
}

QString NomeDaConta() {
#ifdef _WIN32
  return QString::fromStdWString(win32::NomeDaConta());
#else
  if (const passwd *vConta = ::getpwuid(::geteuid()))
    return QString::fromLocal8Bit(vConta->pw_name);
  return QString::number(::geteuid());
#endif
}

uint32_t ContadorMilissegundos() {
#ifdef _WIN32
  return win32::ContadorMilissegundos();
#else
  using namespace std::chrono;
  // The cast keeps the low 32 bits: the count wraps after about 49.7 days.
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
#endif
}

void CortarConexao(qintptr pSocket) noexcept {
#ifdef _WIN32
  win32::CortarSocket(quintptr(pSocket));
#else
  ::shutdown(int(pSocket), SHUT_RDWR);
#endif
}

bool FecharConexao(qintptr pSocket) noexcept {
#ifdef _WIN32
  return win32::FecharSocket(quintptr(pSocket)) == 0;
#else
  return ::close(int(pSocket)) == 0;
#endif
}

void ThreadEmSegundoPlano() noexcept {
#ifdef _WIN32
  win32::ThreadAbaixoDoNormal();
#else
  // A Linux thread has a nice value of its own, set by its thread id; the
  // process's is its main thread's. A thread started by one already moved
  // (a worker of the compression's thread) is not moved twice.
  const id_t vThread = id_t(::syscall(SYS_gettid));
  errno = 0;
  const int vProcesso = ::getpriority(PRIO_PROCESS, id_t(::getpid()));
  const int vAgora = ::getpriority(PRIO_PROCESS, vThread);
  if (errno == 0 && vAgora < std::min(vProcesso + 10, 19))
    ::setpriority(PRIO_PROCESS, vThread, std::min(vProcesso + 10, 19));
#endif
}

unsigned NucleosDisponiveis() {
  // Qt asks the process's affinity where the system has one.
  return unsigned(std::max(1, QThread::idealThreadCount()));
}

} // namespace plataforma
