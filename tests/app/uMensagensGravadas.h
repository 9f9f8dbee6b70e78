#pragma once
// A message seam for tests: records every box and question, and answers the
// questions from a queue (an empty queue or a null text cancels).
#include "uMensagens.h"

#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <optional>

struct TCaixa {
  QString Tipo; // "mensagem", "erro" or "pergunta"
  QString Titulo;
  QString Texto; // the prompt for a question
  bool Mascarado = false;
};

class TMensagensGravadas final : public IMensagens {
public:
  TMensagensGravadas() { mensagens::Definir(this); }
  ~TMensagensGravadas() override { mensagens::Definir(nullptr); }

  void Mensagem(const QString &pTexto, const QString &pTitulo) override {
    Caixas.append({"mensagem", pTitulo, pTexto, false});
    if (AoMostrar)
      AoMostrar(Caixas.last());
  }
  void Erro(const QString &pTexto, const QString &pTitulo) override {
    Caixas.append({"erro", pTitulo, pTexto, false});
    if (AoMostrar)
      AoMostrar(Caixas.last());
  }
  std::optional<QString> Perguntar(const QString &pTitulo, const QString &pRotulo,
                                   bool pMascarar) override {
    Caixas.append({"pergunta", pTitulo, pRotulo, pMascarar});
    if (AoMostrar)
      AoMostrar(Caixas.last());
    if (Respostas.empty())
      return std::nullopt;
    const QString r = Respostas.front();
    Respostas.pop_front();
    if (r.isNull())
      return std::nullopt;
    return r;
  }

  QList<TCaixa> DoTipo(const QString &pTipo) const {
    QList<TCaixa> r;
    for (const TCaixa &c : Caixas)
      if (c.Tipo == pTipo)
        r << c;
    return r;
  }

  QList<TCaixa> Caixas;
  // The answers in order; a null QString() cancels.
  std::deque<QString> Respostas;
  // Called while a box is "open" (before it returns).
  std::function<void(const TCaixa &)> AoMostrar;
};
