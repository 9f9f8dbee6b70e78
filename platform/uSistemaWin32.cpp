#include "uSistemaWin32.h"

#ifdef _WIN32

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <iterator>
#include <thread>
// Before windows.h, which would bring the old Winsock otherwise.
#include <winsock2.h>

#include <windows.h>

namespace win32 {

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Wait between attempts: a 2000 ms deadline allows about twenty of them.
constexpr milliseconds cPausa{100};
// The header spells these codes as numbers; a mismatch with the system's own stops the build.
static_assert(cErroPasta == ERROR_DIRECTORY);
static_assert(cErroJaExiste == ERROR_ALREADY_EXISTS);

// Closes its handle on leaving the scope. Both null and INVALID_HANDLE_VALUE count as no handle,
// because Win32 calls differ in which they return on failure; a copy would close the same handle
// twice, hence none is allowed.
struct TManipulador {
  HANDLE h = INVALID_HANDLE_VALUE;
  TManipulador() = default;
  explicit TManipulador(HANDLE p) : h(p) {}
  TManipulador(const TManipulador &) = delete;
  TManipulador &operator=(const TManipulador &) = delete;
  ~TManipulador() {
    if (h != INVALID_HANDLE_VALUE && h != nullptr)
      CloseHandle(h);
  }
  bool Valido() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
};

bool ComPrefixo(const std::wstring &p) {
  return p.rfind(LR"(\\?\)", 0) == 0 || p.rfind(LR"(\\.\)", 0) == 0;
}

// Repeats pTentar while it fails with an error that pRepetir accepts, until
// pPrazo has passed.
template <class TTentar, class TRepetir>
TErro Repetir(milliseconds pPrazo, TTentar pTentar, TRepetir pRepetir) {
  // The steady clock keeps a change of the system time from stretching or cutting the wait.
  const auto vLimite = steady_clock::now() + pPrazo;
  for (;;) {
    const TErro e = pTentar();
    // The deadline is tested after the attempt, so pTentar runs at least once even with a zero
    // pPrazo, and the caller gets the last error.
    if (e == 0 || !pRepetir(e) || steady_clock::now() >= vLimite)
      return e;
    std::this_thread::sleep_for(cPausa);
  }
}

} // namespace

// A failure at any step returns pCaminho untouched, leaving the file call that follows to report
// the error.
std::wstring CaminhoLongo(const std::wstring &pCaminho) {
  if (pCaminho.empty() || ComPrefixo(pCaminho))
    return pCaminho;
  // Normalised first: after the prefix the system takes the text literally
  // ("/", "." and ".." would no longer be understood).
  const DWORD n = GetFullPathNameW(pCaminho.c_str(), 0, nullptr, nullptr);
  if (n == 0)
    return pCaminho;
  std::wstring vCompleto(n, L'\0');
  // The first call's count includes the closing zero and this one's does not, so success means m <
  // n; otherwise the path grew in between, as when another thread changes the current folder.
  const DWORD m = GetFullPathNameW(pCaminho.c_str(), n, vCompleto.data(), nullptr);
  if (m == 0 || m >= n)
    return pCaminho;
  // MAX_PATH is 260, so the limit below is 248: a full path of 247 characters is returned as
  // given, one of 248 goes on to the prefix.
  vCompleto.resize(m);
  // A folder name must leave room for an 8.3 file name inside it.
  if (vCompleto.size() < MAX_PATH - 12)
    return pCaminho;
  // The two leading backslashes give way to the prefix: "\\srv\dados\x" becomes
  // "\\?\UNC\srv\dados\x".
  if (vCompleto.rfind(LR"(\\)", 0) == 0)
    return LR"(\\?\UNC\)" + vCompleto.substr(2);
  if (vCompleto.size() >= 3 && vCompleto[1] == L':' && vCompleto[2] == L'\\')
    return LR"(\\?\)" + vCompleto;
  return pCaminho;
}

std::wstring TextoDoErro(TErro pErro) {
  // The system allocates the text and stores its address here, hence the cast below and the
  // LocalFree; on failure it stays null, which LocalFree accepts.
  wchar_t *vTexto = nullptr;
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, pErro, 0, reinterpret_cast<LPWSTR>(&vTexto), 0, nullptr);
  std::wstring r = n ? std::wstring(vTexto, n) : std::wstring();
  LocalFree(vTexto);
  while (!r.empty() && (r.back() == L'\n' || r.back() == L'\r' || r.back() == L' '))
    r.pop_back();
  if (r.empty())
    r = L"Erro " + std::to_wstring(pErro) + L".";
  return r;
}

namespace {
TErro IdDoManipulador(HANDLE h, TIdArquivo &pId) {
  pId = TIdArquivo{};
  FILE_ID_INFO vInfo128{};
  if (GetFileInformationByHandleEx(h, FileIdInfo, &vInfo128, sizeof vInfo128)) {
    // Takes part in the comparison, so a 128-bit number never equals a 64-bit index with the same
    // bytes.
    pId.Id128 = true;
    pId.Volume = vInfo128.VolumeSerialNumber;
    static_assert(sizeof pId.Numero == sizeof vInfo128.FileId.Identifier);
    std::copy(std::begin(vInfo128.FileId.Identifier), std::end(vInfo128.FileId.Identifier),
              std::begin(pId.Numero));
    return 0;
  }
  // Before Windows 8, and file systems without the 128-bit number (FAT).
  BY_HANDLE_FILE_INFORMATION vInfo{};
  if (!GetFileInformationByHandle(h, &vInfo))
    return GetLastError();
  pId.Volume = vInfo.dwVolumeSerialNumber;
  // Stored lowest byte first: an index of 0x0102 gives Numero[0] = 2 and Numero[1] = 1, with the
  // other bytes left at zero.
  const uint64_t vIndice = (uint64_t(vInfo.nFileIndexHigh) << 32) | vInfo.nFileIndexLow;
  for (int i = 0; i < 8; ++i)
    pId.Numero[i] = uint8_t(vIndice >> (8 * i));
  return 0;
}

} // namespace

TErro IdArquivo(const std::wstring &pCaminho, TIdArquivo &pId) {
  pId = TIdArquivo{};
  // FILE_FLAG_BACKUP_SEMANTICS is what lets a folder be opened. Links are followed, so a link and
  // its target give the same identity; sharing everything keeps the query from disturbing other
  // programs.
  TManipulador m(CreateFileW(CaminhoLongo(pCaminho).c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!m.Valido())
    return GetLastError();
  return IdDoManipulador(m.h, pId);
}

// False also when either identity cannot be read, so it does not prove that the files differ.
bool MesmoArquivo(const std::wstring &pNome1, const std::wstring &pNome2) {
  TIdArquivo a, b;
  return IdArquivo(pNome1, a) == 0 && IdArquivo(pNome2, b) == 0 && a == b;
}

bool MesmoArquivo(int pFd, const std::wstring &pNome) {
  // The handle still belongs to pFd and must not be closed here.
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(pFd));
  TIdArquivo a, b;
  return h != INVALID_HANDLE_VALUE && IdDoManipulador(h, a) == 0 && IdArquivo(pNome, b) == 0 &&
         a == b;
}

TErro GravarNoDisco(int pFd) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(pFd));
  if (h == INVALID_HANDLE_VALUE)
    return ERROR_INVALID_HANDLE;
  return FlushFileBuffers(h) ? 0 : GetLastError();
}

TErro GravarNoDisco(const std::wstring &pArquivo, milliseconds pPrazo) {
  const std::wstring vCaminho = CaminhoLongo(pArquivo);
  return Repetir(
      pPrazo,
      [&]() -> TErro {
        // FlushFileBuffers needs a handle with write access, though nothing is written.
        TManipulador m(CreateFileW(vCaminho.c_str(), GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        // The error code is read before m closes the handle, so the closing cannot change it.
        if (!m.Valido() || !FlushFileBuffers(m.h))
          return GetLastError();
        return 0;
      },
      [](TErro e) { return e == ERROR_SHARING_VIOLATION || e == ERROR_LOCK_VIOLATION; });
}

// Access denied may also mean missing rights; Substituir cannot tell the two apart and reports
// such a refusal only after pPrazo has passed.
bool EmUsoPorOutro(TErro pErro) {
  return pErro == ERROR_ACCESS_DENIED || pErro == ERROR_SHARING_VIOLATION;
}

TErro Substituir(const std::wstring &pTemporario, const std::wstring &pDestino,
                 milliseconds pPrazo) {
  const std::wstring vDe = CaminhoLongo(pTemporario);
  const std::wstring vPara = CaminhoLongo(pDestino);
  return Repetir(
      pPrazo,
      [&]() -> TErro {
        // Copying is not allowed by these flags, so a destination on another volume fails instead
        // of being filled bit by bit.
        return MoveFileExW(vDe.c_str(), vPara.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
                   ? 0
                   : GetLastError();
      },
      EmUsoPorOutro);
}

TErro RenomearSemSubstituir(const std::wstring &pOrigem, const std::wstring &pDestino) {
  // Without MOVEFILE_REPLACE_EXISTING an existing name makes it fail.
  return MoveFileExW(CaminhoLongo(pOrigem).c_str(), CaminhoLongo(pDestino).c_str(),
                     MOVEFILE_WRITE_THROUGH)
             ? 0
             : GetLastError();
}

TErro CriarLink(const std::wstring &pExistente, const std::wstring &pNovo) {
  // CreateHardLinkW takes the new name first, the reverse of this function's order.
  return CreateHardLinkW(CaminhoLongo(pNovo).c_str(), CaminhoLongo(pExistente).c_str(), nullptr)
             ? 0
             : GetLastError();
}

TErro CriarArquivoExclusivo(const std::wstring &pArquivo, int &pFd) {
  pFd = -1;
  const HANDLE h =
      CreateFileW(CaminhoLongo(pArquivo).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return GetLastError();
  // On success the descriptor owns the handle, and closing the descriptor closes both. _O_BINARY
  // keeps line feeds from being expanded on writing.
  pFd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (pFd < 0) {
    // The run-time library has no descriptor left.
    CloseHandle(h);
    // Must follow CloseHandle: the handle shares no deletion, so the empty file could not be
    // removed while it was open.
    DeleteFileW(CaminhoLongo(pArquivo).c_str());
    return ERROR_TOO_MANY_OPEN_FILES;
  }
  return 0;
}

TErro MarcarEmUso(const std::wstring &pArquivo, void *&pMarca) {
  pMarca = nullptr;
  // FILE_SHARE_WRITE is needed for a writer that is already open; without it this call would fail.
  const HANDLE h = CreateFileW(CaminhoLongo(pArquivo).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return GetLastError();
  pMarca = h;
  return 0;
}

void SoltarMarca(void *pMarca) noexcept {
  if (pMarca && pMarca != INVALID_HANDLE_VALUE)
    CloseHandle(static_cast<HANDLE>(pMarca));
}

TErro RemoverSeLivre(const std::wstring &pArquivo) {
  if (DeleteFileW(CaminhoLongo(pArquivo).c_str()))
    return 0;
  const DWORD e = GetLastError();
  return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? 0 : e;
}

TErro InfoArquivo(const std::wstring &pArquivo, TInfoArquivo &pInfo) {
  pInfo = TInfoArquivo{};
  WIN32_FILE_ATTRIBUTE_DATA d{};
  if (!GetFileAttributesExW(CaminhoLongo(pArquivo).c_str(), GetFileExInfoStandard, &d))
    return GetLastError();
  pInfo.Pasta = (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  pInfo.Tamanho = int64_t((uint64_t(d.nFileSizeHigh) << 32) | d.nFileSizeLow);
  // A t of 116444736010000000 gives 1, one second into 1970; fractions of a second are dropped.
  const uint64_t t =
      (uint64_t(d.ftLastWriteTime.dwHighDateTime) << 32) | d.ftLastWriteTime.dwLowDateTime;
  // FILETIME counts 100 ns steps from 1601-01-01.
  pInfo.ModificadoUnix = (int64_t(t) - 116444736000000000LL) / 10000000LL;
  return 0;
}

TErro TomarMutex(const std::wstring &pNome, void *&pMutex) {
  pMutex = nullptr;
  // Only a code this call sets counts: clear what an earlier call left.
  SetLastError(0);
  HANDLE vMutex = CreateMutexW(nullptr, TRUE, pNome.c_str());
  // Read at once, before another call can overwrite it; CreateMutexW reports an existing name here
  // even though it returns a valid handle.
  const DWORD vErro = GetLastError();
  // A null handle without a code still returns an error, since 0 would be taken for success.
  if (!vMutex)
    return vErro != 0 ? vErro : DWORD(ERROR_INVALID_HANDLE);
  if (vErro != 0) {
    // ERROR_ALREADY_EXISTS: another instance holds a mutex of that name; the
    // handle opened on it is not ours to keep.
    CloseHandle(vMutex);
    return vErro;
  }
  pMutex = vMutex;
  return 0;
}

// Must run on the thread that called TomarMutex, as a mutex is owned by a thread. Closing the last
// handle is what frees the name, and TomarMutex judges by the name's existence.
void LiberarMutex(void *pMutex) noexcept {
  if (!pMutex)
    return;
  ReleaseMutex(static_cast<HANDLE>(pMutex));
  CloseHandle(static_cast<HANDLE>(pMutex));
}

std::wstring CaminhoExecutavel() {
  std::wstring vBuffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, vBuffer.data(), DWORD(vBuffer.size()));
    if (n == 0)
      return std::wstring();
    // A result equal to the buffer's size means the path was cut. The buffer then doubles, 260,
    // 520 and so on up to 33280, where the search gives up.
    if (n < vBuffer.size()) {
      vBuffer.resize(n);
      return vBuffer;
    }
    if (vBuffer.size() >= 32768)
      return std::wstring();
    vBuffer.resize(vBuffer.size() * 2);
  }
}

std::wstring NomeComputador() {
  wchar_t vNome[256];
  // Goes in as the buffer's size and comes back as the name's length without the closing zero.
  DWORD vTamanho = 256;
  if (!GetComputerNameW(vNome, &vTamanho))
    return std::wstring();
  return std::wstring(vNome, vTamanho);
}

std::wstring NomeDaConta() {
  wchar_t vNome[257];
  DWORD vTamanho = 257;
  if (!GetUserNameW(vNome, &vTamanho) || vTamanho == 0)
    return std::wstring();
  return std::wstring(vNome, vTamanho - 1); // the count includes the zero
}

uint32_t ContadorMilissegundos() { return GetTickCount(); }

int CortarSocket(uintptr_t pSocket) noexcept {
  return shutdown(SOCKET(pSocket), SD_BOTH) == 0 ? 0 : WSAGetLastError();
}

int FecharSocket(uintptr_t pSocket) noexcept {
  return closesocket(SOCKET(pSocket)) == 0 ? 0 : WSAGetLastError();
}

bool ThreadAbaixoDoNormal() noexcept {
  return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL) != 0;
}

bool EhConsole(int pFd) {
  // _isatty is true for any character device, the NUL device among them.
  DWORD vModo = 0;
  return _isatty(pFd) != 0 &&
         GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(pFd)), &vModo) != 0;
}

bool AtivarSequenciasEscape(int pFd) {
  const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(pFd));
  DWORD vModo = 0;
  if (!GetConsoleMode(h, &vModo))
    return false;
  if (vModo & ENABLE_VIRTUAL_TERMINAL_PROCESSING)
    return true;
  // The console keeps this mode afterwards; nothing here puts the old one back.
  return SetConsoleMode(h, vModo | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

TSemEcoConsole::TSemEcoConsole() {
  FConsole = GetStdHandle(STD_INPUT_HANDLE);
  DWORD vModo = 0;
  // Fails when the input is redirected; FAtivo then stays false and the destructor leaves the mode
  // alone.
  if (GetConsoleMode(FConsole, &vModo)) {
    FModo = vModo;
    FAtivo = SetConsoleMode(FConsole, vModo & ~DWORD(ENABLE_ECHO_INPUT)) != 0;
  }
}

TSemEcoConsole::~TSemEcoConsole() {
  if (FAtivo)
    SetConsoleMode(FConsole, FModo);
}

// Gathers pieces of up to 256 characters until a line feed arrives, so long lines come back whole:
// "abc\r\n" gives "abc". If reading stops earlier, the text gathered so far is returned as the
// line.
std::optional<std::wstring> LerLinhaConsole() {
  const HANDLE h = GetStdHandle(STD_INPUT_HANDLE);
  std::wstring vLinha;
  wchar_t vBuffer[256];
  for (;;) {
    DWORD n = 0;
    if (!ReadConsoleW(h, vBuffer, DWORD(std::size(vBuffer)), &n, nullptr) || n == 0)
      break;
    vLinha.append(vBuffer, n);
    const auto vFim = vLinha.find(L'\n');
    if (vFim != std::wstring::npos) {
      vLinha.resize(vFim);
      if (!vLinha.empty() && vLinha.back() == L'\r')
        vLinha.pop_back();
      // Ctrl+Z at the start of a line ends the console's input.
      if (vLinha == L"\x1a")
        return std::nullopt;
      return vLinha;
    }
  }
  if (vLinha.empty())
    return std::nullopt;
  return vLinha;
}

std::optional<std::wstring> DePaginaDeCodigo(const std::string &pBytes, unsigned pPagina) {
  // Handled apart because a count of 0 below means failure, not an empty text.
  if (pBytes.empty())
    return std::wstring();
  // Makes invalid bytes fail the call instead of being replaced or dropped.
  DWORD vFlags = MB_ERR_INVALID_CHARS;
  // The first pass only counts the characters; the second, with the same flags, fills a text of
  // exactly that size.
  int n = MultiByteToWideChar(pPagina, vFlags, pBytes.data(), int(pBytes.size()), nullptr, 0);
  if (n == 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    // Some code pages take no flags at all.
    vFlags = 0;
    n = MultiByteToWideChar(pPagina, vFlags, pBytes.data(), int(pBytes.size()), nullptr, 0);
  }
  if (n == 0)
    return std::nullopt;
  std::wstring r(size_t(n), L'\0');
  MultiByteToWideChar(pPagina, vFlags, pBytes.data(), int(pBytes.size()), r.data(), n);
  return r;
}

unsigned PaginaDeCodigoEntrada() {
  const UINT vPagina = GetConsoleCP();
  // GetConsoleCP returns 0 when there is no console.
  return vPagina ? vPagina : GetACP();
}

} // namespace win32

#endif
