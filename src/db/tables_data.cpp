#include "db/tables.h"

// Tables of the main database at version 31.
namespace tovra::db::tabelas {

const char* const grupo = R"(CREATE TABLE `grupo` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `codigo` INT UNSIGNED NOT NULL,
  `nome` VARCHAR(128) NOT NULL,
  `token` VARCHAR(128) NULL,
  PRIMARY KEY (`id`),
  UNIQUE INDEX `codigo_UNIQUE` (`codigo`))
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

const char* const empresa = R"(CREATE TABLE `empresa` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `cnpj` CHAR(14) NOT NULL,
  `razao_social` VARCHAR(60) NOT NULL,
  `idgrupo` BIGINT UNSIGNED NOT NULL,
  `uf` CHAR(2) NOT NULL,
  `email` VARCHAR(60) NOT NULL,
  `data_alteracao` DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`, `idgrupo`),
  UNIQUE INDEX `id_UNIQUE` (`id`),
  UNIQUE INDEX `cnpj_UNIQUE` (`cnpj`),
  INDEX `fk_idgrupo_grupo_empresa_idx` (`idgrupo`),
  CONSTRAINT `fk_idgrupo_grupo_empresa`
    FOREIGN KEY (`idgrupo`)
    REFERENCES `grupo` (`id`)
    ON DELETE NO ACTION
    ON UPDATE NO ACTION)
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

const char* const configuracao = R"(CREATE TABLE `configuracao` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `idempresa` BIGINT UNSIGNED NOT NULL,
  `modo_emissao` SMALLINT UNSIGNED NOT NULL,
  `versao_documento` SMALLINT UNSIGNED NOT NULL,
  `fuso_horario` INT NOT NULL,
  `ambiente` TINYINT UNSIGNED NOT NULL,
  `logotipo` BLOB NULL,
  PRIMARY KEY (`id`),
  UNIQUE INDEX `idempresa_UNIQUE` (`idempresa`),
  INDEX `fk_idempresa_configuracao_idx` (`idempresa`),
  CONSTRAINT `fk_idempresa_configuracao`
    FOREIGN KEY (`idempresa`)
    REFERENCES `empresa` (`id`)
    ON DELETE NO ACTION
    ON UPDATE NO ACTION)
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

const char* const inutilizacao = R"(CREATE TABLE `inutilizacao` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `ano` INT NOT NULL,
  `modelo` INT NOT NULL,
  `serie` INT NOT NULL,
  `idempresa` BIGINT UNSIGNED NOT NULL,
  `numero_nota_inicial` INT UNSIGNED NOT NULL,
  `numero_nota_final` INT UNSIGNED NOT NULL,
  `data_emissao` DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`id`, `ano`, `serie`, `modelo`),
  UNIQUE INDEX `faixa_UNIQUE` (`idempresa`, `ano`, `modelo`, `serie`, `numero_nota_inicial`, `numero_nota_final`),
  INDEX `fk_idempresa_inutilizacao_idx` (`idempresa`),
  INDEX `idx_inutilizacao_idempresa_data_emissao` (`idempresa`, `data_emissao`),
  INDEX `idx_inutilizacao_idempresa_numero` (`idempresa`, `numero_nota_inicial`),
  INDEX `idx_inutilizacao_idempresa_modelo_serie` (`idempresa`, `modelo`, `serie`, `numero_nota_inicial`),
  CONSTRAINT `fk_idempresa_inutilizacao`
    FOREIGN KEY (`idempresa`)
    REFERENCES `empresa` (`id`)
    ON DELETE NO ACTION
    ON UPDATE NO ACTION)
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

const char* const documento_eletronico = R"(CREATE TABLE `documento_eletronico` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `idempresa` BIGINT UNSIGNED NOT NULL,
  `situacao` SMALLINT NOT NULL,
  `chave` CHAR(44) NOT NULL,
  `modelo` INT NOT NULL,
  `serie` INT NOT NULL,
  `data_autorizacao` DATETIME NULL,
  `protocolo_autorizacao` VARCHAR(17) NULL,
  `data_cancelamento` DATETIME NULL,
  `protocolo_cancelamento` VARCHAR(17) NULL,
  `numero` INT UNSIGNED NOT NULL,
  `codigo_numerico_interno` INT UNSIGNED NOT NULL,
  `data_emissao` DATETIME NULL,
  `data_alteracao` DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  `numero_recibo` VARCHAR(15) NULL,
  `motivo` VARCHAR(255) NULL,
  `tipo_emissao` TINYINT UNSIGNED NOT NULL,
  `data_autorizacao_carta_correcao` DATETIME NULL DEFAULT NULL,
  `protocolo_carta_correcao` VARCHAR(17) NULL DEFAULT NULL,
  `tentativas_envio` INT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  UNIQUE INDEX `chave_UNIQUE` (`chave`),
  INDEX `idx_documento_eletronico_idempresa_modelo_data_emissao` (`idempresa`, `modelo`, `data_emissao`),
  INDEX `idx_documento_eletronico_idempresa_modelo_serie_numero` (`idempresa`, `modelo`, `serie`, `numero`),
  INDEX `idx_documento_eletronico_idempresa_modelo_chave` (`idempresa`, `modelo`, `chave`),
  INDEX `idx_documento_eletronico_idempresa_modelo_numero` (`idempresa`, `modelo`, `numero`),
  CONSTRAINT `fk_idempresa_documento_eletronico`
    FOREIGN KEY (`idempresa`)
    REFERENCES `empresa` (`id`)
    ON DELETE NO ACTION
    ON UPDATE NO ACTION)
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

const char* const certificado = R"(CREATE TABLE `certificado` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `idempresa` BIGINT UNSIGNED NOT NULL,
  `senha` VARCHAR(255) NOT NULL,
  `dados_pkcs12` MEDIUMBLOB NOT NULL,
  PRIMARY KEY (`id`),
  INDEX `fk_idempresa_certificado_idx` (`idempresa`),
  CONSTRAINT `fk_idempresa_certificado`
    FOREIGN KEY (`idempresa`)
    REFERENCES `empresa` (`id`)
    ON DELETE NO ACTION
    ON UPDATE NO ACTION)
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

const char* const impressao = R"(CREATE TABLE `impressao` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `idempresa` BIGINT UNSIGNED NOT NULL,
  `chave` CHAR(44) NOT NULL,
  `prioridade` SMALLINT NOT NULL,
  `enviou` TINYINT NOT NULL,
  `impressora` VARCHAR(60) NULL,
  `data` DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  `tipo_documento` SMALLINT UNSIGNED NOT NULL,
  `copias` SMALLINT UNSIGNED NOT NULL,
  `data_reivindicacao` DATETIME(3) NULL DEFAULT NULL,
  `token_reivindicacao` CHAR(32) NULL DEFAULT NULL,
  PRIMARY KEY (`id`),
  UNIQUE INDEX `chave_UNIQUE` (`chave`, `tipo_documento`),
  INDEX `prioridade` (`prioridade`),
  INDEX `fk_idempresa_impressao_idx` (`idempresa`),
  INDEX `idx_impressao_idempresa_enviou_reivindicacao` (`idempresa`, `enviou`, `data_reivindicacao`),
  INDEX `idx_impressao_idempresa_enviou_id` (`idempresa`, `enviou`, `id`),
  CONSTRAINT `fk_idempresa_impressao`
    FOREIGN KEY (`idempresa`)
    REFERENCES `empresa` (`id`)
    ON DELETE NO ACTION
    ON UPDATE NO ACTION)
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

const char* const email = R"(CREATE TABLE `email` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `idempresa` BIGINT UNSIGNED NOT NULL,
  `chave` CHAR(44) NOT NULL,
  `destinatario` VARCHAR(500) NULL,
  `cc` VARCHAR(500) NULL,
  `cco` VARCHAR(500) NULL,
  `anexodanfe` TINYINT NOT NULL,
  `prioridade` SMALLINT UNSIGNED NOT NULL,
  `enviado` TINYINT NOT NULL,
  `data` DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  `tipo_documento` SMALLINT UNSIGNED NOT NULL,
  `data_reivindicacao` DATETIME(3) NULL DEFAULT NULL,
  `token_reivindicacao` CHAR(32) NULL DEFAULT NULL,
  PRIMARY KEY (`id`),
  INDEX `fk_idempresa_email_idx` (`idempresa`),
  INDEX `idx_email_idempresa_enviado_reivindicacao` (`idempresa`, `enviado`, `data_reivindicacao`),
  INDEX `idx_email_idempresa_enviado_id` (`idempresa`, `enviado`, `id`),
  INDEX `idx_email_chave` (`chave`),
  CONSTRAINT `fk_idempresa_email`
    FOREIGN KEY (`idempresa`)
    REFERENCES `empresa` (`id`)
    ON DELETE NO ACTION
    ON UPDATE NO ACTION)
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

const char* const meta_informacoes =
    "CREATE TABLE meta_informacoes (`versao_bd` BIGINT UNSIGNED NOT NULL, PRIMARY KEY (`versao_bd`)) ENGINE = InnoDB";

const char* const pedido_cancelamento = R"(CREATE TABLE `pedido_cancelamento` (
  `id` BIGINT UNSIGNED NOT NULL PRIMARY KEY AUTO_INCREMENT,
  `cnpj` CHAR(14) NOT NULL,
  `chave` CHAR(44) NOT NULL UNIQUE,
  `chave_substituta` CHAR(44) NULL,
  `justificativa` VARCHAR(255) NULL,
  `data_pedido` DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  `data_resposta` DATETIME NULL,
  `data_reivindicacao` DATETIME(3) NULL DEFAULT NULL,
  `token_reivindicacao` CHAR(32) NULL DEFAULT NULL,
  INDEX `idx_pedido_cancelamento_data_resposta` (`data_resposta`))
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

const char* const pedido_cancelamento_v7 = R"(CREATE TABLE `pedido_cancelamento` (
  `id` BIGINT UNSIGNED NOT NULL PRIMARY KEY AUTO_INCREMENT,
  `cnpj` CHAR(14) NOT NULL,
  `chave` CHAR(44) NOT NULL UNIQUE,
  `justificativa` VARCHAR(255) NULL,
  `data_pedido` DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  `data_resposta` DATETIME NULL)
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

const char* const standby = R"(CREATE TABLE `standby` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `idempresa` BIGINT UNSIGNED NOT NULL,
  `servico` INT NOT NULL,
  `data_inicio` DATETIME DEFAULT NULL,
  `data_fim` DATETIME DEFAULT NULL,
  `origem` TINYINT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  UNIQUE KEY `idempresa_servico_origem_UNIQUE` (`idempresa`, `servico`, `origem`),
  KEY `fk_idempresa_standby_idx` (`idempresa`),
  CONSTRAINT `fk_idempresa_standby` FOREIGN KEY (`idempresa`) REFERENCES `empresa` (`id`) ON DELETE NO ACTION ON UPDATE NO ACTION)
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

// As upgrade step 8 creates it; step 25 adds who set each interval.
const char* const standby_v8 = R"(CREATE TABLE `standby` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `idempresa` BIGINT UNSIGNED NOT NULL,
  `servico` INT NOT NULL,
  `data_inicio` DATETIME DEFAULT NULL,
  `data_fim` DATETIME DEFAULT NULL,
  PRIMARY KEY (`id`),
  UNIQUE KEY `idempresa_servico_UNIQUE` (`idempresa`, `servico`),
  KEY `fk_idempresa_standby_idx` (`idempresa`),
  CONSTRAINT `fk_idempresa_standby` FOREIGN KEY (`idempresa`) REFERENCES `empresa` (`id`) ON DELETE NO ACTION ON UPDATE NO ACTION)
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

const char* const standby_documento_eletronico = R"(CREATE TABLE `standby_documento_eletronico` (
  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  `chave` CHAR(44) NOT NULL,
  `servico` INT NOT NULL,
  `codigo_status` INT NULL DEFAULT NULL,
  PRIMARY KEY (`id`),
  UNIQUE KEY `chave_servico_UNIQUE` (`chave`, `servico`),
  KEY `chave_idx` (`chave`))
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

// What a rejection waits for, kept by the database from the versions: 0
// never sent, 1 changed since it was sent, NULL sent as stored.
#define TOVRA_SITUACAO_ENVIO                                                                       \
  "`situacao_envio` TINYINT UNSIGNED AS (CASE WHEN `versao_registro_enviado` IS NULL THEN 0 WHEN " \
  "`versao_registro_enviado` <> `versao_registro` THEN 1 END) VIRTUAL"

const char* const situacao_envio_rejeicao_nfe = TOVRA_SITUACAO_ENVIO;

#define TOVRA_REJEICAO_NFE(UNIQUE_COLUMNS, SITUACAO_ENVIO, INDICE_SITUACAO_ENVIO)               \
  "CREATE TABLE `rejeicao_nfe` (\n"                                                             \
  "  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,\n"                                           \
  "  `idempresa` BIGINT UNSIGNED NOT NULL,\n"                                                   \
  "  `chave_acesso` CHAR(44) NOT NULL,\n"                                                       \
  "  `codigo_status` INT NULL DEFAULT NULL,\n"                                                  \
  "  `motivo` VARCHAR(512) NULL DEFAULT NULL,\n"                                                \
  "  `data_rejeicao` TIMESTAMP NULL DEFAULT NULL,\n"                                            \
  "  `versao_layout` INT NOT NULL,\n"                                                           \
  "  `servico` INT NOT NULL,\n"                                                                 \
  "  `webservice_id` VARCHAR(64) NOT NULL,\n"                                                   \
  "  `info_app` VARCHAR(256) NOT NULL,\n"                                                       \
  "  `versao_registro` BIGINT UNSIGNED NOT NULL,\n"                                             \
  "  `versao_registro_enviado` BIGINT UNSIGNED NULL DEFAULT NULL,\n"                            \
  "  `data_atualizacao_registro` TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE "       \
  "CURRENT_TIMESTAMP,\n" SITUACAO_ENVIO                                                         \
  "  PRIMARY KEY (`id`),\n"                                                                     \
  "  KEY `data_atualizacao_registro_idx` (`data_atualizacao_registro`),\n"                      \
  "  KEY `fk_idempresa_rejeicao_idx` (`idempresa`),\n" INDICE_SITUACAO_ENVIO                    \
  "  UNIQUE INDEX `chave_acesso_UNIQUE` (" UNIQUE_COLUMNS                                       \
  "),\n"                                                                                        \
  "  CONSTRAINT `fk_idempresa_rejeicao` FOREIGN KEY (`idempresa`) REFERENCES `empresa` (`id`) " \
  "ON DELETE NO ACTION ON UPDATE NO ACTION)\n"                                                  \
  "ENGINE = InnoDB\n"                                                                           \
  "DEFAULT CHARACTER SET = utf8"

const char* const rejeicao_nfe =
    TOVRA_REJEICAO_NFE("`chave_acesso`, `servico`", "  " TOVRA_SITUACAO_ENVIO ",\n",
                       "  KEY `idx_rejeicao_nfe_situacao_envio` (`situacao_envio`, `data_atualizacao_registro`),\n");
const char* const rejeicao_nfe_v9 = TOVRA_REJEICAO_NFE("`chave_acesso`", "", "");
#undef TOVRA_REJEICAO_NFE
#undef TOVRA_SITUACAO_ENVIO

#define TOVRA_DOCE_INSUCESSO(PROTOCOLO)                                                                        \
  "CREATE TABLE `doce_insucesso_entrega_nfe` (\n"                                                              \
  "  `id` BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,\n"                                                          \
  "  `idempresa` BIGINT UNSIGNED NOT NULL,\n"                                                                  \
  "  `chave` CHAR(44) NOT NULL,\n"                                                                             \
  "  `numero_sequencial` TINYINT UNSIGNED NOT NULL,\n"                                                         \
  "  `situacao` TINYINT UNSIGNED NOT NULL,\n"                                                                  \
  "  `data_emissao_autorizacao` DATETIME NOT NULL,\n"                                                          \
  "  `data_emissao_cancelamento` DATETIME DEFAULT NULL,\n"                                                     \
  "  `data_tentativa_entrega` DATETIME NOT NULL,\n"                                                            \
  "  `numero_tentativa_entrega` SMALLINT UNSIGNED DEFAULT NULL,\n"                                             \
  "  `motivo` TINYINT UNSIGNED NOT NULL,\n"                                                                    \
  "  `data_autorizacao` DATETIME DEFAULT NULL,\n"                                                              \
  "  `protocolo_autorizacao` " PROTOCOLO                                                                       \
  " DEFAULT NULL,\n"                                                                                           \
  "  `data_cancelamento` DATETIME DEFAULT NULL,\n"                                                             \
  "  `protocolo_cancelamento` " PROTOCOLO                                                                      \
  " DEFAULT NULL,\n"                                                                                           \
  "  PRIMARY KEY (`id`),\n"                                                                                    \
  "  UNIQUE KEY `chave_numero_sequencial_UNIQUE` (`chave`, `numero_sequencial`),\n"                            \
  "  INDEX `fk_idempresa_doceinsucesso_idx` (`idempresa`),\n"                                                  \
  "  CONSTRAINT `fk_chave_doceinsucesso` FOREIGN KEY (`chave`) REFERENCES `documento_eletronico` (`chave`),\n" \
  "  CONSTRAINT `fk_idempresa_doceinsucesso` FOREIGN KEY (`idempresa`) REFERENCES `empresa` (`id`))\n"         \
  "ENGINE = InnoDB\n"                                                                                          \
  "DEFAULT CHARACTER SET = utf8"

const char* const doce_insucesso_entrega_nfe = TOVRA_DOCE_INSUCESSO("VARCHAR(17)");
const char* const doce_insucesso_entrega_nfe_v13 = TOVRA_DOCE_INSUCESSO("VARCHAR(15)");
#undef TOVRA_DOCE_INSUCESSO

// The six IBS/CBS event tables share their columns; only the names differ.
#define TOVRA_EVENTO_IBS_CBS(TABELA, SUFIXO)                                        \
  "CREATE TABLE `" TABELA                                                           \
  "` (\n"                                                                           \
  "  `chave` CHAR(44) NOT NULL,\n"                                                  \
  "  `numero_sequencial` TINYINT UNSIGNED NOT NULL,\n"                              \
  "  `id_empresa` BIGINT UNSIGNED NOT NULL,\n"                                      \
  "  `data_emissao_autorizacao` DATETIME NOT NULL,\n"                               \
  "  `motivo` VARCHAR(255) DEFAULT NULL,\n"                                         \
  "  `data_autorizacao` DATETIME DEFAULT NULL,\n"                                   \
  "  `protocolo_autorizacao` VARCHAR(17) DEFAULT NULL,\n"                           \
  "  `data_emissao_cancelamento` DATETIME DEFAULT NULL,\n"                          \
  "  `data_cancelamento` DATETIME DEFAULT NULL,\n"                                  \
  "  `protocolo_cancelamento` VARCHAR(17) DEFAULT NULL,\n"                          \
  "  PRIMARY KEY (`chave`, `numero_sequencial`),\n"                                 \
  "  UNIQUE KEY `chave_numero_sequencial_UNIQUE` (`chave`, `numero_sequencial`),\n" \
  "  INDEX `fk_id_empresa_" SUFIXO                                                  \
  "_idx` (`id_empresa`),\n"                                                         \
  "  CONSTRAINT `fk_chave_" SUFIXO                                                  \
  "` FOREIGN KEY (`chave`) REFERENCES `documento_eletronico` (`chave`),\n"          \
  "  CONSTRAINT `fk_id_empresa_" SUFIXO                                             \
  "` FOREIGN KEY (`id_empresa`) REFERENCES `empresa` (`id`))\n"                     \
  "ENGINE = InnoDB\n"                                                               \
  "DEFAULT CHARACTER SET = utf8"

const char* const perda_durante_transporte = TOVRA_EVENTO_IBS_CBS("perda_durante_transporte", "perda");
const char* const fornecimento_nao_realizado = TOVRA_EVENTO_IBS_CBS("fornecimento_nao_realizado", "fornecimento");
const char* const liberar_credito_presumido = TOVRA_EVENTO_IBS_CBS("liberar_credito_presumido", "liberar");
const char* const importacao_alc_zfm = TOVRA_EVENTO_IBS_CBS("importacao_alc_zfm", "alczfm");
const char* const consumo_pessoal = TOVRA_EVENTO_IBS_CBS("consumo_pessoal", "consumo");
const char* const atualizar_previsao_entrega = TOVRA_EVENTO_IBS_CBS("atualizar_previsao_entrega", "atualizar");
#undef TOVRA_EVENTO_IBS_CBS

// The sequence number each cancellation of a document's IBS/CBS event goes
// under (numero_sequencial), one per document, kept for the event it
// cancels (tipo_evento, numero_sequencial_evento).
const char* const sequencial_cancelamento_evento = R"(CREATE TABLE `sequencial_cancelamento_evento` (
  `chave` CHAR(44) NOT NULL,
  `numero_sequencial` TINYINT UNSIGNED NOT NULL,
  `tipo_evento` CHAR(6) NOT NULL,
  `numero_sequencial_evento` TINYINT UNSIGNED NOT NULL,
  PRIMARY KEY (`chave`, `numero_sequencial`),
  UNIQUE INDEX `evento_UNIQUE` (`chave`, `tipo_evento`, `numero_sequencial_evento`))
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

}  // namespace tovra::db::tabelas
