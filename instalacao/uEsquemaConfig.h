#pragma once
// Every settings key the programs read, declared once: the installation's
// "orvobackup.ini" and the three keys of the suite's "orvo.ini". Code reads a
// key through its constant (TConfigInstalacao::Valor(cfg::cRemotoUrl)); a key
// missing from its file gives Padrao, the value the program has always taken
// then. config/orvobackup.ini.exemplo documents every orvobackup.ini row.
#include <QString>
#include <span>

namespace cfg {

// The file a key lives in.
enum class TArquivoConfig {
  Instalacao, // orvobackup.ini beside the executable
  Suite,      // orvo.ini beside the executable, written by the suite's installer
};

struct TChaveConfig {
  TArquivoConfig Arquivo;
  const char *Secao;
  const char *Chave;
  const char *Padrao; // what a missing key gives
  bool Segredo;       // held in the digit form of orvocifra
  const char *Descricao;
};

// clang-format off
// The table. Each line: constant, file, section, key, default, digit form,
// description.
#define ORVO_ESQUEMA_CONFIG(X)                                                                     \
  X(cBancoUsuario, Instalacao, "BANCO", "USUARIO", "", false,                                      \
    "Database account; empty: ISC_USER of the environment")                                        \
  X(cBancoSenha, Instalacao, "BANCO", "SENHA", "", false,                                          \
    "Password of the database account; empty: ISC_PASSWORD of the environment")                    \
  X(cBancoSenhaRestauracao, Instalacao, "BANCO", "SENHA_RESTAURACAO", "", false,                   \
    "Password of the test restore; empty: ISC_PASSWORD of the environment")                        \
  X(cBancoEsperaServidor, Instalacao, "BANCO", "ESPERA_SERVIDOR_SEGUNDOS", "120", false,          \
    "Seconds orvobackup-cli waits at its start for a server that does not answer yet; 0: none")   \
  X(cPortalHost, Instalacao, "PORTAL", "HOST", "", false,                                          \
    "Host of the portal; base address https://HOST/2.0/api unless orvo.ini sets [BACKUP] URL")     \
  X(cPortalUsuario, Instalacao, "PORTAL", "USUARIO", "", true, "Portal user name")                 \
  X(cPortalSenha, Instalacao, "PORTAL", "SENHA", "", true, "Portal password")                      \
  X(cPortalOffsetCifra, Instalacao, "PORTAL", "OFFSET_CIFRA", "0", false,                          \
    "Offset of the cipher of every digit form (0-65535)")                                          \
  X(cPortalIpExcluido, Instalacao, "PORTAL", "IP_EXCLUIDO", "", false,                             \
    "A machine with this public address sends no portal report")                                   \
  X(cPortalUrlIpExterno, Instalacao, "PORTAL", "URL_IP_EXTERNO", "", false,                        \
    "Address of the address-echo service; empty: no lookup, no report")                            \
  X(cPortalCaCertificados, Instalacao, "PORTAL", "CA_CERTIFICADOS", "", false,                     \
    "PEM file of the portal's authorities; empty: the system's store")                             \
  X(cPortalTempoConexao, Instalacao, "PORTAL", "TEMPO_CONEXAO", "15", false,                       \
    "Seconds to connect to the portal and the address-echo service")                               \
  X(cPortalTempoTotal, Instalacao, "PORTAL", "TEMPO_TOTAL", "60", false,                           \
    "Seconds in all of a portal or address-echo request")                                          \
  X(cBackupCopiasMensais, Instalacao, "BACKUP", "COPIAS_MENSAIS", "12", false,                     \
    "Monthly archives kept in each destination; 0: none")                                          \
  X(cBackupSenhaArquivo, Instalacao, "BACKUP", "SENHA_ARQUIVO", "", true,                          \
    "Password of the archives (AES-256); empty: archives not encrypted")                           \
  X(cRemotoUrl, Instalacao, "REMOTO", "URL", "", false,                                            \
    "sftp://user@server:port/folder/ of the off-site copy; empty: none")                           \
  X(cRemotoChave, Instalacao, "REMOTO", "CHAVE", "", false,                                        \
    "OpenSSH private key of the account, relative to the program's folder unless absolute")        \
  X(cRemotoSenha, Instalacao, "REMOTO", "SENHA", "", true,                                         \
    "Passphrase of the key, or the account's password without a key")                              \
  X(cRemotoImpressaoServidor, Instalacao, "REMOTO", "IMPRESSAO_SERVIDOR", "", false,               \
    "Host key of the server as ssh-keygen -l prints it (SHA256:...)")                              \
  X(cRemotoS3Endpoint, Instalacao, "REMOTO_S3", "ENDPOINT", "", false,                             \
    "https://server[:port] of the object storage; empty: none")                                    \
  X(cRemotoS3Regiao, Instalacao, "REMOTO_S3", "REGIAO", "us-east-1", false,                        \
    "Region of the bucket; empty: us-east-1")                                                      \
  X(cRemotoS3Bucket, Instalacao, "REMOTO_S3", "BUCKET", "", false, "Name of the bucket")           \
  X(cRemotoS3Prefixo, Instalacao, "REMOTO_S3", "PREFIXO", "", false,                               \
    "Put before each object's name")                                                               \
  X(cRemotoS3ChaveAcesso, Instalacao, "REMOTO_S3", "CHAVE_ACESSO", "", false, "Access key id")     \
  X(cRemotoS3ChaveSecreta, Instalacao, "REMOTO_S3", "CHAVE_SECRETA", "", true, "Secret key")       \
  X(cRemotoS3DiasRetencao, Instalacao, "REMOTO_S3", "DIAS_RETENCAO", "0", false,                   \
    "Days each object stays locked in COMPLIANCE mode; 0: no lock")                                \
  X(cRemotoS3CaCertificados, Instalacao, "REMOTO_S3", "CA_CERTIFICADOS", "", false,                \
    "PEM file of the store's authorities; empty: the system's store")                              \
  X(cRemotoPastaCaminho, Instalacao, "REMOTO_PASTA", "CAMINHO", "", false,                         \
    "Folder of a third off-site copy, usually a network share; empty: none")                       \
  X(cRemotoPastaCopias, Instalacao, "REMOTO_PASTA", "COPIAS", "7", false,                          \
    "How many weekday archives that folder keeps")                                                 \
  X(cSupervisorKD, Instalacao, "SUPERVISOR", "KD", "7", false,                                     \
    "Supervisor password: day factor (0-8)")                                                       \
  X(cSupervisorKH, Instalacao, "SUPERVISOR", "KH", "3", false,                                     \
    "Supervisor password: hour factor (0-9)")                                                      \
  X(cSupervisorK1, Instalacao, "SUPERVISOR", "K1", "3", false,                                     \
    "Supervisor password: hour factor of the month group (0-3)")                                   \
  X(cSupervisorK2, Instalacao, "SUPERVISOR", "K2", "2", false,                                     \
    "Supervisor password: hour factor of the last group (0-3)")                                    \
  X(cSupervisorK3, Instalacao, "SUPERVISOR", "K3", "5", false,                                     \
    "Supervisor password: addend of the last group (0-9)")                                         \
  X(cSupervisorP1, Instalacao, "SUPERVISOR", "P1", "3", false, "Supervisor password: position")    \
  X(cSupervisorP2, Instalacao, "SUPERVISOR", "P2", "5", false, "Supervisor password: position")    \
  X(cSupervisorP3, Instalacao, "SUPERVISOR", "P3", "2", false, "Supervisor password: position")    \
  X(cSupervisorP4, Instalacao, "SUPERVISOR", "P4", "6", false, "Supervisor password: position")    \
  X(cSupervisorP5, Instalacao, "SUPERVISOR", "P5", "4", false, "Supervisor password: position")    \
  X(cSupervisorP6, Instalacao, "SUPERVISOR", "P6", "1", false, "Supervisor password: position")    \
  X(cSupervisorQ1, Instalacao, "SUPERVISOR", "Q1", "4", false, "Supervisor password: position")    \
  X(cSupervisorQ2, Instalacao, "SUPERVISOR", "Q2", "2", false, "Supervisor password: position")    \
  X(cSupervisorQ3, Instalacao, "SUPERVISOR", "Q3", "6", false, "Supervisor password: position")    \
  X(cSupervisorQ4, Instalacao, "SUPERVISOR", "Q4", "1", false, "Supervisor password: position")    \
  X(cSupervisorQ5, Instalacao, "SUPERVISOR", "Q5", "3", false, "Supervisor password: position")    \
  X(cSupervisorQ6, Instalacao, "SUPERVISOR", "Q6", "5", false, "Supervisor password: position")    \
  X(cEmailServidor, Instalacao, "EMAIL", "SERVIDOR", "", false,                                    \
    "smtp:// or smtps:// address of the mail server; empty: no e-mail")                            \
  X(cEmailDe, Instalacao, "EMAIL", "DE", "", false, "Sender's address")                            \
  X(cEmailPara, Instalacao, "EMAIL", "PARA", "", false,                                            \
    "Recipients' addresses, separated by commas or semicolons")                                    \
  X(cEmailUsuario, Instalacao, "EMAIL", "USUARIO", "", false,                                      \
    "Account on the mail server; empty: no log-in")                                                \
  X(cEmailSenha, Instalacao, "EMAIL", "SENHA", "", true, "Password of that account")               \
  X(cEmailCaCertificados, Instalacao, "EMAIL", "CA_CERTIFICADOS", "", false,                       \
    "PEM file of the mail server's authorities; empty: the system's store")                        \
  X(cMonitoramentoUrlAviso, Instalacao, "MONITORAMENTO", "URL_AVISO", "", false,                   \
    "http(s):// address pinged after each run; empty: no ping")                                    \
  X(cMonitoramentoTempoAviso, Instalacao, "MONITORAMENTO", "TEMPO_AVISO", "10", false,             \
    "Seconds in all of a ping")                                                                    \
  X(cMonitoramentoCaCertificados, Instalacao, "MONITORAMENTO", "CA_CERTIFICADOS", "", false,       \
    "PEM file of the service's authorities; empty: the portal's, else the system's store")         \
  X(cMonitoramentoPastaPrometheus, Instalacao, "MONITORAMENTO", "PASTA_PROMETHEUS", "", false,     \
    "Folder of the metrics file for a textfile collector; empty: none")                            \
  X(cSaudeValidarDias, Instalacao, "SAUDE", "VALIDAR_DIAS", "7", false,                            \
    "Days between online validations of the live database; 0: only on request")                    \
  X(cSaudeEsperaTrava, Instalacao, "SAUDE", "ESPERA_TRAVA_SEGUNDOS", "10", false,                  \
    "Seconds a validation waits for each table's lock")                                            \
  X(cSaudeLimiteLacuna, Instalacao, "SAUDE", "LIMITE_LACUNA", "100000", false,                     \
    "Gap of unfinished transactions that makes the status WARNING")                                \
  X(cIncrementalIntervaloMinutos, Instalacao, "INCREMENTAL", "INTERVALO_MINUTOS", "60", false,     \
    "Minutes between two page-level increments; 0: none")                                          \
  X(cIncrementalJanela, Instalacao, "INCREMENTAL", "JANELA", "06:00-23:59", false,                 \
    "The hours in which increments are made, HH:MM-HH:MM")                                         \
  X(cIncrementalDias, Instalacao, "INCREMENTAL", "DIAS", "7", false,                               \
    "How many days of increments each destination keeps")                                          \
  X(cOrvoBdCambd, Suite, "BD", "CAMBD", "c:\\orvo\\", false,                                       \
    "Folder of orvo.fdb as the database server sees it")                                           \
  X(cOrvoBdNomser, Suite, "BD", "NOMSER", "localhost", false,                                      \
    "Host of the database server; empty: localhost")                                               \
  X(cOrvoBackupUrl, Suite, "BACKUP", "URL", "", false,                                             \
    "Base address of the portal; empty: https://HOST/2.0/api of [PORTAL]")
// clang-format on

#define ORVO_CHAVE_CONFIG(pNome, pArquivo, ...)                                                    \
  inline constexpr TChaveConfig pNome{TArquivoConfig::pArquivo, __VA_ARGS__};
ORVO_ESQUEMA_CONFIG(ORVO_CHAVE_CONFIG)
#undef ORVO_CHAVE_CONFIG

// The rows above, in their order.
std::span<const TChaveConfig *const> Esquema();
// The row of a section and key of a file (names without regard to case, as
// the profile reader takes them); nullptr when none declares it.
const TChaveConfig *Procurar(TArquivoConfig pArquivo, const QString &pSecao, const QString &pChave);

} // namespace cfg
