#include "db/tables.h"

#include "sql/fatal.h"

#include <string_view>

// Tables of the XML database at version 10, and the two table lists.
namespace tovra::db::tabelas {

const char* const doce_xml = R"(CREATE TABLE `doce_xml` (
  `chave` CHAR(44) NOT NULL,
  `xml_envio_autorizacao` MEDIUMBLOB NULL,
  `xml_resposta_autorizacao` BLOB NULL,
  `xml_envio_cancelamento` BLOB NULL,
  `xml_resposta_cancelamento` BLOB NULL,
  `xml_envio_cartacorrecao` BLOB NULL,
  `xml_resposta_cartacorrecao` BLOB NULL,
  `token_gravacao` CHAR(32) NULL DEFAULT NULL,
  PRIMARY KEY (`chave`),
  UNIQUE INDEX `chave_UNIQUE` (`chave`))
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

const char* const doce_inutilizacao_xml = R"(CREATE TABLE `doce_inutilizacao_xml` (
  `cnpj` CHAR(14) NOT NULL,
  `ano` INT NOT NULL,
  `modelo` INT NOT NULL,
  `serie` INT NOT NULL,
  `numero_inicial` INT UNSIGNED NOT NULL,
  `numero_final` INT UNSIGNED NOT NULL,
  `xml_envio` BLOB NULL,
  `xml_resposta` BLOB NULL,
  `data_inutilizacao` DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (`cnpj`, `ano`, `serie`, `modelo`, `numero_inicial`, `numero_final`))
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

const char* const doce_insucesso_entrega_nfe_xml = R"(CREATE TABLE `doce_insucesso_entrega_nfe_xml` (
  `chave` CHAR(44) NOT NULL,
  `numero_sequencial` TINYINT UNSIGNED NOT NULL,
  `xml_envio_autorizacao` BLOB NULL,
  `xml_resposta_autorizacao` BLOB NULL,
  `xml_envio_cancelamento` BLOB NULL,
  `xml_resposta_cancelamento` BLOB NULL,
  PRIMARY KEY (`chave`, `numero_sequencial`),
  CONSTRAINT `fk_chave_doceinsucesso` FOREIGN KEY (`chave`) REFERENCES `doce_xml` (`chave`))
ENGINE = InnoDB
DEFAULT CHARACTER SET = utf8)";

#define TOVRA_DOCE_ATOR(PROTOCOLO)                                                          \
  "CREATE TABLE `doce_ator_interessado_xml` (\n"                                            \
  "  `cnpj_autor` CHAR(14) NOT NULL,\n"                                                     \
  "  `chave` CHAR(44) NOT NULL,\n"                                                          \
  "  `numero_sequencial` TINYINT UNSIGNED NOT NULL,\n"                                      \
  "  `id_ator_interessado` CHAR(14) NOT NULL,\n"                                            \
  "  `tipo_id_ator_interessado` TINYINT UNSIGNED NOT NULL,\n"                               \
  "  `tipo_autorizacao` TINYINT UNSIGNED NULL,\n"                                           \
  "  `data` DATETIME NULL DEFAULT NULL,\n"                                                  \
  "  `protocolo` " PROTOCOLO                                                                \
  " NULL,\n"                                                                                \
  "  `xml_envio` BLOB NULL,\n"                                                              \
  "  `xml_resposta` BLOB NULL,\n"                                                           \
  "  PRIMARY KEY (`chave`, `numero_sequencial`),\n"                                         \
  "  CONSTRAINT `fk_chave_doceator` FOREIGN KEY (`chave`) REFERENCES `doce_xml` (`chave`) " \
  "ON DELETE NO ACTION ON UPDATE NO ACTION)\n"                                              \
  "ENGINE = InnoDB\n"                                                                       \
  "DEFAULT CHARACTER SET = utf8"

const char* const doce_ator_interessado_xml = TOVRA_DOCE_ATOR("VARCHAR(17)");
const char* const doce_ator_interessado_xml_v2 = TOVRA_DOCE_ATOR("VARCHAR(15)");
#undef TOVRA_DOCE_ATOR

#define TOVRA_EVENTO_IBS_CBS_XML(TABELA, ENVIO, CONSTRAINT)  \
  "CREATE TABLE `" TABELA                                    \
  "` (\n"                                                    \
  "  `chave` CHAR(44) NOT NULL,\n"                           \
  "  `numero_sequencial` TINYINT UNSIGNED NOT NULL,\n"       \
  "  `xml_envio_autorizacao` " ENVIO                         \
  " NULL,\n"                                                 \
  "  `xml_resposta_autorizacao` BLOB NULL,\n"                \
  "  `xml_envio_cancelamento` BLOB NULL,\n"                  \
  "  `xml_resposta_cancelamento` BLOB NULL,\n"               \
  "  PRIMARY KEY (`chave`, `numero_sequencial`),\n"          \
  "  CONSTRAINT `" CONSTRAINT                                \
  "` FOREIGN KEY (`chave`) REFERENCES `doce_xml` (`chave`) " \
  "ON DELETE NO ACTION ON UPDATE NO ACTION)\n"               \
  "ENGINE = InnoDB\n"                                        \
  "DEFAULT CHARACTER SET = utf8"

const char* const doce_perda_durante_transporte_xml =
    TOVRA_EVENTO_IBS_CBS_XML("doce_perda_durante_transporte_xml", "MEDIUMBLOB", "fk_chave_doceperda");
const char* const doce_fornecimento_nao_realizado_xml =
    TOVRA_EVENTO_IBS_CBS_XML("doce_fornecimento_nao_realizado_xml", "MEDIUMBLOB", "fk_chave_docefornecimento");
const char* const doce_liberar_credito_presumido_xml =
    TOVRA_EVENTO_IBS_CBS_XML("doce_liberar_credito_presumido_xml", "BLOB", "fk_chave_doceliberar");
const char* const doce_importacao_alc_zfm_xml =
    TOVRA_EVENTO_IBS_CBS_XML("doce_importacao_alc_zfm_xml", "MEDIUMBLOB", "fk_chave_docealczfm");
const char* const doce_consumo_pessoal_xml =
    TOVRA_EVENTO_IBS_CBS_XML("doce_consumo_pessoal_xml", "MEDIUMBLOB", "fk_chave_doceconsumo");
const char* const doce_atualizar_previsao_entrega_xml =
    TOVRA_EVENTO_IBS_CBS_XML("doce_atualizar_previsao_entrega_xml", "BLOB", "fk_chave_doceatualizar");
#undef TOVRA_EVENTO_IBS_CBS_XML

const char* const meta_informacoes_xml =
    "CREATE TABLE `meta_informacoes` (`versao_bd` BIGINT UNSIGNED NOT NULL, PRIMARY KEY (`versao_bd`)) ENGINE = InnoDB";

}  // namespace tovra::db::tabelas

namespace tovra::db {

std::vector<std::pair<std::string, std::string>> get_table_list(configuration::database_type tipo) {
  using namespace tabelas;
  switch (tipo) {
    case configuration::database_type::data:
      return {
          {"grupo", grupo},
          {"empresa", empresa},
          {"configuracao", configuracao},
          {"inutilizacao", inutilizacao},
          {"documento_eletronico", documento_eletronico},
          {"certificado", certificado},
          {"impressao", impressao},
          {"email", email},
          {"meta_informacoes", meta_informacoes},
          {"pedido_cancelamento", pedido_cancelamento},
          {"standby", standby},
          {"standby_documento_eletronico", standby_documento_eletronico},
          {"rejeicao_nfe", rejeicao_nfe},
          {"doce_insucesso_entrega_nfe", doce_insucesso_entrega_nfe},
          {"perda_durante_transporte", perda_durante_transporte},
          {"fornecimento_nao_realizado", fornecimento_nao_realizado},
          {"liberar_credito_presumido", liberar_credito_presumido},
          {"importacao_alc_zfm", importacao_alc_zfm},
          {"consumo_pessoal", consumo_pessoal},
          {"atualizar_previsao_entrega", atualizar_previsao_entrega},
          {"sequencial_cancelamento_evento", sequencial_cancelamento_evento},
      };
    case configuration::database_type::xml:
      return {
          {"meta_informacoes", meta_informacoes_xml},
          {"doce_xml", doce_xml},
          {"doce_inutilizacao_xml", doce_inutilizacao_xml},
          {"doce_insucesso_entrega_nfe_xml", doce_insucesso_entrega_nfe_xml},
          {"doce_ator_interessado_xml", doce_ator_interessado_xml},
          {"doce_perda_durante_transporte_xml", doce_perda_durante_transporte_xml},
          {"doce_fornecimento_nao_realizado_xml", doce_fornecimento_nao_realizado_xml},
          {"doce_liberar_credito_presumido_xml", doce_liberar_credito_presumido_xml},
          {"doce_importacao_alc_zfm_xml", doce_importacao_alc_zfm_xml},
          {"doce_consumo_pessoal_xml", doce_consumo_pessoal_xml},
          {"doce_atualizar_previsao_entrega_xml", doce_atualizar_previsao_entrega_xml},
      };
  }
  TOVRA::Sql::detail::unreachable("tovra::db::get_table_list");
}

std::string se_nao_existir(const std::string& sql) {
  static constexpr std::string_view create = "CREATE TABLE ";
  std::string texto(sql);
  if (texto.compare(0, create.size(), create) == 0) {
    texto.insert(create.size(), "IF NOT EXISTS ");
  }
  return texto;
}

}  // namespace tovra::db
