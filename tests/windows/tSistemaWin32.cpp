// The platform layer's Win32 part on its own: built with a Windows compiler
// and run on Windows, or from Linux with the MinGW-w64 cross compiler under
// Wine (scripts/windows-check.sh).
#include "uSistemaWin32.h"

#include <gtest/gtest.h>

#include <chrono>
#include <io.h>
#include <string>
#include <thread>
#include <windows.h>

using namespace std::chrono_literals;

namespace {

// A child started by the mutex test finds the name in this variable, tries
// to take the mutex and answers with its exit code.
constexpr wchar_t cVariavelMutex[] = L"ORVO_TESTE_MUTEX";
constexpr int cMutexTomado = 10;
constexpr int cMutexRecusado = 11;

struct THandle {
  HANDLE h = INVALID_HANDLE_VALUE;
  explicit THandle(HANDLE p) : h(p) {}
  THandle(const THandle &) = delete;
  THandle &operator=(const THandle &) = delete;
  ~THandle() { Fechar(); }
  void Fechar() {
    if (h != INVALID_HANDLE_VALUE)
      CloseHandle(h);
    h = INVALID_HANDLE_VALUE;
  }
  bool Valido() const { return h != INVALID_HANDLE_VALUE; }
};

std::wstring Longo(const std::wstring &p) { return win32::CaminhoLongo(p); }

void Gravar(const std::wstring &pArquivo, const std::string &pConteudo) {
  THandle m(CreateFileW(Longo(pArquivo).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(m.Valido()) << GetLastError();
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(m.h, pConteudo.data(), DWORD(pConteudo.size()), &n, nullptr));
}

std::string Ler(const std::wstring &pArquivo) {
  THandle m(CreateFileW(Longo(pArquivo).c_str(), GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, 0, nullptr));
  if (!m.Valido())
    return "<" + std::to_string(GetLastError()) + ">";
  char vBuffer[256];
  DWORD n = 0;
  ReadFile(m.h, vBuffer, sizeof vBuffer, &n, nullptr);
  return std::string(vBuffer, n);
}

bool Existe(const std::wstring &pCaminho) {
  return GetFileAttributesW(Longo(pCaminho).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Apagar(const std::wstring &pCaminho) {
  const std::wstring vCaminho = Longo(pCaminho);
  const DWORD a = GetFileAttributesW(vCaminho.c_str());
  if (a == INVALID_FILE_ATTRIBUTES)
    return;
  if (!(a & FILE_ATTRIBUTE_DIRECTORY)) {
    DeleteFileW(vCaminho.c_str());
    return;
  }
  WIN32_FIND_DATAW d;
  HANDLE f = FindFirstFileW(Longo(pCaminho + L"\\*").c_str(), &d);
  if (f != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring n = d.cFileName;
      if (n != L"." && n != L"..")
        Apagar(pCaminho + L"\\" + n);
    } while (FindNextFileW(f, &d));
    FindClose(f);
  }
  RemoveDirectoryW(vCaminho.c_str());
}

// A fresh folder of the test's own, removed afterwards.
class TSistemaWin32 : public ::testing::Test {
protected:
  void SetUp() override {
    wchar_t vTemp[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, vTemp);
    ASSERT_GT(n, 0u);
    FPasta = std::wstring(vTemp, n) + L"orvo_teste_" + std::to_wstring(GetCurrentProcessId()) +
             L"_" + std::to_wstring(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(FPasta.c_str(), nullptr)) << GetLastError();
  }
  void TearDown() override { Apagar(FPasta); }
  std::wstring FPasta;
};

// Another program holding pArquivo with pAcesso and pCompartilha until the
// object dies or Soltar is called; pAtraso lets it go by itself after that.
class TOutroPrograma {
public:
  TOutroPrograma(const std::wstring &pArquivo, DWORD pAcesso, DWORD pCompartilha)
      : FArquivo(CreateFileW(Longo(pArquivo).c_str(), pAcesso, pCompartilha, nullptr, OPEN_EXISTING,
                             0, nullptr)) {}
  ~TOutroPrograma() {
    if (FSoltar.joinable())
      FSoltar.join();
  }
  bool Aberto() const { return FArquivo.Valido(); }
  void SoltarApos(std::chrono::milliseconds pAtraso) {
    FSoltar = std::thread([this, pAtraso] {
      std::this_thread::sleep_for(pAtraso);
      FArquivo.Fechar();
    });
  }

private:
  THandle FArquivo;
  std::thread FSoltar;
};

template <class F> std::chrono::milliseconds Medir(F pFazer) {
  const auto t0 = std::chrono::steady_clock::now();
  pFazer();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               t0);
}

int Filho(const std::wstring &pNome) {
  void *m = nullptr;
  const win32::TErro e = win32::TomarMutex(pNome, m);
  win32::LiberarMutex(m);
  if (e == 0)
    return cMutexTomado;
  return e == win32::cErroJaExiste ? cMutexRecusado : int(e);
}

// Takes the guard and hands it over: null when it was refused.
void *Tomar(const std::wstring &pNome, win32::TErro pEsperado = 0) {
  void *m = nullptr;
  EXPECT_EQ(win32::TomarMutex(pNome, m), pEsperado);
  return m;
}

// Starts this program again to try the mutex from another process.
int TentarNoutroProcesso(const std::wstring &pNome) {
  SetEnvironmentVariableW(cVariavelMutex, pNome.c_str());
  std::wstring vLinha = L"\"" + win32::CaminhoExecutavel() + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const BOOL ok = CreateProcessW(nullptr, vLinha.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                 nullptr, &si, &pi);
  SetEnvironmentVariableW(cVariavelMutex, nullptr);
  if (!ok)
    return -1;
  WaitForSingleObject(pi.hProcess, 60000);
  DWORD vCodigo = DWORD(-1);
  GetExitCodeProcess(pi.hProcess, &vCodigo);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return int(vCodigo);
}

} // namespace

TEST(InstanciaUnicaWin32, TomadaRecusadaEnquantoPresaTomadaDepoisDeSolta) {
  const std::wstring vNome = L"ORVOBackupTeste" + std::to_wstring(GetCurrentProcessId()) + L"çã";
  void *vPrimeiro = Tomar(vNome);
  ASSERT_NE(vPrimeiro, nullptr);
  EXPECT_EQ(Tomar(vNome, win32::cErroJaExiste), nullptr);
  EXPECT_EQ(TentarNoutroProcesso(vNome), cMutexRecusado);
  // Another key is another guard; a formatted CNPJ's "/" is part of a name.
  void *vOutraEmpresa = Tomar(vNome + L"12.345.678/0001-90");
  EXPECT_NE(vOutraEmpresa, nullptr);
  win32::LiberarMutex(vOutraEmpresa);

  win32::LiberarMutex(vPrimeiro);
  EXPECT_EQ(TentarNoutroProcesso(vNome), cMutexTomado);
  void *vDeNovo = Tomar(vNome);
  EXPECT_NE(vDeNovo, nullptr);
  win32::LiberarMutex(vDeNovo);
}

TEST(InstanciaUnicaWin32, NomeTomadoPorOutroTipoDeObjetoNaoEhOutraInstancia) {
  // Something else owns the name: the guard cannot be made, which the
  // program reports as such instead of "already running".
  const std::wstring vNome = L"ORVOBackupEvento" + std::to_wstring(GetCurrentProcessId());
  HANDLE vEvento = CreateEventW(nullptr, TRUE, FALSE, vNome.c_str());
  ASSERT_NE(vEvento, nullptr);
  void *m = reinterpret_cast<void *>(1);
  const win32::TErro e = win32::TomarMutex(vNome, m);
  EXPECT_NE(e, 0u);
  EXPECT_NE(e, win32::cErroJaExiste);
  EXPECT_EQ(m, nullptr);
  CloseHandle(vEvento);
  // Once the other object is gone the name is free for the guard.
  void *vDepois = Tomar(vNome);
  EXPECT_NE(vDepois, nullptr);
  win32::LiberarMutex(vDepois);
}

TEST_F(TSistemaWin32, SubstituirEsperaQuemTemODestinoAberto) {
  const std::wstring vDestino = FPasta + L"\\orvo_sábado.zip";
  const std::wstring vTemporario = vDestino + L".tmp";
  Gravar(vDestino, "velho");
  Gravar(vTemporario, "novo");
  {
    // Someone looking at last week's copy: read access, no delete sharing.
    TOutroPrograma vLeitor(vDestino, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(vLeitor.Aberto());
    ASSERT_FALSE(MoveFileExW(vTemporario.c_str(), vDestino.c_str(), MOVEFILE_REPLACE_EXISTING));
    ASSERT_TRUE(win32::EmUsoPorOutro(GetLastError())) << GetLastError();
    vLeitor.SoltarApos(700ms);
    win32::TErro e = 0;
    const auto t = Medir([&] { e = win32::Substituir(vTemporario, vDestino); });
    EXPECT_EQ(e, 0u) << e;
    EXPECT_GE(t.count(), 500);
  }
  EXPECT_EQ(Ler(vDestino), "novo");
  EXPECT_FALSE(Existe(vTemporario));
}

TEST_F(TSistemaWin32, SubstituirDesisteNoPrazoEMantemOArquivoAnterior) {
  const std::wstring vDestino = FPasta + L"\\orvo_terça-feira.zip";
  const std::wstring vTemporario = vDestino + L".tmp";
  Gravar(vDestino, "velho");
  Gravar(vTemporario, "novo");
  TOutroPrograma vLeitor(vDestino, GENERIC_READ, FILE_SHARE_READ);
  ASSERT_TRUE(vLeitor.Aberto());
  win32::TErro e = 0;
  const auto t = Medir([&] { e = win32::Substituir(vTemporario, vDestino, 1500ms); });
  EXPECT_TRUE(win32::EmUsoPorOutro(e)) << e;
  EXPECT_GE(t.count(), 1400);
  EXPECT_LT(t.count(), 10000);
  EXPECT_EQ(Ler(vDestino), "velho");
  EXPECT_EQ(Ler(vTemporario), "novo");
  EXPECT_FALSE(win32::TextoDoErro(e).empty());
}

TEST_F(TSistemaWin32, SubstituirSemDestinoAbertoNaoEspera) {
  const std::wstring vDestino = FPasta + L"\\orvo_domingo.zip";
  Gravar(vDestino + L".tmp", "novo");
  win32::TErro e = 0;
  const auto t = Medir([&] { e = win32::Substituir(vDestino + L".tmp", vDestino); });
  EXPECT_EQ(e, 0u);
  EXPECT_LT(t.count(), 500);
  // A missing source is no "in use": no waiting either.
  const auto t2 = Medir([&] { e = win32::Substituir(FPasta + L"\\falta.tmp", vDestino); });
  EXPECT_EQ(e, DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_LT(t2.count(), 500);
  EXPECT_EQ(Ler(vDestino), "novo");
}

TEST_F(TSistemaWin32, RenomearSemSubstituirNuncaTomaUmNomeExistente) {
  // Last run's backup file put aside, and what may be in the way.
  const std::wstring vOrigem = FPasta + L"\\orvo.fbk";
  const std::wstring vAoLado = FPasta + L"\\orvo.fbk.anterior çã";
  Gravar(vOrigem, "copia de ontem");
  EXPECT_EQ(win32::RenomearSemSubstituir(vOrigem, vAoLado), 0u);
  EXPECT_FALSE(Existe(vOrigem));
  EXPECT_EQ(Ler(vAoLado), "copia de ontem");

  // A file or a folder with the name: refused, both left as they were.
  Gravar(vOrigem, "copia nova");
  EXPECT_EQ(win32::RenomearSemSubstituir(vOrigem, vAoLado), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Ler(vOrigem), "copia nova");
  EXPECT_EQ(Ler(vAoLado), "copia de ontem");
  const std::wstring vPasta = FPasta + L"\\Pasta no caminho";
  ASSERT_TRUE(CreateDirectoryW(vPasta.c_str(), nullptr));
  EXPECT_NE(win32::RenomearSemSubstituir(vOrigem, vPasta), 0u);
  EXPECT_EQ(Ler(vOrigem), "copia nova");
}

TEST_F(TSistemaWin32, CriarLinkDaOutroNomeAoMesmoArquivoSemTomarUmExistente) {
  // The weekday archive and its month's name.
  const std::wstring vSemana = FPasta + L"\\orvo_sábado.zip";
  const std::wstring vMes = FPasta + L"\\orvo_2027-01.zip.tmp";
  Gravar(vSemana, "arquivo da semana");
  EXPECT_EQ(win32::CriarLink(vSemana, vMes), 0u);
  EXPECT_TRUE(win32::MesmoArquivo(vSemana, vMes));
  EXPECT_EQ(Ler(vMes), "arquivo da semana");
  // A name in the way: refused, left as it was.
  const std::wstring vOutro = FPasta + L"\\outro.zip";
  Gravar(vOutro, "outro");
  EXPECT_NE(win32::CriarLink(vSemana, vOutro), 0u);
  EXPECT_EQ(Ler(vOutro), "outro");
  EXPECT_FALSE(win32::MesmoArquivo(vSemana, vOutro));
}

TEST_F(TSistemaWin32, GravarNoDiscoComOutroProgramaLendo) {
  const std::wstring vArquivo = FPasta + L"\\orvo_sábado.zip.tmp";
  Gravar(vArquivo, "dados");
  {
    // An agent that reads and may write or move the file, sharing everything:
    // a write handle that shares only reading would be refused.
    TOutroPrograma vAgente(vArquivo, GENERIC_READ | GENERIC_WRITE | DELETE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    ASSERT_TRUE(vAgente.Aberto());
    THandle vSoLeitura(CreateFileW(vArquivo.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
    EXPECT_FALSE(vSoLeitura.Valido());
    EXPECT_EQ(win32::GravarNoDisco(vArquivo), 0u);
  }
  {
    // A scanner that briefly shares nothing but reading: waited for.
    TOutroPrograma vScanner(vArquivo, GENERIC_READ, FILE_SHARE_READ);
    ASSERT_TRUE(vScanner.Aberto());
    vScanner.SoltarApos(400ms);
    EXPECT_EQ(win32::GravarNoDisco(vArquivo), 0u);
  }
  {
    TOutroPrograma vPreso(vArquivo, GENERIC_READ, FILE_SHARE_READ);
    EXPECT_EQ(win32::GravarNoDisco(vArquivo, 300ms), DWORD(ERROR_SHARING_VIOLATION));
  }
  EXPECT_EQ(Ler(vArquivo), "dados");
  EXPECT_EQ(win32::GravarNoDisco(FPasta + L"\\falta"), DWORD(ERROR_FILE_NOT_FOUND));
}

TEST_F(TSistemaWin32, CriarExclusivoRecusaQualquerNomeExistente) {
  const std::wstring vArquivo = FPasta + L"\\orvo_sábado.fbk";
  int fd = -1;
  ASSERT_EQ(win32::CriarArquivoExclusivo(vArquivo, fd), 0u);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(_write(fd, "x", 1), 1);
  _close(fd);
  int fd2 = -1;
  EXPECT_EQ(win32::CriarArquivoExclusivo(vArquivo, fd2), DWORD(ERROR_FILE_EXISTS));
  EXPECT_EQ(fd2, -1);
  EXPECT_NE(win32::CriarArquivoExclusivo(FPasta, fd2), 0u); // a folder of that name
  EXPECT_EQ(Ler(vArquivo), "x");
}

TEST_F(TSistemaWin32, ArquivoMarcadoEmUsoSoEhRemovidoDepoisDeSolto) {
  // An unpacked copy as its process makes it: created exclusively, marked
  // while the writing handle is still open, written, the writing closed.
  const std::wstring vCopia = FPasta + L"\\orvo_descompactado_0123456789abcdef.fbk";
  int fd = -1;
  ASSERT_EQ(win32::CriarArquivoExclusivo(vCopia, fd), 0u);
  void *vMarca = nullptr;
  ASSERT_EQ(win32::MarcarEmUso(vCopia, vMarca), 0u);
  EXPECT_EQ(_write(fd, "fbk", 3), 3);
  _close(fd);

  // A clean-up leaves it, and nobody renames it away.
  EXPECT_EQ(win32::RemoverSeLivre(vCopia), DWORD(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileExW(vCopia.c_str(), (vCopia + L".outro").c_str(), 0));
  // The database server's restore opens it as it opens any backup file:
  // reading, sharing reading only.
  {
    THandle vServidor(CreateFileW(vCopia.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(vServidor.Valido()) << GetLastError();
    char vBuffer[8];
    DWORD n = 0;
    EXPECT_TRUE(ReadFile(vServidor.h, vBuffer, sizeof vBuffer, &n, nullptr));
    EXPECT_EQ(std::string(vBuffer, n), "fbk");
  }
  EXPECT_EQ(Ler(vCopia), "fbk");

  // Let go (its process ended), it is a leftover like any other.
  win32::SoltarMarca(vMarca);
  EXPECT_EQ(win32::RemoverSeLivre(vCopia), 0u);
  EXPECT_FALSE(Existe(vCopia));
  EXPECT_EQ(win32::RemoverSeLivre(vCopia), 0u); // gone already
}

TEST_F(TSistemaWin32, IdentidadeDoArquivo) {
  CreateDirectoryW((FPasta + L"\\Pasta Ç").c_str(), nullptr);
  const std::wstring a = FPasta + L"\\Pasta Ç\\orvo_sábado.zip";
  const std::wstring b = FPasta + L"\\Pasta Ç\\orvo_terça-feira.zip";
  Gravar(a, "a");
  Gravar(b, "b");
  ASSERT_TRUE(CreateHardLinkW((FPasta + L"\\ligação.zip").c_str(), a.c_str(), nullptr));
  std::wstring vBarras = a;
  for (auto &c : vBarras)
    if (c == L'\\')
      c = L'/';
  std::wstring vMaiusculas = FPasta + L"\\PASTA ç\\.\\..\\Pasta Ç\\ORVO_SÁBADO.ZIP";

  struct TCaso {
    std::wstring Um, Outro;
    bool Mesmo;
  };
  const TCaso vCasos[] = {
      {a, a, true},
      {a, vBarras, true},
      {a, vMaiusculas, true},
      {a, FPasta + L"\\ligação.zip", true},
      {FPasta + L"\\Pasta Ç", FPasta + L"\\pasta ç\\", true},
      {a, b, false},
      {a, FPasta + L"\\Pasta Ç", false},
      {a, FPasta + L"\\falta.zip", false},
  };
  for (const TCaso &c : vCasos)
    EXPECT_EQ(win32::MesmoArquivo(c.Um, c.Outro), c.Mesmo)
        << std::string(c.Um.begin(), c.Um.end()) << " / "
        << std::string(c.Outro.begin(), c.Outro.end());

  win32::TIdArquivo vId;
  ASSERT_EQ(win32::IdArquivo(a, vId), 0u);
  std::printf("identidade de %d bits\n", vId.Id128 ? 128 : 64);
}

TEST_F(TSistemaWin32, NomesAcentuados) {
  for (const std::wstring vNome : {L"orvo_sábado.zip", L"orvo_terça-feira.zip"}) {
    const std::wstring vArquivo = FPasta + L"\\" + vNome;
    Gravar(vArquivo + L".tmp", "conteúdo");
    EXPECT_EQ(win32::GravarNoDisco(vArquivo + L".tmp"), 0u);
    EXPECT_EQ(win32::Substituir(vArquivo + L".tmp", vArquivo), 0u);
    win32::TInfoArquivo vInfo;
    ASSERT_EQ(win32::InfoArquivo(vArquivo, vInfo), 0u);
    EXPECT_FALSE(vInfo.Pasta);
    EXPECT_EQ(vInfo.Tamanho, 9);
    EXPECT_LT(std::abs(vInfo.ModificadoUnix - std::time(nullptr)), 120);
    // The folder lists the name exactly as given.
    WIN32_FIND_DATAW d;
    HANDLE f = FindFirstFileW(vArquivo.c_str(), &d);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    FindClose(f);
    EXPECT_TRUE(d.cFileName == vNome);
  }
  win32::TInfoArquivo vInfo;
  ASSERT_EQ(win32::InfoArquivo(FPasta, vInfo), 0u);
  EXPECT_TRUE(vInfo.Pasta);
}

TEST(CodigoDePaginaWin32, TextoDigitadoNoConsole) {
  struct TCaso {
    std::string Bytes;
    unsigned Pagina;
    std::optional<std::wstring> Texto;
  };
  const TCaso vCasos[] = {
      {"\x87\xc6o", 850, L"ção"},           // the console of a Brazilian Windows
      {"\xe7\xe3o", 1252, L"ção"},          // the ANSI code page
      {"\xc3\xa7\xc3\xa3o", 65001, L"ção"}, // a UTF-8 console
      {"\xe7\xe3o", 65001, std::nullopt},   // not UTF-8
      {"", 850, L""},
  };
  for (const TCaso &c : vCasos)
    EXPECT_EQ(win32::DePaginaDeCodigo(c.Bytes, c.Pagina), c.Texto) << c.Bytes;
}

TEST(CaminhoLongoWin32, FormaDoCaminho) {
  const std::wstring vPasta(300, L'p');
  struct TCaso {
    std::wstring De, Para;
  };
  const TCaso vCasos[] = {
      {L"C:\\orvo\\orvo_sábado.zip", L"C:\\orvo\\orvo_sábado.zip"},
      {L"C:\\" + vPasta + L"\\x.zip", L"\\\\?\\C:\\" + vPasta + L"\\x.zip"},
      {L"C:/" + vPasta + L"/./y/../x.zip", L"\\\\?\\C:\\" + vPasta + L"\\x.zip"},
      {L"\\\\servidor\\copias\\" + vPasta + L"\\x.zip",
       L"\\\\?\\UNC\\servidor\\copias\\" + vPasta + L"\\x.zip"},
      {L"\\\\?\\C:\\" + vPasta, L"\\\\?\\C:\\" + vPasta},
  };
  for (const TCaso &c : vCasos)
    EXPECT_TRUE(win32::CaminhoLongo(c.De) == c.Para) << c.De.size();
}

TEST_F(TSistemaWin32, CaminhosLongos) {
  std::wstring vPasta = FPasta;
  while (vPasta.size() < 400) {
    vPasta += L"\\" + std::wstring(60, L'ç');
    ASSERT_TRUE(CreateDirectoryW(Longo(vPasta).c_str(), nullptr)) << GetLastError();
  }
  const std::wstring vDestino = vPasta + L"\\orvo_sábado.zip";
  Gravar(vDestino, "velho");
  Gravar(vDestino + L".tmp", "novo");
  EXPECT_EQ(win32::GravarNoDisco(vDestino + L".tmp"), 0u);
  EXPECT_EQ(win32::Substituir(vDestino + L".tmp", vDestino), 0u);
  EXPECT_EQ(Ler(vDestino), "novo");
  EXPECT_EQ(win32::RenomearSemSubstituir(vDestino, vDestino + L".anterior"), 0u);
  EXPECT_EQ(win32::RenomearSemSubstituir(vDestino + L".anterior", vDestino), 0u);
  win32::TInfoArquivo vInfo;
  EXPECT_EQ(win32::InfoArquivo(vDestino, vInfo), 0u);
  EXPECT_EQ(vInfo.Tamanho, 4);
  std::wstring vOutraGrafia = vDestino;
  for (auto &c : vOutraGrafia)
    if (c == L'\\')
      c = L'/';
  EXPECT_TRUE(win32::MesmoArquivo(vDestino, vOutraGrafia));
  EXPECT_TRUE(win32::MesmoArquivo(vDestino, vPasta + L"\\..\\" +
                                                vPasta.substr(vPasta.rfind(L'\\') + 1) +
                                                L"\\orvo_sábado.zip"));
  // Whether the plain form works here too says whether this system holds to
  // MAX_PATH (Windows without the long-path setting does, Wine does not).
  const bool vSemPrefixo = GetFileAttributesW(vDestino.c_str()) != INVALID_FILE_ATTRIBUTES;
  std::printf("caminho de %zu caracteres sem o prefixo: %s\n", vDestino.size(),
              vSemPrefixo ? "aceito" : "recusado");
}

int main(int argc, char **argv) {
  wchar_t vNome[512];
  const DWORD n = GetEnvironmentVariableW(cVariavelMutex, vNome, 512);
  if (n > 0 && n < 512)
    return Filho(std::wstring(vNome, n));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
