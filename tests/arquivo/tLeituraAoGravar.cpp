// The read-back done while the archive is written, and the check that
// stands on it before the archive takes the old one's place.
#include "uArquivoZip.h"
#include "uCancelamento.h"
#include "uErro.h"
#include "uFerramentasTeste.h"
#include "uFilaFluxo.h"
#include "uLeituraAoGravar.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>
#include <zlib.h>

namespace {

using teste::EscreverArquivo;
using teste::LerArquivo;

std::uint32_t Crc(const QByteArray &b) {
  return std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(b.constData()), uInt(b.size())));
}

// Where the one entry's data begins and ends in an archive this program
// wrote (local header at 0, the data, then the directory).
std::pair<qint64, qint64> Dados(const QByteArray &pZip) {
  const auto *c = reinterpret_cast<const uchar *>(pZip.constData());
  const qint64 vInicio =
      30 + qFromLittleEndian<quint16>(c + 26) + qFromLittleEndian<quint16>(c + 28);
  // The directory's header of the entry gives the stored size (the archive
  // has no Zip64 sizes at this size).
  const qsizetype vCentral = pZip.lastIndexOf(QByteArray("PK\x01\x02", 4));
  const qint64 vCompactado =
      qFromLittleEndian<quint32>(reinterpret_cast<const uchar *>(pZip.constData()) + vCentral + 20);
  return {vInicio, vInicio + vCompactado};
}

class TLeituraAoGravarTeste : public ::testing::Test {
protected:
  QString Caminho(const QString &pNome) const { return FPasta.path() + "/" + pNome; }
  QTemporaryDir FPasta;
};

// The test writes the file as the writer would, in pieces of every size,
// telling the reader after each how far it is (never past the data), and
// then where the data ends. What the reader must find in what it read, and
// only there.
TEST_F(TLeituraAoGravarTeste, SegueOArquivoEnquantoEleCresce) {
  const QByteArray vFonte =
      teste::BytesAleatorios(300000) + QByteArray(900000, 'x') + teste::BytesAleatorios(5000);
  EscreverArquivo(Caminho("orvo.fbk"), vFonte);
  const arquivozip::TResumoZip vDaFonte{vFonte.size(), Crc(vFonte)};
  const QString vSenha = "senha do arquivo";
  QByteArray vPlano, vCifrado;
  for (auto [vNome, vBytes, vComSenha] : {std::tuple{"plano.zip", &vPlano, QString()},
                                          std::tuple{"cifrado.zip", &vCifrado, vSenha}}) {
    arquivozip::CompactarArquivo(Caminho("orvo.fbk"), Caminho(vNome), "orvo.fbk", 6, {}, nullptr,
                                 vComSenha);
    *vBytes = LerArquivo(Caminho(vNome));
  }

  struct TCaso {
    const char *Nome;
    const QByteArray *Zip;
    QString Senha;
    std::function<void(QByteArray &)> Mudar; // the bytes the writer writes
    qint64 DeltaFim = 0;                     // moves the data's end the writer tells
    arquivozip::TResumoZip Esperado;
    QString Erro; // "" when it passes; otherwise a pattern of the message
  };
  // A flipped byte may break the Deflate stream or make it inflate to other
  // bytes: either way it fails.
  const QString cEstragado = "danificado|não confere";
  const auto Trocar = [](qint64 pPosicao) {
    return [pPosicao](QByteArray &b) { b[pPosicao] = char(b[pPosicao] ^ 0x10); };
  };
  const auto [vInicio, vFim] = Dados(vPlano);
  const auto [vInicioC, vFimC] = Dados(vCifrado);
  const std::vector<TCaso> vCasos = {
      {"como foi escrito", &vPlano, {}, {}, 0, vDaFonte, ""},
      {"cifrado como foi escrito", &vCifrado, vSenha, {}, 0, vDaFonte, ""},
      {"byte trocado no meio", &vPlano, {}, Trocar((vInicio + vFim) / 2), 0, vDaFonte, cEstragado},
      {"byte trocado no inicio", &vPlano, {}, Trocar(vInicio + 3), 0, vDaFonte, cEstragado},
      {"outra fonte",
       &vPlano,
       {},
       {},
       0,
       {vDaFonte.Tamanho, vDaFonte.Crc ^ 1u},
       "lido de volta, não confere"},
      // The writer told of bytes past the end it then gives: how far the
      // reading had got decides which of the two it meets first.
      {"fim antes do fluxo",
       &vPlano,
       {},
       {},
       -5,
       vDaFonte,
       "terminam antes do fim do fluxo|dados depois do fim do fluxo"},
      {"dados depois do fluxo", &vPlano, {}, {}, 5, vDaFonte, "dados depois do fim do fluxo"},
      {"arquivo mais curto",
       &vPlano,
       {},
       [vFim = vFim](QByteArray &b) { b.truncate(vFim / 2); },
       0,
       vDaFonte,
       "terminou antes"},
      {"sem cabecalho", &vPlano, {}, Trocar(0), 0, vDaFonte, "não começa"},
      {"cifrado com byte trocado", &vCifrado, vSenha, Trocar((vInicioC + vFimC) / 2), 0, vDaFonte,
       "danificado"},
      {"codigo trocado", &vCifrado, vSenha, Trocar(vFimC - 1), 0, vDaFonte,
       "código de autenticação"},
      {"outra senha", &vCifrado, "outra", {}, 0, vDaFonte, "A senha não abre"},
  };
  // Pieces the writer hands over: a byte, odd sizes, more than a block.
  const qint64 vPedacos[] = {1, 7, 29, 4096, 65536, 1 << 20, 3 << 20};
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    QByteArray b = *c.Zip;
    if (c.Mudar)
      c.Mudar(b);
    const auto [vI, vF] = Dados(*c.Zip);
    const qint64 vFimDito = vF + c.DeltaFim;
    const QString vArquivo = Caminho("gravando.zip.tmp");
    QFile::remove(vArquivo);
    QFile f(vArquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QString vErro;
    arquivozip::TResumoZip vResumo = c.Esperado;
    // A consumer of what the reading inflates, slower than the reading:
    // what it gets, and how its stream ended.
    arquivozip::TFilaFluxo vFila(2);
    QByteArray vConsumido;
    QString vFimDoConsumidor = "não terminou";
    std::thread vConsumidor([&] {
      try {
        unsigned char b[70000];
        while (const std::size_t n = vFila.Ler(b, sizeof b))
          vConsumido.append(reinterpret_cast<const char *>(b), qsizetype(n));
        vFimDoConsumidor = "";
      } catch (const EErro &e) {
        vFimDoConsumidor = e.Mensagem();
      }
    });
    try {
      arquivozip::TLeituraAoGravar vLeitura(vArquivo, "orvo_domingo.zip", "orvo.fbk", c.Senha,
                                            &vFila);
      qint64 vEscrito = 0;
      for (int i = 0; vEscrito < b.size(); ++i) {
        const qint64 n = std::min<qint64>(vPedacos[i % std::size(vPedacos)], b.size() - vEscrito);
        ASSERT_EQ(f.write(b.constData() + vEscrito, n), n);
        ASSERT_TRUE(f.flush());
        vEscrito += n;
        // Encrypted, the writer tells the code only with the end.
        vLeitura.Gravados(std::min(vEscrito, vF - (c.Senha.isEmpty() ? 0 : 10)));
      }
      vLeitura.Concluir(vFimDito, vResumo);
    } catch (const EErro &e) {
      vErro = e.Mensagem();
    }
    vConsumidor.join();
    // The stream ends well only on an entry that inflated whole, and then
    // the consumer got all of it; whether that is what was compressed is
    // the verdict of Concluir, which the consumer's owner waits for.
    if (!vFimDoConsumidor.isEmpty())
      EXPECT_EQ(vFimDoConsumidor, vErro);
    else if (vErro.isEmpty())
      EXPECT_TRUE(vConsumido == vFonte);
    else
      EXPECT_TRUE(vErro.contains("não confere") ||
                  (c.DeltaFim < 0 && vErro.contains("dados depois do fim do fluxo")))
          << vErro.toStdString();
    if (c.Erro.isEmpty()) {
      EXPECT_EQ(vFimDoConsumidor, "");
      EXPECT_EQ(vErro, "");
      EXPECT_EQ(vResumo.InicioCompactado, vI);
      EXPECT_EQ(vResumo.TamanhoCompactado, vF - vI);
      EXPECT_EQ(vResumo.CrcCompactado, Crc(b.mid(vI, vF - vI)));
    } else {
      EXPECT_TRUE(vErro.contains(QRegularExpression(c.Erro))) << vErro.toStdString();
      EXPECT_TRUE(vErro.contains("orvo_domingo.zip")) << vErro.toStdString();
      EXPECT_EQ(vResumo.InicioCompactado, -1);
    }
  }
}

// A consumer that stops taking the reading's bytes: dropped out (Largar),
// it holds nothing up and the verdict still comes; never reading at all, it
// holds the reading until the reader is dropped, which then returns at once
// and ends the consumer's stream with a stop.
TEST_F(TLeituraAoGravarTeste, ConsumidorQueParaNaoPrendeALeitura) {
  const QByteArray vFonte = teste::BytesAleatorios(3 << 20);
  EscreverArquivo(Caminho("orvo.fbk"), vFonte);
  const QString vZip = Caminho("orvo_domingo.zip");
  arquivozip::CompactarArquivo(Caminho("orvo.fbk"), vZip, "orvo.fbk", 6, {});
  const QByteArray vGravado = LerArquivo(vZip);
  const auto [vInicio, vFim] = Dados(vGravado);
  const QString vArquivo = Caminho("gravando.zip.tmp");
  EscreverArquivo(vArquivo, vGravado);

  {
    arquivozip::TFilaFluxo vFila(1);
    arquivozip::TLeituraAoGravar vLeitura(vArquivo, "orvo_domingo.zip", "orvo.fbk", {}, &vFila);
    vLeitura.Gravados(vFim);
    unsigned char b[1000];
    ASSERT_EQ(vFila.Ler(b, sizeof b), sizeof b);
    vFila.Largar();
    arquivozip::TResumoZip vResumo{vFonte.size(), Crc(vFonte)};
    vLeitura.Concluir(vFim, vResumo);
    EXPECT_EQ(vResumo.InicioCompactado, vInicio);
    EXPECT_EQ(vFila.Concluir().Tamanho, vFonte.size());
  }
  {
    arquivozip::TFilaFluxo vFila(1);
    {
      arquivozip::TLeituraAoGravar vLeitura(vArquivo, "orvo_domingo.zip", "orvo.fbk", {}, &vFila);
      vLeitura.Gravados(vFim);
      // The reading has filled the fila and waits for its consumer.
      for (int i = 0; i < 500 && !vFila.Cheia(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_TRUE(vFila.Cheia());
    }
    unsigned char b[1000];
    EXPECT_THROW(vFila.Ler(b, sizeof b), ECancelado);
  }
}

// A reader that is dropped while it waits for the writer (the writer
// failed or was stopped) returns at once, whatever it was waiting for.
TEST_F(TLeituraAoGravarTeste, LargadoEnquantoEsperaVoltaLogo) {
  for (const qint64 vGravado : {qint64(0), qint64(10), qint64(1000)}) {
    SCOPED_TRACE(vGravado);
    const QString vArquivo = Caminho("parado.zip.tmp");
    EscreverArquivo(vArquivo, QByteArray("PK\x03\x04", 4) + QByteArray(2000, '\0'));
    arquivozip::TLeituraAoGravar vLeitura(vArquivo, "orvo_domingo.zip", "orvo.fbk", {});
    vLeitura.Gravados(vGravado);
  }
}

// Once read back as it was written, the archive is checked again before it
// takes the old one's place by its directory and the stored bytes alone:
// any change to the file since that reading fails as a damaged archive.
TEST_F(TLeituraAoGravarTeste, ConferenciaAntesDeSubstituirVeOQueMudou) {
  const QByteArray vFonte = teste::BytesAleatorios(200000) + QByteArray(800000, 'y');
  EscreverArquivo(Caminho("orvo.fbk"), vFonte);
  const QString vSenha = "senha do arquivo";
  EscreverArquivo(Caminho("outro.fbk"), "outro backup");
  arquivozip::CompactarArquivo(Caminho("outro.fbk"), Caminho("outro.zip"), "orvo.fbk", 6, {});
  for (const QString &s : {QString(), vSenha}) {
    SCOPED_TRACE(s.isEmpty() ? "plano" : "cifrado");
    const QString vZip = Caminho("orvo_domingo.zip");
    const arquivozip::TResumoZip vResumo = arquivozip::CompactarArquivo(
        Caminho("orvo.fbk"), vZip, "orvo.fbk", 6, {}, nullptr, s, true);
    ASSERT_GE(vResumo.InicioCompactado, 30);
    const QByteArray vGravado = LerArquivo(vZip);
    const auto [vInicio, vFim] = Dados(vGravado);
    EXPECT_EQ(vResumo.InicioCompactado, vInicio);
    EXPECT_EQ(vResumo.TamanhoCompactado, vFim - vInicio);

    struct TCaso {
      const char *Nome;
      std::function<void(QByteArray &)> Mudar;
      QString Erro;
    };
    const TCaso vCasos[] = {
        {"como foi escrito", {}, ""},
        {"byte trocado nos dados",
         [vMeio = (vInicio + vFim) / 2](QByteArray &b) { b[vMeio] = char(b[vMeio] ^ 1); },
         "mudaram depois de lidos de volta"},
        // Another archive of another size, and not encrypted.
        {"outro arquivo no lugar", [&](QByteArray &b) { b = LerArquivo(Caminho("outro.zip")); },
         "lido de volta, não confere|não está guardada como foi gravada"},
        {"conteudo zerado", [](QByteArray &b) { b.fill('\0'); }, "Não foi possível abrir"},
    };
    for (const TCaso &c : vCasos) {
      SCOPED_TRACE(c.Nome);
      QByteArray b = vGravado;
      if (c.Mudar)
        c.Mudar(b);
      EscreverArquivo(vZip, b);
      QString vErro;
      try {
        arquivozip::LerDeVolta(vZip, "orvo.fbk", vResumo, nullptr, s);
      } catch (const EErro &e) {
        vErro = e.Mensagem();
      }
      if (c.Erro.isEmpty())
        EXPECT_EQ(vErro, "");
      else
        EXPECT_TRUE(vErro.contains(QRegularExpression(c.Erro)) && vErro.contains(vZip))
            << vErro.toStdString();
    }
  }
}

} // namespace
