#pragma once
// The Windows calls of the platform layer, kept apart from Qt: only the
// Windows API and standard C++, so that this part builds with any Windows
// compiler on its own and can be tried under Wine. The Qt-facing functions
// of the layer convert their texts and call these. Paths are UTF-16 texts;
// results are Win32 error codes (0 for success) unless said otherwise.
#ifdef _WIN32

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace win32 {

using TErro = unsigned long; // DWORD
// ERROR_DIRECTORY, for a folder where a file was expected.
inline constexpr TErro cErroPasta = 267;
// ERROR_ALREADY_EXISTS.
inline constexpr TErro cErroJaExiste = 183;

// A path in the form the wide Win32 calls take beyond MAX_PATH: a long
// absolute path (or one that becomes long once made absolute) gets the
// "\\?\" or "\\?\UNC\" prefix after being normalised; short paths and
// paths that already carry a prefix are returned as given.
std::wstring CaminhoLongo(const std::wstring &pCaminho);

// The system's text for an error code, without the closing line break.
std::wstring TextoDoErro(TErro pErro);

// What identifies a file: the volume and the file number. The 128-bit
// number where the file system has one (ReFS numbers do not fit 64 bits),
// otherwise the 64-bit index.
struct TIdArquivo {
  bool Id128 = false;
  uint64_t Volume = 0;
  uint8_t Numero[16] = {};
  bool operator==(const TIdArquivo &) const = default;
};
TErro IdArquivo(const std::wstring &pCaminho, TIdArquivo &pId);
// True when both names exist and reach the same file or folder.
bool MesmoArquivo(const std::wstring &pNome1, const std::wstring &pNome2);
// True when the C run-time descriptor pFd and the name pNome reach the same
// file.
bool MesmoArquivo(int pFd, const std::wstring &pNome);
// Flushes the data of the file open under the C run-time descriptor pFd.
TErro GravarNoDisco(int pFd);

// How long the calls below keep trying while another program holds the
// file (an antivirus, an indexer, a backup agent, someone viewing it).
inline constexpr std::chrono::milliseconds cPrazoGravar{2000};
inline constexpr std::chrono::milliseconds cPrazoSubstituir{5000};

// Flushes a file's data to disk. The file is opened sharing read, write
// and delete, so readers and scanners do not stop it; a sharing or lock
// violation is retried until pPrazo has passed.
TErro GravarNoDisco(const std::wstring &pArquivo, std::chrono::milliseconds pPrazo = cPrazoGravar);

// Puts pTemporario in place of pDestino in one step, written through to
// disk. While pDestino is open elsewhere the replacement is refused
// (access denied or sharing violation); it is retried until pPrazo has
// passed. The old pDestino stays whole whenever this fails.
TErro Substituir(const std::wstring &pTemporario, const std::wstring &pDestino,
                 std::chrono::milliseconds pPrazo = cPrazoSubstituir);
// Gives pOrigem the name pDestino in one step, written through to disk;
// refused (ERROR_ALREADY_EXISTS) when anything has the name pDestino:
// nothing is replaced. No retry: the caller has a way round a refusal.
TErro RenomearSemSubstituir(const std::wstring &pOrigem, const std::wstring &pDestino);
// Gives the existing file pExistente a second name pNovo (a hard link, same
// volume only); refused when anything has the name pNovo.
TErro CriarLink(const std::wstring &pExistente, const std::wstring &pNovo);
// True for the error codes that mean "held by another program".
bool EmUsoPorOutro(TErro pErro);

// Creates pArquivo for writing, refused for any existing name (a link
// included); the file's rights are those the folder passes on. pFd gets a C
// run-time descriptor that owns the handle.
TErro CriarArquivoExclusivo(const std::wstring &pArquivo, int &pFd);

// Marks pArquivo in use for the life of pMarca: a handle that reads it and
// shares reading and writing but not deletion, so that nobody removes or
// renames the file meanwhile (RemoverSeLivre answers
// ERROR_SHARING_VIOLATION), while a reader that shares reading (the database
// server's restore) still opens it. A writing handle may be open already.
TErro MarcarEmUso(const std::wstring &pArquivo, void *&pMarca);
void SoltarMarca(void *pMarca) noexcept;
// Removes pArquivo (a link itself, not its target) unless a handle that
// shares no deletion holds it. 0 when the name is gone, also when it was
// missing already.
TErro RemoverSeLivre(const std::wstring &pArquivo);

struct TInfoArquivo {
  bool Pasta = false;
  int64_t Tamanho = 0;
  int64_t ModificadoUnix = 0; // seconds since 1970-01-01 UTC
};
TErro InfoArquivo(const std::wstring &pArquivo, TInfoArquivo &pInfo);

// The single-instance guard: a named mutex of the user's session, created
// and owned by this call; pMutex gets it on success. cErroJaExiste when a
// mutex of that name exists already (another instance holds the guard); any
// other code when it could not be made (an object of another kind with that
// name, or one made by another user that this one may not open), so that the
// caller tells "held by another" from "cannot be made".
TErro TomarMutex(const std::wstring &pNome, void *&pMutex);
void LiberarMutex(void *pMutex) noexcept;

std::wstring CaminhoExecutavel();
std::wstring NomeComputador(); // NetBIOS name; empty on failure
std::wstring NomeDaConta();    // the process's account; empty on failure
uint32_t ContadorMilissegundos();

// A Winsock socket (SOCKET): shutdown of both directions, and closesocket.
// Winsock's error code, 0 for success.
int CortarSocket(uintptr_t pSocket) noexcept;
int FecharSocket(uintptr_t pSocket) noexcept;

// The calling thread at THREAD_PRIORITY_BELOW_NORMAL; false when refused.
bool ThreadAbaixoDoNormal() noexcept;

// The C run-time descriptor pFd is a console (not a pipe, a file or NUL).
bool EhConsole(int pFd);
// Lets the console behind pFd interpret escape sequences; false where the
// console cannot (before Windows 10).
bool AtivarSequenciasEscape(int pFd);

// Turns off the console's echo of the standard input until destroyed.
class TSemEcoConsole {
public:
  TSemEcoConsole();
  ~TSemEcoConsole();
  TSemEcoConsole(const TSemEcoConsole &) = delete;
  TSemEcoConsole &operator=(const TSemEcoConsole &) = delete;
  bool Ativo() const noexcept { return FAtivo; }

private:
  void *FConsole = nullptr;
  unsigned long FModo = 0;
  bool FAtivo = false;
};

// One line typed at the console of the standard input, read as wide
// characters (whatever the console's code page), without its line end.
// Empty optional at the end of the input; not called off a console.
std::optional<std::wstring> LerLinhaConsole();
// Bytes in a Windows code page as UTF-16; empty optional when they are not
// valid in it.
std::optional<std::wstring> DePaginaDeCodigo(const std::string &pBytes, unsigned pPagina);
// The console's input code page, or the ANSI code page without a console.
unsigned PaginaDeCodigoEntrada();

} // namespace win32

#endif
