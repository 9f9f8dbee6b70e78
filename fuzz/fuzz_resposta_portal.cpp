// The portal's answer on its way to the window, the terminal and the log
// file: decoded with the charset it declares, one line without control
// characters; and the error text that stands for it, without the address's
// user info.
#include "uBackupHttp.h"
#include "uClienteHttp.h"
#include "uErro.h"
#include "uFuzz.h"

namespace {
bool Controle(QChar c) {
  return c != u'\t' && (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                        c == QChar::ParagraphSeparator);
}
void Silencio(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pDados, size_t pTamanho) {
  static const auto vAnterior = qInstallMessageHandler(Silencio);
  (void)vAnterior;
  // The Content-Type up to the first line break, the address up to the
  // second, then the body (the client hands over at most 1 MiB of it).
  const QByteArray vBytes = fuzz::Bytes(pDados, pTamanho);
  const QList<QByteArray> vPartes = vBytes.split('\n');
  TRespostaHttp vResposta;
  vResposta.Status = 200;
  vResposta.ContentType = vPartes.value(0);
  const QString vUrl = QString::fromUtf8(vPartes.value(1));
  const qsizetype vInicioCorpo =
      std::min(vBytes.size(), vPartes.value(0).size() + vPartes.value(1).size() + 2);
  vResposta.Corpo = vBytes.mid(vInicioCorpo);

  const QString vTexto = vResposta.Texto();
  const QString vLinha = clientehttp::SubstituirControles(vTexto);
  FUZZ_EXIGIR(vLinha.size() == vTexto.size());
  for (QChar c : vLinha)
    FUZZ_EXIGIR(!Controle(c));

  const QString vErro =
      TBackupHttp::DoErrorRequest(TBackupHttp::THttpCommand::hcPost, vUrl, EErro(vTexto));
  for (QChar c : vErro)
    FUZZ_EXIGIR(!Controle(c));
  // Whatever stood between "scheme://" and the last "@" is gone.
  const QString vSem = clientehttp::SemInfoUsuario(vUrl);
  const qsizetype vAutoridade = vUrl.indexOf(u"://");
  FUZZ_EXIGIR(vSem.indexOf(u'@', vAutoridade < 0 ? 0 : vAutoridade + 3) < 0);
  clientehttp::Servidor(vUrl);
  return 0;
}
