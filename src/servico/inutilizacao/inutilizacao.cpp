#include <chrono>
#include <string>

#include "app/chamada/processadores.h"
#include "app/configuracoes.h"
#include "app/log/categorias.h"
#include "app/log/log.h"
#include "app/servico/detail/documento.h"
#include "app/servico/status/geral_result_category.h"
#include "app/servico/status/inutilizacao_result_category.h"
#include "app/status/authenticator_result_category.h"
#include "app/status/geral_result_category.h"
#include "app/util/xml.h"
#include "configuration/web_service_info.h"
#include "db/connections.h"
#include "repository/authentication_manager.h"
#include "repository/entity/documento_eletronico.h"
#include "servico/reserva_envio.h"
#include "servico/inutilizacao/detail.h"
#include "servico/pilha.h"
#include "servico/standby/standby_empresa.h"
#include "velk/core/converter_result_category.h"
#include "velk/core/text_formatter.h"
#include "velk/erp/erfb/nfe/sefaz_data/distribuicao/inutilizacao.h"
#include "velk/erp/erfb/nfe/servico/clientes.h"
#include "velk/erp/erfb/nfe/status_resposta.h"
#include "velk/erp/estado.h"
#include "velk/log/logger.h"
#include "velk/xml/document.h"

namespace tovra::app::servico {

namespace {

namespace req = velk::erp::v10::erfb::nfe::sefaz_data::requisicao;
namespace resp = velk::erp::v10::erfb::nfe::sefaz_data::resposta;
using velk::core::v6::text_formatter;
using velk::core::v6::result::push;
using velk::core::v6::result::stack;
using velk::log::v6::flush;
const auto& categoria = log::categoria::servico_inutilizacao;

void estruturada(std::string_view mensagem, const stack& s, std::string_view chave, const velk::erp::v10::cnpj& cnpj) {
  log::error_stack_chave_cnpj(categoria, mensagem, s, chave, cnpj);
}

repository::entity::detail::modelo modelo_repositorio(velk::erp::v10::erfb::modelo m) {
  return m == velk::erp::v10::erfb::modelo::nfce ? repository::entity::detail::modelo::nfce
                                                 : repository::entity::detail::modelo::nfe;
}

// The voiding's distribution XML without declaration; empty with the stack
// failed when it cannot be built.
velk::core::v6::byte_array distribuicao(const req::inutilizacao& pedido, const resp::inutilizacao& resposta, stack& s) {
  const auto dist = velk::erp::v10::erfb::nfe::sefaz_data::distribuicao::inutilizacao::from_data(pedido, resposta, s);
  if (s.failed()) {
    push<app::status::geral_result_category, 1>(s, "Load distribuição",
                                                "Não foi possível obter a distribuição da inutilização");
    return {};
  }
  velk::xml::v6::document documento;
  if (!documento.append_node(dist.get_xml(), s) || s.failed()) {
    push<app::status::geral_result_category, 1>(s, "Load distribuição",
                                                "Não foi possível construir o xml de distribuição da inutilização");
    return {};
  }
  auto bytes = documento.save(s);
  if (s.failed()) {
    push<app::status::geral_result_category, 1>(s, "Load distribuição",
                                                "Não foi possível obter salvar o xml de distribuição");
    return {};
  }
  return util::remover_declaracao_xml(bytes);
}

// The answer to a range the company holds voided already.
void ja_inutilizada(const req::inutilizacao& pedido, const std::string& cnpj_texto, stack& s) {
  detail::substituir<servico::status::inutilizacao_result_category, 2>(s);
  velk::log::v6::error(categoria, "Numerações já inutilizadas")
          .add_argument("cnpj", cnpj_texto)
          .add_argument("numero_inicial", std::to_string(pedido.get_numero_inicial()))
          .add_argument("numero_final", std::to_string(pedido.get_numero_final()))
      << flush;
}

// The answer stored for the range, as a client is answered: the
// authority's status, motive and protocol, and the distribution XML of the
// stored request and answer. XML that does not say the range is voided is
// read again for a few seconds: the voiding that stored the range's row
// writes its XML next.
velk::core::v6::optional<resposta::inutilizacao> resposta_guardada(const repository::entity::empresa& empresa,
                                                                   const requisicao::inutilizacao& requisicao,
                                                                   const repository::entity::inutilizacao& registro) {
  using namespace std::chrono_literals;
  const auto limite = std::chrono::steady_clock::now() + 3s;
  req::inutilizacao pedido;
  resp::inutilizacao guardada;
  while (!detail::ler_xmls_inutilizacao(registro, empresa.get_cnpj(), pedido, guardada)) {
    if (std::chrono::steady_clock::now() >= limite) return {};
    tovra::app::chamada::pausar(100ms);
  }
  const auto status = guardada.get_codigo_status();
  stack s;
  if (detail::faixa_inutilizada_antes(status))
    guardada = detail::inutilizacao_recuperar_protocolo(empresa, requisicao, pedido, guardada, s);
  if (s.failed() || velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(guardada) != 0) return {};
  resposta::inutilizacao r;
  r.codigo_status = guardada.get_codigo_status();
  r.motivo = guardada.get_motivo();
  r.numero_protocolo = guardada.get_protocolo();
  r.xml_distribuicao = distribuicao(pedido, guardada, s);
  if (s.failed()) return {};
  return r;
}

}  // namespace

namespace detail {

std::string descricao_inutilizacao(const requisicao::inutilizacao& r) {
  return text_formatter::format("{0}, {1}-{2}, {3}, {4}", r.cnpj.to_string(), r.numero_inicial, r.numero_final,
                                velk::erp::v10::erfb::get_codigo_modelo(r.modelo), r.serie);
}

resposta::inutilizacao inutilizacao(const requisicao::inutilizacao& requisicao, stack& s) {
  const auto& cnpj = requisicao.cnpj;
  const std::string cnpj_texto = cnpj.to_string();

  TOVRA::Sql::Error erro;
  auto& db = database::obter_conexao_principal(erro);
  if (erro.hasError()) {
    substituir<app::status::geral_result_category, 2>(s, erro);
    log::error_sql_chave_cnpj(categoria, "Falha ao conectar com o banco de dados", erro, "", cnpj);
    return {};
  }
  auto empresa = repository::entity::empresa::obter_por_cnpj(db, cnpj, s);
  if (s.failed()) {
    estruturada(text_formatter::format("Falha ao carregar dados da empresa {0} do banco de dados", cnpj_texto), s, "",
                cnpj);
    return {};
  }
  if (!empresa) {
    substituir<servico::status::geral_result_category, 1>(s, cnpj);
    velk::log::v6::error(categoria, "Empresa {0} não possui cadastro", cnpj_texto).add_argument("cnpj", cnpj_texto)
        << flush;
    return {};
  }
  if (!fuso_horario_valido(*empresa)) {
    substituir<servico::status::geral_result_category, 9>(s, empresa->get_cnpj());
    velk::log::v6::error(categoria, "A empresa {0} está com fuso horário inválido", cnpj_texto)
            .add_argument("cnpj", cnpj_texto)
        << flush;
    return {};
  }
  if (standby_empresa::instancia().em_standby(*empresa, servico_receita::inutilizacao)) {
    substituir<servico::status::geral_result_category, 4>(s);
    velk::log::v6::error(categoria, "A empresa {0} está em standby", cnpj_texto).add_argument("cnpj", cnpj_texto)
        << flush;
    return {};
  }

  req::inutilizacao pedido;
  velk::erp::v10::estado uf{};
  const std::string uf_texto = empresa->get_uf().toStdString();
  const int status_uf = velk::core::v6::from_text(uf, uf_texto);
  if (status_uf != velk::core::v6::converter_ok) {
    if (status_uf == velk::core::v6::converter_invalid_parameter)
      substituir<velk::core::v6::converter_result_category, 1>(s);
    else
      substituir<velk::core::v6::converter_result_category, 2>(s);
    push<servico::status::geral_result_category, 11>(s);
    velk::log::v6::error(categoria, "A empresa {0} está com o UF inválido", cnpj_texto)
            .add_argument("cnpj", cnpj_texto)
            .add_argument("uf", uf_texto)
        << flush;
  } else {
    std::uint32_t ano = requisicao.ano;
    if (ano >= 2000 && ano <= 2099)
      ano %= 100;
    else if (ano > 99)
      substituir<servico::status::inutilizacao_result_category, 1>(s);
    pedido = req::inutilizacao::from_data(empresa->get_versao_documento(), empresa->get_ambiente(),
                                          requisicao.justificativa, uf, requisicao.modelo, ano, requisicao.serie,
                                          requisicao.numero_inicial, requisicao.numero_final, cnpj, s);
  }
  if (s.failed()) {
    push<app::status::geral_result_category, 1>(s, "inutilização", "Falha ao criar a requisição");
    velk::log::v6::error(categoria, "Falha ao criar requisição").add_argument("cnpj", cnpj_texto) << flush;
    return {};
  }

  const auto modelo = modelo_repositorio(pedido.get_modelo());
  const auto iguais =
      repository::entity::inutilizacao::obter(db, *empresa, pedido.get_ano(), modelo, pedido.get_serie(),
                                              {pedido.get_numero_inicial(), pedido.get_numero_final()}, s);
  if (s.failed()) {
    estruturada(text_formatter::format("Falha ao carregar inutilizações da empresa {0} do banco de dados", cnpj_texto),
                s, "", cnpj);
    return {};
  }
  // A stored range without the XML of its voiding (the server stopped
  // between the two writes) is asked for again: the authority's answer to
  // the repeat completes it.
  const bool completar = !iguais.empty() && detail::xmls_inutilizacao_faltam(iguais.front(), cnpj);
  if (!iguais.empty() && !completar) {
    ja_inutilizada(pedido, cnpj_texto, s);
    return {};
  }
  const auto documentos = repository::entity::documento_eletronico::listar_por_numeros(
      db, *empresa, pedido.get_numero_inicial(), pedido.get_numero_final(), modelo, {}, pedido.get_serie(), s);
  if (s.failed()) {
    estruturada(text_formatter::format("Falha ao verificar cadastro dos documentos da empresa {0}", cnpj_texto), s, "",
                cnpj);
    return {};
  }
  // Nothing is sent for a number a document holds, unless the range is
  // stored: the authority holds it voided, so a document of its numbers
  // stored since got no number there, and the same range asked for again
  // voids nothing more; its answer is the only way to the XML the range
  // lacks.
  if (!documentos.empty() && !completar) {
    substituir<servico::status::geral_result_category, 3>(s, "chave indisponível");
    velk::log::v6::error(categoria, "Documento já cadastrado")
            .add_argument("cnpj", cnpj_texto)
            .add_argument("numero_inicial", std::to_string(pedido.get_numero_inicial()))
            .add_argument("numero_final", std::to_string(pedido.get_numero_final()))
            .add_argument("serie", std::to_string(pedido.get_serie()))
        << flush;
    return {};
  }

  auto autenticador = authentication_manager::instance().obter(*empresa, s);
  if (!autenticador) {
    const auto& topo = s.current();
    if (&topo.get_category() == &app::status::authenticator_result_category::instance() &&
        (topo.get_value() == 2 || topo.get_value() == 6)) {
      const std::string do_certificado = empresa->get_cnpj().to_string();
      log::warning_cnpj(categoria,
                        text_formatter::format("Certificado não é válido, habilitando standby para empresa {0} "
                                               "por tempo indeterminado",
                                               do_certificado),
                        empresa->get_cnpj());
      habilitar_standby_servicos_receita(*empresa);
    }
    return {};
  }
  const auto certificado = autenticador->get_pkcs12();
  velk::erp::v10::erfb::nfe::servico::inutilizacao cliente;
  cliente.set_auth(certificado, autenticador->get_arquivo_ca());
  cliente.set_proxy(obter_proxy());
  cliente.set_timeout(std::chrono::milliseconds(obter_timeout_receita(requisicao.modelo)));

  const auto servidor = tipo_emissao_to_servidor_emissao(static_cast<int>(empresa->get_modo_emissao()), s);
  velk::erp::v10::erfb::nfe::web_server_info ws;
  if (servidor)
    ws = web_service_info::obter_web_server_info(web_service_info::obter_tabela(), *servidor, pedido.get_estado(),
                                                 pedido.get_modelo(), tovra::configuration::tipo_servico::inutilizacao,
                                                 empresa->get_versao_documento(), empresa->get_ambiente(), s);
  if (s.failed()) {
    estruturada("Não existe um web service para atender esta requisição", s, cnpj_texto, cnpj);
    return {};
  }

  // The endpoint's place before the request is signed, so that a refusal
  // costs little; it sends nothing and counts no failed exchange.
  vaga_envio vaga;
  if (!reservar_envio(vaga, categoria, "", cnpj,
                      {pedido.get_estado(), pedido.get_modelo(), empresa->get_ambiente(), *servidor}, ws, s))
    return {};

  if (!pedido.assinar(certificado, s) || s.failed()) {
    estruturada("Falha ao assinar o XML de requisição", s, "", cnpj);
    push<app::status::geral_result_category, 1>(s, "inutilização", "Não foi possível assinar o xml de requisição");
    return {};
  }
  standby_empresa::sentinela guarda(standby_empresa::instancia(), *empresa, servico_receita::inutilizacao);
  auto resposta_receita = cliente.executar(pedido, ws, s);
  if (s.failed()) {
    if (nada_enviado(s)) guarda.dispensar();
    if (!avisar_recusa(categoria, "", cnpj, s)) estruturada("Erro ao realizar a inutilização", s, cnpj_texto, cnpj);
    return {};
  }
  repository::entity::inutilizacao registro(*empresa, pedido.get_ano(), modelo, pedido.get_serie(),
                                            pedido.get_numero_inicial(), pedido.get_numero_final());
  const auto recebida = resposta_receita;
  const auto status_recebido = recebida.get_codigo_status();
  if (faixa_inutilizada_antes(status_recebido)) {
    // A recovery that failed leaves the answer a rejection.
    stack recuperacao;
    resposta_receita = inutilizacao_recuperar_protocolo(*empresa, requisicao, pedido, recebida, recuperacao);
    if (recuperacao.failed()) estruturada("Falha ao gerar resultado de inutilização", recuperacao, "", cnpj);
  }
  const bool feita =
      status_recebido != 0 && velk::erp::v10::erfb::nfe::obter_grupo_status_resposta(resposta_receita) == 0;
  // The exchange goes into the XML row: at once when it did not void the
  // range, else once the range row is stored. The voiding that stored it
  // writes over what the XML row holds; another one only where the row holds
  // nothing that voided the range (the one that stored it stopped before its
  // XML). A voiding completed from a repeat code stores the answer completed
  // with the earlier voiding's protocol, from which its procInutNFe is built.
  auto guardar_recebida = [&](bool faixa_gravada, stack& p) {
    return salvar_xmls_inutilizacao(*empresa, registro, pedido, resposta_receita, faixa_gravada, p);
  };
  // The range is stored already: this one is answered what is stored, the
  // other's answer (read again for a moment while its XML is not written
  // yet), else this one's own when it voided the range too, else the answer
  // to a range voided before.
  auto responder_guardada = [&](const resposta::inutilizacao* propria) {
    guarda.confirmar_sucesso();
    if (auto guardada = resposta_guardada(*empresa, requisicao, registro)) {
      s = stack();
      return *guardada;
    }
    if (propria != nullptr) {
      s = stack();
      return *propria;
    }
    ja_inutilizada(pedido, cnpj_texto, s);
    return resposta::inutilizacao{};
  };

  if (!feita) {
    // A failed read leaves the exchange to be stored as it was received.
    stack leitura;
    const auto guardadas =
        repository::entity::inutilizacao::obter(db, *empresa, pedido.get_ano(), modelo, pedido.get_serie(),
                                                {pedido.get_numero_inicial(), pedido.get_numero_final()}, leitura);
    if (leitura.failed())
      estruturada(
          text_formatter::format("Falha ao carregar inutilizações da empresa {0} do banco de dados", cnpj_texto),
          leitura, "", cnpj);
    else if (!guardadas.empty())
      return responder_guardada(nullptr);
    if (!guardar_recebida(false, s)) return {};
  }
  if (status_recebido == 0) {
    substituir<servico::status::inutilizacao_result_category, 3>(s);
    return {};
  }

  resposta::inutilizacao r;
  r.codigo_status = resposta_receita.get_codigo_status();
  r.motivo = resposta_receita.get_motivo();
  if (!feita) {
    substituir<servico::status::geral_result_category, 10>(s, r.codigo_status, r.motivo);
    velk::log::v6::error(categoria, "Não foi possível realizar a inutilização")
            .add_argument("cnpj", cnpj_texto)
            .add_argument("codigo_receita", std::to_string(r.codigo_status))
            .add_argument("motivo_receita", r.motivo)
        << flush;
    return r;
  }

  // A failure from here on still leaves the exchange stored.
  auto falhou = [&] {
    stack propria;
    (void)guardar_recebida(false, propria);
    return resposta::inutilizacao{};
  };
  r.numero_protocolo = resposta_receita.get_protocolo();
  r.xml_distribuicao = distribuicao(pedido, resposta_receita, s);
  if (s.failed()) {
    velk::log::v6::error(categoria, "Não foi possível obter o XML de distribuição").add_argument("cnpj", cnpj_texto)
        << flush;
    return falhou();
  }
  bool inserida = false;
  if (!registro.salvar_se_ausente(db, inserida, s)) {
    estruturada("Falha ao salvar inutilização no banco de dados", s, "", cnpj);
    return falhou();
  }
  guarda.confirmar_sucesso();
  if (!guardar_recebida(inserida, s)) return {};
  return inserida ? r : responder_guardada(&r);
}

}  // namespace detail

resposta::inutilizacao inutilizacao(const requisicao::inutilizacao& requisicao, stack& s) {
  auto r = detail::inutilizacao(requisicao, s);
  if (!s.failed())
    velk::log::v6::information(categoria, "{0}: {1} - {2}", detail::descricao_inutilizacao(requisicao), r.codigo_status,
                               r.motivo)
            .add_argument("cnpj", requisicao.cnpj.to_string())
        << flush;
  return r;
}

}  // namespace tovra::app::servico
