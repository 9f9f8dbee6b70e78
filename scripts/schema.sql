-- The suite's tables that the backup program reads and writes, as a test and
-- demo database has them. Statements end with ";" at the end of a line.
CREATE TABLE backup (
  bkp_codigo  INTEGER NOT NULL PRIMARY KEY,
  bkp_datain  DATE,
  bkp_horain  TIME,
  bkp_dataou  DATE,
  bkp_horaou  TIME,
  bkp_arquiv  VARCHAR(255),
  bkp_status  VARCHAR(10),
  bkp_maquina VARCHAR(60),
  bkp_motivo  VARCHAR(255)
);
CREATE TABLE versao (
  ver_codigo INTEGER,
  ver_embkp  INTEGER
);
CREATE TABLE cfg (
  cfg_cambkp VARCHAR(255),
  cfg_cambre VARCHAR(255)
);
CREATE TABLE configuracaovalor (
  con_nome  VARCHAR(60) NOT NULL,
  con_valor BLOB SUB_TYPE TEXT
);
CREATE TABLE hotel (
  hot_cnpj   VARCHAR(18),
  hot_razsoc VARCHAR(100)
);
