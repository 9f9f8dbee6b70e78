// The zip layer: what lands in the archive, how it is replaced, and that
// unpacking never writes outside its folder.
#include "uArquivoZip.h"
#include "uDeflateParalelo.h"
#include "uErro.h"
#include "uFerramentasTeste.h"
#include "uPlataforma.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#include <zlib.h>

namespace {

using teste::EscreverArquivo;
using teste::LerArquivo;

// The entry as Python's zipfile module reads it.
QJsonObject Entrada(const QString &pZip) {
  const char *vScript = "import sys, json, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "i = z.infolist()[0]\n"
                        "print(json.dumps({'n': len(z.infolist()), 'nome': i.filename,"
                        " 'metodo': i.compress_type, 'bits': i.flag_bits,"
                        " 'data': '%04d-%02d-%02dT%02d:%02d:%02d' % i.date_time,"
                        " 'tamanho': i.file_size, 'compactado': i.compress_size}))\n";
  const teste::TSaidaProcesso r = teste::Executar("python3", {"-c", vScript, pZip});
  return QJsonDocument::fromJson(r.Saida.toUtf8()).object();
}

QByteArray Compressivel(int pTamanho) {
  QByteArray b;
  int i = 0;
  while (b.size() < pTamanho)
    b += "linha " + QByteArray::number(i++ % 977) + " do backup do hotel\n";
  b.truncate(pTamanho);
  return b;
}

// Every coder of the blocks this build has.
std::vector<TDeflateParalelo::TMotor> Motores() {
  std::vector<TDeflateParalelo::TMotor> v = {TDeflateParalelo::TMotor::Zlib};
  if (TDeflateParalelo::TemLibdeflate())
    v.push_back(TDeflateParalelo::TMotor::Libdeflate);
  return v;
}

const char *NomeMotor(TDeflateParalelo::TMotor pMotor) {
  return pMotor == TDeflateParalelo::TMotor::Zlib ? "zlib" : "libdeflate";
}

// The writer's coder while it lives.
class TComMotor {
public:
  explicit TComMotor(TDeflateParalelo::TMotor pMotor) : FAntes(TDeflateParalelo::MotorPadrao()) {
    TDeflateParalelo::DefinirMotorPadrao(pMotor);
  }
  ~TComMotor() { TDeflateParalelo::DefinirMotorPadrao(FAntes); }
  TComMotor(const TComMotor &) = delete;
  TComMotor &operator=(const TComMotor &) = delete;

private:
  TDeflateParalelo::TMotor FAntes;
};

class TZipTeste : public ::testing::Test {
protected:
  QString Caminho(const QString &pNome) const { return FPasta.path() + "/" + pNome; }
  QStringList Conteudo(const QString &pSub = QString()) const {
    return QDir(FPasta.path() + "/" + pSub)
        .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  }
  // An archive made by Python with the given entry names.
  QString Criado(const QString &pNome, const QStringList &pEntradas) {
    const QString vZip = Caminho(pNome);
    QStringList vArgs = {"-c",
                         "import sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                         "for n in sys.argv[2:]: z.writestr(zipfile.ZipInfo(n), b'conteudo')\n"
                         "z.close()\n",
                         vZip};
    vArgs << pEntradas;
    EXPECT_EQ(teste::Executar("python3", vArgs).Codigo, 0);
    return vZip;
  }
  QTemporaryDir FPasta;
};

TEST_F(TZipTeste, UmaEntradaDeflateNivelPadraoComDataDoArquivo) {
  const QString vOrigem = Caminho("orvo.fbk");
  EscreverArquivo(vOrigem, Compressivel(5 << 20));
  const QDateTime vData(QDate(2026, 7, 25), QTime(14, 5, 9));
  QFile f(vOrigem);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_TRUE(f.setFileTime(vData, QFileDevice::FileModificationTime));
  f.close();

  std::vector<qint64> vPosicoes;
  const QString vZip = Caminho("orvo_sábado.zip");
  arquivozip::CompactarArquivo(vOrigem, vZip, "orvo.fbk", arquivozip::cNivelPadrao,
                               [&](qint64 pLidos, qint64 pTamanho) {
                                 EXPECT_EQ(pTamanho, 5 << 20);
                                 vPosicoes.push_back(pLidos);
                               });
  const QJsonObject e = Entrada(vZip);
  EXPECT_EQ(e["n"].toInt(), 1);
  EXPECT_EQ(e["nome"].toString(), "orvo.fbk");
  EXPECT_EQ(e["metodo"].toInt(), 8);
  // Bits 1 and 2 give the Deflate option: 0 is the normal level (6); the
  // maximum level (9) sets bit 1.
  EXPECT_EQ(e["bits"].toInt() & 6, 0);
  EXPECT_EQ(e["data"].toString(), "2026-07-25T14:05:08"); // two-second resolution
  EXPECT_EQ(e["tamanho"].toInt(), 5 << 20);
  EXPECT_LT(e["compactado"].toInt(), 1 << 20);
  EXPECT_TRUE(teste::ZipIntegro(vZip));
  EXPECT_EQ(teste::Executar("unzip", {"-p", vZip, "orvo.fbk"}).Saida.toUtf8(), LerArquivo(vOrigem));

  // Progress follows the source: rising, about once per MiB, ending at its size.
  ASSERT_GE(vPosicoes.size(), 5u);
  EXPECT_TRUE(std::is_sorted(vPosicoes.begin(), vPosicoes.end()));
  EXPECT_EQ(vPosicoes.back(), 5 << 20);
  EXPECT_EQ(Conteudo(), (QStringList{"orvo.fbk", "orvo_sábado.zip"}));
}

TEST_F(TZipTeste, FalhaNoMeioDaEscritaPreservaOArquivoAnterior) {
  const QString vZip = Caminho("orvo_segunda-feira.zip");
  const QByteArray vAntigo = "arquivo da semana passada";
  EscreverArquivo(vZip, vAntigo);
  EscreverArquivo(Caminho("orvo.fbk"), teste::BytesAleatorios(4 << 20));
  int vChamadas = 0;
  EXPECT_THROW(arquivozip::CompactarArquivo(Caminho("orvo.fbk"), vZip, "orvo.fbk", 6,
                                            [&](qint64, qint64) {
                                              if (++vChamadas == 2)
                                                throw EErro("interrompido");
                                            }),
               EErro);
  EXPECT_EQ(vChamadas, 2);
  EXPECT_EQ(LerArquivo(vZip), vAntigo);
  EXPECT_EQ(Conteudo(), (QStringList{"orvo.fbk", "orvo_segunda-feira.zip"}));

  // A missing source: the same.
  EXPECT_THROW(arquivozip::CompactarArquivo(Caminho("nao-existe.fbk"), vZip, "orvo.fbk", 6, {}),
               EErro);
  EXPECT_EQ(LerArquivo(vZip), vAntigo);
  // A missing destination folder: the error names the archive.
  try {
    arquivozip::CompactarArquivo(Caminho("orvo.fbk"), Caminho("sem-pasta/a.zip"), "orvo.fbk", 6,
                                 {});
    FAIL();
  } catch (const EErro &e) {
    EXPECT_TRUE(e.Mensagem().contains("sem-pasta/a.zip")) << e.Mensagem().toStdString();
  }
  EXPECT_EQ(Conteudo(), (QStringList{"orvo.fbk", "orvo_segunda-feira.zip"}));
}

// The disk fills up at the very end, inside the central directory: every
// byte of the entry fit, the archive's index did not. That is a failed
// archive, never one put in place.
TEST_F(TZipTeste, DiscoCheioNoDiretorioCentralNaoDeixaArquivo) {
  // Where the central directory starts, for a source of pTamanho random
  // bytes (the writer's output is the same for the same bytes).
  const QString vOrigem = Caminho("orvo.fbk");
  const QByteArray vAleatorio = teste::BytesAleatorios(1 << 20);
  auto InicioDoIndice = [&](int pTamanho) {
    EscreverArquivo(vOrigem, vAleatorio.left(pTamanho));
    const QString vMedida = Caminho("medida.zip");
    QFile::remove(vMedida);
    arquivozip::CompactarArquivo(vOrigem, vMedida, "orvo.fbk", arquivozip::cNivelPadrao, {});
    const QByteArray z = LerArquivo(vMedida);
    const QByteArray vFim = z.right(22); // the end record, no comment
    EXPECT_TRUE(vFim.startsWith("PK\x05\x06"));
    return qint64(qFromLittleEndian<quint32>(vFim.constData() + 16));
  };
  // A page boundary a few bytes into the central directory.
  constexpr qint64 cPagina = 4096;
  constexpr qint64 cDentro = 8;
  int vTamanho = 300000;
  qint64 vIndice = InicioDoIndice(vTamanho);
  for (int i = 0; i < 10 && (vIndice + cDentro) % cPagina != 0; ++i) {
    vTamanho += int((vIndice + cDentro + cPagina - 1) / cPagina * cPagina - (vIndice + cDentro));
    vIndice = InicioDoIndice(vTamanho);
  }
  ASSERT_EQ((vIndice + cDentro) % cPagina, 0);

  // A file system with room for exactly the bytes before that boundary.
  const QString vCheio = Caminho("cheio");
  QDir().mkpath(vCheio);
  if (teste::Executar("mount", {"-t", "tmpfs", "-o", "size=" + QString::number(vIndice + cDentro),
                                "tmpfs", vCheio})
          .Codigo != 0)
    GTEST_SKIP() << "a small file system cannot be mounted here";
  struct TDesmontar {
    QString Pasta;
    ~TDesmontar() { teste::Executar("umount", {"-l", Pasta}); }
  } vDesmontar{vCheio};
  try {
    arquivozip::CompactarArquivo(vOrigem, vCheio + "/orvo_domingo.zip", "orvo.fbk",
                                 arquivozip::cNivelPadrao, {});
    ADD_FAILURE() << "an archive without its central directory was taken as written";
  } catch (const EErro &e) {
    EXPECT_TRUE(e.Mensagem().contains(QString::fromLocal8Bit(std::strerror(ENOSPC))))
        << e.Mensagem().toStdString();
  }
  EXPECT_TRUE(
      QDir(vCheio).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A source whose size is not known when its entry begins (the server's
// backup file while it grows) may pass 4 GiB: the entry has the Zip64 fields
// from the start, and a reader nobody here wrote takes the whole of it.
TEST_F(TZipTeste, FonteDeTamanhoDesconhecidoPassaDe4GiB) {
  constexpr qint64 cTotal = (qint64(1) << 32) + (qint64(3) << 20);
  qint64 vLidos = 0;
  const auto Ler = [&](unsigned char *pDados, std::size_t pTamanho) -> std::size_t {
    const std::size_t n = std::size_t(std::min<qint64>(qint64(pTamanho), cTotal - vLidos));
    // Mostly zeros (quick to deflate), with the position written every MiB
    // so that a lost or repeated block changes the CRC.
    std::memset(pDados, 0, n);
    for (qint64 p = (vLidos + 0xFFFFF) & ~qint64(0xFFFFF); p < vLidos + qint64(n); p += 1 << 20)
      pDados[p - vLidos] = static_cast<unsigned char>(p >> 20);
    vLidos += qint64(n);
    return n;
  };
  const QString vZip = Caminho("grande.zip");
  const arquivozip::TResumoZip r =
      arquivozip::CompactarFonte(Ler, arquivozip::TEntradaZip{"orvo.fbk", 0, 0, -1, {}, {}}, vZip,
                                 arquivozip::cNivelPadrao, {});
  EXPECT_EQ(r.Tamanho, cTotal);
  const QJsonObject e = Entrada(vZip);
  EXPECT_EQ(e["n"].toInt(), 1);
  EXPECT_EQ(qint64(e["tamanho"].toDouble()), cTotal);
  // Python's zipfile inflates it whole and checks the CRC.
  const teste::TSaidaProcesso t = teste::Executar(
      "python3", {"-c", "import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).testzip())", vZip},
      600000);
  EXPECT_EQ(t.Codigo, 0) << t.Erro.toStdString();
  EXPECT_EQ(t.Saida.trimmed(), "None") << t.Saida.toStdString() << t.Erro.toStdString();
}

TEST_F(TZipTeste, NomesQueSairiamDaPastaSaoRecusadosSemEscreverNada) {
  const QStringList vNomes = {"../fora.txt",
                              "a/../../fora.txt",
                              "/tmp/absoluto.txt",
                              "..\\fora.txt",
                              "C:\\fora.txt",
                              "c:/fora.txt",
                              "a/..",
                              ".."};
  for (const QString &vNome : vNomes) {
    EXPECT_FALSE(arquivozip::NomeSeguro(vNome)) << vNome.toStdString();
    QDir().mkpath(Caminho("alvo/pasta"));
    // A good entry first: nothing at all is written when one entry is bad.
    const QString vZip = Criado("ruim.zip", {"bom.txt", vNome});
    try {
      arquivozip::ExtrairTudo(vZip, Caminho("alvo/pasta/"));
      ADD_FAILURE() << "extracted " << vNome.toStdString();
    } catch (const EErro &e) {
      EXPECT_TRUE(e.Mensagem().contains(vNome)) << e.Mensagem().toStdString();
    }
    EXPECT_TRUE(Conteudo("alvo/pasta").isEmpty()) << vNome.toStdString();
    EXPECT_EQ(Conteudo("alvo"), QStringList{"pasta"}) << vNome.toStdString();
    EXPECT_EQ(Conteudo(), (QStringList{"alvo", "ruim.zip"})) << vNome.toStdString();
  }
  EXPECT_FALSE(QFileInfo::exists("/tmp/absoluto.txt"));
  for (const char *vNome : {"orvo.fbk", "sub/dir/a.txt", "a..b.txt", "..a/b"})
    EXPECT_TRUE(arquivozip::NomeSeguro(vNome)) << vNome;
}

TEST_F(TZipTeste, ExtracaoCriaPastasESubstituiArquivos) {
  const QString vZip = Criado("bom.zip", {"orvo.fbk", "sub/dir/a.txt", "vazia/"});
  QDir().mkpath(Caminho("alvo"));
  EscreverArquivo(Caminho("alvo/orvo.fbk"), "antigo, mais comprido que o novo");
  arquivozip::ExtrairTudo(vZip, Caminho("alvo/"));
  EXPECT_EQ(LerArquivo(Caminho("alvo/orvo.fbk")), "conteudo");
  EXPECT_EQ(LerArquivo(Caminho("alvo/sub/dir/a.txt")), "conteudo");
  EXPECT_TRUE(QFileInfo(Caminho("alvo/vazia")).isDir());
  EXPECT_EQ(Conteudo("alvo"), (QStringList{"orvo.fbk", "sub", "vazia"}));
}

TEST_F(TZipTeste, ArquivoDanificadoOuQueNaoEhZipLevantaErro) {
  EscreverArquivo(Caminho("orvo.fbk"), Compressivel(1 << 20));
  const QString vZip = Caminho("orvo.zip");
  arquivozip::CompactarArquivo(Caminho("orvo.fbk"), vZip, "orvo.fbk", 6, {});
  QByteArray b = LerArquivo(vZip);
  b[b.size() / 2] = char(b[b.size() / 2] ^ 0x55); // inside the compressed data
  EscreverArquivo(vZip, b);
  QDir().mkpath(Caminho("alvo"));
  EXPECT_THROW(arquivozip::ExtrairTudo(vZip, Caminho("alvo/")), EErro);
  EXPECT_TRUE(Conteudo("alvo").isEmpty()); // no half-written file left

  EscreverArquivo(Caminho("texto.zip"), "isto não é um zip");
  EXPECT_THROW(arquivozip::ExtrairTudo(Caminho("texto.zip"), Caminho("alvo/")), EErro);
  EXPECT_THROW(arquivozip::ExtrairTudo(Caminho("nao-existe.zip"), Caminho("alvo/")), EErro);
}

// The cheap check of the status report: an archive that opens, holds its one
// entry and inflates its first block passes; one that is no archive, is cut
// short, holds other entries or whose data is broken at its start does not.
TEST_F(TZipTeste, ConferirAberturaSoPassaUmArquivoQueAbre) {
  EscreverArquivo(Caminho("orvo.fbk"), Compressivel(1 << 20));
  const QString vBom = Caminho("bom.zip");
  arquivozip::CompactarArquivo(Caminho("orvo.fbk"), vBom, "orvo.fbk", 6, {});
  const QByteArray b = LerArquivo(vBom);
  // The entry's data begins after the local header and its name and extra
  // field; 0xFF there starts a Deflate block of the reserved type.
  const int vDados = 30 + (uchar(b[26]) | uchar(b[27]) << 8) + (uchar(b[28]) | uchar(b[29]) << 8);
  QByteArray vInicioQuebrado = b;
  vInicioQuebrado.replace(vDados, 4, QByteArray(4, char(0xFF)));
  EscreverArquivo(Caminho("inicio_quebrado.zip"), vInicioQuebrado);
  EscreverArquivo(Caminho("cortado.zip"), b.left(b.size() - 100));
  EscreverArquivo(Caminho("texto.zip"), "isto não é um zip");
  Criado("duas.zip", {"orvo.fbk", "outro.txt"});
  Criado("outra.zip", {"orvo.fdb"});

  EXPECT_NO_THROW(arquivozip::ConferirAbertura(vBom, "orvo.fbk"));
  for (const char *vNome :
       {"inicio_quebrado.zip", "cortado.zip", "texto.zip", "duas.zip", "outra.zip", "nao.zip"}) {
    SCOPED_TRACE(vNome);
    try {
      arquivozip::ConferirAbertura(Caminho(vNome), "orvo.fbk");
      ADD_FAILURE() << "accepted";
    } catch (const EErro &e) {
      // The reason names the file.
      EXPECT_TRUE(MensagemDoErro(e).contains(Caminho(vNome))) << MensagemDoErro(e).toStdString();
    }
  }
}

// An entry that inflates past the size it declares is refused by every
// reader, and no more than that size reaches the disk: a damaged or hostile
// archive handed to the restore cannot fill the database's folder.
TEST_F(TZipTeste, EntradaQuePassaDoTamanhoDeclaradoEhRecusada) {
  const QByteArray vDados = Compressivel(3 << 20);
  EscreverArquivo(Caminho("orvo.fbk"), vDados);
  const arquivozip::TResumoZip vReal{
      vDados.size(),
      std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>(vDados.constData()), vDados.size()))};
  // Python writes the entry; its size in both headers then says 1000 bytes.
  const char *vScript = "import sys, struct, zipfile\n"
                        "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                        "z.write(sys.argv[2], 'orvo.fbk', compress_type=int(sys.argv[3]))\n"
                        "z.close()\n"
                        "b = bytearray(open(sys.argv[1], 'rb').read())\n"
                        "struct.pack_into('<I', b, 22, 1000)\n"
                        "struct.pack_into('<I', b, b.rfind(b'PK\\x01\\x02') + 24, 1000)\n"
                        "open(sys.argv[1], 'wb').write(b)\n";
  for (const char *vMetodo : {"8", "0"}) { // Deflate, stored
    SCOPED_TRACE(vMetodo);
    const QString vZip = Caminho("declara_menos.zip");
    ASSERT_EQ(
        teste::Executar("python3", {"-c", vScript, vZip, Caminho("orvo.fbk"), vMetodo}).Codigo, 0);
    const QString vErro = "passa dos 1000 bytes que declara";

    QFile vSaida(Caminho("saida.fbk"));
    ASSERT_TRUE(vSaida.open(QIODevice::WriteOnly | QIODevice::Truncate));
    try {
      arquivozip::ExtrairEntrada(vZip, "orvo.fbk", vSaida, vSaida.fileName());
      ADD_FAILURE() << "unpacked";
    } catch (const EErro &e) {
      EXPECT_TRUE(e.Mensagem().contains(vErro)) << e.Mensagem().toStdString();
    }
    vSaida.close();
    EXPECT_LE(QFileInfo(vSaida.fileName()).size(), 1000);

    try {
      arquivozip::LerDeVolta(vZip, "orvo.fbk", vReal);
      ADD_FAILURE() << "read back";
    } catch (const EErro &e) {
      EXPECT_TRUE(e.Mensagem().contains(vErro)) << e.Mensagem().toStdString();
    }

    QDir(Caminho("alvo")).removeRecursively();
    QDir().mkpath(Caminho("alvo"));
    try {
      arquivozip::ExtrairTudo(vZip, Caminho("alvo/"));
      ADD_FAILURE() << "unpacked all";
    } catch (const EErro &e) {
      EXPECT_TRUE(e.Mensagem().contains(vErro)) << e.Mensagem().toStdString();
    }
    EXPECT_TRUE(Conteudo("alvo").isEmpty());
  }
}

// The parallel writer's block boundaries, with each coder: the archive reads
// back whole with Info-ZIP, 7-Zip, Python's zipfile and the run's own
// unpacking, for sources around one block and across many, delivered whole
// or in odd pieces.
TEST_F(TZipTeste, EscritaParalelaLidaPorTodosNosLimitesDeBloco) {
  constexpr int cBloco = int(TDeflateParalelo::cBloco);
  struct TCaso {
    const char *Nome;
    QByteArray Dados;
    int Pedaco; // 0: the file as it is; otherwise the source gives at most this many bytes a call
    bool UmNucleoAteAMetade = false; // one core until half the source is read, then all
  };
  const QByteArray vMisto =
      Compressivel(3 * cBloco) + teste::BytesAleatorios(2 * cBloco + 17) + Compressivel(40000);
  const std::vector<TCaso> vCasos = {
      {"vazio", QByteArray(), 0},
      {"pequeno", "orvo", 0},
      {"um bloco", Compressivel(cBloco), 0},
      {"um bloco e um byte", Compressivel(cBloco + 1), 0},
      {"um bloco aleatorio", teste::BytesAleatorios(cBloco), 0},
      {"muitos blocos", vMisto, 0},
      {"muitos blocos aos pedacos", vMisto, 1000},
      {"um nucleo ate a metade", vMisto, 5000, true},
  };
  const char *vScript = "import sys, json, zipfile, hashlib\n"
                        "z = zipfile.ZipFile(sys.argv[1])\n"
                        "i = z.infolist()[0]\n"
                        "print(json.dumps({'n': len(z.infolist()), 'nome': i.filename,"
                        " 'metodo': i.compress_type, 'tamanho': i.file_size, 'crc': i.CRC,"
                        " 'sha': hashlib.sha256(z.read(i)).hexdigest()}))\n";
  for (const TDeflateParalelo::TMotor vMotor : Motores()) {
    const TComMotor vCom(vMotor);
    for (const TCaso &c : vCasos) {
      SCOPED_TRACE(std::string(NomeMotor(vMotor)) + ": " + c.Nome);
      const QString vOrigem = Caminho("orvo.fbk");
      EscreverArquivo(vOrigem, c.Dados);
      const QString vZip = Caminho("orvo_domingo.zip");
      arquivozip::TResumoZip vResumo;
      // Read back as it is written, as the run writes it.
      if (c.Pedaco == 0) {
        vResumo = arquivozip::CompactarArquivo(vOrigem, vZip, "orvo.fbk", 6, {}, nullptr, {}, true);
      } else {
        qsizetype vPosicao = 0;
        vResumo = arquivozip::CompactarFonte(
            [&](unsigned char *pDados, std::size_t pTamanho) {
              const qsizetype n =
                  std::min({qsizetype(pTamanho), qsizetype(c.Pedaco), c.Dados.size() - vPosicao});
              std::memcpy(pDados, c.Dados.constData() + vPosicao, size_t(n));
              vPosicao += n;
              return std::size_t(n);
            },
            {"orvo.fbk", 0, 0, -1, {}, {}, true}, vZip, 6, {}, {},
            [&]() -> unsigned {
              return c.UmNucleoAteAMetade && vPosicao < c.Dados.size() / 2 ? 1 : 0;
            });
      }
      EXPECT_EQ(vResumo.Tamanho, c.Dados.size());
      EXPECT_EQ(vResumo.Crc, crc32(0, reinterpret_cast<const Bytef *>(c.Dados.constData()),
                                   uInt(c.Dados.size())));
      // The reading that followed the writer vouches for the stored bytes,
      // which the check before replacing finds as they were read.
      EXPECT_GE(vResumo.InicioCompactado, 30);
      EXPECT_NO_THROW(arquivozip::LerDeVolta(vZip, "orvo.fbk", vResumo));

      EXPECT_TRUE(teste::ZipIntegro(vZip));
      const teste::TSaidaProcesso t = teste::Executar("7z", {"t", vZip});
      EXPECT_EQ(t.Codigo, 0) << t.Saida.toStdString();
      const teste::TSaidaProcesso r = teste::Executar("python3", {"-c", vScript, vZip});
      ASSERT_EQ(r.Codigo, 0) << r.Erro.toStdString();
      const QJsonObject e = QJsonDocument::fromJson(r.Saida.toUtf8()).object();
      EXPECT_EQ(e["n"].toInt(), 1);
      EXPECT_EQ(e["nome"].toString(), "orvo.fbk");
      EXPECT_EQ(e["metodo"].toInt(), 8);
      EXPECT_EQ(e["tamanho"].toInteger(), c.Dados.size());
      EXPECT_EQ(e["crc"].toInteger(), qint64(vResumo.Crc));
      EXPECT_EQ(e["sha"].toString(),
                QCryptographicHash::hash(c.Dados, QCryptographicHash::Sha256).toHex());

      QDir(Caminho("lido")).removeRecursively();
      QDir().mkpath(Caminho("lido"));
      arquivozip::ExtrairTudo(vZip, Caminho("lido/"));
      EXPECT_EQ(LerArquivo(Caminho("lido/orvo.fbk")), c.Dados);
    }
  }
}

// The level means what it means to zip: at 6 the archive of data like a
// backup is no larger than Info-ZIP's "zip -6" (zlib, whose pieces lose a
// little at each sync flush, within 1 %), and a lower level gives a larger
// one.
TEST_F(TZipTeste, NivelSeisNaoMaiorQueZipSeis) {
  const QString vOrigem = Caminho("orvo.fbk");
  EscreverArquivo(vOrigem, teste::ConteudoDeBackup(6 << 20));
  const QString vInfoZip = Caminho("infozip.zip");
  ASSERT_EQ(teste::Executar("zip", {"-6", "-q", "-j", vInfoZip, vOrigem}).Codigo, 0);
  const double vReferencia = double(QFileInfo(vInfoZip).size());
  for (const TDeflateParalelo::TMotor vMotor : Motores()) {
    SCOPED_TRACE(NomeMotor(vMotor));
    const TComMotor vCom(vMotor);
    const auto Tamanho = [&](int pNivel) {
      const QString vZip = Caminho(QString("nivel%1.zip").arg(pNivel));
      arquivozip::CompactarArquivo(vOrigem, vZip, "orvo.fbk", pNivel, {});
      EXPECT_TRUE(teste::ZipIntegro(vZip));
      return double(QFileInfo(vZip).size());
    };
    const double vSeis = Tamanho(6);
    EXPECT_LE(vSeis, vReferencia * (vMotor == TDeflateParalelo::TMotor::Zlib ? 1.01 : 1.0));
    EXPECT_GT(Tamanho(1), vSeis);
  }
}

// The thread limit's check with one coder (the test below takes each).
void LimiteDeThreads(TDeflateParalelo::TMotor pMotor) {
  const QByteArray vOrigem = Compressivel(16 * int(TDeflateParalelo::cBloco) + 999);
  struct TSaida {
    QByteArray Fluxo;
    TDeflateParalelo::TResultado Resultado;
  };
  const auto Comprimir = [&](const TDeflateParalelo::TLimiteThreads &pLimite,
                             const std::function<void(qsizetype)> &pLido = {}) {
    TSaida s;
    qsizetype vPosicao = 0;
    s.Resultado =
        TDeflateParalelo(6, 4, pMotor)
            .Comprimir(
                [&](unsigned char *pDados, std::size_t pTamanho) {
                  const qsizetype n = std::min(qsizetype(pTamanho), vOrigem.size() - vPosicao);
                  std::memcpy(pDados, vOrigem.constData() + vPosicao, size_t(n));
                  vPosicao += n;
                  if (pLido)
                    pLido(vPosicao);
                  return std::size_t(n);
                },
                [&](const unsigned char *pDados, std::size_t pTamanho) {
                  s.Fluxo.append(reinterpret_cast<const char *>(pDados), qsizetype(pTamanho));
                },
                {}, pLimite);
    return s;
  };
  const TSaida vTodos = Comprimir({});
  const TSaida vUm = Comprimir([] { return 1u; });
  EXPECT_EQ(vUm.Resultado.MaisSimultaneos, 1u);
  EXPECT_EQ(vUm.Fluxo, vTodos.Fluxo);
  EXPECT_EQ(vUm.Resultado.Crc, vTodos.Resultado.Crc);
  // Limited to one while the first half is read, then free: the workers
  // held back must take up the rest.
  bool vMetade = false;
  const TSaida vDepois =
      Comprimir([&] { return vMetade ? 0u : 1u; },
                [&](qsizetype pLidos) { vMetade = pLidos >= vOrigem.size() / 2; });
  EXPECT_EQ(vDepois.Fluxo, vTodos.Fluxo);

  // The stream is the source.
  QByteArray vVolta(vOrigem.size(), Qt::Uninitialized);
  z_stream z{};
  ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(vTodos.Fluxo.constData()));
  z.avail_in = uInt(vTodos.Fluxo.size());
  z.next_out = reinterpret_cast<Bytef *>(vVolta.data());
  z.avail_out = uInt(vVolta.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  inflateEnd(&z);
  EXPECT_EQ(vVolta, vOrigem);
}

// Fewer workers than the pool has, for a while or throughout: the stream is
// byte for byte the one every worker makes, and no more blocks than allowed
// are deflated at once; with each coder.
TEST(TDeflateParaleloTeste, LimiteDeThreadsRespeitadoSemMudarOFluxo) {
  for (const TDeflateParalelo::TMotor vMotor : Motores()) {
    SCOPED_TRACE(NomeMotor(vMotor));
    LimiteDeThreads(vMotor);
  }
}

#ifdef __linux__
// A process that may run on two cores only (a service limited to them, a
// container) deflates with two workers, not with one per core of the
// machine. The affinity is this thread's, which the workers inherit.
TEST(TDeflateParaleloTeste, SoOsNucleosQueOProcessoPodeUsar) {
  cpu_set_t vAntes;
  ASSERT_EQ(sched_getaffinity(0, sizeof vAntes, &vAntes), 0);
  if (CPU_COUNT(&vAntes) < 3)
    GTEST_SKIP() << "fewer than three cores here";
  cpu_set_t vDois;
  CPU_ZERO(&vDois);
  for (int c = 0, n = 0; c < CPU_SETSIZE && n < 2; ++c)
    if (CPU_ISSET(c, &vAntes)) {
      CPU_SET(c, &vDois);
      ++n;
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof vDois, &vDois), 0);
  struct TDevolver {
    cpu_set_t &Antes;
    ~TDevolver() { sched_setaffinity(0, sizeof Antes, &Antes); }
  } vDevolver{vAntes};
  EXPECT_EQ(plataforma::NucleosDisponiveis(), 2u);
  const QByteArray vOrigem = Compressivel(16 * int(TDeflateParalelo::cBloco));
  qsizetype vPosicao = 0;
  const TDeflateParalelo::TResultado r = TDeflateParalelo(6).Comprimir(
      [&](unsigned char *pDados, std::size_t pTamanho) {
        const qsizetype n = std::min(qsizetype(pTamanho), vOrigem.size() - vPosicao);
        std::memcpy(pDados, vOrigem.constData() + vPosicao, size_t(n));
        vPosicao += n;
        return std::size_t(n);
      },
      [](const unsigned char *, std::size_t) {}, {}, {});
  EXPECT_EQ(r.Tamanho, std::uint64_t(vOrigem.size()));
  EXPECT_LE(r.MaisSimultaneos, 2u);
}

// The workers yield the processor to threads of normal priority (the
// database server's backup, the staff's programs): while a compression
// runs, its workers' nice value is 10 above the process's, and the thread
// that asked for it keeps its own. The workers are the threads the
// compression started, each looked at by its id.
TEST(TDeflateParaleloTeste, TrabalhadoresCedemOProcessador) {
  // Every thread of the process: its id and its nice.
  const auto NicesPorThread = [] {
    std::map<int, int> v;
    for (const QString &t : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      const QByteArray vStat = teste::LerArquivo("/proc/self/task/" + t + "/stat");
      // After the command's name in parentheses: the 19th field is the nice.
      const QList<QByteArray> vCampos = vStat.mid(vStat.lastIndexOf(')') + 2).split(' ');
      if (vCampos.size() > 16)
        v[t.toInt()] = vCampos[16].toInt();
    }
    return v;
  };
  const auto Nices = [&] {
    std::vector<int> v;
    for (const auto &[vId, vNice] : NicesPorThread())
      v.push_back(vNice);
    return v;
  };
  const int vProcesso = getpriority(PRIO_PROCESS, 0);
  const int vBaixa = std::min(vProcesso + 10, 19);
  const auto Baixas = [&](const std::vector<int> &v) {
    return std::count(v.begin(), v.end(), vBaixa);
  };
  const int vChamador = int(::syscall(SYS_gettid));
  const std::map<int, int> vAntes = NicesPorThread();
  // The nices of the threads that were not there before the compression.
  const auto DosTrabalhadores = [&] {
    std::vector<int> v;
    for (const auto &[vId, vNice] : NicesPorThread())
      if (!vAntes.count(vId))
        v.push_back(vNice);
    return v;
  };
  const QByteArray vOrigem = Compressivel(8 * int(TDeflateParalelo::cBloco));
  qsizetype vPosicao = 0;
  std::vector<int> vDurante, vTrabalhadores;
  int vChamadorDurante = -100;
  TDeflateParalelo(6, 3).Comprimir(
      [&](unsigned char *pDados, std::size_t pTamanho) {
        if (vPosicao >= vOrigem.size() / 2 && vDurante.empty()) {
          // On a loaded machine a worker may not have run yet, and so not
          // have lowered its priority: it is waited for, a while at most.
          const auto vPrazo = std::chrono::steady_clock::now() + std::chrono::seconds(60);
          vDurante = Nices();
          vTrabalhadores = DosTrabalhadores();
          while ((Baixas(vDurante) < 3 || Baixas(vTrabalhadores) < 3) &&
                 std::chrono::steady_clock::now() < vPrazo) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            vDurante = Nices();
            vTrabalhadores = DosTrabalhadores();
          }
          vChamadorDurante = NicesPorThread()[vChamador];
        }
        const qsizetype n = std::min(qsizetype(pTamanho), vOrigem.size() - vPosicao);
        std::memcpy(pDados, vOrigem.constData() + vPosicao, size_t(n));
        vPosicao += n;
        return std::size_t(n);
      },
      [](const unsigned char *, std::size_t) {}, {}, {});
  EXPECT_EQ(Baixas(vDurante), 3);
  // Lowered where it belongs: on the three workers, not on the caller. (A
  // sanitizer's runtime may start a thread of its own meanwhile: only the
  // lowered ones are counted.)
  EXPECT_EQ(Baixas(vTrabalhadores), 3) << ::testing::PrintToString(vTrabalhadores);
  EXPECT_EQ(vChamadorDurante, vProcesso);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), vProcesso);
}
#endif

} // namespace

namespace {

// The read-back that stands before an archive replaces last week's: the
// archive opened by its name, its one entry inflated whole and compared with
// what the writer read from the source.
// The read-back as a whole (LerDeVolta) and as a stream for the server's
// restore (TEntradaEmFluxo), taken whole or dropped early by its consumer:
// the same verdicts, reached only at the end of the entry where they must.
TEST_F(TZipTeste, LeituraDeVoltaComparaAEntradaComOQueFoiLido) {
  const QString vOrigem = Caminho("orvo.fbk");
  const QByteArray vFonte = Compressivel(3 << 20);
  EscreverArquivo(vOrigem, vFonte);
  const QString vZip = Caminho("orvo_segunda-feira.zip");
  const arquivozip::TResumoZip vResumo =
      arquivozip::CompactarArquivo(vOrigem, vZip, "orvo.fbk", arquivozip::cNivelPadrao, {});
  ASSERT_EQ(vResumo.Tamanho, 3 << 20);
  const QByteArray vBytes = LerArquivo(vZip);
  const QString vCortado = Caminho("cortado.zip");
  EscreverArquivo(vCortado, vBytes.left(vBytes.size() - 100));
  const QString vDuas = Criado("duas.zip", {"orvo.fbk", "outro"});
  const QString vSem = Criado("sem.zip", {"outro.fbk"});
  const arquivozip::TResumoZip vDeConteudo{
      8, std::uint32_t(crc32(0, reinterpret_cast<const Bytef *>("conteudo"), 8))};
  // Stored, with one byte of its data flipped in the middle: inflates
  // without complaint, to other bytes.
  const QString vGuardado = Caminho("guardado.zip");
  arquivozip::CompactarArquivo(vOrigem, vGuardado, "orvo.fbk", 0, {});
  QByteArray vTrocado = LerArquivo(vGuardado);
  vTrocado[vTrocado.size() / 2] = char(vTrocado[vTrocado.size() / 2] ^ 0x01);
  const QString vByteTrocado = Caminho("trocado.zip");
  EscreverArquivo(vByteTrocado, vTrocado);

  struct TCaso {
    const char *Nome;
    QString Zip;
    arquivozip::TResumoZip Esperado;
    QString Erro; // "" when it passes
  };
  const TCaso vCasos[] = {
      {"como foi escrito", vZip, vResumo, ""},
      {"outro CRC", vZip, {vResumo.Tamanho, vResumo.Crc ^ 1u}, "lido de volta, não confere"},
      {"outro tamanho", vZip, {vResumo.Tamanho + 1, vResumo.Crc}, "lido de volta, não confere"},
      {"byte trocado no meio", vByteTrocado, vResumo, "CRC"},
      {"cortado no fim", vCortado, vResumo, "Não foi possível abrir"},
      {"duas entradas", vDuas, vDeConteudo, "devia conter só \"orvo.fbk\""},
      {"sem a entrada", vSem, vDeConteudo, "não contém \"orvo.fbk\""},
      {"arquivo que falta", Caminho("nenhum.zip"), vResumo, "Não foi possível abrir"},
  };
  enum class TLeitor { Inteiro, Fluxo, FluxoLargado };
  for (const TLeitor vLeitor : {TLeitor::Inteiro, TLeitor::Fluxo, TLeitor::FluxoLargado})
    for (const TCaso &c : vCasos) {
      SCOPED_TRACE(std::string(c.Nome) + " / " + std::to_string(int(vLeitor)));
      QString vErro;
      QByteArray vLidos;
      try {
        if (vLeitor == TLeitor::Inteiro) {
          arquivozip::LerDeVolta(c.Zip, "orvo.fbk", c.Esperado);
        } else {
          arquivozip::TEntradaEmFluxo vFluxo(c.Zip, "orvo.fbk", nullptr, &c.Esperado);
          unsigned char b[1000];
          // Dropped after a few pieces, as a server that stops asking.
          for (int i = 0; vLeitor == TLeitor::Fluxo || i < 3; ++i) {
            const std::size_t n = vFluxo.Ler(b, sizeof b);
            if (n == 0)
              break;
            vLidos.append(reinterpret_cast<const char *>(b), qsizetype(n));
          }
          const arquivozip::TResumoZip r = vFluxo.Concluir();
          EXPECT_EQ(r.Tamanho, c.Esperado.Tamanho);
          EXPECT_EQ(r.Crc, c.Esperado.Crc);
        }
      } catch (const EErro &e) {
        vErro = e.Mensagem();
      }
      if (c.Erro.isEmpty()) {
        EXPECT_EQ(vErro, "");
        if (vLeitor == TLeitor::Fluxo) {
          EXPECT_TRUE(vLidos == vFonte);
        } else if (vLeitor == TLeitor::FluxoLargado) {
          EXPECT_EQ(vLidos, vFonte.left(3000));
        }
      } else {
        EXPECT_TRUE(vErro.contains("\"" + c.Zip + "\"")) << vErro.toStdString();
        EXPECT_TRUE(vErro.contains(c.Erro)) << vErro.toStdString();
      }
    }
}

// The writer's temporary file is its own from creation to rename: a name
// already taken (a leftover, a link) is refused and left alone, and a file
// that is removed or replaced under that name while it writes makes it fail;
// the archive it was to replace stays as it was.
TEST_F(TZipTeste, TemporarioDoEscritorEhSoDele) {
  const QString vOrigem = Caminho("orvo.fbk");
  EscreverArquivo(vOrigem, Compressivel(5 << 20));
  const QString vZip = Caminho("orvo_segunda-feira.zip");
  const QString vTemporario = vZip + ".tmp";
  const QString vOutro = Caminho("outro");
  const QString vExiste = QString::fromLocal8Bit(std::strerror(EEXIST));
  struct TCaso {
    const char *Nome;
    std::function<void()> Antes;
    std::function<void()> Durante;
    QString Erro;
  };
  const TCaso vCasos[] = {
      {"nome já existe", [&] { EscreverArquivo(vTemporario, "sobra"); }, {}, vExiste},
      {"link no nome", [&] { QFile::link(vOutro, vTemporario); }, {}, vExiste},
      {"removido durante a gravação",
       {},
       [&] { QFile::remove(vTemporario); },
       "removido ou substituído"},
      {"substituído durante a gravação",
       {},
       [&] {
         QFile::remove(vOutro);
         QFile::rename(vTemporario, vOutro);
         EscreverArquivo(vTemporario, "outro arquivo");
       },
       "removido ou substituído"},
  };
  for (const TCaso &c : vCasos) {
    SCOPED_TRACE(c.Nome);
    EscreverArquivo(vZip, "semana passada");
    EscreverArquivo(vOutro, "intocado");
    if (c.Antes)
      c.Antes();
    const QByteArray vAntes =
        QFileInfo(vTemporario).exists() ? LerArquivo(vTemporario) : QByteArray();
    bool vFeito = false;
    QString vErro;
    try {
      arquivozip::CompactarArquivo(vOrigem, vZip, "orvo.fbk", arquivozip::cNivelPadrao,
                                   [&](qint64, qint64) {
                                     if (c.Durante && !vFeito)
                                       c.Durante();
                                     vFeito = true;
                                   });
    } catch (const EErro &e) {
      vErro = e.Mensagem();
    }
    EXPECT_TRUE(vErro.contains(c.Erro)) << vErro.toStdString();
    EXPECT_EQ(LerArquivo(vZip), "semana passada");
    if (c.Antes) {
      EXPECT_EQ(LerArquivo(vTemporario), vAntes); // not ours: left as it was
      EXPECT_EQ(LerArquivo(vOutro), "intocado");
    }
    QFile::remove(vTemporario);
    QFile::remove(vOutro);
  }
}

} // namespace
