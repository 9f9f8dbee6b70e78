#pragma once
// The run's last log lines, kept for the e-mail of a failure: one more
// listener of the run's events.
#include "uJanelaBackup.h"

#include <QStringList>

class THistoricoExecucao final : public IEventosExecucao {
public:
  // How many of the run's last log lines the e-mail carries.
  static constexpr qsizetype cLinhasNoEmail = 20;

  void LimparLog() override { FLinhas.clear(); }
  void AdicionarLog(const QString &pLinha) override { Guardar(pLinha); }
  void LinhaDoServidor(const QString &pLinha) override { Guardar(pLinha); }
  const QStringList &Linhas() const { return FLinhas; }

private:
  void Guardar(const QString &pLinha) {
    FLinhas.append(pLinha);
    if (FLinhas.size() > cLinhasNoEmail)
      FLinhas.removeFirst();
  }
  QStringList FLinhas;
};
