// The schedule's times of day ("BACKUP_AGENDAMENTOS").
#include "uErro.h"
#include "uFuzz.h"
#include "uHorarios.h"

// Feeds arbitrary text to LerHorarios, which must either return valid times closed by midnight or
// raise its invalid-time error; anything else aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *pDados, size_t pTamanho) {
  try {
    const QList<QTime> vHorarios = LerHorarios(QString::fromUtf8(fuzz::Bytes(pDados, pTamanho)));
    // Goes before the call to last(), which needs a non-empty list.
    FUZZ_EXIGIR(vHorarios.size() >= 2);
    FUZZ_EXIGIR(vHorarios.last() == QTime(0, 0));
    for (const QTime &t : vHorarios)
      FUZZ_EXIGIR(t.isValid());
  } catch (const EErro &e) {
    FUZZ_EXIGIR(e.Mensagem().endsWith("' is not a valid time"));
  }
  return 0;
}
