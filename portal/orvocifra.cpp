// orvocifra: turns a plain portal user name and password into the digit
// forms that orvobackup.ini keeps in [PORTAL] USUARIO and SENHA, or any
// other secret of that file (such as [REMOTO] SENHA) into its digit form.
//
//   orvocifra [--offset N] [usuario]
//   orvocifra --segredo [--offset N]
//
// The user name comes from the argument or the first line of the standard
// input; the password always from the standard input (typed without echo on
// a terminal), so it never shows in the process list or on the screen.
// Without --offset, [PORTAL] OFFSET_CIFRA of the orvobackup.ini beside this
// command is used.
#include "uCodePage.h"
#include "uConsole.h"
#include "uCrypt.h"
#include "uErro.h"

#include <QString>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

namespace {

std::optional<QString> LerLinha(const char *pPergunta, bool pOculto) {
  if (plataforma::EntradaInterativa())
    std::cerr << pPergunta << std::flush;
  std::optional<plataforma::TSemEco> vSemEco;
  if (pOculto)
    vSemEco.emplace();
  std::optional<QString> vLinha = plataforma::LerLinhaEntrada();
  // The Enter that ended a hidden line was not echoed either.
  if (vSemEco && vSemEco->Ativo())
    std::cerr << '\n';
  return vLinha;
}

// The digit form of a credential, refused when it would not come back as
// typed (characters outside Windows-1252, more than 255 bytes, or a group
// of six digits, which the reader cannot split).
QString Cifrar(const QString &pTexto, uint16_t pOffset, const char *pNome) {
  if (plataforma::DeAnsi(plataforma::ParaAnsi(pTexto)) != pTexto)
    throw EErro(QString("%1: há caracteres fora da página de código Windows-1252.").arg(pNome));
  if (plataforma::ParaAnsi(pTexto).size() > 255)
    throw EErro(QString("%1: mais de 255 caracteres.").arg(pNome));
  const QString vCifrado = TCrypt::Encrypt(pTexto, pOffset, 0);
  if (vCifrado.size() % 5 != 0 || TCrypt::Decrypt(vCifrado, pOffset) != pTexto)
    throw EErro(QString("%1: com este offset a forma cifrada não volta ao texto; "
                        "escolha um offset menor.")
                    .arg(pNome));
  return vCifrado;
}

int Uso() {
  std::cerr << "Uso: orvocifra [--offset N] [usuario]\n"
               "     orvocifra --segredo [--offset N]\n"
               "     orvocifra --version\n"
               "A senha (ou o segredo) é lida da entrada padrão.\n";
  return 2;
}

} // namespace

int main(int argc, char **argv) {
  try {
    std::optional<uint16_t> vOffset;
    std::optional<QString> vUsuario;
    bool vSegredo = false;
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::cout << "orvocifra " << ORVO_VERSAO << "\n";
      return 0;
    }
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--offset") == 0 && i + 1 < argc) {
        bool vOk = false;
        const uint v = QString::fromLocal8Bit(argv[++i]).toUInt(&vOk);
        if (!vOk || v > 0xFFFF)
          return Uso();
        vOffset = uint16_t(v);
      } else if (std::strcmp(argv[i], "--segredo") == 0) {
        vSegredo = true;
      } else if (argv[i][0] == '-' || vUsuario) {
        return Uso();
      } else {
        vUsuario = QString::fromLocal8Bit(argv[i]);
      }
    }
    if (vSegredo) {
      // One secret of any setting: its digit form alone, for the key it
      // belongs to (for example [REMOTO] SENHA).
      if (vUsuario)
        return Uso();
      const std::optional<QString> vTexto = LerLinha("Segredo: ", true);
      if (!vTexto) {
        std::cerr << "orvocifra: entrada terminou antes do segredo.\n";
        return 1;
      }
      const uint16_t vChave = vOffset ? *vOffset : TCrypt::OffsetCifra();
      std::cout << Cifrar(*vTexto, vChave, "Segredo").toStdString() << '\n';
      return 0;
    }
    if (!vUsuario)
      vUsuario = LerLinha("Usuário do portal: ", false);
    const std::optional<QString> vSenha = LerLinha("Senha do portal: ", true);
    if (!vUsuario || !vSenha) {
      std::cerr << "orvocifra: entrada terminou antes do usuário e da senha.\n";
      return 1;
    }
    const uint16_t vChave = vOffset ? *vOffset : TCrypt::OffsetCifra();
    const QString vUsuarioCifrado = Cifrar(*vUsuario, vChave, "Usuário");
    const QString vSenhaCifrada = Cifrar(*vSenha, vChave, "Senha");
    std::cout << "[PORTAL]\n"
              << "USUARIO=" << vUsuarioCifrado.toStdString() << '\n'
              << "SENHA=" << vSenhaCifrada.toStdString() << '\n'
              << "OFFSET_CIFRA=" << vChave << '\n';
    return 0;
  } catch (const std::exception &e) {
    std::cerr << "orvocifra: " << MensagemDoErro(e).toStdString() << '\n';
    return 1;
  }
}
